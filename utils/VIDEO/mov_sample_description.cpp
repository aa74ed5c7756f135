/*
 * Builds the sample-description entries of a QuickTime movie and the stsd atom that carries one.
 * The constructors append their fields to the Atom_Writer payload in file order, so the order of
 * the add calls is the file layout. append_atom_bytes turns a finished atom into bytes inside
 * another atom's payload: the video entry takes in its extension atoms this way, and STSD_Writer
 * takes in the entry.
 */
#include "utils/VIDEO/mov_sample_description.h"

#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "utils/VIDEO/timecode.h"

// The size is asked for first because write_bytes_in_buffer needs a buffer of that length. The
// bytes are copied, so a later change to `atom` does not reach `to`.
void append_atom_bytes(Atom_Writer& to, const Atom_Writer& atom) {
  bool is_large = false;
  std::vector<uint8_t> bytes(atom.get_atom_size(&is_large));
  atom.write_bytes_in_buffer(bytes.data());
  to.add_data(bytes);
}

namespace {

// Six reserved bytes, then data-reference index 1.
void add_entry_start(Atom_Writer& entry) {
  entry.add_data(std::vector<uint8_t>(6, 0));
  entry.add_uint16(1);
}

struct Video_Vendor {
  uint16_t version;
  uint16_t revision;
  const char* vendor;
  uint32_t temporal_quality;
  uint32_t spatial_quality;
};

// strchr also matches the terminator of the set, so a zero byte has to be refused first or it
// would count as a member.
bool is_one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Leaves *out untouched when it returns false. The "ap" test combines the third and fourth
// characters freely, so it also accepts codes such as "apcx" that kVideoNames does not list; the
// constructor then refuses those at the name lookup.
bool find_vendor(const std::string& code, Video_Vendor* out) {
  const Video_Vendor hap = {1, 1, "VDVX", 0, 0x400};
  const Video_Vendor prores = {0, 0, "appl", 0, 0x3FF};
  const Video_Vendor uncompressed = {1, 0, "appl", 0, 0x400};
  const Video_Vendor jpeg = {1, 1, "appl", 0, 0x3EB};
  const Video_Vendor ffmpeg = {0, 0, "FFMP", 0x200, 0x200};
  if (code == "Hap1" || code == "Hap5" || code == "HapY" || code == "HapM" || code == "HapA" ||
      code == "Hap7") {
    *out = hap;
  } else if (code[0] == 'a' && code[1] == 'p' && is_one_of(code[2], "c4") &&
             is_one_of(code[3], "osnhx")) {
    *out = prores;
  } else if (code == "2vuy" || code == "v210") {
    *out = uncompressed;
  } else if (code == "jpeg") {
    *out = jpeg;
  } else if (code == "nclc" || code == "DXD3") {
    *out = ffmpeg;
  } else {
    return false;
  }
  return true;
}

struct Video_Name {
  const char* code;
  const char* name;
  uint16_t fixed_depth;  // 0: the depth passed is written
};

// A name may take at most 31 characters, because the constructor copies it behind a length byte
// into 32 bytes; the longest here, "Uncompressed YUV 10 bit 4:2:2", has 29. A codec needs both a
// row here and a branch in find_vendor.
const Video_Name kVideoNames[] = {
    {"Hap1", "Hap", 24},
    {"Hap5", "Hap Alpha", 32},
    {"HapY", "Hap Q", 24},
    {"HapM", "Hap Q Alpha", 32},
    {"HapA", "Hap Alpha-Only", 24},
    {"Hap7", "Hap R", 0},
    {"apco", "Apple ProRes 422 Proxy", 24},
    {"apcs", "Apple ProRes 422 LT", 24},
    {"apcn", "Apple ProRes 422", 24},
    {"apch", "Apple ProRes 422 HQ", 24},
    {"ap4h", "Apple ProRes 4444", 0},
    {"ap4x", "Apple ProRes 4444 XQ", 0},
    {"2vuy", "Uncompressed YUV 8 bit 4:2:2", 24},
    {"v210", "Uncompressed YUV 10 bit 4:2:2", 24},
    {"jpeg", "Photo - JPEG", 24},
    {"nclc", "NotchLC", 0},
    {"DXD3", "", 0},
};

}  // namespace

