// Slider of the headless toolkit: a value between a minimum and a maximum with evenly spaced
// tick marks, optionally restricted to them; code drags it in place of the user.
#pragma once

#include "platform/appkit/appkit_view.h"

namespace appkit {

class Slider : public Control {
 public:
  explicit Slider(Rect frame = Rect{}) : Control(frame) {}

  double min_value() const { return min_; }
  void set_min_value(double v) { min_ = v; }
  double max_value() const { return max_; }
  void set_max_value(double v) { max_ = v; }

  int number_of_tick_marks() const { return ticks_; }
  void set_number_of_tick_marks(int n) { ticks_ = n < 0 ? 0 : n; }
  bool allows_tick_mark_values_only() const { return tick_values_only_; }
  void set_allows_tick_mark_values_only(bool only) { tick_values_only_ = only; }
  // Tick i of n lies at min + i × (max − min) / (n − 1); a single tick sits at the middle.
  double tick_mark_value_at_index(int index) const;
  // The tick value nearest to v (the lower one on a tie); v itself without tick marks.
  double closest_tick_mark_value_to_value(double v) const;

  // A value set by code is kept within the minimum and the maximum, not moved to a tick.
  double double_value() const { return value_; }
  void set_double_value(double v);
  long integer_value() const;
  void set_integer_value(long v) { set_double_value(static_cast<double>(v)); }

  // The user drags the knob to v: kept within the range, moved to the nearest tick when only
  // tick values may be chosen, then the action. Refused (false) when the slider does not
  // accept user input.
  bool user_move_to(double v);

 private:
  double min_ = 0;
  double max_ = 1;
  int ticks_ = 0;
  bool tick_values_only_ = false;
  double value_ = 0;
};

}  // namespace appkit
