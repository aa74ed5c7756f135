// The harness's table, its mismatch reports and its random source.
#include "checkvec.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace checkvec {

namespace {
// Report texts stored by one Checker; mismatches past these are counted but leave no text.
constexpr size_t kReportsKept = 4;
}

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Random: return "random";
    case Kind::Edge: return "edge";
    case Kind::Flat: return "flat";
    case Kind::Extreme: return "extreme";
  }
  return "?";
}

// The state moves by adding an odd constant modulo 2^64, so it takes every 64-bit value once
// before it repeats. The shifts and multiplications mix a copy and never feed back into the state,
// so the seed alone fixes the sequence.
uint64_t Rng::next() {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

Field field(const std::string& name, const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return {name, Bytes(p, p + size)};
}

std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Byte 16 of a 17-byte field gets " | " in front of it, so long fields read in groups of
    // sixteen.
    if (i != 0) s += (i % 16 == 0) ? " | " : " ";
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

Checker::Checker(int slot, std::string kernel, std::string reference)
    : slot_(slot), kernel_(std::move(kernel)), reference_(std::move(reference)) {}

std::string Checker::label() const {
  return "slot " + std::to_string(slot_) + " " + kernel_ + " vs " + reference_;
}

bool Checker::same(Kind kind, int n, const Fields& input, const Fields& want, const Fields& got) {
  ++cases_;
  bool equal = want.size() == got.size();
  // The size test comes first and stops the loop at once, so got[i] is never read past its end.
  // Only the bytes decide; field names are not compared.
  for (size_t i = 0; equal && i < want.size(); ++i) equal = want[i].bytes == got[i].bytes;
  if (!equal) report(kind, n, input, "outputs differ", want, got);
  return equal;
}

bool Checker::same_after(Kind kind, int n, int call, const std::string& name, const Fields& input,
                         const Fields& want, const Fields& got) {
  ++cases_;
  bool equal = want.size() == got.size();
  for (size_t i = 0; equal && i < want.size(); ++i) equal = want[i].bytes == got[i].bytes;
  if (!equal)
    report(kind, n, input, "states differ after call " + std::to_string(call) + " (" + name + ")", want, got);
  return equal;
}

void Checker::fail(Kind kind, int n, const Fields& input, const std::string& why,
                   const Fields& want, const Fields& got) {
  ++cases_;
  report(kind, n, input, why, want, got);
}

void Checker::report(Kind kind, int n, const Fields& input, const std::string& why,
                     const Fields& want, const Fields& got) {
  // Counted before the cap is tested, so mismatches() stays exact when no text is kept.
  ++mismatches_;
  if (reports_.size() >= kReportsKept) return;
  std::ostringstream s;
  s << label() << ": " << why << " on " << kind_name(kind) << " case " << n << "\n";
  for (const Field& f : input) s << "  input " << f.name << ": " << hex(f.bytes) << "\n";
  // Runs to the longer list, so a field missing on one side prints as "(none)" and is starred. At
  // least one of w and g is non-null in each pass, which the choice of name relies on.
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const Field* w = i < want.size() ? &want[i] : nullptr;
    const Field* g = i < got.size() ? &got[i] : nullptr;
    const bool differs = !w || !g || w->bytes != g->bytes;
    const std::string name = w ? w->name : g->name;
    s << (differs ? "* " : "  ") << name << "\n";
    s << "      " << reference_ << ": " << (w ? hex(w->bytes) : "(none)") << "\n";
    s << "      " << kernel_ << ": " << (g ? hex(g->bytes) : "(none)") << "\n";
  }
  reports_.push_back(s.str());
}

std::vector<SlotCheck>& registry() {
  // Built on first use, so a Register object constructed during static initialisation in another
  // source file finds the table ready.
  static std::vector<SlotCheck> table;
  return table;
}

Register::Register(std::vector<SlotCheck> checks) {
  for (SlotCheck& c : checks) registry().push_back(std::move(c));
}

void PrintTo(const SlotCheck& check, std::ostream* os) {
  *os << "slot " << check.slot << " " << check.kernel << " vs " << check.reference;
}

Checker run_check(const SlotCheck& check) {
  Checker checker(check.slot, check.kernel, check.reference);
  check.run(checker);
  return checker;
}

GuardedBytes::GuardedBytes(size_t capacity) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounds up to whole pages, since mprotect works on pages: capacity 5000 with 4096-byte pages
  // gives 8192 data bytes and 12288 mapped.
  data_bytes_ = (capacity + page - 1) / page * page;
  mapped_ = data_bytes_ + page;
  void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  base_ = static_cast<uint8_t*>(m);
  if (mprotect(base_ + data_bytes_, page, PROT_NONE) != 0) std::abort();
}

GuardedBytes::~GuardedBytes() { munmap(base_, mapped_); }

uint8_t* GuardedBytes::place(const void* data, size_t size) {
  if (size > data_bytes_) std::abort();
  // Flush against the guard page: 100 bytes in 8192 start at offset 8092. The start therefore has
  // no alignment beyond what size itself gives.
  uint8_t* p = base_ + data_bytes_ - size;
  std::memcpy(p, data, size);
  return p;
}

}  // namespace checkvec
