// The host suites an output module asks for, by name and version, each a table of C functions.
// Stands in for the SDK's suite headers: only the operations this module calls are typed, at
// the positions the host publishes them; every other position is an untyped placeholder.
#pragma once
#include <cstddef>

#include "platform/aesdk/aeio.h"
#include "platform/aesdk/aeio_function_block.h"
#include "platform/aesdk/pf_world.h"

extern "C" {

// A position the module never calls. The host may put anything there; the host suites leave null.
typedef void (*AEGP_UnusedOp)(void);

typedef A_Err (*AEGP_DeathHook)(AEGP_GlobalRefcon plugin_refconP, AEGP_DeathRefcon refconP);

#define kAEGPRegisterSuite "AEGP Register Suite"
enum { kAEGPRegisterSuiteVersion5 = 6 };
typedef struct AEGP_RegisterSuite5 {
  AEGP_UnusedOp unused0;
  AEGP_UnusedOp unused1;
  A_Err (*AEGP_RegisterDeathHook)(AEGP_PluginID aegp_plugin_id, AEGP_DeathHook death_hook_func,
                                  AEGP_DeathRefcon refconP);                        // 2
  AEGP_UnusedOp unused3;
  AEGP_UnusedOp unused4;
  AEGP_UnusedOp unused5;
  AEGP_UnusedOp unused6;
  A_Err (*AEGP_RegisterIO)(AEGP_PluginID aegp_plugin_id, AEGP_IORefcon aegp_refconP,
                           const AEIO_ModuleInfo* io_infoP,
                           const AEIO_FunctionBlock4* aeio_fcn_baseP);              // 7
} AEGP_RegisterSuite5;

#define kAEGPUtilitySuite "AEGP Utility Suite"
enum { kAEGPUtilitySuiteVersion6 = 13 };
typedef struct AEGP_UtilitySuite6 {
  A_Err (*AEGP_ReportInfo)(AEGP_PluginID aegp_plugin_id, const A_char* info_string);  // 0
  AEGP_UnusedOp unused1;
  AEGP_UnusedOp unused2;
  AEGP_UnusedOp unused3;
  AEGP_UnusedOp unused4;
  AEGP_UnusedOp unused5;
  AEGP_UnusedOp unused6;
  AEGP_UnusedOp unused7;
  AEGP_UnusedOp unused8;
  A_Err (*AEGP_RegisterWithAEGP)(AEGP_GlobalRefcon global_refcon, const A_char* plugin_name,
                                 AEGP_PluginID* plugin_id);                          // 9
} AEGP_UtilitySuite6;

#define kAEGPMemorySuite "AEGP Memory Suite"
enum { kAEGPMemorySuiteVersion1 = 1 };
typedef struct AEGP_MemorySuite1 {
  A_Err (*AEGP_NewMemHandle)(AEGP_PluginID plugin_id, const A_char* whatZ, AEGP_MemSize size,
                             AEGP_MemFlag flags, AEGP_MemHandle* memPH);             // 0
  A_Err (*AEGP_FreeMemHandle)(AEGP_MemHandle memH);                                  // 1
  A_Err (*AEGP_LockMemHandle)(AEGP_MemHandle memH, void** ptr_to_ptr);               // 2
  A_Err (*AEGP_UnlockMemHandle)(AEGP_MemHandle memH);                                // 3
  A_Err (*AEGP_GetMemHandleSize)(AEGP_MemHandle memH, AEGP_MemSize* sizeP);          // 4
} AEGP_MemorySuite1;

#define kAEGPIOOutSuite "AEGP IO Out Suite"
enum { kAEGPIOOutSuiteVersion4 = 7 };
typedef struct AEGP_IOOutSuite4 {
  A_Err (*AEGP_GetOutSpecOptionsHandle)(AEIO_OutSpecH outH, AEIO_Handle* optionsPH);   // 0
  // Attaches new options to the output and hands back the ones it had (may be null).
  A_Err (*AEGP_SetOutSpecOptionsHandle)(AEIO_OutSpecH outH, AEIO_Handle optionsH,
                                        AEIO_Handle* old_optionsPH);                   // 1
  // A new host handle holding the NUL-terminated UTF-16 path; the caller frees it.
  A_Err (*AEGP_GetOutSpecFilePath)(AEIO_OutSpecH outH, AEGP_MemHandle* unicode_pathPH,
                                   A_Boolean* file_reservedPB);                        // 2
  A_Err (*AEGP_GetOutSpecFPS)(AEIO_OutSpecH outH, A_Fixed* native_fpsP);               // 3
  AEGP_UnusedOp unused4;
  A_Err (*AEGP_GetOutSpecDepth)(AEIO_OutSpecH outH, A_short* depthPS);                 // 5
  A_Err (*AEGP_SetOutSpecDepth)(AEIO_OutSpecH outH, A_short depth);                    // 6
  AEGP_UnusedOp unused7;
  AEGP_UnusedOp unused8;
  A_Err (*AEGP_GetOutSpecAlphaLabel)(AEIO_OutSpecH outH, AEIO_AlphaLabel* alphaP);     // 9
  AEGP_UnusedOp unused10;
  A_Err (*AEGP_GetOutSpecDuration)(AEIO_OutSpecH outH, A_Time* durationP);             // 11
  AEGP_UnusedOp unused12;
  A_Err (*AEGP_GetOutSpecDimensions)(AEIO_OutSpecH outH, A_long* widthP, A_long* heightP);  // 13
  A_Err (*AEGP_GetOutSpecPixelAspectRatio)(AEIO_OutSpecH outH, A_Ratio* pixel_aspect_ratioP);  // 14
  AEGP_UnusedOp unused15;
  A_Err (*AEGP_GetOutSpecSoundRate)(AEIO_OutSpecH outH, A_FpLong* rateP);              // 16
  AEGP_UnusedOp unused17;
  A_Err (*AEGP_GetOutSpecSoundEncoding)(AEIO_OutSpecH outH, AEIO_SndEncoding* encodingP);  // 18
  AEGP_UnusedOp unused19;
  A_Err (*AEGP_GetOutSpecSoundSampleSize)(AEIO_OutSpecH outH, AEIO_SndSampleSize* bytes_per_sampleP);  // 20
  AEGP_UnusedOp unused21;
  A_Err (*AEGP_GetOutSpecSoundChannels)(AEIO_OutSpecH outH, AEIO_SndChannels* num_channelsP);  // 22
  AEGP_UnusedOp unused23;
  AEGP_UnusedOp unused24;
  AEGP_UnusedOp unused25;
  AEGP_UnusedOp unused26;
  AEGP_UnusedOp unused27;
  A_Err (*AEGP_GetOutSpecIsMissing)(AEIO_OutSpecH outH, A_Boolean* missingPB);         // 28
} AEGP_IOOutSuite4;

#define kPFANSISuite "PF ANSI Suite"
enum { kPFANSISuiteVersion1 = 1 };
typedef struct PF_ANSICallbacksSuite1 {
  AEGP_UnusedOp unused[15];  // the host's maths functions
  // Formats like the C library's sprintf; the host does not know the buffer's size, so the
  // caller's buffer must hold the whole result.
  A_long (*sprintf)(A_char* buffer, const A_char* format, ...);                        // 15
  A_char* (*strcpy)(A_char* dest, const A_char* src);                                   // 16
} PF_ANSICallbacksSuite1;

#define kPFWorldSuite "PF World Suite"
enum { kPFWorldSuiteVersion2 = 2 };
typedef struct PF_WorldSuite2 {
  AEGP_UnusedOp unused0;
  AEGP_UnusedOp unused1;
  A_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);  // 2
} PF_WorldSuite2;

}  // extern "C"

