/*
 * Registers a movie output module with After Effects and supplies its table of callbacks.
 * EntryPointFunc registers the death hook, has two zeroed records filled with the module's
 * description and its functions, passes both to the host, and last obtains the id kept in
 * S_mem_id. Each step runs only if the one before it succeeded. The callbacks for options and
 * rendering are declared in the included headers, and those defined here give fixed answers.
 */
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_entry.h"

#include <cstring>
#include <new>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options_cb.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"

// Has external linkage, so other sources can use the same id; it stays 0 until the last
// registration step in EntryPointFunc writes it.
AEGP_PluginID S_mem_id = 0;

namespace {

// Packs four characters with the first in the highest byte: "VELH" gives 0x56454C48. The array of
// five is four characters and the terminator, so a literal of another length does not compile.
// Going through unsigned char keeps a character above 127 from spreading its sign into the higher
// bytes.
constexpr A_long four_cc(const char (&s)[5]) {
  return static_cast<A_long>((static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
                             (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
                             static_cast<uint32_t>(static_cast<unsigned char>(s[3])));
}

constexpr A_long kModuleSignature = four_cc("VELH");
constexpr A_long kAnyCreator = -1;
constexpr A_long kMaxDimension = 30000;
constexpr AEIO_ModuleFlags2 kModuleFlags2 = 64;

// The module writes movies only: every input-side entry answers at once with its fixed result,
// reading nothing and writing none of its out-arguments.
A_Err My_InitInSpecFromFile(AEIO_InData*, const A_UTF16Char*, AEIO_InSpecH) { return A_Err_NONE; }
A_Err My_InitInSpecInteractive(AEIO_InData*, AEIO_InSpecH) { return A_Err_NONE; }
A_Err My_DisposeInSpec(AEIO_InData*, AEIO_InSpecH) { return A_Err_NONE; }
A_Err My_FlattenOptions(AEIO_InData*, AEIO_InSpecH, AEIO_Handle*) { return A_Err_NONE; }
A_Err My_InflateOptions(AEIO_InData*, AEIO_InSpecH, AEIO_Handle) { return A_Err_NONE; }
A_Err My_SynchInSpec(AEIO_InData*, AEIO_InSpecH, A_Boolean*) { return VHE_Err_LEFT_TO_HOST; }
A_Err My_GetActiveExtent(AEIO_InData*, AEIO_InSpecH, const A_Time*, A_LRect*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_GetInSpecInfo(AEIO_InData*, AEIO_InSpecH, AEIO_Verbiage*) { return A_Err_NONE; }
A_Err My_DrawSparseFrame(AEIO_InData*, AEIO_InSpecH, const void*, PF_EffectWorld*,
                         AEIO_DrawingFlags*) {
  return A_Err_NONE;
}
A_Err My_GetDimensions(AEIO_InData*, AEIO_InSpecH, const void*, A_long*, A_long*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_GetDuration(AEIO_InData*, AEIO_InSpecH, A_Time*) { return VHE_Err_LEFT_TO_HOST; }
A_Err My_GetTime(AEIO_InData*, AEIO_InSpecH, A_Time*) { return VHE_Err_LEFT_TO_HOST; }
A_Err My_GetSound(AEIO_InData*, AEIO_InSpecH, AEIO_SndQuality, const AEIO_InterruptFuncs*,
                  const A_Time*, const A_Time*, A_u_long, A_u_long, void*) {
  return A_Err_NONE;
}
A_Err My_InqNextFrameTime(AEIO_InData*, AEIO_InSpecH, const A_Time*, AEIO_TimeDir, A_Boolean*,
                          A_Time*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_SetOutputFile(AEIO_InData*, AEIO_OutSpecH, const A_UTF16Char*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_OutputFrame(AEIO_InData*, AEIO_OutSpecH, const PF_EffectWorld*) { return A_Err_NONE; }
A_Err My_WriteLabels(AEIO_InData*, AEIO_OutSpecH, AEIO_LabelFlags*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_GetSizes(AEIO_InData*, AEIO_OutSpecH, A_u_longlong*, A_u_longlong*) {
  return VHE_Err_LEFT_TO_HOST;
}
A_Err My_Flush(AEIO_InData*, AEIO_OutSpecH) { return A_Err_NONE; }
A_Err My_Idle(AEIO_InData*, AEIO_ModuleSignature, AEIO_IdleFlags*) { return A_Err_NONE; }
A_Err My_GetOutputSuffix(AEIO_InData*, AEIO_OutSpecH, A_UTF16Char*) {
  return VHE_Err_LEFT_TO_HOST;
}
// Unlike its neighbours it uses in_data, which must therefore be valid; the message is sent with
// A_Err_NONE, and the out-flag is left as it was.
A_Err My_SeqOptionsDlg(AEIO_InData* in_data, AEIO_InSpecH, A_Boolean*) {
  in_data->msg_func(A_Err_NONE, "IO: Here's my sequence options dialog!");
  return A_Err_NONE;
}
A_Err My_NumAuxFiles(AEIO_InData*, AEIO_InSpecH, A_long*) { return A_Err_NONE; }
A_Err My_CloseSourceFiles(AEIO_InData*, AEIO_InSpecH) { return A_Err_NONE; }
A_Err My_CountUserData(AEIO_InData*, AEIO_InSpecH, A_u_long, A_u_long, A_u_long*) {
  return A_Err_NONE;
}
A_Err My_SetUserData(AEIO_InData*, AEIO_OutSpecH, A_u_long, A_u_long, const AEIO_Handle) {
  return A_Err_NONE;
}
A_Err My_GetUserData(AEIO_InData*, AEIO_InSpecH, A_u_long, A_u_long, A_u_long, AEIO_Handle*) {
  return A_Err_NONE;
}
A_Err My_AddMarker(AEIO_InData*, AEIO_OutSpecH, A_long, AEIO_MarkerType, void*,
                   AEIO_InterruptFuncs*) {
  return A_Err_NONE;
}
// Refuses every file offered for import without looking at its path; importablePB must not be
// null, because the answer is written through it.
A_Err My_VerifyFileImportable(AEIO_InData*, AEIO_ModuleSignature, const A_UTF16Char*,
                              A_Boolean* importablePB) {
  *importablePB = false;
  return A_Err_NONE;
}

}  // namespace

// Releases nothing; it is registered with a null refcon, so no state reaches it through that
// argument.
A_Err DeathHook(AEGP_GlobalRefcon, AEGP_DeathRefcon) { return A_Err_NONE; }

// Sets selected fields only and relies on the caller having zeroed the record: the extension, for
// example, gets its three letters and no terminator here.
A_Err ConstructModuleInfo(SPBasicSuite* pica_basicP, AEIO_ModuleInfo* info) {
  if (info == nullptr) return A_Err_STRUCT;
  // Needed for the name copy below, which goes through the host's own strcpy; a suite that cannot
  // be had throws out of this function and is turned into a code by EntryPointFunc.
  AEGP_SuiteHandler suites(pica_basicP);
  info->sig = kModuleSignature;
  info->max_width = kMaxDimension;
  info->max_height = kMaxDimension;
  info->num_filetypes = 1;
  info->num_extensions = 1;
  info->num_clips = 0;
  info->create_kind.type = kModuleSignature;
  info->create_kind.creator = kAnyCreator;
  info->create_ext.pad = '.';
  info->create_ext.extension[0] = 'm';
  info->create_ext.extension[1] = 'o';
  info->create_ext.extension[2] = 'v';
  suites.ANSICallbacksSuite1()->strcpy(info->name, "Velmo Hap Encoder");
  info->num_aux_extensions = 0;
  // Video and audio are both announced, in line with the My_AddFrame and My_AddSoundChunk entries
  // of the table; no input flag is set, as the input callbacks do no work.
  info->flags = AEIO_MFlag_OUTPUT | AEIO_MFlag_FILE | AEIO_MFlag_VIDEO | AEIO_MFlag_AUDIO;
  info->flags2 = kModuleFlags2;
  return A_Err_NONE;
}

// Assigns each callback to its slot by name, so the order of the lines does not matter. A slot
// without a line here keeps what the caller put there, which is null after the memset in
// EntryPointFunc. A new callback needs its own line to be reached by the host.
A_Err ConstructFunctionBlock(AEIO_FunctionBlock4* funcs) {
  if (funcs == nullptr) return A_Err_STRUCT;
  funcs->AEIO_InitInSpecFromFile = My_InitInSpecFromFile;
  funcs->AEIO_InitInSpecInteractive = My_InitInSpecInteractive;
  funcs->AEIO_DisposeInSpec = My_DisposeInSpec;
  funcs->AEIO_FlattenOptions = My_FlattenOptions;
  funcs->AEIO_InflateOptions = My_InflateOptions;
  funcs->AEIO_SynchInSpec = My_SynchInSpec;
  funcs->AEIO_GetActiveExtent = My_GetActiveExtent;
  funcs->AEIO_GetInSpecInfo = My_GetInSpecInfo;
  funcs->AEIO_DrawSparseFrame = My_DrawSparseFrame;
  funcs->AEIO_GetDimensions = My_GetDimensions;
  funcs->AEIO_GetDuration = My_GetDuration;
  funcs->AEIO_GetTime = My_GetTime;
  funcs->AEIO_GetSound = My_GetSound;
  funcs->AEIO_InqNextFrameTime = My_InqNextFrameTime;
  funcs->AEIO_InitOutputSpec = My_InitOutputSpec;
  funcs->AEIO_GetFlatOutputOptions = My_GetFlatOutputOptions;
  funcs->AEIO_DisposeOutputOptions = My_DisposeOutputOptions;
  funcs->AEIO_UserOptionsDialog = My_UserOptionsDialog;
  funcs->AEIO_GetOutputInfo = My_GetOutputInfo;
  funcs->AEIO_OutputInfoChanged = My_OutputInfoChanged;
  funcs->AEIO_SetOutputFile = My_SetOutputFile;
  funcs->AEIO_StartAdding = My_StartAdding;
  funcs->AEIO_AddFrame = My_AddFrame;
  funcs->AEIO_EndAdding = My_EndAdding;
  funcs->AEIO_OutputFrame = My_OutputFrame;
  funcs->AEIO_WriteLabels = My_WriteLabels;
  funcs->AEIO_GetSizes = My_GetSizes;
  funcs->AEIO_Flush = My_Flush;
  funcs->AEIO_AddSoundChunk = My_AddSoundChunk;
  funcs->AEIO_Idle = My_Idle;
  funcs->AEIO_GetDepths = My_GetDepths;
  funcs->AEIO_GetOutputSuffix = My_GetOutputSuffix;
  funcs->AEIO_SeqOptionsDlg = My_SeqOptionsDlg;
  funcs->AEIO_NumAuxFiles = My_NumAuxFiles;
  funcs->AEIO_CloseSourceFiles = My_CloseSourceFiles;
  funcs->AEIO_CountUserData = My_CountUserData;
  funcs->AEIO_SetUserData = My_SetUserData;
  funcs->AEIO_GetUserData = My_GetUserData;
  funcs->AEIO_AddMarker = My_AddMarker;
  funcs->AEIO_VerifyFileImportable = My_VerifyFileImportable;
  return A_Err_NONE;
}

extern "C" A_Err EntryPointFunc(struct SPBasicSuite* pica_basicP, A_long /*major_versionL*/,
                                A_long /*minor_versionL*/, AEGP_PluginID aegp_plugin_id,
                                AEGP_GlobalRefcon* /*global_refconP*/) {
  // The host gets a code, never an exception: a suite it cannot supply throws its own 516.
  try {
    AEGP_SuiteHandler suites(pica_basicP);
    AEIO_ModuleInfo info;
    AEIO_FunctionBlock4 funcs;
    // Both records are locals, so they are cleared first: a field that the two builders do not set
    // then reaches the host as 0 and not as leftover stack bytes.
    std::memset(&info, 0, sizeof(info));
    std::memset(&funcs, 0, sizeof(funcs));

    A_Err err = suites.RegisterSuite5()->AEGP_RegisterDeathHook(aegp_plugin_id, DeathHook, nullptr);
    if (err == A_Err_NONE) err = ConstructModuleInfo(pica_basicP, &info);
    if (err == A_Err_NONE) err = ConstructFunctionBlock(&funcs);
    if (err == A_Err_NONE) {
      err = suites.RegisterSuite5()->AEGP_RegisterIO(aegp_plugin_id, nullptr, &info, &funcs);
    }
    if (err == A_Err_NONE) {
      err = suites.UtilitySuite6()->AEGP_RegisterWithAEGP(nullptr, "VelmoVodOdEncoder", &S_mem_id);
    }
    return err;
  } catch (A_Err err) {
    // A thrown code of 0 would read as success, so it is replaced by the generic error; another
    // code, such as 516, is returned as it is.
    return err != A_Err_NONE ? err : A_Err_GENERIC;
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  } catch (...) {
    return A_Err_GENERIC;
  }
}
