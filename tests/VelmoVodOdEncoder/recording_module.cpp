// The module over the recording movie encoder as the host's tests load it: the encoder leaves a
// movie index of the frames it took when it closes, as a module that writes its movie does, so
// that the host sees a movie where the module reports one; a test may choose otherwise.
#include "tests/VelmoVodOdEncoder/recording_mov_encoder.h"

namespace {

const bool g_closes_movies = [] {
  recording().closes = MovEncoderRecording::Closes::Movie;
  return true;
}();

}  // namespace

// 0: nothing is left at the output; 1: a movie of every frame; 2: one of a frame fewer; 3: an
// index of every frame without the frames.
extern "C" __attribute__((visibility("default"))) void velmo_recording_closes(int what) {
  recording().closes = what == 0   ? MovEncoderRecording::Closes::Nothing
                       : what == 2 ? MovEncoderRecording::Closes::ShortMovie
                       : what == 3 ? MovEncoderRecording::Closes::IndexOnly
                                   : MovEncoderRecording::Closes::Movie;
}