SampleDescription_Video::SampleDescription_Video(uint16_t width, uint16_t height, uint8_t depth,
                                                 const char* codec,
                                                 const std::vector<Atom_Writer>& extension_atoms) {
  set_type(codec);
  const std::string code(codec, 4);
  Video_Vendor vendor;
  if (!find_vendor(code, &vendor)) {
    std::cout << "Sample Description Video Codec unsupported for vendor : " << code << std::endl;
    throw std::runtime_error("Sample description, codec unsupported");
  }
  const Video_Name* name = nullptr;
  for (const Video_Name& n : kVideoNames) {
    if (code == n.code) name = &n;
  }
  if (name == nullptr) {
    std::cout << "Codec unsupported for compressor name : " << code << std::endl;
    throw std::runtime_error("codec video unsupported");
  }

  add_entry_start(*this);
  add_uint16(vendor.version);
  add_uint16(vendor.revision);
  add_data_from_c_string(vendor.vendor, 4);
  add_uint32(vendor.temporal_quality);
  add_uint32(vendor.spatial_quality);
  add_uint16(width);
  add_uint16(height);
  add_uint32(0x00480000);
  add_uint32(0x00480000);
  add_uint32(0);  // data size
  add_uint16(1);  // frame count
  // Compressor name: a length byte, the name, zero fill to 32 bytes.
  std::vector<uint8_t> compressor(32, 0);
  const size_t length = std::strlen(name->name);
  compressor[0] = static_cast<uint8_t>(length);
  std::memcpy(compressor.data() + 1, name->name, length);
  add_data(compressor);
  // For "apcn" 24 is written whatever depth was passed; for "ap4h", whose row holds 0, a passed
  // depth of 32 is written as 32.
  add_uint16(name->fixed_depth != 0 ? name->fixed_depth : depth);
  add_uint16(0xFFFF);
  for (const Atom_Writer& atom : extension_atoms) append_atom_bytes(*this, atom);
  add_uint32(0);
}

namespace {

const char* version_1_sound_type(uint16_t bits, bool is_float) {
  switch (bits) {
    case 8:
      return "raw ";
    case 16:
      return "sowt";
    case 24:
      return "in24";
    case 32:
      return is_float ? "fl32" : "in32";
    case 64:
      if (is_float) return "fl64";
      break;
    default:
      break;
  }
  throw std::runtime_error("Quantif audio inconnue STSD");
}

// Returns one label per channel in each case. The caller relies on this: it sizes the chan atom
// from the channel count, then writes one description per label. The mapping matters only for six
// channels, where it reorders the same six labels.
std::vector<uint32_t> channel_labels(uint16_t channels, VAudioMapping mapping) {
  switch (channels) {
    case 1:
      return {42};
    case 2:
      return {1, 2};
    case 6:
      if (mapping == 2) return {1, 2, 5, 6, 3, 4};
      if (mapping == 3) return {1, 3, 2, 5, 6, 4};
      return {1, 2, 3, 4, 5, 6};
    case 8:
      return {1, 2, 3, 4, 5, 6, 33, 34};
    default:
      return std::vector<uint32_t>(channels, 0xFFFFFFFFu);
  }
}

}  // namespace

