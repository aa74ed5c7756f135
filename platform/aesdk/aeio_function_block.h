// The output module's callback table: 49 entries in the host's order, each a C function the
// host calls. Stands in for the SDK's function-block record; positions are pinned below.
#pragma once
#include <cstddef>

#include "platform/aesdk/aeio.h"
#include "platform/aesdk/pf_world.h"

extern "C" {

// These six names are all plain A_long, so the compiler accepts one where another is meant; only
// the parameter's place and name tell them apart.
typedef A_long AEIO_DrawingFlags;
typedef A_long AEIO_SndQuality;
typedef A_long AEIO_TimeDir;
typedef A_long AEIO_LabelFlags;
typedef A_long AEIO_IdleFlags;
typedef A_long AEIO_MarkerType;

// Entries the host reserves: always null in this module's table.
typedef A_Err (*AEIO_ReservedFunc)(void);

// Callbacks, one type per position. Arguments after the input record are those the host passes;
// a module that leaves an operation to the host ignores them.
typedef A_Err (*AEIO_InitInSpecFromFileFunc)(AEIO_InData*, const A_UTF16Char* file_pathZ, AEIO_InSpecH);
typedef A_Err (*AEIO_InitInSpecInteractiveFunc)(AEIO_InData*, AEIO_InSpecH);
// Has the same signature as the entry before it, so a table filled by position would still compile
// with the two swapped.
typedef A_Err (*AEIO_DisposeInSpecFunc)(AEIO_InData*, AEIO_InSpecH);
// The flat options go out through a pointer to a handle, while the inverse call below takes the
// handle by value. The handle is host memory, so its bytes are reached by locking it.
typedef A_Err (*AEIO_FlattenOptionsFunc)(AEIO_InData*, AEIO_InSpecH, AEIO_Handle* flat_optionsPH);
typedef A_Err (*AEIO_InflateOptionsFunc)(AEIO_InData*, AEIO_InSpecH, AEIO_Handle flat_optionsH);
// The return value carries only success or an error code, so answers come back through pointers,
// here a one-byte flag.
typedef A_Err (*AEIO_SynchInSpecFunc)(AEIO_InData*, AEIO_InSpecH, A_Boolean* changed0);
typedef A_Err (*AEIO_GetActiveExtentFunc)(AEIO_InData*, AEIO_InSpecH, const A_Time* tr, A_LRect* extent);
typedef A_Err (*AEIO_GetInSpecInfoFunc)(AEIO_InData*, AEIO_InSpecH, AEIO_Verbiage*);
// The frame description is an untyped pointer whose layout is not declared here. The world is
// writable because this call draws into it; the output callbacks below take theirs const.
typedef A_Err (*AEIO_DrawSparseFrameFunc)(AEIO_InData*, AEIO_InSpecH, const void* sparse_frame_info,
                                          PF_EffectWorld* wP, AEIO_DrawingFlags* draw_flagsP);
typedef A_Err (*AEIO_GetDimensionsFunc)(AEIO_InData*, AEIO_InSpecH, const void* rationale0,
                                        A_long* width, A_long* height);
// Shares its signature with the time callback below. Both write an A_Time, a signed value over an
// unsigned scale: 1001 over 30000 is about 0.0334 seconds.
typedef A_Err (*AEIO_GetDurationFunc)(AEIO_InData*, AEIO_InSpecH, A_Time* tr);
typedef A_Err (*AEIO_GetTimeFunc)(AEIO_InData*, AEIO_InSpecH, A_Time* tr);
// The span comes both as times and as sample numbers. No byte size accompanies dataPV, so the
// amount written has to follow from num_samples and the sound format.
typedef A_Err (*AEIO_GetSoundFunc)(AEIO_InData*, AEIO_InSpecH, AEIO_SndQuality quality,
                                   const AEIO_InterruptFuncs* interrupt0, const A_Time* start,
                                   const A_Time* duration, A_u_long start_sample,
                                   A_u_long num_samples, void* dataPV);
// The flag and the time are separate answers: a caller has to look at found before relying on
// key_time.
typedef A_Err (*AEIO_InqNextFrameTimeFunc)(AEIO_InData*, AEIO_InSpecH, const A_Time* base_time,
                                           AEIO_TimeDir time_dir, A_Boolean* found, A_Time* key_time);
// From here most callbacks take an output handle. Input and output handles point to different
// incomplete types, so passing one for the other does not compile.
typedef A_Err (*AEIO_InitOutputSpecFunc)(AEIO_InData*, AEIO_OutSpecH, A_Boolean* user_interacted);
typedef A_Err (*AEIO_GetFlatOutputOptionsFunc)(AEIO_InData*, AEIO_OutSpecH, AEIO_Handle* flat_optionsPH);
// Receives the options as a bare pointer and no output handle, so whatever has to be released must
// be reachable from optionsPV.
typedef A_Err (*AEIO_DisposeOutputOptionsFunc)(AEIO_InData*, void* optionsPV);
typedef A_Err (*AEIO_UserOptionsDialogFunc)(AEIO_InData*, AEIO_OutSpecH, const PF_EffectWorld* sample0,
                                            A_Boolean* user_interacted);
typedef A_Err (*AEIO_GetOutputInfoFunc)(AEIO_InData*, AEIO_OutSpecH, AEIO_Verbiage*);
typedef A_Err (*AEIO_OutputInfoChangedFunc)(AEIO_InData*, AEIO_OutSpecH);
// The path consists of 16-bit units. Byte functions such as strlen do not work on it: on a
// little-endian machine the letter a is 61 00, and strlen would stop after one byte.
typedef A_Err (*AEIO_SetOutputFileFunc)(AEIO_InData*, AEIO_OutSpecH, const A_UTF16Char* file_pathZ);
// Identical in signature to the end callback, so swapping the two is no type error; the position
// checks at the end of the header pin both.
typedef A_Err (*AEIO_StartAddingFunc)(AEIO_InData*, AEIO_OutSpecH, A_long flags);
// frame_index and frames are neighbours of the same type, so their order matters and the compiler
// cannot check it. The world is const: any pixel conversion needs memory of the module's own.
typedef A_Err (*AEIO_AddFrameFunc)(AEIO_InData*, AEIO_OutSpecH, A_long frame_index, A_long frames,
                                   const PF_EffectWorld* wP, const A_LPoint* origin0,
                                   A_Boolean was_compressed, AEIO_InterruptFuncs* inter0);
typedef A_Err (*AEIO_EndAddingFunc)(AEIO_InData*, AEIO_OutSpecH, A_long flags);
typedef A_Err (*AEIO_OutputFrameFunc)(AEIO_InData*, AEIO_OutSpecH, const PF_EffectWorld* wP);
typedef A_Err (*AEIO_WriteLabelsFunc)(AEIO_InData*, AEIO_OutSpecH, AEIO_LabelFlags* written);
// Both sizes are unsigned 64-bit values, since a 32-bit count would wrap at 4294967296 bytes.
typedef A_Err (*AEIO_GetSizesFunc)(AEIO_InData*, AEIO_OutSpecH, A_u_longlong* free_space,
                                   A_u_longlong* file_size);
typedef A_Err (*AEIO_FlushFunc)(AEIO_InData*, AEIO_OutSpecH);
typedef A_Err (*AEIO_AddSoundChunkFunc)(AEIO_InData*, AEIO_OutSpecH, const A_Time* start,
                                        A_u_long num_samples, const void* dataPV);
// Takes no input or output handle: the module is identified by its signature, so the call is not
// tied to a particular output.
typedef A_Err (*AEIO_IdleFunc)(AEIO_InData*, AEIO_ModuleSignature sig, AEIO_IdleFlags* idle_flags);
// The answer is a set of bits joined with or: depths 24 and 32 give 0x40 | 0x80 = 0xC0, and adding
// 48 and 64 gives 0x18C0.
typedef A_Err (*AEIO_GetDepthsFunc)(AEIO_InData*, AEIO_OutSpecH, AEIO_SupportedDepthFlags* which);
typedef A_Err (*AEIO_GetOutputSuffixFunc)(AEIO_InData*, AEIO_OutSpecH, A_UTF16Char* suffix);
typedef A_Err (*AEIO_SeqOptionsDlgFunc)(AEIO_InData*, AEIO_InSpecH, A_Boolean* user_interacted);
typedef A_Err (*AEIO_NumAuxFilesFunc)(AEIO_InData*, AEIO_InSpecH, A_long* files_per_frame);
typedef A_Err (*AEIO_CloseSourceFilesFunc)(AEIO_InData*, AEIO_InSpecH);
typedef A_Err (*AEIO_CountUserDataFunc)(AEIO_InData*, AEIO_InSpecH, A_u_long type, A_u_long max_size,
                                        A_u_long* num_of_type);
// The const covers the handle, not the memory behind it, and as a top-level qualifier it is not
// part of the function type: a callback declared without it still fits.
typedef A_Err (*AEIO_SetUserDataFunc)(AEIO_InData*, AEIO_OutSpecH, A_u_long type, A_u_long index,
                                      const AEIO_Handle dataH);
typedef A_Err (*AEIO_GetUserDataFunc)(AEIO_InData*, AEIO_InSpecH, A_u_long type, A_u_long index,
                                      A_u_long max_size, AEIO_Handle* dataPH);
typedef A_Err (*AEIO_AddMarkerFunc)(AEIO_InData*, AEIO_OutSpecH, A_long frame_index,
                                    AEIO_MarkerType marker_type, void* marker_dataPV,
                                    AEIO_InterruptFuncs* inter0);
typedef A_Err (*AEIO_VerifyFileImportableFunc)(AEIO_InData*, AEIO_ModuleSignature sig,
                                               const A_UTF16Char* file_pathZ, A_Boolean* importablePB);

// The order of members is the contract, because an entry is found by its offset and not by its
// name. Zero the table before filling it, so that reserved and unassigned entries are null.
typedef struct AEIO_FunctionBlock4 {
  // Positions 0 to 13 all work on an input handle.
  AEIO_InitInSpecFromFileFunc AEIO_InitInSpecFromFile;        // 0
  AEIO_InitInSpecInteractiveFunc AEIO_InitInSpecInteractive;  // 1
  AEIO_DisposeInSpecFunc AEIO_DisposeInSpec;                  // 2
  AEIO_FlattenOptionsFunc AEIO_FlattenOptions;                // 3
  AEIO_InflateOptionsFunc AEIO_InflateOptions;                // 4
  AEIO_SynchInSpecFunc AEIO_SynchInSpec;                      // 5
  AEIO_GetActiveExtentFunc AEIO_GetActiveExtent;              // 6
  AEIO_GetInSpecInfoFunc AEIO_GetInSpecInfo;                  // 7
  AEIO_DrawSparseFrameFunc AEIO_DrawSparseFrame;              // 8
  AEIO_GetDimensionsFunc AEIO_GetDimensions;                  // 9
  AEIO_GetDurationFunc AEIO_GetDuration;                      // 10
  AEIO_GetTimeFunc AEIO_GetTime;                              // 11
  AEIO_GetSoundFunc AEIO_GetSound;                            // 12
  AEIO_InqNextFrameTimeFunc AEIO_InqNextFrameTime;            // 13
  // Positions 14 to 28 serve an output, and all but the options disposal at 16 take its handle.
  AEIO_InitOutputSpecFunc AEIO_InitOutputSpec;                // 14
  AEIO_GetFlatOutputOptionsFunc AEIO_GetFlatOutputOptions;    // 15
  AEIO_DisposeOutputOptionsFunc AEIO_DisposeOutputOptions;    // 16
  AEIO_UserOptionsDialogFunc AEIO_UserOptionsDialog;          // 17
  AEIO_GetOutputInfoFunc AEIO_GetOutputInfo;                  // 18
  AEIO_OutputInfoChangedFunc AEIO_OutputInfoChanged;          // 19
  AEIO_SetOutputFileFunc AEIO_SetOutputFile;                  // 20
  AEIO_StartAddingFunc AEIO_StartAdding;                      // 21
  AEIO_AddFrameFunc AEIO_AddFrame;                            // 22
  AEIO_EndAddingFunc AEIO_EndAdding;                          // 23
  AEIO_OutputFrameFunc AEIO_OutputFrame;                      // 24
  AEIO_WriteLabelsFunc AEIO_WriteLabels;                      // 25
  AEIO_GetSizesFunc AEIO_GetSizes;                            // 26
  AEIO_FlushFunc AEIO_Flush;                                  // 27
  AEIO_AddSoundChunkFunc AEIO_AddSoundChunk;                  // 28
  AEIO_IdleFunc AEIO_Idle;                                    // 29
  AEIO_GetDepthsFunc AEIO_GetDepths;                          // 30
  AEIO_GetOutputSuffixFunc AEIO_GetOutputSuffix;              // 31
  AEIO_SeqOptionsDlgFunc AEIO_SeqOptionsDlg;                  // 32
  // Reserved entries must keep their slots. Without these four, the auxiliary-file count would
  // slide from 37 to 33 and calls would land on the wrong function.
  AEIO_ReservedFunc AEIO_Reserved33;                          // 33
  AEIO_ReservedFunc AEIO_Reserved34;                          // 34
  AEIO_ReservedFunc AEIO_Reserved35;                          // 35
  AEIO_ReservedFunc AEIO_Reserved36;                          // 36
  AEIO_NumAuxFilesFunc AEIO_NumAuxFiles;                      // 37
  AEIO_ReservedFunc AEIO_Reserved38;                          // 38
  AEIO_CloseSourceFilesFunc AEIO_CloseSourceFiles;            // 39
  AEIO_CountUserDataFunc AEIO_CountUserData;                  // 40
  AEIO_SetUserDataFunc AEIO_SetUserData;                      // 41
  AEIO_GetUserDataFunc AEIO_GetUserData;                      // 42
  AEIO_AddMarkerFunc AEIO_AddMarker;                          // 43
  AEIO_VerifyFileImportableFunc AEIO_VerifyFileImportable;    // 44
  AEIO_ReservedFunc AEIO_Reserved45;                          // 45
  AEIO_ReservedFunc AEIO_Reserved46;                          // 46
  AEIO_ReservedFunc AEIO_Reserved47;                          // 47
  AEIO_ReservedFunc AEIO_Reserved48;                          // 48
} AEIO_FunctionBlock4;

}  // extern "C"

