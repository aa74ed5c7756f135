// Basic value types of the compositing host's plug-in interface: integers, errors, time, ratios,
// memory handles and plug-in identity, as the output module and the host exchange them.
// Stands in for the host SDK's basic type headers; every record here has a plain C layout.
#pragma once
#include <cstdint>

extern "C" {

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;  // one byte, 0 false, anything else true
typedef int32_t A_Fixed;    // 16.16 fixed point
typedef double A_FpLong;
typedef uint64_t A_u_longlong;
typedef uint16_t A_UTF16Char;

// Every host call and every callback answers with one of these; 0 is success.
typedef A_long A_Err;
enum {
  A_Err_NONE = 0,
  A_Err_GENERIC = 1,
  A_Err_STRUCT = 2,
  A_Err_PARAMETER = 3,
  A_Err_ALLOC = 4,
  // Raised (as a thrown A_Err) by the suite-access classes when the host lacks a suite.
  PF_Err_BAD_CALLBACK_PARAM = 516
};

typedef A_long AEGP_PluginID;

typedef struct {
  A_long value;
  A_u_long scale;
} A_Time;

typedef struct {
  A_long num;
  A_u_long den;
} A_Ratio;

typedef struct {
  A_long x;
  A_long y;
} A_LPoint;

typedef struct {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
} A_LRect;

// Host memory: an opaque handle the host allocates, locks to a pointer, unlocks and frees.
typedef struct AEGP_MemHandleRec* AEGP_MemHandle;
typedef A_u_longlong AEGP_MemSize;
typedef A_long AEGP_MemFlag;
enum {
  AEGP_MemFlag_NONE = 0,
  AEGP_MemFlag_CLEAR = 1,  // the new block is zero-filled
  AEGP_MemFlag_QUIET = 2
};

// Reference values the host hands back unchanged; the module never looks inside them.
typedef struct AEGP_GlobalRefconRec* AEGP_GlobalRefcon;
typedef struct AEGP_DeathRefconRec* AEGP_DeathRefcon;
typedef struct AEGP_IORefconRec* AEGP_IORefcon;

}  // extern "C"
