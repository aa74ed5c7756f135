// Replays the fuzz corpus through the frame reader on every configuration (sanitizers, threads,
// aarch64), with the fuzz target's own checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/utils/HAP/fuzz/hap_frame_fuzz.h"

namespace {

TEST(HapFuzzCorpus, EveryInputReadsSafely) {
  const char* root = std::getenv("VELMO_SOURCE_DIR");
  ASSERT_NE(root, nullptr);
  const std::filesystem::path corpus = std::filesystem::path(root) / "tests/utils/HAP/fuzz/corpus";
  size_t inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    hapfuzz::read_one_frame(bytes.data(), bytes.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 20u);
}

}  // namespace
