#include "host/velmo_render_run.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "host/host_suites.h"
#include "host/velmo_render_ahead.h"
#include "host/velmo_render_signals.h"
#include "host/velmo_render_source.h"
#include "host/velmo_render_user.h"
#include "platform/appkit/appkit.h"
#include "utils/file_utils.h"

namespace velmo_render {

namespace {

using EntryPoint = A_Err (*)(SPBasicSuite*, A_long, A_long, AEGP_PluginID, AEGP_GlobalRefcon*);

struct DepthFlag {
  int depth;
  AEIO_SupportedDepthFlags flag;
};
constexpr DepthFlag k_depth_flags[] = {{24, AEIO_SupportedDepthFlags_DEPTH_24},
                                       {32, AEIO_SupportedDepthFlags_DEPTH_32},
                                       {48, AEIO_SupportedDepthFlags_DEPTH_48},
                                       {64, AEIO_SupportedDepthFlags_DEPTH_64}};

void fail(const std::string& text) { std::fprintf(stderr, "velmo-render: %s\n", text.c_str()); }
// What the user is told that is no failure (not with --quiet).
void say(const std::string& text) { fail(text); }

std::u16string utf8_to_utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      n = 2;
    }
    for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// A progress bar with the frame rate, redrawn at most ten times a second on stderr.
class Progress {
 public:
  Progress(uint32_t total, bool quiet) : total_(total), quiet_(quiet) {}
  void update(uint32_t done) {
    if (quiet_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done != total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double fps = seconds > 0 ? done / seconds : 0.0;
    const int width = 30;
    const int filled = static_cast<int>(static_cast<uint64_t>(done) * width / total_);
    // A reader that went away (SIGPIPE is ignored) ends the bar, not the render.
    if (std::fprintf(stderr, "\r[%s%s] %u/%u frames  %.1f fps", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), done, total_, fps) < 0) {
      quiet_ = true;
      return;
    }
    drawn_ = true;
    InterruptWatch::note_open_line(true);
  }
  void finish() {
    // An interrupt's acknowledgement may have ended the line already.
    if (drawn_ && InterruptWatch::line_open() && std::fprintf(stderr, "\n") < 0) quiet_ = true;
    drawn_ = false;
    InterruptWatch::note_open_line(false);
  }

 private:
  uint32_t total_;
  bool quiet_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

// Where the frames come from: the composition, or the images of a sequence.
struct Source {
  const RenderArgs& args;
  uint32_t first = 0;

