// Suite access for one host call: AEGP_SuiteHandler acquires each suite on first use and
// releases every acquired suite when it is destroyed; AEFX_SuiteScoper holds exactly one suite.
// Stands in for the SDK's suite-access utility classes. A suite the host cannot supply is
// reported by throwing the A_Err PF_Err_BAD_CALLBACK_PARAM (516).
#pragma once
#include "platform/aesdk/aegp_suites.h"
#include "platform/aesdk/sp_basic.h"

// Acquires one suite or throws 516. A null basic suite counts as a missing suite.
const void* aesdk_acquire_suite(const SPBasicSuite* basic, const char* name, A_long version);
void aesdk_release_suite(const SPBasicSuite* basic, const char* name, A_long version);

class AEGP_SuiteHandler {
 public:
  explicit AEGP_SuiteHandler(const SPBasicSuite* basic) : basic_(basic) {}
  ~AEGP_SuiteHandler();
  AEGP_SuiteHandler(const AEGP_SuiteHandler&) = delete;
  AEGP_SuiteHandler& operator=(const AEGP_SuiteHandler&) = delete;

  const AEGP_RegisterSuite5* RegisterSuite5() const;
  const AEGP_UtilitySuite6* UtilitySuite6() const;
  const AEGP_MemorySuite1* MemorySuite1() const;
  const AEGP_IOOutSuite4* IOOutSuite4() const;
  const PF_ANSICallbacksSuite1* ANSICallbacksSuite1() const;

 private:
  const void* get(const void*& slot, const char* name, A_long version) const;

  const SPBasicSuite* basic_;
  mutable const void* register_ = nullptr;
  mutable const void* utility_ = nullptr;
  mutable const void* memory_ = nullptr;
  mutable const void* io_out_ = nullptr;
  mutable const void* ansi_ = nullptr;
};

template <typename Suite>
class AEFX_SuiteScoper {
 public:
  AEFX_SuiteScoper(const SPBasicSuite* basic, const char* name, A_long version)
      : basic_(basic), name_(name), version_(version),
        suite_(static_cast<const Suite*>(aesdk_acquire_suite(basic, name, version))) {}
  ~AEFX_SuiteScoper() { aesdk_release_suite(basic_, name_, version_); }
  AEFX_SuiteScoper(const AEFX_SuiteScoper&) = delete;
  AEFX_SuiteScoper& operator=(const AEFX_SuiteScoper&) = delete;

  const Suite* get() const { return suite_; }
  const Suite* operator->() const { return suite_; }

 private:
  const SPBasicSuite* basic_;
  const char* name_;
  A_long version_;
  const Suite* suite_;
};
