// Stepper of the headless toolkit: a value between a minimum and a maximum moved by an
// increment, wrapping or stopping at the ends; code presses its arrows in place of the user.
#pragma once

#include "platform/appkit/appkit_view.h"

namespace appkit {

class Stepper : public Control {
 public:
  explicit Stepper(Rect frame = Rect{}) : Control(frame) {}

  double min_value() const { return min_; }
  void set_min_value(double v) { min_ = v; }
  double max_value() const { return max_; }
  void set_max_value(double v) { max_ = v; }
  double increment() const { return increment_; }
  void set_increment(double v) { increment_ = v; }
  bool value_wraps() const { return wraps_; }
  void set_value_wraps(bool wraps) { wraps_ = wraps; }

  // A value set by code is kept within the minimum and the maximum.
  double double_value() const { return value_; }
  void set_double_value(double v);
  long integer_value() const;
  void set_integer_value(long v) { set_double_value(static_cast<double>(v)); }

  // One press of the up or down arrow, then the action. Refused (false) when the stepper
  // does not accept user input.
  bool user_increment();
  bool user_decrement();

 private:
  bool step(double delta);

  double min_ = 0;
  double max_ = 59;
  double increment_ = 1;
  bool wraps_ = true;
  double value_ = 0;
};

}  // namespace appkit