  bool frame(uint32_t index, uint32_t width, uint32_t height, SourceImage* image,
             std::string* error) const {
    if (args.input.empty()) {
      compose_frame(width, height, index, args.fps, image);
      return true;
    }
    std::string path;
    format_sequence_path(args.input, first + index, &path);
    return read_png(path, image, error, PngExpect{width, height});
  }
};

// What a write to `path` reaches: the file at the end of its links (also one that is not there
// yet: the place it would take), with its device and inode when it exists.
struct WriteTarget {
  std::string path;
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

WriteTarget write_target(const std::string& path) {
  WriteTarget t;
  // A loop of links, or one that cannot be read: the open will fail and say why.
  if (!resolve_write_target(path, &t.path)) t.path = path;
  struct stat st;
  if (::stat(t.path.c_str(), &st) == 0) {
    t.exists = true;
    t.dev = st.st_dev;
    t.ino = st.st_ino;
  }
  return t;
}

// One file: the same device and inode when either exists (hard links included), else the same
// place to be created.
bool same_file(const WriteTarget& a, const WriteTarget& b) {
  if (a.exists || b.exists) return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino;
  return a.path == b.path;
}

// True when `target` is one of the `count` images of the sequence from `first`, whatever the
// spelling of either.
bool is_an_input(const WriteTarget& target, const std::string& pattern, uint32_t first, uint32_t count) {
  if (pattern.empty() || !target.exists) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string image;
    struct stat st;
    if (format_sequence_path(pattern, first + i, &image) && ::stat(image.c_str(), &st) == 0 &&
        st.st_dev == target.dev && st.st_ino == target.ino) {
      return true;
    }
  }
  return false;
}

// The files the render writes (the movie, the dump) must be none of those it reads: an image of
// the sequence, the module, or each other, by the files the writes would reach. The reason, or
// empty.
std::string output_conflict(const RenderArgs& args, uint32_t first, uint32_t count, const std::string& module) {
  const WriteTarget output = write_target(args.output), library = write_target(module);
  if (is_an_input(output, args.input, first, count)) {
    return "the output " + args.output + " is one of the input images; choose another output path";
  }
  if (same_file(output, library)) return "the output " + args.output + " is the module; choose another output path";
  if (args.dump_source.empty()) return "";
  const WriteTarget dump = write_target(args.dump_source);
  if (is_an_input(dump, args.input, first, count)) {
    return "--dump-source: " + args.dump_source + " is one of the input images; choose another path";
  }
  if (same_file(dump, output)) {
    return "--dump-source: " + args.dump_source + " is the output movie; choose another path";
  }
  if (same_file(dump, library)) return "--dump-source: " + args.dump_source + " is the module; choose another path";
  return "";
}

// The source frames as 8-bit RGBA, one after the other, written frame by frame without a buffer
// of its own: a write that fails is seen at the frame it fails on.
class DumpFile {
 public:
  DumpFile() = default;
  DumpFile(const DumpFile&) = delete;
  DumpFile& operator=(const DumpFile&) = delete;
  ~DumpFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  bool is_open() const { return fd_ >= 0; }
  // False with errno set when not all of it is written.
  bool write(const std::vector<uint8_t>& bytes) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;  // an interrupt the render will see between frames
      if (n < 0) return false;
      if (n == 0) {
        errno = EIO;
        return false;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  }
  // False with errno set when the system reports a failure of a write it had accepted.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_ = -1;
};

// "25" or "30000/1001".
std::string rate_text(const FrameRate& fps) {
  return std::to_string(fps.num) + (fps.den == 1 ? "" : "/" + std::to_string(fps.den));
}

// The movie index counts sound samples in 32 bits.
constexpr uint64_t k_max_movie_sound_samples = 0xFFFFFFFF;

// Sound samples of a movie of `frames` frames as the movie index counts them, round(frames / fps
// * rate): at the exact rate and at the host's 16.16 rate that the module is given, the larger.
uint64_t movie_sound_samples(uint32_t frames, const FrameRate& fps, uint32_t rate) {
  using Wide = unsigned __int128;
  auto rounded = [](Wide num, Wide den) {
    const Wide q = (2 * num + den) / (2 * den);
    return q > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(q);
  };
  const uint64_t exact = rounded(Wide{frames} * fps.den * rate, fps.num);
  const uint64_t fixed = rounded(Wide{frames} * 65536 * rate, static_cast<uint32_t>(fps.fixed));
  return std::max(exact, fixed);
}

// The folder of `path` that refuses to be looked in (the highest of its folders that cannot be
// searched), and why; empty when every one can be.
std::string refusing_folder(const std::string& path, std::string* why) {
  std::string folder = path, found;
  for (;;) {
    const size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) {
      if (folder == ".") break;
      folder = ".";
    } else {
      folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) == 0) break;
    if (errno != EACCES) break;
    found = folder;
    *why = std::strerror(errno);
    if (folder == "/" || folder == ".") break;
  }
  return found;
}

