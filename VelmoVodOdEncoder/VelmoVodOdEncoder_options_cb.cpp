/*
 * Runs the option callbacks of the output module on a record that lives in a host memory handle
 * attached to the output. The callbacks do their work inside guarded, which turns exceptions into
 * error codes, and reach the record through a HandleLock. My_InitOutputSpec attaches the live
 * record, My_UserOptionsDialog edits it in place, and My_GetFlatOutputOptions makes a separate
 * flat copy. For the window, the summary, the flat copy and the depths, a record that is too short
 * or lacks the magic is replaced by the defaults. A lock has to be undone before its handle is
 * freed.
 */
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_options_cb.h"

#include <cstdio>
#include <new>

#include "VelmoVodOdEncoder/Mac/Velmo_HAP_AEIO_Dialogs_Cocoa.h"
#include "VelmoVodOdEncoder/VelmoVodOdEncoder_convert.h"

namespace {

constexpr AEGP_MemSize kRecordSize = sizeof(VHE_FlatFileOutputOptions);

// No exception reaches the host: a suite the host cannot supply comes back as its own code.
template <class Body>
A_Err guarded(Body body) {
  // The body's own result passes through unchanged; only a throw is translated, with the suite
  // handler's thrown A_Err caught by its type first.
  try {
    return body();
  } catch (A_Err err) {
    // A thrown code of zero would read as success in the host, so it becomes the generic error.
    return err != A_Err_NONE ? err : A_Err_GENERIC;
  } catch (const std::bad_alloc&) {
    return A_Err_ALLOC;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// One lock of a memory handle, undone exactly once: by unlock(), or on the way out.
class HandleLock {
 public:
  // Only stores its arguments, so a null handle may be passed as long as lock() is not called on
  // it; My_OutputInfoChanged relies on this. The suites object is held by reference and has to
  // outlive the lock.
  HandleLock(const AEGP_SuiteHandler& suites, AEGP_MemHandle h) : suites_(suites), h_(h) {}
  ~HandleLock() {
    if (!locked_) return;
    // Destructors are noexcept by default, so an exception leaving this one would end the host
    // process. The unlock's result is dropped, as there is no caller to give it to.
    try {
      suites_.MemorySuite1()->AEGP_UnlockMemHandle(h_);
    } catch (...) {
    }
  }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

  A_Err lock() {
    void* p = nullptr;
    const A_Err err = suites_.MemorySuite1()->AEGP_LockMemHandle(h_, &p);
    // A failed lock leaves locked_ false, so neither unlock() nor the destructor has anything to
    // undo.
    if (err == A_Err_NONE) {
      locked_ = true;
      ptr_ = p;
    }
    return err;
  }
  A_Err unlock() {
    if (!locked_) return A_Err_NONE;
    // Cleared before the host call, so that the destructor does not repeat an unlock that failed
    // or threw. ptr() turns null here too, and record pointers taken from it earlier must not be
    // used afterwards.
    locked_ = false;
    ptr_ = nullptr;
    return suites_.MemorySuite1()->AEGP_UnlockMemHandle(h_);
  }
  bool locked() const { return locked_; }
  void* ptr() const { return ptr_; }

 private:
  const AEGP_SuiteHandler& suites_;
  AEGP_MemHandle h_;
  bool locked_ = false;
  void* ptr_ = nullptr;
};

// Whether the handle holds at least a whole record; a size the host cannot tell counts as no.
bool holds_whole_record(const AEGP_SuiteHandler& suites, AEGP_MemHandle h) {
  AEGP_MemSize size = 0;
  // The size is compared only once the query has succeeded. A handle of 64 bytes passes against
  // the 48 needed, one of 47 does not.
  return suites.MemorySuite1()->AEGP_GetMemHandleSize(h, &size) == A_Err_NONE &&
         size >= kRecordSize;
}

// The record in a locked handle when it can be trusted (whole and with the magic); null,
// after the merge's diagnostic line, when it cannot.
VHE_FlatFileOutputOptions* usable_record(const AEGP_SuiteHandler& suites, AEGP_MemHandle h,
                                         void* p) {
  auto* rec = static_cast<VHE_FlatFileOutputOptions*>(p);
  // The size comes before the magic, because has_options_magic reads four bytes and could run past
  // a shorter handle. The result points into the locked handle and is no copy: writes through it
  // change the output's options, and it is valid only while the lock lasts.
  if (rec != nullptr && holds_whole_record(suites, h) && has_options_magic(rec)) return rec;
  std::printf("ERR Not VHE Options\n");
  return nullptr;
}

VHE_FlatFileOutputOptions default_record() {
  VHE_FlatFileOutputOptions rec;
  InitOptions(&rec);
  return rec;
}

// A depth of 0, which My_GetOutputInfo keeps when its query fails, counts as unusable like every
// other value not listed.
bool is_usable_depth(A_short depth) {
  return depth == 24 || depth == 32 || depth == 48 || depth == 64;
}

// Decides whether the summary line gets a quality part; the alpha-only codec and numbers outside
// the enum get none.
bool codec_shows_quality(DialogCodec codec) {
  return codec == DialogCodec_HAP || codec == DialogCodec_HAPA || codec == DialogCodec_HAPQ ||
         codec == DialogCodec_HAPQA || codec == DialogCodec_HAP_R;
}

}  // namespace

// The default case answers for HAP, HAPQ, alpha only, the from-depth value and any number outside
// the enum, so an out-of-range codec read from a project still yields a set of depths, 24 and 48.
AEIO_SupportedDepthFlags supported_depths_for_codec(DialogCodec codec) {
  switch (codec) {
    case DialogCodec_HAPA:
    case DialogCodec_HAPQA:
      return AEIO_SupportedDepthFlags_DEPTH_32 | AEIO_SupportedDepthFlags_DEPTH_64;
    case DialogCodec_HAP_R:
      return AEIO_SupportedDepthFlags_DEPTH_24 | AEIO_SupportedDepthFlags_DEPTH_32 |
             AEIO_SupportedDepthFlags_DEPTH_48 | AEIO_SupportedDepthFlags_DEPTH_64;
    default:
      return AEIO_SupportedDepthFlags_DEPTH_24 | AEIO_SupportedDepthFlags_DEPTH_48;
  }
}

// Attaches a new record holding the defaults, then merges the previous record into it if the
// output had one. A previous record that is too short or lacks the magic leaves the defaults in
// force, and the call can still succeed.
A_Err My_InitOutputSpec(AEIO_InData* in_data, AEIO_OutSpecH outH, A_Boolean* user_interacted) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    *user_interacted = false;
    // Both suites before the allocation: a missing one must not strand a new handle.
    suites.MemorySuite1();
    suites.IOOutSuite4();

    AEIO_Handle new_h = nullptr;
    A_Err err = suites.MemorySuite1()->AEGP_NewMemHandle(in_data->aegp_plug_id, "Output Options",
                                                         kRecordSize, AEGP_MemFlag_CLEAR, &new_h);
    if (err != A_Err_NONE) return err;
    AEIO_Handle old_h = nullptr;
    err = suites.IOOutSuite4()->AEGP_SetOutSpecOptionsHandle(outH, new_h, &old_h);
    if (err != A_Err_NONE) {
      // The host did not take it: it is still ours to free.
      suites.MemorySuite1()->AEGP_FreeMemHandle(new_h);
      return err;
    }

    // The previous handle came back to us with the call above: it is freed on every way out.
    HandleLock live(suites, new_h);
    // From here new_h belongs to the output, so the failures below no longer free it.
    err = live.lock();
    if (err != A_Err_NONE) {
      if (old_h != nullptr) suites.MemorySuite1()->AEGP_FreeMemHandle(old_h);
      return err;
    }
    auto* rec = static_cast<VHE_FlatFileOutputOptions*>(live.ptr());
    InitOptions(rec);

    if (old_h != nullptr) {
      HandleLock previous(suites, old_h);
      err = previous.lock();
      if (err != A_Err_NONE) {
        // The lock failed, so the destructor of previous will not touch the handle freed here.
        suites.MemorySuite1()->AEGP_FreeMemHandle(old_h);
        return err;
      }
      auto* prev = static_cast<VHE_FlatFileOutputOptions*>(previous.ptr());
      if (prev != nullptr && holds_whole_record(suites, old_h)) {
        // Needed before the copy because CopyOptions carries is_flat along: a record stored with 1
        // would otherwise mark the live one as flat. The size test above keeps this write inside
        // the handle.
        InflateOptions(prev);
        CopyOptions(rec, prev);  // refuses, with its line, a record without the magic
      } else {
        std::printf("ERR Not VHE Options\n");
      }
      // Unlocked by hand because previous goes out of scope only after the free below; its
      // destructor then finds nothing to undo.
      err = previous.unlock();
      if (err != A_Err_NONE) return err;
      err = suites.MemorySuite1()->AEGP_FreeMemHandle(old_h);
      if (err != A_Err_NONE) return err;
    }
    return live.unlock();
  });
}

