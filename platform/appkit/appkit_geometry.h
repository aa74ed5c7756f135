// Rectangles of the headless window toolkit: points, origin at the bottom-left corner of the
// containing area, y counted upwards.
#pragma once

namespace appkit {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

inline bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

inline Rect make_rect(double x, double y, double width, double height) {
  return Rect{x, y, width, height};
}

}  // namespace appkit
