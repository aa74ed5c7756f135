// The photographs and renders of tests/common/real_pictures.h in frame buffers on a 64-byte
// boundary (bench/common/aligned_bytes.h), copied once per set and size.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "bench/common/aligned_bytes.h"
#include "tests/common/real_pictures.h"

namespace benchbuf {

inline const std::vector<Bytes>& picture_set(int set, int w, int h) {
  static std::map<std::tuple<int, int, int>, std::vector<Bytes>> sets;
  const auto key = std::make_tuple(set, w, h);
  auto it = sets.find(key);
  if (it == sets.end()) it = sets.emplace(key, aligned_copies(testpictures::picture_set(set, w, h))).first;
  return it->second;
}

}  // namespace benchbuf
