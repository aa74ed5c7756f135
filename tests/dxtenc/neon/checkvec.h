// Comparison harness of the vector kernels: a table of slot checks, each running the vector
// kernel and its reference (portable twin or scalar model) on the same inputs and comparing them
// by its rule; a mismatch reports the slot, the input and both outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace checkvec {

using Bytes = std::vector<uint8_t>;

// The input classes every check draws from.
enum class Kind { Random, Edge, Flat, Extreme };
inline constexpr Kind kKinds[] = {Kind::Random, Kind::Edge, Kind::Flat, Kind::Extreme};
const char* kind_name(Kind kind);

// Same sequence on every platform.
struct Rng {
  uint64_t state;
  uint64_t next();
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }
};

// A named input or output, kept as bytes for the report.
struct Field {
  std::string name;
  Bytes bytes;
};
using Fields = std::vector<Field>;
Field field(const std::string& name, const void* data, size_t size);
template <typename T>
Field field_of(const std::string& name, const T& value) {
  return field(name, &value, sizeof value);
}
std::string hex(const Bytes& bytes);

// Collects the outcome of one slot check.
class Checker {
 public:
  Checker(int slot, std::string kernel, std::string reference);
  // One case: equal outputs pass, anything else is a reported mismatch.
  bool same(Kind kind, int n, const Fields& input, const Fields& want, const Fields& got);
  // Stateful kernels: one call of a sequence that the kernel and its reference run on states
  // of their own; counts as a case, and a mismatch names the call that first parted them.
  bool same_after(Kind kind, int n, int call, const std::string& name, const Fields& input,
                  const Fields& want, const Fields& got);
  // One case that fails a rule other than equality.
  void fail(Kind kind, int n, const Fields& input, const std::string& why, const Fields& want,
            const Fields& got);
  void note(const std::string& line) { notes_.push_back(line); }

  int cases() const { return cases_; }
  int mismatches() const { return mismatches_; }
  const std::vector<std::string>& reports() const { return reports_; }  // the first few
  const std::vector<std::string>& notes() const { return notes_; }
  std::string label() const;

 private:
  void report(Kind kind, int n, const Fields& input, const std::string& why, const Fields& want,
              const Fields& got);
  int slot_;
  std::string kernel_, reference_;
  int cases_ = 0, mismatches_ = 0;
  std::vector<std::string> reports_, notes_;
};

// One entry of the table: the slot, the vector kernel, what it is compared with, and the run.
struct SlotCheck {
  int slot;
  std::string kernel;
  std::string reference;
  std::function<void(Checker&)> run;
};
std::vector<SlotCheck>& registry();
struct Register {
  explicit Register(std::vector<SlotCheck> checks);
};

// How gtest shows an entry: its label, not its bytes.
void PrintTo(const SlotCheck& check, std::ostream* os);

// Runs one entry on a fresh checker.
Checker run_check(const SlotCheck& check);

// Memory whose last byte is followed by a page that cannot be read, so that a kernel reading
// past the end of a table it is handed faults. Each instance has pages of its own.
class GuardedBytes {
 public:
  explicit GuardedBytes(size_t capacity);
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes();
  // A copy of the bytes that ends at the guard page; valid until the next place().
  uint8_t* place(const void* data, size_t size);

 private:
  uint8_t* base_ = nullptr;
  size_t data_bytes_ = 0, mapped_ = 0;
};

}  // namespace checkvec
