// Whole runs of one output's encode path (movie encoder built, contexts set up as the module does,
// frames handed in, movie closed) on scenes cut from photographs and a render, for one size, level
// and threading method; scripts/bench-threads.sh runs it on 1 to N cores and prints the ratios.
// Usage: velmo_threads_bench WIDTH HEIGHT QUALITY THREADING FRAMES RUNS [--timeline] [--keep OUT.mov]
//        [--no-writer]   (frames encoded and collected, no movie written: the writer's cost left out)
// Prints one line: the median and slowest run in seconds, every run, each run's process CPU time
// over its wall time, and the median run's set-up, hand-in and close times and the calling thread's
// own processor time and page faults while it hands the frames in. --timeline also samples,
// every 2 ms, how many of the process's threads are runnable (state R: running or waiting only for a
// processor) and prints their mean over each run and over tenths of the median run: a thread that
// sleeps there waits on our own code (a join, the pool), whatever the machine's load.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "tests/common/real_pictures.h"
#include "utils/HAP_ENCODER/Hap_Mov_Encoder2.h"

namespace {

using Clock = std::chrono::steady_clock;

// A movie of three scenes, five frames each: a photograph, a render, a photograph, each panning
// down 4 rows a frame, so that neighbouring frames carry about the same work, as in a real render,
// while the scenes differ.
constexpr int kSceneFrames = 5, kPanRows = 4;

// Each frame starts kPanRows rows further into its scene's buffer: on a 64-byte boundary, as the
// scene's start is, whenever the width is a multiple of 4.
struct Scene {
  benchbuf::Bytes argb;  // kSceneFrames * kPanRows more rows than a frame
};

std::vector<Scene> scenes(int w, int h) {
  static const char* const kFiles[] = {
      "/usr/share/backgrounds/Dragonfly_by_Bolly.jpg",
      "/usr/share/backgrounds/the-mouse.jpg",
      "/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg",
  };
  std::vector<Scene> out;
  for (const char* f : kFiles) {
    Scene s{benchbuf::aligned_copy(testpictures::read_argb(f, w, h + kSceneFrames * kPanRows))};
    if (s.argb.empty()) return {};
    out.push_back(std::move(s));
  }
  return out;
}

const uint8_t* frame_data(const std::vector<Scene>& sc, int w, int i) {
  const Scene& s = sc[(i / kSceneFrames) % sc.size()];
  return s.argb.data() + size_t{4} * w * kPanRows * (i % kSceneFrames);
}

// Runnable threads of this process, the sampler excluded.
int runnable_threads(long self) {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  int n = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
    char path[300], buf[256];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", e->d_name);
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) continue;
    const size_t len = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[len] = 0;
    const char* close_paren = std::strrchr(buf, ')');
    if (close_paren != nullptr && close_paren[1] == ' ' && close_paren[2] == 'R') ++n;
  }
  closedir(dir);
  return n;
}

