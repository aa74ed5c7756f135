#include "VelmoVodOdEncoder/VelmoVodOdEncoder_render.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "VelmoVodOdEncoder/VelmoVodOdEncoder_convert.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options.h"
#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"
#include "utils/VIDEO/mov_writer_hl.h"

std::map<AEIO_OutSpecH, VHE_OutputEntry> g_outfiles;

namespace {

constexpr size_t k_message_size = 256;
static_assert((VHE_PROCESSOR_FEATURES & DXTENC_FEATURE_VECTOR) == 0,
              "the module runs the portable kernels");

// The natural channel order: mono and stereo tracks have nothing to reorder.
constexpr VAudioMapping k_natural_channel_order = 0;

// An exception's text goes to the user as data: copied, cut at 255 characters, never a format.
void copy_message(char* message, const char* text) {
  size_t n = std::strlen(text);
  if (n > k_message_size - 1) n = k_message_size - 1;
  std::memcpy(message, text, n);
  message[n] = '\0';
}

void report(const AEGP_SuiteHandler& suites, const AEIO_InData* in_data, const char* message) {
  suites.UtilitySuite6()->AEGP_ReportInfo(in_data->aegp_plug_id, message);
}

// Tells the user why a frame or sound call was refused (a lost write, above all); a report that
// cannot be made leaves the refusal as it is.
void report_refusal(const AEIO_InData* in_data, const char* text) {
  if (in_data == nullptr) return;
  try {
    char message[k_message_size];
    copy_message(message, text);
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    report(suites, in_data, message);
  } catch (...) {
  }
}

// Prints the diagnostic, tells the user and gives the start call's refusal.
A_Err refuse_start(const AEGP_SuiteHandler& suites, const AEIO_InData* in_data, char* message,
                   const char* diagnostic, const char* text) {
  std::printf("%s\n", diagnostic);
  suites.ANSICallbacksSuite1()->sprintf(message, "%s", text);
  report(suites, in_data, message);
  return VHE_Err_NOT_STARTED;
}

// Undoes a lock and, for handles the module owns, frees them, on every way out of a call.
class HandleRelease {
 public:
  HandleRelease(const AEGP_SuiteHandler& suites, AEGP_MemHandle handle, bool owned)
      : suites_(suites), handle_(handle), owned_(owned) {}
  ~HandleRelease() {
    try {
      if (locked) suites_.MemorySuite1()->AEGP_UnlockMemHandle(handle_);
      if (owned_) suites_.MemorySuite1()->AEGP_FreeMemHandle(handle_);
    } catch (...) {
    }
  }
  HandleRelease(const HandleRelease&) = delete;
  HandleRelease& operator=(const HandleRelease&) = delete;
  bool locked = false;