// Builds a second record for the host to store and leaves the live one unchanged. With no options
// attached, the host gets a null handle together with the query's own code, which may be success.
A_Err My_GetFlatOutputOptions(AEIO_InData* in_data, AEIO_OutSpecH outH,
                              AEIO_Handle* flat_optionsPH) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    *flat_optionsPH = nullptr;

    AEIO_Handle options_h = nullptr;
    A_Err err = suites.IOOutSuite4()->AEGP_GetOutSpecOptionsHandle(outH, &options_h);
    if (err != A_Err_NONE || options_h == nullptr) {
      std::printf("ERR: GetFlatOutputOptions no optionsH\n");
      return err;
    }
    HandleLock live(suites, options_h);
    err = live.lock();
    if (err != A_Err_NONE) {
      std::printf("ERR: GetFlatOutputOptions fail lockMem\n");
      return err;
    }
    // An unusable live record is flattened as the defaults, so it does not make the call fail.
    VHE_FlatFileOutputOptions fallback = default_record();
    const VHE_FlatFileOutputOptions* source = usable_record(suites, options_h, live.ptr());
    if (source == nullptr) source = &fallback;

    // The flat copy goes to the host only when it holds a whole record: a half-made handle
    // would be stored in the project as options without the magic.
    AEIO_Handle flat_h = nullptr;
    A_Err flat_err = suites.MemorySuite1()->AEGP_NewMemHandle(
        in_data->aegp_plug_id, "Flat Options VHE", kRecordSize, AEGP_MemFlag_CLEAR, &flat_h);
    if (flat_err != A_Err_NONE) {
      std::printf("ERR: GetFlatOutputOptions fail newMem\n");
      flat_h = nullptr;
    } else {
      HandleLock flat(suites, flat_h);
      flat_err = flat.lock();
      if (flat_err != A_Err_NONE) {
        std::printf("ERR: GetFlatOutputOptions fail LockMem\n");
      } else {
        auto* flat_rec = static_cast<VHE_FlatFileOutputOptions*>(flat.ptr());
        // InitOptions supplies the magic and the zeroed fillers that CopyOptions leaves out.
        // FlattenOptions has to come last, because the copy brings over the source's is_flat.
        InitOptions(flat_rec);
        CopyOptions(flat_rec, source);
        FlattenOptions(flat_rec);
        flat_err = flat.unlock();
        if (flat_err != A_Err_NONE) std::printf("ERR: GetFlatOutputOptions fail unLockMem\n");
      }
      if (flat_err != A_Err_NONE) {
        flat.unlock();
        suites.MemorySuite1()->AEGP_FreeMemHandle(flat_h);
        flat_h = nullptr;
      }
    }
    const A_Err unlock_err = live.unlock();
    if (flat_err == A_Err_NONE && unlock_err != A_Err_NONE && flat_h != nullptr) {
      // A failed call hands over no handle: the host would not take this one.
      suites.MemorySuite1()->AEGP_FreeMemHandle(flat_h);
      flat_h = nullptr;
    }
    *flat_optionsPH = flat_h;
    // The error of the flat copy takes precedence over that of the live record's unlock, which was
    // attempted either way.
    return flat_err != A_Err_NONE ? flat_err : unlock_err;
  });
}