class Sampler {
 public:
  void start() {
    samples_.clear();
    stop_ = false;
    thread_ = std::thread([this] {
      const long self = syscall(SYS_gettid);
      while (!stop_.load()) {
        samples_.push_back(runnable_threads(self));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  std::vector<int> stop() {
    stop_ = true;
    thread_.join();
    return samples_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> samples_;
};

double mean(const std::vector<int>& v, size_t from, size_t to) {
  if (to <= from) return 0;
  double s = 0;
  for (size_t i = from; i < to; ++i) s += v[i];
  return s / double(to - from);
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The calling thread's own processor time and page faults so far: unlike wall times, these do
// not depend on what else the machine runs.
struct ThreadUse {
  double cpu;
  long faults;
};

ThreadUse thread_use() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec),
          u.ru_minflt + u.ru_majflt};
}

// Seconds spent setting the output up, handing the frames in, and flushing and closing, and the
// caller's own processor time and page faults while handing the frames in.
struct Phases {
  double setup, frames, close;
  double caller_cpu;
  long caller_faults;
};

// One output from start to close, as the module drives it for an opaque Hap render.
Phases encode(const char* path, bool writer, int w, int h, uint8_t quality, HapThreadingMethod threading, int frames,
              const std::vector<Scene>& sc) {
  const auto t0 = Clock::now();
  HAP_Mov_Encoder enc(writer ? path : nullptr, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 24,
                      VRational{25, 1}, 0, 8, false, 0, false, 1.0f, 1, threading, quality, !writer, 0xF8);
  enc.init_encodeur(DXTENC_PIXFMT_ARGB8, 24, DXTENC_PAD_REPEAT, 0);
  enc.init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, 24, DXTENC_PAD_REPEAT, 0, 1);
  enc.init_supp_encodeur(DXTENC_PIXFMT_ARGB15_1_LE, 24, DXTENC_PAD_REPEAT, 0, 2);
  enc.open_movie();
  const auto t1 = Clock::now();
  const ThreadUse u1 = thread_use();
  for (int i = 0; i < frames; ++i)
    enc.add_packed_buffer(const_cast<uint8_t*>(frame_data(sc, w, i)), int64_t{4} * w, 0);
  const ThreadUse u2 = thread_use();
  const auto t2 = Clock::now();
  enc.close();
  const auto t3 = Clock::now();
  auto s = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  return {s(t0, t1), s(t1, t2), s(t2, t3), u2.cpu - u1.cpu, u2.faults - u1.faults};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: %s WIDTH HEIGHT QUALITY THREADING FRAMES RUNS [--timeline] [--keep OUT.mov] [--no-writer]\n",
                 argv[0]);
    return 2;
  }
  const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
  const auto quality = static_cast<uint8_t>(std::atoi(argv[3]));
  const auto threading = static_cast<HapThreadingMethod>(std::atoi(argv[4]));
  const int frames = std::atoi(argv[5]), runs = std::atoi(argv[6]);
  bool timeline = false, writer = true;
  std::string keep;
  for (int i = 7; i < argc; ++i) {
    if (std::strcmp(argv[i], "--timeline") == 0) timeline = true;
    if (std::strcmp(argv[i], "--no-writer") == 0) writer = false;
    if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
  }
  const auto sc = scenes(w, h);
  if (sc.empty() || frames < 1 || runs < 1) {
    std::fprintf(stderr, "no picture of %d x %d (ffmpeg and the wallpaper packages are needed)\n", w, h);
    return 1;
  }
  const std::string path = keep.empty() ? "/tmp/velmo_threads_bench_" + std::to_string(getpid()) + ".mov" : keep;
  std::vector<double> times;
  std::vector<std::vector<int>> series;
  std::vector<double> busy;
  std::vector<Phases> phases;
  Sampler sampler;
  try {
    for (int r = 0; r < runs; ++r) {
      if (timeline) sampler.start();
      const double c0 = cpu_seconds();
      const auto t0 = Clock::now();
      const Phases ph = encode(path.c_str(), writer, w, h, quality, threading, frames, sc);
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      phases.push_back(ph);
      busy.push_back((cpu_seconds() - c0) / t);
      times.push_back(t);
      if (timeline) series.push_back(sampler.stop());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  if (keep.empty()) std::remove(path.c_str());
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::printf("median %.3f max %.3f runs", median, sorted.back());
  for (double t : times) std::printf(" %.3f", t);
  std::printf(" cpu/wall");
  for (double b : busy) std::printf(" %.2f", b);
  const size_t m = std::find(times.begin(), times.end(), median) - times.begin();
  std::printf(" median run: setup %.3f frames %.3f close %.3f caller cpu %.3f faults %ld\n", phases[m].setup,
              phases[m].frames, phases[m].close, phases[m].caller_cpu, phases[m].caller_faults);
  if (timeline) {
    std::printf("runnable threads, mean per run:");
    for (const auto& s : series) std::printf(" %.2f", mean(s, 0, s.size()));
    const std::vector<int>& s = series[m];
    std::printf("\nmedian run by tenths:");
    for (int k = 0; k < 10; ++k) std::printf(" %.1f", mean(s, s.size() * k / 10, s.size() * (k + 1) / 10));
    std::printf("\n");
  }
  return 0;
}
