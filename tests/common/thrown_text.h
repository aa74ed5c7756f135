// The text of the exception a call throws ("" when it throws none), for tables of refusals.
#pragma once
#include <exception>
#include <functional>
#include <string>

namespace testutil {

inline std::string thrown_text(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace testutil
