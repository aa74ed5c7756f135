/*
 * Clamps values set by code and moves them by one increment per arrow press.
 */
#include "platform/appkit/appkit_stepper.h"

#include <cmath>

namespace appkit {

void Stepper::set_double_value(double v) {
  if (v < min_) v = min_;
  if (v > max_) v = max_;
  value_ = v;
}

long Stepper::integer_value() const { return static_cast<long>(std::trunc(value_)); }

bool Stepper::step(double delta) {
  if (!accepts_user_input()) return false;
  double v = value_ + delta;
  // Wrapping lands on the opposite end whatever the overshoot: in 0 to 59, 58 + 5 gives 0, not 3.
  if (v > max_) v = wraps_ ? min_ : max_;
  if (v < min_) v = wraps_ ? max_ : min_;
  value_ = v;
  send_action();
  return true;
}

bool Stepper::user_increment() { return step(increment_); }
bool Stepper::user_decrement() { return step(-increment_); }

}  // namespace appkit