 private:
  const AEGP_SuiteHandler& suites_;
  AEGP_MemHandle handle_;
  bool owned_;
};

// The output's path as UTF-8, or null. The scan never passes the end of the host's handle.
std::unique_ptr<char[]> read_path(const AEGP_SuiteHandler& suites, AEGP_MemHandle path_handle) {
  HandleRelease release(suites, path_handle, true);
  void* units = nullptr;
  if (suites.MemorySuite1()->AEGP_LockMemHandle(path_handle, &units) != A_Err_NONE) return nullptr;
  release.locked = true;
  AEGP_MemSize size = 0;
  if (units == nullptr || suites.MemorySuite1()->AEGP_GetMemHandleSize(path_handle, &size) != A_Err_NONE) {
    return nullptr;
  }
  return std::unique_ptr<char[]>(utf16_path_to_c_str(static_cast<const uint16_t*>(units),
                                                     static_cast<size_t>(size / 2)));
}

uint32_t sound_rate_to_u32(A_FpLong rate) {
  // Dropping the fraction is only defined inside the target's range (NaN fails both tests).
  return rate >= 0.0 && rate < 4294967296.0 ? static_cast<uint32_t>(rate) : 0;
}

using Wide = unsigned __int128;

// num / den to the nearest, halves up (den not 0).
uint64_t nearest_quotient(Wide num, Wide den) { return static_cast<uint64_t>((2 * num + den) / (2 * den)); }

// The frames the host will send, as its 16.16 rate tells: the duration times that rate, to the
// nearest frame, computed exactly. 0 for a duration that gives none (empty, negative, or a scale of 0).
uint64_t frames_in_duration(const A_Time& duration, A_Fixed fps) {
  if (duration.value <= 0 || duration.scale == 0 || fps <= 0) return 0;
  return nearest_quotient(Wide{static_cast<uint32_t>(duration.value)} * static_cast<uint32_t>(fps),
                          Wide{duration.scale} * 65536);
}

// The frames whose sound the start counts, so that it refuses no render that close would take.
// fix_ae_to_v_rational gives whole rates and the three NTSC codes as the host's own rate
// (fixed_fps_is_exact): the frames of the duration at that rate, to the nearest, are the ones
// close will count, and the start refuses exactly what close would. Every other rate it gives in thousandths
// (n/1000), and of the host's true rate only the 16.16 value is known, the true rate to the
// nearest 1/65536: the host may send a frame fewer than that value gives, and over a long
// duration several. The count is then at most the estimate less one frame, and at most the
// fewest frames the duration holds at the lowest rate that rounds to the 16.16 value; the frame
// that takes a longer render past the limit is refused when it comes
// (HAP_Mov_Encoder::add_packed_buffer), and the movie closes with the frames before it.
uint64_t frames_to_count_at_start(const A_Time& duration, A_Fixed fps, VRational rate) {
  if (duration.value <= 0 || duration.scale == 0 || fps <= 0) return 0;
  const Wide value = static_cast<uint32_t>(duration.value);
  if (fixed_fps_is_exact(fps)) return nearest_quotient(value * rate.num, Wide{duration.scale} * rate.den);
  const uint64_t estimate = frames_in_duration(duration, fps);
  if (estimate == 0) return 0;
  const Wide lowest_rate_x2 = 2 * Wide{static_cast<uint32_t>(fps)} - 1;  // in 1/131072 frames a second
  const uint64_t fewest = static_cast<uint64_t>(value * lowest_rate_x2 / (Wide{duration.scale} * 131072));
  return std::min(estimate - 1, fewest);
}

A_Err start_adding(AEIO_InData* in_data, AEIO_OutSpecH outH) {
  char message[k_message_size];
  std::memset(message, 0, sizeof(message));
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  const AEGP_IOOutSuite4* io = suites.IOOutSuite4();
  // Acquired before the host hands over the path handle, so that the handle can always be freed.
  suites.MemorySuite1();

  AEGP_MemHandle path_handle = nullptr;
  A_Boolean file_reserved = 0;
  A_Err err = io->AEGP_GetOutSpecFilePath(outH, &path_handle, &file_reserved);
  if (path_handle == nullptr) {
    std::printf("ERR path\n");
    return VHE_Err_NO_PATH;
  }
  const std::unique_ptr<char[]> path = read_path(suites, path_handle);
  if (path == nullptr || path[0] == '\0') return VHE_Err_NO_PATH;

  AEIO_Handle options_handle = nullptr;
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecOptionsHandle(outH, &options_handle);
  if (err != A_Err_NONE || options_handle == nullptr) {
    return refuse_start(suites, in_data, message, "ERROR : Unknown Error 1_3", "Unknown Error 1_3");
  }

  // The host's record is copied out: a short or foreign one leaves the defaults.
  HandleRelease options_release(suites, options_handle, false);
  VHE_FlatFileOutputOptions options;
  InitOptions(&options);
  void* record = nullptr;
  err = suites.MemorySuite1()->AEGP_LockMemHandle(options_handle, &record);
  if (err == A_Err_NONE) {
    options_release.locked = true;
    AEGP_MemSize size = 0;
    err = suites.MemorySuite1()->AEGP_GetMemHandleSize(options_handle, &size);
    if (err == A_Err_NONE) {
      if (record != nullptr && size >= sizeof(VHE_FlatFileOutputOptions)) {
        VHE_FlatFileOutputOptions stored;
        std::memcpy(&stored, record, sizeof(stored));
        CopyOptions(&options, &stored);
      } else {
        std::printf("ERR Not VHE Options\n");
      }
    }
  }

  A_Time duration = {0, 1};
  A_long width = 0, height = 0;
  A_short depth = 0;
  AEIO_AlphaLabel alpha;
  std::memset(&alpha, 0, sizeof(alpha));
  A_FpLong sound_rate = 0.0;
  AEIO_SndEncoding sound_encoding = 0;
  AEIO_SndSampleSize sample_size = 0;
  AEIO_SndChannels channels = 0;
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecDuration(outH, &duration);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecDimensions(outH, &width, &height);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecDepth(outH, &depth);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecAlphaLabel(outH, &alpha);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecSoundRate(outH, &sound_rate);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecSoundEncoding(outH, &sound_encoding);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecSoundSampleSize(outH, &sample_size);
  if (err == A_Err_NONE) err = io->AEGP_GetOutSpecSoundChannels(outH, &channels);
  const uint8_t movie_depth = movie_depth_from_host_depth(depth);
  if (err != A_Err_NONE || width <= 0 || height <= 0) {
    return refuse_start(suites, in_data, message, "ERROR : Unknown Error 1_2", "Unknown Error 1_2");
  }
  if (width > VHE_MAX_DIMENSION || height > VHE_MAX_DIMENSION) {
    suites.ANSICallbacksSuite1()->sprintf(message, "Unsupported size : %d x %d (at most %d x %d).",
                                          static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(VHE_MAX_DIMENSION), static_cast<int>(VHE_MAX_DIMENSION));
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  }

  const uint8_t codec = codec_selector_from_dialog_codec(options.codec);

  A_Fixed fps = 0;
  A_Ratio aspect = {1, 1};
  A_Err rate_err = io->AEGP_GetOutSpecFPS(outH, &fps);
  if (rate_err == A_Err_NONE) rate_err = io->AEGP_GetOutSpecPixelAspectRatio(outH, &aspect);
  if (aspect.den == 0 || aspect.num < 1) {
    suites.ANSICallbacksSuite1()->sprintf(message, "Unsupported aspect ratio : %d ; %d.",
                                          static_cast<int>(aspect.num), static_cast<int>(aspect.den));
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  }
  const float pixel_ratio = static_cast<float>(aspect.num) / static_cast<float>(aspect.den);
  if (rate_err != A_Err_NONE) {
    return refuse_start(suites, in_data, message, "ERROR : Unknown Error 1_1", "Unknown Error 1_1");
  }
  if (g_outfiles.find(outH) != g_outfiles.end()) {
    return refuse_start(suites, in_data, message, "ERROR : File already exist", "File already exist.");
  }

  const uint16_t chunks = chunk_count_from_options(snappy_from_options(options.use_snappy), options.chunks_count);
  const int threading = threading_method_from_options(options.frame_threading_mode);
  const uint8_t quality = quality_from_options(options.lossy_quality);

  try {
    VRational rate = {25, 1};
    fix_ae_to_v_rational(&rate, fps);
    const bool sound_track = channels == 1 || channels == 2;
    const uint32_t track_rate = sound_rate_to_u32(sound_rate);
    if (sound_track) {
      // The movie index would refuse such a sound length only at close, after the whole render:
      // the writer's own count, at the rate the movie gets, before anything is built.
      Mov_Writer_Video::check_sound_sample_count(Mov_Writer_Video::sound_sample_count(
          frames_to_count_at_start(duration, fps, rate), rate, track_rate));
    }
    std::unique_ptr<HAP_Mov_Encoder> encoder(new HAP_Mov_Encoder(
        path.get(), static_cast<uint16_t>(width), static_cast<uint16_t>(height), movie_depth, rate, 0, chunks,
        false, 0, false, pixel_ratio, codec, static_cast<HapThreadingMethod>(threading), quality, false,
        VHE_PROCESSOR_FEATURES));
    if (sound_track) {
      encoder->set_audio_tracks_properties(1, track_rate, static_cast<uint16_t>(sample_size * 8),
                                           static_cast<uint32_t>(channels), sample_size == 4,
                                           k_natural_channel_order);
    }
    if (movie_depth == 32) {
      if (alpha.alpha == AEIO_Alpha_STRAIGHT) encoder->set_alpha_straight();
      else if (alpha.alpha == AEIO_Alpha_PREMUL) encoder->set_alpha_premult();
    }
    const uint16_t host_depth = static_cast<uint16_t>(depth);
    // Contexts for 8-bit frames, then for 16-bit frames and the spare set up like them.
    encoder->init_encodeur(DXTENC_PIXFMT_ARGB8, host_depth, DXTENC_PAD_REPEAT, 0);
    encoder->init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, host_depth, DXTENC_PAD_REPEAT, 0, 1);
    encoder->init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, host_depth, DXTENC_PAD_REPEAT, 0, 2);
    // The file is created last, when nothing else can fail: a refused start leaves a movie that
    // was at the path as it was, and creates none.
    const auto entry = g_outfiles.emplace(outH, VHE_OutputEntry{encoder.get(), width, height}).first;
    try {
      encoder->open_movie();
    } catch (...) {
      g_outfiles.erase(entry);
      throw;
    }
    encoder.release();
  } catch (const std::runtime_error& e) {
    copy_message(message, e.what());
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  } catch (const std::bad_alloc& e) {
    copy_message(message, e.what());
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  } catch (const std::exception& e) {
    copy_message(message, e.what());
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  } catch (...) {
    copy_message(message, "Unknown Error");
    report(suites, in_data, message);
    return VHE_Err_NOT_STARTED;
  }
  return A_Err_NONE;
}

}  // namespace

