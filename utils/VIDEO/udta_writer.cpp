/*
 * Builds the user-data atoms of a movie from a VelmoMetadata. Each leaf fills its whole payload in
 * its constructor and throws there if it refuses the metadata, so an existing leaf is complete.
 * The container owns the leaves handed to it and passes them to the shared container functions for
 * sizing and writing. The `VELM` getters read the payload back at fixed offsets, which ties them
 * to the order in which the constructor adds its fields.
 */
#include "utils/VIDEO/udta_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "utils/VIDEO/mov_containers.h"

namespace {

uint32_t read_u32_le(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

// The length includes the terminating zero, so "straight" adds 9 bytes.
void add_c_string_with_zero(Atom_Writer* atom, const char* text) {
  atom->add_data_from_c_string(text, strlen(text) + 1);
}

}  // namespace

VelmoUDTA_Writer::VelmoUDTA_Writer(const VelmoMetadata* meta) : Atom_Writer("VELM") {
  if (meta->version != 1) {
    printf("WARNING : Invalid Vel metadata version : %u\n", static_cast<unsigned>(meta->version));
    throw std::runtime_error("Invalid metadata version");
  }
  if (!is_valid_alpha_mode_vel_mov_meta(meta)) throw std::runtime_error("Invalid alpha mode");
  uint8_t crop_flag = 0;
  if (meta->crop_box_set) {
    if (meta->display_width == 0 || meta->display_height == 0) {
      printf("WARNING crop box set, but invalid display : %u x %u\n", meta->display_width,
             meta->display_height);
    } else {
      crop_flag = 1;
    }
  }
  // The box fields follow the caller's setting, not crop_flag: a box set as 1920 x 0 is written
  // with flag 0 but width 1920. Without a box all four are 0.
  const bool crop = meta->crop_box_set;
  // The order fixes the offsets used by the getters: version at 0, alpha mode at 2, flag at 3,
  // display size at 4 and 8, origin at 12 and 16.
  add_uint16_le(meta->version);
  add_uint8(meta->alpha_mode);
  add_uint8(crop_flag);
  add_uint32_le(crop ? meta->display_width : 0);
  add_uint32_le(crop ? meta->display_height : 0);
  add_uint32_le(crop ? meta->origin_x : 0);
  add_uint32_le(crop ? meta->origin_y : 0);
}

uint16_t VelmoUDTA_Writer::get_write_val_vel_metadata_version() const {
  return static_cast<uint16_t>(data()[0] | data()[1] << 8);
}
uint8_t VelmoUDTA_Writer::get_write_val_vel_metadata_alpha() const { return data()[2]; }
uint8_t VelmoUDTA_Writer::get_write_val_vel_metadata_is_crop_box_set() const { return data()[3]; }
uint32_t VelmoUDTA_Writer::get_write_val_vel_metadata_display_width() const {
  return read_u32_le(data(), 4);
}
uint32_t VelmoUDTA_Writer::get_write_val_vel_metadata_display_height() const {
  return read_u32_le(data(), 8);
}
uint32_t VelmoUDTA_Writer::get_write_val_vel_metadata_origin_x() const {
  return read_u32_le(data(), 12);
}
uint32_t VelmoUDTA_Writer::get_write_val_vel_metadata_origin_y() const {
  return read_u32_le(data(), 16);
}

// Both alpha tests also need `set`, so metadata with an alpha mode but `set` false is refused
// here.
AdobeAlfaUDTA_Writer::AdobeAlfaUDTA_Writer(const VelmoMetadata* meta) : Atom_Writer("ALFA") {
  static const uint8_t kHead[5] = {0x00, 0x01, 0x00, 0x00, 0x00};
  static const uint8_t kStraight[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
  static const uint8_t kPremultBlack[5] = {0x01, 0x00, 0x00, 0x00, 0x01};
  const uint8_t* tail = nullptr;
  if (is_alpha_straight_vel_mov_meta(meta)) {
    tail = kStraight;
  } else if (is_alpha_premult_black_vel_mov_meta(meta)) {
    tail = kPremultBlack;
  } else {
    printf("Invalid ALFA mode\n");
    throw std::runtime_error("Invalid ALFA arguments");
  }
  add_data_from_c_string(kHead, sizeof kHead);
  // Non-null at this point, since the branch without a match throws; the length must equal the
  // size of both tail arrays.
  add_data_from_c_string(tail, 5);
}

// Metadata without a usable alpha mode is no error here, unlike for `ALFA`: the text becomes
// "unknown" and the atom is still built.
VelmoAlphaUDTA_Writer::VelmoAlphaUDTA_Writer(const VelmoMetadata* meta) : Atom_Writer("VELA") {
  if (is_alpha_premult_black_vel_mov_meta(meta)) {
    add_c_string_with_zero(this, "premultiply_black");
  } else if (is_alpha_straight_vel_mov_meta(meta)) {
    add_c_string_with_zero(this, "straight");
  } else {
    printf("Unset/unknown alpha mode for VELA metadata\n");
    add_c_string_with_zero(this, "unknown");
  }
}

UDTA_Writer::UDTA_Writer() : Atom_Writer("udta") {}

// Takes ownership; children are listed in the order they were added.
void UDTA_Writer::add_udta_atom(std::unique_ptr<Atom_Writer> atom) {
  children_.push_back(std::move(atom));
}

// Borrowed pointers, valid only while this container lives and keeps its children.
std::vector<const Atom_Writer*> UDTA_Writer::children() const {
  std::vector<const Atom_Writer*> list;
  for (const auto& child : children_) list.push_back(child.get());
  return list;
}

uint64_t UDTA_Writer::get_atom_size(bool* is_large) const {
  return children_atom_size(*this, is_large, children());
}

// Uses the same child list as get_atom_size, so a child added after the buffer was sized would not
// be accounted for in it.
uint64_t UDTA_Writer::write_bytes_in_buffer(uint8_t* out) const {
  return write_atom_with_children(*this, out, children());
}

void UDTA_Writer::print_atom() const {
  print_atom_header();
  for (const auto& child : children_) {
    printf("\t");
    child->print_atom_header();
  }
}
