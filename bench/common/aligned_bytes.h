// Frame buffers for the benchmarks, on a 64-byte boundary. A std::vector<uint8_t> of a frame's
// size sits 16 bytes past one (the allocator's header in front of a mapped block), and on some
// processors the kernel's copy of read() into such a buffer costs several times that into an
// aligned one: a benchmark reading its frames into it times a cost that a host handing over the
// frames it rendered never pays. Frames that are filled in memory live here too, so that every
// benchmark hands the encoders its frames from the same kind of buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace benchbuf {

constexpr size_t kFrameAlignment = 64;

template <class T>
struct Aligned64Allocator {
  using value_type = T;
  Aligned64Allocator() = default;
  template <class U>
  Aligned64Allocator(const Aligned64Allocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T) - kFrameAlignment) throw std::bad_alloc();
    // aligned_alloc takes a multiple of the alignment.
    const size_t bytes = (n * sizeof(T) + kFrameAlignment - 1) / kFrameAlignment * kFrameAlignment;
    void* p = std::aligned_alloc(kFrameAlignment, bytes == 0 ? kFrameAlignment : bytes);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
  template <class U>
  bool operator==(const Aligned64Allocator<U>&) const noexcept { return true; }
  template <class U>
  bool operator!=(const Aligned64Allocator<U>&) const noexcept { return false; }
};

// A frame's bytes, zeroed on creation like a std::vector's, starting on a 64-byte boundary.
using Bytes = std::vector<uint8_t, Aligned64Allocator<uint8_t>>;

inline Bytes aligned_copy(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

inline std::vector<Bytes> aligned_copies(const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<Bytes> out;
  out.reserve(frames.size());
  for (const auto& f : frames) out.push_back(aligned_copy(f));
  return out;
}

}  // namespace benchbuf
