// The render callbacks of the output module: a start call builds one movie encoder per output,
// frame and sound calls feed it, the end call finishes the movie. None lets an exception out.
#pragma once
#include <cstdint>
#include <map>

#include "platform/aesdk/aesdk.h"

class HAP_Mov_Encoder;

// Result codes of the render callbacks besides 0.
enum : A_Err {
  VHE_Err_REFUSED = 9988,      // a frame or sound chunk was refused
  VHE_Err_NOT_STARTED = 9995,  // the render was not started; the user has been told why
  VHE_Err_NO_PATH = 9996,      // the output has no usable file path
  VHE_Err_END_FAILED = 9997    // the movie could not be finished
};

enum : A_long { VHE_MAX_DIMENSION = 30000 };

// The processor-feature word the start call hands the movie encoder. It does not carry the
// block encoder's vector bit: the portable kernels always run.
enum : int32_t { VHE_PROCESSOR_FEATURES = 0xF8 };

// One open output: its encoder (owned) and the picture size announced at start, which every
// frame must match.
struct VHE_OutputEntry {
  HAP_Mov_Encoder* encoder;
  A_long width;
  A_long height;
};

// Open outputs by the host's output handle. The host calls the callbacks one at a time.
extern std::map<AEIO_OutSpecH, VHE_OutputEntry> g_outfiles;

A_Err My_StartAdding(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long flags);
A_Err My_AddFrame(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long frame_index, A_long frames,
                  const PF_EffectWorld* world, const A_LPoint* origin, A_Boolean was_compressed,
                  AEIO_InterruptFuncs* inter);
A_Err My_AddSoundChunk(AEIO_InData* in_data, AEIO_OutSpecH outH, const A_Time* start,
                       A_u_long num_samples, const void* data);
A_Err My_EndAdding(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long flags);