// Positions are what the host relies on; a member moved by mistake must not compile.
#define AEGP_SUITE_AT(suite, member, position) \
  static_assert(offsetof(suite, member) == (position) * sizeof(void*), #suite "." #member)
AEGP_SUITE_AT(AEGP_RegisterSuite5, AEGP_RegisterDeathHook, 2);
AEGP_SUITE_AT(AEGP_RegisterSuite5, AEGP_RegisterIO, 7);
AEGP_SUITE_AT(AEGP_UtilitySuite6, AEGP_ReportInfo, 0);
AEGP_SUITE_AT(AEGP_UtilitySuite6, AEGP_RegisterWithAEGP, 9);
AEGP_SUITE_AT(AEGP_MemorySuite1, AEGP_NewMemHandle, 0);
AEGP_SUITE_AT(AEGP_MemorySuite1, AEGP_FreeMemHandle, 1);
AEGP_SUITE_AT(AEGP_MemorySuite1, AEGP_LockMemHandle, 2);
AEGP_SUITE_AT(AEGP_MemorySuite1, AEGP_UnlockMemHandle, 3);
AEGP_SUITE_AT(AEGP_MemorySuite1, AEGP_GetMemHandleSize, 4);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecOptionsHandle, 0);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_SetOutSpecOptionsHandle, 1);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecFilePath, 2);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecFPS, 3);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecDepth, 5);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_SetOutSpecDepth, 6);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecAlphaLabel, 9);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecDuration, 11);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecDimensions, 13);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecPixelAspectRatio, 14);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecSoundRate, 16);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecSoundEncoding, 18);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecSoundSampleSize, 20);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecSoundChannels, 22);
AEGP_SUITE_AT(AEGP_IOOutSuite4, AEGP_GetOutSpecIsMissing, 28);
AEGP_SUITE_AT(PF_ANSICallbacksSuite1, sprintf, 15);
AEGP_SUITE_AT(PF_ANSICallbacksSuite1, strcpy, 16);
AEGP_SUITE_AT(PF_WorldSuite2, PF_GetPixelFormat, 2);
#undef AEGP_SUITE_AT
