/*
 * Clamps a slider's value to its range and computes its tick positions; only a user move snaps to
 * a tick, after clamping.
 */
#include "platform/appkit/appkit_slider.h"

#include <cmath>

namespace appkit {

double Slider::tick_mark_value_at_index(int index) const {
  if (ticks_ <= 1) return (min_ + max_) / 2;
  // For 0 to 10 with 5 ticks, index 3 gives 0 + 3 * 10 / 4 = 7.5.
  return min_ + index * (max_ - min_) / (ticks_ - 1);
}

double Slider::closest_tick_mark_value_to_value(double v) const {
  if (ticks_ == 0) return v;
  double best = tick_mark_value_at_index(0);
  for (int i = 1; i < ticks_; ++i) {
    const double t = tick_mark_value_at_index(i);
    if (std::fabs(t - v) < std::fabs(best - v)) best = t;
  }
  return best;
}

void Slider::set_double_value(double v) {
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
}

// Truncates toward zero, so -2.7 gives -2.
long Slider::integer_value() const { return static_cast<long>(std::trunc(value_)); }

bool Slider::user_move_to(double v) {
  if (!accepts_user_input()) return false;
  set_double_value(v);
  if (tick_values_only_) value_ = closest_tick_mark_value_to_value(value_);
  send_action();
  return true;
}

}  // namespace appkit