A_Err My_DisposeOutputOptions(AEIO_InData* in_data, void* optionsPV) {
  return guarded([&]() -> A_Err {
    // Tested before in_data is used, so a null pointer succeeds without any suite.
    if (optionsPV == nullptr) return A_Err_NONE;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    return suites.MemorySuite1()->AEGP_FreeMemHandle(static_cast<AEIO_Handle>(optionsPV));
  });
}

// Runs the window on local copies and writes them back only on acceptance, so a cancelled window
// leaves the record as it was. The handle stays locked for as long as the window is open.
A_Err My_UserOptionsDialog(AEIO_InData* in_data, AEIO_OutSpecH outH,
                           const PF_EffectWorld* /*sample0*/, A_Boolean* user_interacted) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEIO_Handle options_h = nullptr;
    A_Err err = suites.IOOutSuite4()->AEGP_GetOutSpecOptionsHandle(outH, &options_h);
    if (err != A_Err_NONE || options_h == nullptr) return err;
    HandleLock live(suites, options_h);
    err = live.lock();
    if (err != A_Err_NONE) return err;
    if (live.ptr() != nullptr) {
      VHE_FlatFileOutputOptions* rec = usable_record(suites, options_h, live.ptr());
      // An unusable record is shown as the defaults; a handle big enough takes the accepted
      // values as a fresh record, a smaller one cannot take them at all.
      const bool can_store = rec != nullptr || holds_whole_record(suites, options_h);
      VHE_FlatFileOutputOptions shown = rec != nullptr ? *rec : default_record();

      // The window gets the record's own values and corrects those out of its ranges itself.
      DialogCodec codec = shown.codec;
      bool use_snappy = snappy_from_options(shown.use_snappy);
      int chunks_count = shown.chunks_count;
      int lossy_quality = shown.lossy_quality;
      int frame_threading_mode = shown.frame_threading_mode;
      int output_flags = static_cast<int>(shown.output_flags);
      const int accepted =
          Velmo_HAP_AEIO_Video_Out_Dialog(&codec, &use_snappy, &chunks_count, &lossy_quality,
                                          &frame_threading_mode, &output_flags);
      // Any result other than 1 counts as not accepted. The host is told of an interaction only
      // when values were stored, so accepting them for a handle that is too small reports false.
      const bool stored = accepted == 1 && can_store;
      if (stored) {
        auto* target = static_cast<VHE_FlatFileOutputOptions*>(live.ptr());
        // The whole default record has to go in before the window's values, or it would overwrite
        // them. In a usable record the fields the window does not handle, such as the reserved
        // ones, keep their contents.
        if (rec == nullptr) *target = shown;  // the defaults, with the magic
        target->codec = codec;
        target->use_snappy = use_snappy ? 1 : 0;
        target->chunks_count = chunks_count;
        target->lossy_quality = lossy_quality;
        target->frame_threading_mode = frame_threading_mode;
        target->output_flags = static_cast<uint32_t>(output_flags);
      }
      *user_interacted = stored;
    }
    return live.unlock();
  });
}

