// What the host sees of the module: the exported entry point that registers it, the module
// description and the callback table, and the plug-in ID the host assigned.
#pragma once

#include "platform/aesdk/aesdk.h"

// The plug-in ID the host hands back when the plug-in registers itself.
extern AEGP_PluginID S_mem_id;

extern "C" __attribute__((visibility("default"))) A_Err EntryPointFunc(
    struct SPBasicSuite* pica_basicP, A_long major_versionL, A_long minor_versionL,
    AEGP_PluginID aegp_plugin_id, AEGP_GlobalRefcon* global_refconP);

// Both return 2 (and write nothing) for a null record.
A_Err ConstructModuleInfo(SPBasicSuite* pica_basicP, AEIO_ModuleInfo* info);
A_Err ConstructFunctionBlock(AEIO_FunctionBlock4* funcs);

A_Err DeathHook(AEGP_GlobalRefcon plugin_refconP, AEGP_DeathRefcon refconP);

// Result of the entries that leave an operation to the host's own behaviour.
enum : A_Err { VHE_Err_LEFT_TO_HOST = 9992 };
