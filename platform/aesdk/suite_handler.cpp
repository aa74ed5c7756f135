/*
 * Looks up host suites by name and version and hands them out as typed function tables. Each
 * accessor passes its own slot to get(), which asks the host only while that slot is null, so a
 * handler acquires a suite at most once and its destructor releases it once. A failed lookup
 * leaves as a thrown A_Err, so a returned pointer is non-null.
 */
#include "platform/aesdk/suite_handler.h"

const void* aesdk_acquire_suite(const SPBasicSuite* basic, const char* name, A_long version) {
  const void* suite = nullptr;
  // Tested left to right, so the host is called only through a non-null function pointer; success
  // with a null suite still counts as failure.
  if (basic == nullptr || basic->AcquireSuite == nullptr ||
      basic->AcquireSuite(name, version, &suite) != kSPNoError || suite == nullptr) {
    throw static_cast<A_Err>(PF_Err_BAD_CALLBACK_PARAM);
  }
  return suite;
}

void aesdk_release_suite(const SPBasicSuite* basic, const char* name, A_long version) {
  if (basic != nullptr && basic->ReleaseSuite != nullptr) basic->ReleaseSuite(name, version);
}

AEGP_SuiteHandler::~AEGP_SuiteHandler() {
  if (register_) aesdk_release_suite(basic_, kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5);
  if (utility_) aesdk_release_suite(basic_, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6);
  if (memory_) aesdk_release_suite(basic_, kAEGPMemorySuite, kAEGPMemorySuiteVersion1);
  if (io_out_) aesdk_release_suite(basic_, kAEGPIOOutSuite, kAEGPIOOutSuiteVersion4);
  if (ansi_) aesdk_release_suite(basic_, kPFANSISuite, kPFANSISuiteVersion1);
}

// The slot is assigned only after the acquire returns, so a throw leaves it null and the next call
// asks the host again.
const void* AEGP_SuiteHandler::get(const void*& slot, const char* name, A_long version) const {
  if (slot == nullptr) slot = aesdk_acquire_suite(basic_, name, version);
  return slot;
}

const AEGP_RegisterSuite5* AEGP_SuiteHandler::RegisterSuite5() const {
  return static_cast<const AEGP_RegisterSuite5*>(
      get(register_, kAEGPRegisterSuite, kAEGPRegisterSuiteVersion5));
}
const AEGP_UtilitySuite6* AEGP_SuiteHandler::UtilitySuite6() const {
  return static_cast<const AEGP_UtilitySuite6*>(
      get(utility_, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion6));
}
const AEGP_MemorySuite1* AEGP_SuiteHandler::MemorySuite1() const {
  return static_cast<const AEGP_MemorySuite1*>(
      get(memory_, kAEGPMemorySuite, kAEGPMemorySuiteVersion1));
}
const AEGP_IOOutSuite4* AEGP_SuiteHandler::IOOutSuite4() const {
  return static_cast<const AEGP_IOOutSuite4*>(
      get(io_out_, kAEGPIOOutSuite, kAEGPIOOutSuiteVersion4));
}
const PF_ANSICallbacksSuite1* AEGP_SuiteHandler::ANSICallbacksSuite1() const {
  return static_cast<const PF_ANSICallbacksSuite1*>(
      get(ansi_, kPFANSISuite, kPFANSISuiteVersion1));
}
