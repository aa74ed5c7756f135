// The host's basic suite: the one record a plug-in gets at load time, through which it asks for
// every other suite by name and version. Stands in for the SDK's basic-suite header.
#pragma once
#include "platform/aesdk/ae_types.h"

extern "C" {

typedef A_long SPErr;
enum { kSPNoError = 0 };

// Layout chosen here: the two operations the module calls, in this order. A suite is handed out
// as a pointer to its function table; the host keeps it valid until the matching release.
typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, A_long version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, A_long version);
} SPBasicSuite;

}  // extern "C"