SampleDescription_Audio::SampleDescription_Audio(uint16_t bits_per_sample, uint32_t sample_rate,
                                                 uint16_t channels, bool is_float,
                                                 VAudioMapping mapping) {
  if (channels == 0) throw std::runtime_error("nb channnel audio 0 invalid");
  if (sample_rate == 0) throw std::runtime_error("frequency audio 0 invalid");
  const uint32_t bytes_per_sample = bits_per_sample / 8;
  const uint32_t bytes_per_frame = bytes_per_sample * channels;

  if (channels <= 2 && sample_rate <= 48000) {
    const char* type = version_1_sound_type(bits_per_sample, is_float);
    set_type(type);
    const bool eight_bit = bits_per_sample == 8;
    add_entry_start(*this);
    add_uint16(1);  // version
    add_uint16(0);
    add_uint32(0);
    add_uint16(channels);
    add_uint16(eight_bit ? 8 : 16);
    add_uint16(0xFFFF);  // compression id
    add_uint16(0);       // packet size
    // The rate is a 16.16 fixed-point number, so 48000 (0xBB80) becomes 0xBB800000. The 48000
    // limit on this branch keeps the integer part within 16 bits.
    add_uint32((sample_rate & 0xFFFFu) << 16);
    add_uint32(1);
    add_uint32(bytes_per_sample);
    add_uint32(bytes_per_frame);
    add_uint32(eight_bit ? 1 : 2);
    if (bits_per_sample > 16) {
      // 38 is the sum of wave's own size and type (8), frma (12), enda (10) and the closing 8
      // bytes. A change to one of these must change the sum.
      add_uint32(38);
      add_data_from_c_string("wave", 4);
      add_uint32(12);
      add_data_from_c_string("frma", 4);
      add_data_from_c_string(type, 4);
      add_uint32(10);
      add_data_from_c_string("enda", 4);
      add_uint16(1);  // little-endian samples
      add_uint32(8);
      add_uint32(0);
    }
    return;
  }

  // Bit 0x1 means float, 0x4 signed integer and 0x8 packed; 0x2, which would mean big-endian,
  // stays clear in all three values.
  uint32_t format_flags;
  if (is_float) {
    if (bits_per_sample != 32 && bits_per_sample != 64) {
      throw std::runtime_error("Quantif audio inconnue STSD Float");
    }
    format_flags = 0x9;  // float, packed
  } else {
    if (bits_per_sample != 8 && bits_per_sample != 16 && bits_per_sample != 24 &&
        bits_per_sample != 32) {
      throw std::runtime_error("Quantif audio inconnue STSD Integer");
    }
    // 8-bit PCM is unsigned (as its silence is 0x80); wider integers are signed. Packed always.
    format_flags = bits_per_sample == 8 ? 0x8 : 0xC;
  }
  set_type("lpcm");
  add_entry_start(*this);
  add_uint16(2);  // version
  add_uint16(0);
  add_uint32(0);
  add_uint16(3);
  add_uint16(16);
  add_uint16(0xFFFE);
  add_uint16(0);
  add_uint32(0x00010000);
  // 72 is the length from the start of the entry through frames per packet: 8 for the atom header,
  // 8 for the entry start and 56 for the fields from version onward. The chan atom begins right
  // there.
  add_uint32(72);  // size of the version-2 fields
  add_double_be(static_cast<double>(sample_rate));
  add_uint32(channels);
  add_uint32(0x7F000000);
  add_uint32(bits_per_sample);
  add_uint32(format_flags);
  add_uint32(bytes_per_frame);
  add_uint32(1);  // frames per packet

  const std::vector<uint32_t> labels = channel_labels(channels, mapping);
  // 24 covers size, type and four 32-bit fields; a channel description adds five 32-bit values, 20
  // bytes. Six channels give 144.
  add_uint32(24 + 20 * uint32_t(channels));
  add_data_from_c_string("chan", 4);
  add_uint32(0);
  add_uint32(0);  // layout tag: use the channel descriptions
  add_uint32(0);  // channel bitmap
  add_uint32(channels);
  for (uint32_t label : labels) {
    add_uint32(label);
    add_uint32(0);
    add_uint32(0);
    add_uint32(0);
    add_uint32(0);
  }
}

SampleDescription_Timecode::SampleDescription_Timecode(const VRational* rate, bool drop_frame)
    : Atom_Writer("tmcd") {
  // The rate is time_scale / frame_duration: 25/1 gives 25 and 1, while 2997 and 100 give 29.97.
  // frames_per_second is the whole number of frames counted in one timecode second, 30 for 29.97,
  // and must fit one byte, hence the limit of 255.
  uint32_t time_scale;
  uint32_t frame_duration;
  uint8_t frames_per_second;
  // Stays false for whole-number rates and for 2997/125, so a drop-frame request is ignored there
  // rather than refused.
  bool drop_frame_rate = false;
  // A numerator of 0 is refused too: it would declare a time scale of 0.
  if (rate->den == 1 && rate->num >= 1 && rate->num <= 255) {
    time_scale = rate->num;
    frame_duration = 1;
    frames_per_second = static_cast<uint8_t>(rate->num);
  } else if (is_2398_rational(rate)) {
    time_scale = 2997, frame_duration = 125, frames_per_second = 24;
  } else if (is_2997_rational(rate)) {
    time_scale = 2997, frame_duration = 100, frames_per_second = 30;
    drop_frame_rate = true;
  } else if (is_5994_rational(rate)) {
    time_scale = 2997, frame_duration = 50, frames_per_second = 60;
    drop_frame_rate = true;
  } else {
    throw std::runtime_error("FPS not supported for TC sample description");
  }
  add_entry_start(*this);
  add_uint32(0);
  add_uint32(drop_frame && drop_frame_rate ? 1 : 0);
  add_uint32(time_scale);
  add_uint32(frame_duration);
  add_uint8(frames_per_second);
  add_uint8(0);
}

STSD_Writer::STSD_Writer(const Atom_Writer& entry) : Atom_Writer("stsd") {
  add_uint32(0);
  add_uint32(1);
  append_atom_bytes(*this, entry);
}