// Why no index from 0 to 4 of `pattern` is an image: the first of them that is there but is no
// regular file, the folder that refuses to be looked in, or the folder that is missing; empty
// when the images are simply not there.
std::string why_no_first_image(const std::string& pattern) {
  std::string first;
  format_sequence_path(pattern, 0, &first);
  for (uint32_t i = 0; i <= 4; ++i) {
    std::string path;
    format_sequence_path(pattern, i, &path);
    struct stat st;
    const int err = ::stat(path.c_str(), &st) == 0 ? 0 : errno;
    const std::string why = why_not_an_image(path);
    if (why == "is missing") continue;
    std::string folder_why;
    if (err == EACCES) {
      const std::string folder = refusing_folder(path, &folder_why);
      if (!folder.empty()) return "the folder " + folder + " cannot be looked in (" + folder_why + ")";
    }
    return path + " " + why;
  }
  // With the number in the file's name, one folder holds them all: say when it is not there.
  const size_t slash = pattern.rfind('/');
  std::string probe;
  if (slash != std::string::npos && format_sequence_path(pattern.substr(slash + 1), 0, &probe)) {
    const std::string folder = first.substr(0, first.rfind('/'));
    struct stat st;
    if (!folder.empty() && ::stat(folder.c_str(), &st) != 0 && errno == ENOENT) {
      return "the folder " + folder + " is missing";
    }
  }
  return "";
}

// Exit status of a render stopped by a signal, as a shell reports one.
int interrupted_status(int signo) { return 128 + signo; }

// The module as loaded, and the calls made into it: a refusal prints the module's messages of
// that call with the callback's name and code.
class Module {
 public:
  explicit Module(velmo_host::Host& host) : host_(host) {
    host_.on_message = [this](const std::string& text) { said_.push_back(text); };
  }
  ~Module() {
    host_.on_message = nullptr;
    if (lib_ != nullptr) dlclose(lib_);
  }
  bool load(const std::string& path) {
    // A name without a slash is a file here, not a name for the library search path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    lib_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib_ == nullptr) {
      const char* why = dlerror();
      fail("cannot load the module " + path + ": " + (why ? why : "unknown reason"));
      return false;
    }
    entry_ = reinterpret_cast<EntryPoint>(dlsym(lib_, "EntryPointFunc"));
    if (entry_ == nullptr) {
      fail(path + " does not export EntryPointFunc");
      return false;
    }
    return true;
  }
  EntryPoint entry() const { return entry_; }

  template <class F>
  bool call(const char* name, F&& f) {
    const size_t before = said_.size();
    const A_Err err = f();
    std::string said;
    for (size_t i = before; i < said_.size(); ++i) {
      said += (said.empty() ? "" : "; ") + said_[i];
    }
    if (err != A_Err_NONE) {
      fail(std::string("the module refused ") + name + " (error " + std::to_string(err) + ")" +
           (said.empty() ? "" : ": " + said));
      return false;
    }
    if (!said.empty()) fail(std::string(name) + ": " + said);
    return true;
  }

 private:
  velmo_host::Host& host_;
  std::vector<std::string> said_;  // every text the module told the user, in order
  void* lib_ = nullptr;
  EntryPoint entry_ = nullptr;
};

A_Err no_abort(void*) { return A_Err_NONE; }
A_Err no_progress(void*, A_long, A_long) { return A_Err_NONE; }

}  // namespace

std::string accepted_depths_text(AEIO_SupportedDepthFlags accepted) {
  std::string s;
  for (const auto& d : k_depth_flags) {
    if (accepted & d.flag) s += (s.empty() ? "" : ", ") + std::to_string(d.depth);
  }
  return s.empty() ? "none" : s;
}

int resolve_depth(std::optional<int> asked, AEIO_SupportedDepthFlags accepted, bool source_alpha,
                  std::string* error) {
  auto accepts = [&](int depth) {
    for (const auto& d : k_depth_flags) {
      if (d.depth == depth) return (accepted & d.flag) != 0;
    }
    return false;
  };
  if (asked) {
    if (accepts(*asked)) return *asked;
    *error = "the module does not accept a depth of " + std::to_string(*asked) +
             " bits for this codec (it accepts " + accepted_depths_text(accepted) + ")";
    return 0;
  }
  if (source_alpha) {
    for (int depth : {32, 64}) {
      if (accepts(depth)) return depth;
    }
  }
  for (int depth : {24, 32, 48, 64}) {
    if (accepts(depth)) return depth;
  }
  *error = "the module accepts no depth for this codec";
  return 0;
}

