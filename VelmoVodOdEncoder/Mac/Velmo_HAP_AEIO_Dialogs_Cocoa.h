// Runs the options window of a Hap movie output as a modal session and, when the user accepts,
// writes the chosen values back through the pointers it was given.
#pragma once

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"

// Returns 1 when the values were written back, 0 when nothing was written (Cancel, the session
// ended otherwise, or the window could not be built).
int Velmo_HAP_AEIO_Video_Out_Dialog(DialogCodec* codec, bool* use_snappy, int* chunks_count,
                                    int* lossy_quality, int* frame_threading_mode,
                                    int* output_flags);
