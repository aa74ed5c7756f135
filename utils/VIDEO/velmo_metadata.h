// User metadata of a movie (alpha interpretation, optional crop box), carried from the movie
// encoder through the movie file writer to the user-data atoms of the movie index.
#pragma once
#include <cstdint>

struct VelmoMetadata {
  bool set;
  uint16_t version;
  uint8_t alpha_mode;  // 0 none, 1 premultiplied on black, 2 straight
  bool crop_box_set;
  uint32_t display_width;
  uint32_t display_height;
  uint32_t origin_x;
  uint32_t origin_y;

  VelmoMetadata();
};

enum : uint8_t {
  VEL_METADATA_ALPHA_NONE = 0,
  VEL_METADATA_ALPHA_PREMULT_BLACK = 1,
  VEL_METADATA_ALPHA_STRAIGHT = 2,
};

void set_vel_metadata_alpha_premult_black(VelmoMetadata* meta);
void set_vel_metadata_alpha_straight(VelmoMetadata* meta);
// Clears everything but the version.
void clear_velmo_metadata(VelmoMetadata* meta);
// Copies every field but the version: the destination keeps its own.
void copy_velmo_metadata(VelmoMetadata* dst, const VelmoMetadata* src);

bool is_valid_alpha_mode_vel_mov_meta(const VelmoMetadata* meta);
bool is_alpha_premult_black_vel_mov_meta(const VelmoMetadata* meta);
bool is_alpha_straight_vel_mov_meta(const VelmoMetadata* meta);
bool is_alpha_mode_set_vel_mov_meta(const VelmoMetadata* meta);
bool have_valid_crop_box_vel_mov_meta(const VelmoMetadata* meta);
// The encoded frame of width x height, placed at the origin, must fit inside the display box.
bool is_valid_crop_box_vel_mov_meta(const VelmoMetadata* meta, uint32_t width, uint32_t height);
// Prints the reason when the record cannot be written for a frame of this size.
bool is_valid_vel_mov_metadata(const VelmoMetadata* meta, uint32_t width, uint32_t height);
