// Real pictures for the Hap R tests and benchmark: photographs and rendered art from Debian's
// wallpaper packages (scripts/install-deps.sh), their centres cut to size through ffmpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace testpictures {

inline const char* set_name(int set) { return set == 0 ? "photographs" : "renders"; }

// One picture as 8-bit ARGB, or empty when it cannot be read.
inline std::vector<uint8_t> read_argb(const std::string& path, int w, int h) {
  // The centre at the picture's own resolution: no scaling that would smooth the detail away.
  const std::string cmd = "ffmpeg -v error -i '" + path + "' -vf crop=" + std::to_string(w) + ":" +
                          std::to_string(h) + " -frames:v 1 -f rawvideo -pix_fmt argb - 2>/dev/null";
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  const size_t n = std::fread(out.data(), 1, out.size(), p);
  pclose(p);
  if (n != out.size()) return {};
  return out;
}

// Set 0: four photographs; set 1: four renders, each cut to w x h. Read once per set and size;
// pictures that cannot be read are left out.
inline const std::vector<std::vector<uint8_t>>& picture_set(int set, int w, int h) {
  static const char* const kFiles[2][4] = {
      {"/usr/share/backgrounds/Dragonfly_by_Bolly.jpg",
       "/usr/share/backgrounds/picosdeeuropa_by_Aitzol_Berasategi.jpg",
       "/usr/share/backgrounds/seeding_by_Clements_Engelhardt.jpg",
       "/usr/share/backgrounds/Bridge_by_Sander_Klootwijk.jpg"},
      {"/usr/share/backgrounds/calla.png", "/usr/share/backgrounds/goldfish.png",
       "/usr/share/backgrounds/rhythm.jpg", "/usr/share/backgrounds/the-mouse.jpg"},
  };
  static std::map<std::tuple<int, int, int>, std::vector<std::vector<uint8_t>>> sets;
  const auto key = std::make_tuple(set, w, h);
  auto it = sets.find(key);
  if (it == sets.end()) {
    std::vector<std::vector<uint8_t>> pictures;
    for (const char* f : kFiles[set]) {
      std::vector<uint8_t> p = read_argb(f, w, h);
      if (!p.empty()) pictures.push_back(std::move(p));
    }
    it = sets.emplace(key, std::move(pictures)).first;
  }
  return it->second;
}

}  // namespace testpictures
