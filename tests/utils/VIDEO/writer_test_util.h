// Test helpers for the movie file writer: temporary movie paths, recognisable sound and frames,
// and standard-output capture.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "utils/VIDEO/mov_writer_hl.h"

// A file path in the test temporary directory, removed when the object goes.
class TempMovie {
 public:
  explicit TempMovie(const std::string& tag) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("velmo_") + info->test_suite_name() + "_" + info->name() + "_" +
                       tag + "_" + std::to_string(getpid()) + ".mov";
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = testing::TempDir() + name;
    std::remove(path_.c_str());
  }
  ~TempMovie() { std::remove(path_.c_str()); }
  const char* c_str() const { return path_.c_str(); }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// Bytes that differ from silence (0 and 0x80) and change with position and seed, so a second
// landing at the wrong place or in the wrong order shows.
inline std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t v = static_cast<uint8_t>(1 + (i * 131 + seed * 17 + i / 997) % 254);
    if (v == 0x80) v = 0x81;
    out[i] = v;
  }
  return out;
}

inline Mov_Writer_Video* new_writer(const TempMovie& file, VRational rate, uint8_t depth = 24,
                                    bool timecode = false, uint32_t start_tc = 0) {
  char codec[] = "Hap1";
  return new Mov_Writer_Video(file.c_str(), 64, 32, depth, rate, codec, 0, 1.0f, timecode, start_tc,
                              false);
}

class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  ~StdoutCapture() {
    if (!taken_) take();
  }
  std::string take() {
    fflush(stdout);
    taken_ = true;
    return testing::internal::GetCapturedStdout();
  }

 private:
  bool taken_ = false;
};