// Fills in fixed name and type texts and builds the sub_type line from the record. A missing
// options handle gives "Error" with a success code, while a failed lock gives "Error" with the
// lock's code.
A_Err My_GetOutputInfo(AEIO_InData* in_data, AEIO_OutSpecH outH, AEIO_Verbiage* verbiage) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEIO_Handle options_h = nullptr;
    A_Err err = suites.IOOutSuite4()->AEGP_GetOutSpecOptionsHandle(outH, &options_h);
    if (err != A_Err_NONE) return err;

    const PF_ANSICallbacksSuite1* ansi = suites.ANSICallbacksSuite1();
    ansi->strcpy(verbiage->name, "filename");
    ansi->strcpy(verbiage->type, "Velmo HAP Mov files");
    // The longest line is 40 characters, as in "Mov HAPQA ; Normal ; -2147483648 chunks" with its
    // line break, so the buffer has ample room.
    A_char line[256] = {};
    if (options_h == nullptr) {
      ansi->strcpy(verbiage->sub_type, "Error");
      return A_Err_NONE;
    }

    HandleLock live(suites, options_h);
    err = live.lock();
    if (err != A_Err_NONE || live.ptr() == nullptr) {
      ansi->strcpy(verbiage->sub_type, "Error");
      if (err != A_Err_NONE) return err;
      return live.unlock();
    }
    VHE_FlatFileOutputOptions fallback = default_record();
    VHE_FlatFileOutputOptions* rec = usable_record(suites, options_h, live.ptr());
    if (rec == nullptr) rec = &fallback;

    A_short depth = 0;
    suites.IOOutSuite4()->AEGP_GetOutSpecDepth(outH, &depth);  // a failure leaves 0
    if (!is_usable_depth(depth)) {
      ansi->strcpy(verbiage->sub_type, "WIP HAP Mov encoder, Depth inconnue");
    } else {
      if (rec->codec == DialogCodec_FROM_DEPTH) {
        // Depths 24 and 48 give HAP, 32 and 64 give HAPA. The fallback starts as HAP, so rec is
        // the live record here: the choice stays in the output's options, and a later change of
        // depth does not reopen it.
        rec->codec = depth == 24 || depth == 48 ? DialogCodec_HAP : DialogCodec_HAPA;
      }
      // The line shows the record as it is: a level out of range has no name, and the count is
      // the stored one.
      const bool use_snappy = snappy_from_options(rec->use_snappy);
      const int chunks_count = static_cast<int>(rec->chunks_count);
      const char* codec_text = codec_enum_to_str_ui(rec->codec);
      // With Snappy on, codec 3, quality 2 and 8 chunks read "Mov HAPQA ; Normal ; 8 chunks";
      // codec 4 with the same values reads "Mov HAPAlpha Only ; 8 chunks".
      if (codec_shows_quality(rec->codec)) {
        const char* quality_text = lossy_qual_to_str_ui(rec->lossy_quality);
        if (!use_snappy) {
          ansi->sprintf(line, "%s ; %s ; No Snappy\n", codec_text, quality_text);
        } else {
          ansi->sprintf(line, "%s ; %s ; %d chunks\n", codec_text, quality_text, chunks_count);
        }
      } else if (!use_snappy) {
        ansi->sprintf(line, "%s ; No Snappy\n", codec_text);
      } else {
        ansi->sprintf(line, "%s ; %d chunks\n", codec_text, chunks_count);
      }
      ansi->strcpy(verbiage->sub_type, line);
    }
    return live.unlock();
  });
}

