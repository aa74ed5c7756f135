/*
 * Sets, clears, copies and checks the alpha mode and crop box of a movie. `set` is the master
 * switch: the alpha setters raise it, clearing drops it, and the specific alpha and crop queries
 * answer false without it. The full check combines the smaller ones and prints the reason for a
 * refusal.
 */
#include "utils/VIDEO/velmo_metadata.h"

#include <cstdio>

// Starts with the one version the checks accept, but unset, so it is not valid metadata until
// `set` is raised.
VelmoMetadata::VelmoMetadata()
    : set(false),
      version(1),
      alpha_mode(VEL_METADATA_ALPHA_NONE),
      crop_box_set(false),
      display_width(0),
      display_height(0),
      origin_x(0),
      origin_y(0) {}

void set_vel_metadata_alpha_premult_black(VelmoMetadata* meta) {
  meta->set = true;
  meta->alpha_mode = VEL_METADATA_ALPHA_PREMULT_BLACK;
}

void set_vel_metadata_alpha_straight(VelmoMetadata* meta) {
  meta->set = true;
  meta->alpha_mode = VEL_METADATA_ALPHA_STRAIGHT;
}

// The crop box is reset as well, so a later alpha setter, which raises `set` again, cannot bring
// an old box back. The version is kept.
void clear_velmo_metadata(VelmoMetadata* meta) {
  meta->set = false;
  meta->alpha_mode = VEL_METADATA_ALPHA_NONE;
  meta->crop_box_set = false;
  meta->display_width = 0;
  meta->display_height = 0;
  meta->origin_x = 0;
  meta->origin_y = 0;
}

// The version is not copied; `dst` keeps its own.
void copy_velmo_metadata(VelmoMetadata* dst, const VelmoMetadata* src) {
  dst->set = src->set;
  dst->alpha_mode = src->alpha_mode;
  dst->crop_box_set = src->crop_box_set;
  dst->display_width = src->display_width;
  dst->display_height = src->display_height;
  dst->origin_x = src->origin_x;
  dst->origin_y = src->origin_y;
}

// A range test that relies on the straight mode having the highest valid value; it does not look
// at `set`.
bool is_valid_alpha_mode_vel_mov_meta(const VelmoMetadata* meta) {
  return meta->alpha_mode <= VEL_METADATA_ALPHA_STRAIGHT;
}

bool is_alpha_premult_black_vel_mov_meta(const VelmoMetadata* meta) {
  return meta->set && meta->alpha_mode == VEL_METADATA_ALPHA_PREMULT_BLACK;
}

bool is_alpha_straight_vel_mov_meta(const VelmoMetadata* meta) {
  return meta->set && meta->alpha_mode == VEL_METADATA_ALPHA_STRAIGHT;
}

bool is_alpha_mode_set_vel_mov_meta(const VelmoMetadata* meta) {
  return is_alpha_premult_black_vel_mov_meta(meta) || is_alpha_straight_vel_mov_meta(meta);
}

bool have_valid_crop_box_vel_mov_meta(const VelmoMetadata* meta) {
  return meta->set && meta->crop_box_set && meta->display_width > 0 && meta->display_height > 0;
}

bool is_valid_crop_box_vel_mov_meta(const VelmoMetadata* meta, uint32_t width, uint32_t height) {
  if (!have_valid_crop_box_vel_mov_meta(meta)) return false;
  // 64-bit sums: an origin near 2^32 must not wrap round and pass as inside the box.
  const uint64_t right = static_cast<uint64_t>(meta->origin_x) + width;
  const uint64_t bottom = static_cast<uint64_t>(meta->origin_y) + height;
  // Touching the edge still fits: origin 100 plus width 1820 passes a display width of 1920,
  // origin 101 does not.
  return right <= meta->display_width && bottom <= meta->display_height;
}

bool is_valid_vel_mov_metadata(const VelmoMetadata* meta, uint32_t width, uint32_t height) {
  if (!meta->set) {
    printf("Unset data\n");
    return false;
  }
  if (meta->version != 1) {
    printf("Invalid version\n");
    return false;
  }
  if (!is_valid_alpha_mode_vel_mov_meta(meta)) {
    printf("Invalid alpha mode\n");
    return false;
  }
  // No crop box is acceptable, but one that is set must have a non-zero size and contain the given
  // picture at its origin.
  if (meta->crop_box_set && !is_valid_crop_box_vel_mov_meta(meta, width, height)) {
    printf("Invalid crop box\n");
    return false;
  }
  return true;
}