// Turns a slot number into a byte offset: with 8-byte pointers, slot 22 must start at byte 176.
// The member's name is the message, so a failed build names the entry that moved.
#define AEIO_FB4_AT(member, position) \
  static_assert(offsetof(AEIO_FunctionBlock4, member) == (position) * sizeof(void*), #member)
// Not every entry is pinned, but adding or removing one shifts all that follow, so the next pin
// fails. Slots 13 and 14 hold the border between input and output callbacks.
AEIO_FB4_AT(AEIO_InitInSpecFromFile, 0);
AEIO_FB4_AT(AEIO_InqNextFrameTime, 13);
AEIO_FB4_AT(AEIO_InitOutputSpec, 14);
AEIO_FB4_AT(AEIO_StartAdding, 21);
AEIO_FB4_AT(AEIO_AddFrame, 22);
AEIO_FB4_AT(AEIO_EndAdding, 23);
AEIO_FB4_AT(AEIO_AddSoundChunk, 28);
AEIO_FB4_AT(AEIO_GetDepths, 30);
AEIO_FB4_AT(AEIO_SeqOptionsDlg, 32);
AEIO_FB4_AT(AEIO_NumAuxFiles, 37);
AEIO_FB4_AT(AEIO_CloseSourceFiles, 39);
AEIO_FB4_AT(AEIO_VerifyFileImportable, 44);
AEIO_FB4_AT(AEIO_Reserved48, 48);
#undef AEIO_FB4_AT
// Catches an entry appended after slot 48, which moves no earlier offset and so passes the checks
// above.
static_assert(sizeof(AEIO_FunctionBlock4) == 49 * sizeof(void*), "49 entries");