A_Err My_StartAdding(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long) {
  if (in_data == nullptr) return VHE_Err_NOT_STARTED;
  try {
    return start_adding(in_data, outH);
  } catch (...) {
    // A suite the host could not supply, or a report that failed: nothing was filed.
    return VHE_Err_NOT_STARTED;
  }
}

A_Err My_AddFrame(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long, A_long, const PF_EffectWorld* world,
                  const A_LPoint*, A_Boolean, AEIO_InterruptFuncs*) {
  try {
    if (in_data == nullptr || world == nullptr) return VHE_Err_REFUSED;
    AEFX_SuiteScoper<PF_WorldSuite2> world_suite(in_data->pica_basicP, kPFWorldSuite, kPFWorldSuiteVersion2);
    PF_PixelFormat format = 0;
    if (world_suite->PF_GetPixelFormat(world, &format) != A_Err_NONE) return VHE_Err_REFUSED;

    const auto it = g_outfiles.find(outH);
    if (it == g_outfiles.end()) {
      std::printf("Erreur AddFrame 2_1\n");
      return VHE_Err_REFUSED;
    }
    const VHE_OutputEntry& entry = it->second;
    if (entry.encoder == nullptr) {
      std::printf("Erreur AddFrame 2_2\n");
      return VHE_Err_REFUSED;
    }
    uint8_t index = 0;
    if (!encoder_index_from_pixel_format(format, &index)) return VHE_Err_REFUSED;

    // The encoder reads height rows of width pixels: the world must hold them.
    const int64_t pixel_bytes = index == 1 ? 8 : 4;
    if (world->data == nullptr || world->width != entry.width || world->height != entry.height ||
        static_cast<int64_t>(world->rowbytes) < static_cast<int64_t>(world->width) * pixel_bytes) {
      std::printf("Err add : frame does not match the output\n");
      return VHE_Err_REFUSED;
    }
    entry.encoder->add_packed_buffer(world->data, world->rowbytes, index);
    return A_Err_NONE;
  } catch (const std::runtime_error& e) {
    std::printf("Err add : %s\n", e.what());
    report_refusal(in_data, e.what());
    return VHE_Err_REFUSED;
  } catch (A_Err) {
    return VHE_Err_REFUSED;  // the world suite is missing
  } catch (const std::bad_alloc&) {
    std::printf("Err inconnu add argb\n");
    report_refusal(in_data, "Not enough memory to take the frame (std::bad_alloc)");
    return VHE_Err_REFUSED;
  } catch (...) {
    std::printf("Err inconnu add argb\n");
    return VHE_Err_REFUSED;
  }
}