// Moves an output that is not missing to a depth the module accepts, then sets its options handle
// again. Each step runs only if those before it succeeded, except the unlock.
A_Err My_OutputInfoChanged(AEIO_InData* in_data, AEIO_OutSpecH outH) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    A_Boolean missing = true;
    A_Err err = suites.IOOutSuite4()->AEGP_GetOutSpecIsMissing(outH, &missing);
    AEIO_Handle options_h = nullptr;
    if (err == A_Err_NONE) {
      err = suites.IOOutSuite4()->AEGP_GetOutSpecOptionsHandle(outH, &options_h);
    }
    HandleLock live(suites, options_h);
    if (err == A_Err_NONE && options_h != nullptr) err = live.lock();

    if (!missing && err == A_Err_NONE) {
      A_short depth = 0;
      err = suites.IOOutSuite4()->AEGP_GetOutSpecDepth(outH, &depth);
      if (err == A_Err_NONE && !is_usable_depth(depth)) {
        // A depth of 8, for example, becomes 32, while 24, 32, 48 and 64 stay, whichever codec the
        // record names.
        err = suites.IOOutSuite4()->AEGP_SetOutSpecDepth(outH, 32);
      }
    }
    // Comes before the handle is set again and runs after an earlier error too, whose code is then
    // kept. If nothing was locked it returns success at once.
    const A_Err unlock_err = live.unlock();
    if (err == A_Err_NONE) err = unlock_err;
    if (err == A_Err_NONE) {
      AEIO_Handle same = nullptr;
      // The handle passed in is the one the output already had, so whatever comes back in same is
      // not freed, unlike the old handle in My_InitOutputSpec.
      err = suites.IOOutSuite4()->AEGP_SetOutSpecOptionsHandle(outH, options_h, &same);
    }
    return err;
  });
}

// Answers from the codec in the record, with HAP standing in for an unusable one, which gives
// depths 24 and 48. Without an options handle, or when the lock fails, the caller's flags are left
// as they were.
A_Err My_GetDepths(AEIO_InData* in_data, AEIO_OutSpecH outH, AEIO_SupportedDepthFlags* which) {
  return guarded([&]() -> A_Err {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    AEIO_Handle options_h = nullptr;
    A_Err err = suites.IOOutSuite4()->AEGP_GetOutSpecOptionsHandle(outH, &options_h);
    if (err != A_Err_NONE || options_h == nullptr) return err;
    HandleLock live(suites, options_h);
    err = live.lock();
    if (err != A_Err_NONE) return err;
    if (live.ptr() != nullptr) {
      const VHE_FlatFileOutputOptions* rec = usable_record(suites, options_h, live.ptr());
      *which = supported_depths_for_codec(rec != nullptr ? rec->codec : DialogCodec_HAP);
    }
    return live.unlock();
  });
}
