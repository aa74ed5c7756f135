#include "utils/temporary_name.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace temporary_name {

namespace {

constexpr char k_long_marker[] = ".velmo-";
constexpr char k_short_marker[] = ".v";
constexpr char k_ending[] = ".tmp";
constexpr size_t k_long_token = 8;
constexpr size_t k_short_token = 6;
constexpr char k_digits[] = "0123456789abcdefghijklmnopqrstuv";

// `chars` characters (at most eight) of the writer's alphabet.
std::string unique_token(int attempt, size_t chars) {
  static std::atomic<uint64_t> counter{0};
  uint64_t v = static_cast<uint64_t>(getpid());
  v = v * 0x9E3779B97F4A7C15ull + counter.fetch_add(1);
  v = v * 0x9E3779B97F4A7C15ull +
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  v = v * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(attempt);
  v ^= v >> 29;
  std::string out(chars, '0');
  for (char& c : out) {
    c = k_digits[v & 31];
    v >>= 5;
  }
  return out;
}

// The bytes of the UTF-8 sequence `lead` starts, 0 when it starts none.
size_t utf8_length(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string with_suffix(const std::string& kept, bool short_form, const std::string& token) {
  return kept + (short_form ? k_short_marker : k_long_marker) + token + k_ending;
}

// The share of the output's name before a suffix of `marker`, `token` characters and ".tmp" at
// the end of `entry`; false where `entry` does not end so.
bool share_before(const std::string& entry, const char* marker, size_t token, std::string* share) {
  const size_t marker_bytes = std::strlen(marker), ending_bytes = std::strlen(k_ending);
  const size_t tail = marker_bytes + token + ending_bytes;
  if (entry.size() < tail || entry.compare(entry.size() - ending_bytes, ending_bytes, k_ending) != 0) return false;
  const size_t at = entry.size() - tail;
  if (entry.compare(at, marker_bytes, marker) != 0) return false;
  for (size_t i = at + marker_bytes; i < at + marker_bytes + token; ++i) {
    if (std::strchr(k_digits, entry[i]) == nullptr || entry[i] == '\0') return false;
  }
  share->assign(entry, 0, at);
  return true;
}

}  // namespace

std::string shortened_name(const std::string& base, size_t limit) {
  if (base.size() <= limit) return base;
  size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && (static_cast<unsigned char>(base[lead]) & 0xC0) == 0x80) --lead;
  const size_t length = utf8_length(static_cast<unsigned char>(base[lead]));
  const bool splits = lead < limit && length > 0 && lead + length > limit;
  return base.substr(0, splits ? lead : limit);
}

size_t room(size_t name_max, size_t folder_bytes) {
  constexpr size_t path_max = PATH_MAX - 1;  // bytes, without the terminating NUL
  return std::min(name_max, path_max - std::min(path_max, folder_bytes));
}

std::string kept_part(const std::string& name, size_t most, bool* short_form) {
  std::string kept;
  if (most > k_suffix_bytes) kept = shortened_name(name, most - k_suffix_bytes);
  *short_form = kept.empty();
  if (*short_form && most >= k_short_suffix_bytes) kept = shortened_name(name, most - k_short_suffix_bytes);
  return kept;
}

std::string make(const std::string& kept, bool short_form, int attempt) {
  return with_suffix(kept, short_form, unique_token(attempt, short_form ? k_short_token : k_long_token));
}

std::string pattern(const std::string& kept, bool short_form) {
  return with_suffix(kept, short_form, std::string(short_form ? k_short_token : k_long_token, 'X'));
}

bool is_of(const std::string& entry, const std::string& output) {
  std::string share;
  // The long form keeps some of the name; the short one is used only where it keeps none of it
  // in the long one, so the share may be empty there.
  const bool long_form = share_before(entry, k_long_marker, k_long_token, &share) && !share.empty();
  if (!long_form && !share_before(entry, k_short_marker, k_short_token, &share)) return false;
  return output.compare(0, share.size(), share) == 0 && share.size() <= output.size() &&
         shortened_name(output, share.size()) == share;
}

}  // namespace temporary_name