A_Err My_AddSoundChunk(AEIO_InData* in_data, AEIO_OutSpecH outH, const A_Time*, A_u_long num_samples,
                       const void* data) {
  try {
    const auto it = g_outfiles.find(outH);
    if (it == g_outfiles.end() || it->second.encoder == nullptr) return VHE_Err_REFUSED;
    if (data == nullptr || num_samples == 0) return VHE_Err_REFUSED;
    // The writer copies the samples; it does not change them.
    it->second.encoder->add_audio_interleaved_for_track(static_cast<uint8_t*>(const_cast<void*>(data)),
                                                        num_samples, 0);
    return A_Err_NONE;
  } catch (const std::runtime_error& e) {
    report_refusal(in_data, e.what());
    return VHE_Err_REFUSED;
  } catch (...) {
    return VHE_Err_REFUSED;
  }
}

A_Err My_EndAdding(AEIO_InData* in_data, AEIO_OutSpecH outH, A_long) {
  try {
    const auto it = g_outfiles.find(outH);
    if (it == g_outfiles.end()) {
      std::printf("Erreur EndAdding, goutfiles introuvable\n");
      return A_Err_NONE;
    }
    // The entry goes whatever happens: the encoder is destroyed (workers joined, file closed)
    // when this scope ends, and a failed movie is reported, never taken for a finished one.
    std::unique_ptr<HAP_Mov_Encoder> encoder(it->second.encoder);
    g_outfiles.erase(it);
    if (encoder == nullptr) return A_Err_NONE;
    try {
      encoder->flush_frames();
      encoder->close();
    } catch (const std::runtime_error& e) {
      std::printf("Err enAdding runtime : %s\n", e.what());
      if (in_data != nullptr) {
        char message[k_message_size];
        copy_message(message, e.what());
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        report(suites, in_data, message);
      }
      return VHE_Err_END_FAILED;
    } catch (...) {
      std::printf("Erreur EndAdding, exception levee\n");
      return VHE_Err_END_FAILED;
    }
    return A_Err_NONE;
  } catch (...) {
    return VHE_Err_END_FAILED;
  }
}
