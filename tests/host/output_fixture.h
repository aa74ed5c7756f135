// What the tests of the output's fate share: the last line a render printed, the frames of a movie
// as the tests' own atom walker reads them, and a wait until the file system's clock has moved on.
// In a namespace of their own, so that a test file's helpers of the same names stay its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/atom_walker.h"
#include "tests/host/waits.h"

namespace velmo_render {
namespace output_fixture {

inline std::string last_line(const std::string& text) {
  const size_t end = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
  const size_t begin = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const size_t from = begin == std::string::npos ? 0 : begin + 1;
  return text.substr(from, end - from);
}

// The video frames of a movie, as the tests' own atom walker reads its index: nothing for a file
// that is no movie.
inline std::optional<uint32_t> walked_video_frames(const std::string& path) {
  try {
    const std::vector<uint8_t> bytes = read_file_bytes(path);
    for (const WalkedAtom& top : walk_atoms(bytes)) {
      if (top.type != "moov") continue;
      for (const WalkedAtom* trak : top.find_all("trak")) {
        const WalkedAtom* hdlr = trak->find("mdia/hdlr");
        const WalkedAtom* stsz = trak->find("mdia/minf/stbl/stsz");
        if (hdlr == nullptr || stsz == nullptr || be32(bytes, hdlr->payload_offset() + 8) != 0x76696465) continue;
        return be32(bytes, stsz->payload_offset() + 8);
      }
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// Waits until the file system's clock is past the last change of `path`, as a new file beside it
// shows it: a file made from then on differs from it in its times. The probe is removed.
inline void until_the_clock_passes(const std::string& path) {
  struct stat file, probe;
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  const std::string probe_path = path + ".probe";
  const auto deadline = wait_deadline();
  do {
    if (std::chrono::steady_clock::now() > deadline) {
      wait_failed("the file system's clock never passed the last change of " + path);
      return;
    }
    std::ofstream(probe_path) << "";
    ASSERT_EQ(stat(probe_path.c_str(), &probe), 0);
    ASSERT_EQ(std::remove(probe_path.c_str()), 0);
  } while (probe.st_ctim.tv_sec < file.st_ctim.tv_sec ||
           (probe.st_ctim.tv_sec == file.st_ctim.tv_sec && probe.st_ctim.tv_nsec <= file.st_ctim.tv_nsec));
}

}  // namespace output_fixture
}  // namespace velmo_render