std::string chosen_depth_text(int depth, bool source_alpha) {
  const bool alpha = depth == 32 || depth == 64;
  const std::string what = "depth " + std::to_string(depth) + " (" + (depth > 32 ? "16" : "8") +
                           " bits a channel" + (alpha ? " with alpha" : "") + ")";
  if (!source_alpha) return "the images are opaque: " + what;
  return alpha ? "the images have alpha: " + what : "the images have alpha, which this codec does not keep: " + what;
}

int run_render(const RenderArgs& args, const std::string& default_module) {
  InterruptWatch interrupts;
  // ---- The source: how many frames, of what size.
  Source source{args};
  uint32_t width = args.width, height = args.height;
  uint32_t frames = args.frames.value_or(k_default_frames);
  bool source_alpha = false;  // of the first image of a sequence
  if (!args.input.empty()) {
    std::string probe;
    if (!format_sequence_path(args.input, 0, &probe)) {
      fail("--input: the pattern must hold exactly one %d, %Nd or %0Nd (and %% for a percent sign)");
      return 2;
    }
    const uint32_t limit = args.frames.value_or(k_max_frames);
    const uint32_t found = find_sequence(args.input, limit, &source.first);
    if (found == 0) {
      const std::string why = why_no_first_image(args.input);
      fail("--input: no image matches " + args.input + " from index 0 to 4" + (why.empty() ? "" : ": " + why));
      return 2;
    }
    if (found < limit) {
      std::string end_path;
      format_sequence_path(args.input, source.first + found, &end_path);
      const std::string why = why_not_an_image(end_path);
      const uint32_t after = image_after_gap(args.input, source.first + found);
      // Said when something is there, or further on: a sequence that simply ends is not news.
      if (after != 0 || why != "is missing") {
        std::string stop = end_path + " " + why;
        if (after != 0) {
          std::string next;
          format_sequence_path(args.input, after, &next);
          stop += ", though " + next + " exists";
        }
        fail("warning: --input: the sequence stops after " + std::to_string(found) + " images: " + stop);
      }
    }
    if (args.frames && found < *args.frames) {
      fail("--input: " + std::to_string(found) + " images follow each other, " +
           std::to_string(*args.frames) + " frames asked for");
      return 2;
    }
    frames = found;
    // The header alone: the size is checked against the module's largest frame before any
    // frame of that size is made.
    uint32_t first_w = 0, first_h = 0;
    std::string error;
    std::string path;
    format_sequence_path(args.input, source.first, &path);
    if (!read_png_size(path, &first_w, &first_h, &error, &source_alpha)) {
      fail(error);
      return 2;
    }
    if (args.size_given && (first_w != width || first_h != height)) {
      fail("--size " + std::to_string(width) + "x" + std::to_string(height) + " differs from " +
           path + " (" + std::to_string(first_w) + "x" + std::to_string(first_h) + ")");
      return 2;
    }
    width = first_w;
    height = first_h;
  }
  if (static_cast<uint64_t>(frames) * args.fps.den > 0x7FFFFFFF) {
    fail("the duration does not fit the host's time record at this frame rate");
    return 2;
  }
  if (args.sound != SoundLayout::None) {
    uint64_t total = 0;
    samples_for_frame(frames, args.fps, args.sound_rate, &total);
    if (total == 0) {
      fail("--sound-rate: " + std::to_string(args.sound_rate) + " Hz gives no sound sample in " +
           std::to_string(frames) + " frames; choose a higher rate or --sound none");
      return 2;
    }
    // The writer would refuse it only when the movie is closed, after the whole render.
    const uint64_t samples = movie_sound_samples(frames, args.fps, args.sound_rate);
    if (samples > k_max_movie_sound_samples) {
      fail("--sound-rate: " + std::to_string(frames) + " frames at " + rate_text(args.fps) + " fps and " +
           std::to_string(args.sound_rate) + " Hz make " + std::to_string(samples) +
           " sound samples, more than the movie index counts (" + std::to_string(k_max_movie_sound_samples) +
           "); choose fewer frames, a lower rate or --sound none");
      return 2;
    }
  }

  WindowChoices choices;
  if (args.codec) choices.codec_title = k_codec_menu_titles[*args.codec];
  choices.quality = args.quality;
  choices.chunks = args.chunks;
  if (args.no_snappy) choices.use_snappy = false;
  if (args.threading == Threading::On) choices.frame_threading = true;
  if (args.threading == Threading::Off) choices.frame_threading = false;
  if (args.threading == Threading::Auto && choices.any()) {
    fail("--threading auto: the options window shows threading as on or off only; leave "
         "--threading out, or choose on or off, when other window options are given");
    return 2;
  }

  // ---- Load and register the module.
  const std::string module_path = args.module.empty() ? default_module : args.module;
  if (const std::string conflict = output_conflict(args, source.first, frames, module_path); !conflict.empty()) {
    fail(conflict);
    return 2;
  }
  velmo_host::Host host;
  Module module(host);
  if (!module.load(module_path)) return 1;
  AEGP_GlobalRefcon global_refcon = nullptr;
  if (!module.call("EntryPointFunc", [&] {
        return module.entry()(const_cast<SPBasicSuite*>(host.basic()), 13, 28, host.plugin_id(),
                              &global_refcon);
      })) {
    return 1;
  }
  const AEIO_ModuleInfo& info = host.module_info;
  if (!host.io_registered || (info.flags & AEIO_MFlag_OUTPUT) == 0) {
    fail("the module registered no output module");
    return 1;
  }
  if (static_cast<int64_t>(width) > info.max_width || static_cast<int64_t>(height) > info.max_height) {
    fail("the module renders at most " + std::to_string(info.max_width) + "x" +
         std::to_string(info.max_height) + " pixels");
    return 2;
  }
  const AEIO_FunctionBlock4& fb = host.function_block;
  AEIO_InData* in = host.in_data();
  auto unload = [&](int status) {
    if (host.death_hook != nullptr &&
        !module.call("its death hook", [&] { return host.death_hook(global_refcon, host.death_refcon); })) {
      status = status == 0 ? 1 : status;
    }
    return status;
  };

  // ---- The output as the user sets it up.
  const AEIO_OutSpecH outH = host.add_output();
  velmo_host::Output& out = host.output(outH);
  out.path = utf8_to_utf16(args.output);
  out.width = static_cast<A_long>(width);
  out.height = static_cast<A_long>(height);
  out.depth = static_cast<A_short>(args.depth.value_or(24));
  out.fps = args.fps.fixed;
  out.duration = {static_cast<A_long>(static_cast<uint64_t>(frames) * args.fps.den), args.fps.num};
  out.pixel_aspect = {1, 1};
  const uint32_t channels = args.sound == SoundLayout::Stereo ? 2 : (args.sound == SoundLayout::Mono ? 1 : 0);
  out.channels = static_cast<AEIO_SndChannels>(channels);
  out.sound_rate = args.sound_rate;
  out.sample_size = static_cast<AEIO_SndSampleSize>(sound_sample_bytes(args.sound_format));
  out.sound_encoding = args.sound_format == SoundFormat::F32 ? velmo_host::k_sound_float
                                                            : velmo_host::k_sound_signed_pcm;

  auto dispose = [&](int status) {
    if (out.options != nullptr) {
      AEIO_Handle options = out.options;
      out.options = nullptr;
      if (!module.call("DisposeOutputOptions", [&] { return fb.AEIO_DisposeOutputOptions(in, options); })) {
        status = status == 0 ? 1 : status;
      }
    }
    return unload(status);
  };

  A_Boolean interacted = 0;
  if (!module.call("InitOutputSpec", [&] { return fb.AEIO_InitOutputSpec(in, outH, &interacted); })) {
    return dispose(1);
  }
  if (choices.any()) {
    bool played = false;
    std::string refusal;
    appkit::Application& app = appkit::Application::shared();
    appkit::Application::ModalUser previous =
        app.set_modal_user(options_window_user(choices, &played, &refusal));
    const bool ok = module.call("UserOptionsDialog", [&] {
      return fb.AEIO_UserOptionsDialog(in, outH, nullptr, &interacted);
    });
    app.set_modal_user(std::move(previous));
    if (!ok) return dispose(1);
    if (!refusal.empty()) {
      fail("options window: " + refusal);
      return dispose(2);
    }
    if (!played || !interacted) {
      fail("the options window was not accepted");
      return dispose(1);
    }
  }
  AEIO_Verbiage verbiage = {};
  if (!module.call("GetOutputInfo", [&] { return fb.AEIO_GetOutputInfo(in, outH, &verbiage); })) {
    return dispose(1);
  }
  verbiage.sub_type[sizeof(verbiage.sub_type) - 1] = '\0';
  std::string summary = verbiage.sub_type;
  if (summary.empty() || summary.back() != '\n') summary += '\n';
  if (!args.quiet) {
    std::fputs(summary.c_str(), stdout);
    std::fflush(stdout);
  }
  if (!module.call("OutputInfoChanged", [&] { return fb.AEIO_OutputInfoChanged(in, outH); })) {
    return dispose(1);
  }
  AEIO_SupportedDepthFlags accepted = 0;
  if (!module.call("GetDepths", [&] { return fb.AEIO_GetDepths(in, outH, &accepted); })) {
    return dispose(1);
  }
  std::string depth_error;
  // A sequence's first image decides; the built-in composition takes the host's order.
  const int depth = resolve_depth(args.depth, accepted, source_alpha, &depth_error);
  if (depth == 0) {
    fail(depth_error);
    return dispose(2);
  }
  if (!args.input.empty() && !args.depth && !args.quiet) say(chosen_depth_text(depth, source_alpha));
  out.depth = static_cast<A_short>(depth);
  const bool has_alpha = depth == 32 || depth == 64;
  out.alpha = {};
  out.alpha.version = 1;
  out.alpha.alpha = has_alpha ? AEIO_Alpha_STRAIGHT : AEIO_Alpha_NONE;

  DumpFile dump;
  if (!args.dump_source.empty() && !dump.open(args.dump_source)) {
    fail("--dump-source: cannot create " + args.dump_source + ": " + std::strerror(errno));
    return dispose(2);
  }

  // ---- The render. A first interrupt stops it between frames; the movie is then ended as
  // when the host stops a render, so that the frames so far make a readable movie.
  if (InterruptWatch::signal_seen() != 0) return dispose(interrupted_status(InterruptWatch::signal_seen()));
  if (!module.call("StartAdding", [&] { return fb.AEIO_StartAdding(in, outH, 0); })) return dispose(1);
  int status = 0;
  uint32_t added = 0;
  bool stopped_early = false;  // by the source or the dump: the movie holds the frames so far
  try {
    const size_t rowbytes = host_row_bytes(width, depth);
    std::vector<uint8_t> sound;
    PF_EffectWorld world = {};
    host.world_formats[&world] = depth > 32 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
    AEIO_InterruptFuncs interrupt = {nullptr, no_abort, no_progress};
    const A_LPoint origin = {0, 0};
    // The frames are made ahead on worker threads (decoding, composition, the host's layout)
    // and taken here strictly in order, so that the module, not the source, sets the pace.
    const bool dumping = dump.is_open();
    // Bytes of one frame in hand: the host's picture, its dump, and a worker's scratch (the
    // 16-bit image, and for a PNG its decoded rows as well).
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t frame_bytes = static_cast<uint64_t>(rowbytes) * height + (dumping ? 4 * pixels : 0) +
                                 (args.input.empty() ? 8 : 16) * pixels;
    const uint32_t wanted = FramesAhead::workers_for(std::thread::hardware_concurrency());
    const uint32_t window = FramesAhead::window_for(frame_bytes, wanted + 2);
    const uint32_t workers = std::min(wanted, window);
    std::vector<SourceImage> scratch(workers);
    FramesAhead ahead(frames, workers, window, [&](uint32_t index, uint32_t worker, ReadyFrame* out) {
      SourceImage& image = scratch[worker];
      if (!source.frame(index, width, height, &image, &out->error)) return false;
      lay_out_host_frame(image, depth, rowbytes, &out->pixels);
      if (dumping) to_rgba8(image, depth, &out->rgba);
      return true;
    });
    Progress progress(frames, args.quiet);
    for (uint32_t i = 0; i < frames && status == 0; ++i) {
      // One frame at least, so that a started movie is always a readable one.
      if (i != 0 && InterruptWatch::signal_seen() != 0) break;
      ReadyFrame& frame = ahead.next();
      if (!frame.ok) {
        progress.finish();
        fail(frame.error);
        status = 2;
        stopped_early = true;
        break;
      }
      // Each frame's sound comes just before the frame: the samples from its start to the next.
      if (channels != 0) {
        uint64_t first = 0;
        const uint32_t count = samples_for_frame(i, args.fps, args.sound_rate, &first);
        if (count != 0) {
          render_tone(first, count, channels, args.sound_rate, args.sound_format, &sound);
          const A_Time start = {static_cast<A_long>(static_cast<uint64_t>(i) * args.fps.den), args.fps.num};
          if (!module.call("AddSoundChunk", [&] {
                return fb.AEIO_AddSoundChunk(in, outH, &start, count, sound.data());
              })) {
            status = 1;
            break;
          }
        }
      }
      world.data = frame.pixels.data();
      world.rowbytes = static_cast<A_long>(rowbytes);
      world.width = static_cast<A_long>(width);
      world.height = static_cast<A_long>(height);
      if (!module.call("AddFrame", [&] {
            return fb.AEIO_AddFrame(in, outH, static_cast<A_long>(i), static_cast<A_long>(frames),
                                    &world, &origin, 0, &interrupt);
          })) {
        status = 1;
        break;
      }
      added = i + 1;
      if (dumping && !dump.write(frame.rgba)) {
        const int err = errno;
        progress.finish();
        fail("--dump-source: cannot write " + args.dump_source + ": " + std::strerror(err));
        status = 1;
        stopped_early = true;
        break;
      }
      progress.update(i + 1);
    }
    progress.finish();
  } catch (const std::bad_alloc&) {
    fail("out of memory");
    status = 1;
  } catch (const std::system_error& e) {
    fail(std::string("cannot start the threads that make the frames: ") + e.what());
    status = 1;
  }
  // The movie is closed whatever happened to the frames.
  const bool ended = module.call("EndAdding", [&] { return fb.AEIO_EndAdding(in, outH, 0); });
  if (!ended && status == 0) status = 1;
  if (ended && stopped_early) {
    fail("the movie holds the first " + std::to_string(added) + " of " + std::to_string(frames) + " frames");
  }
  if (const int signo = InterruptWatch::signal_seen(); signo != 0 && status == 0) {
    fail(std::string("interrupted by ") + signal_name(signo) + ": the movie holds the first " +
         std::to_string(added) + " of " + std::to_string(frames) + " frames");
    status = interrupted_status(signo);
  }
  if (dump.is_open() && !dump.close() && status == 0) {
    fail("--dump-source: write failed: " + std::string(std::strerror(errno)));
    status = 1;
  }
  status = dispose(status);
  if (host.live_handles() != 0 || host.outstanding_suites() != 0) {
    fail("warning: the module left " + std::to_string(host.live_handles()) +
         " memory handles and " + std::to_string(host.outstanding_suites()) + " suites behind");
  }
  return status;
}

}  // namespace velmo_render
