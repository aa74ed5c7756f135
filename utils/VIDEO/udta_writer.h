// User-data atoms of the movie index: the `udta` container and the three metadata leaves
// (`VELM` movie metadata, `ALFA` alpha interpretation read by Adobe applications, `VELA` text).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "utils/VIDEO/mov_writer.h"
#include "utils/VIDEO/velmo_metadata.h"

// `VELM`: version, alpha mode, crop flag and box, little-endian (20-byte payload).
class VelmoUDTA_Writer : public Atom_Writer {
 public:
  explicit VelmoUDTA_Writer(const VelmoMetadata* meta);

  uint16_t get_write_val_vel_metadata_version() const;
  uint8_t get_write_val_vel_metadata_alpha() const;
  uint8_t get_write_val_vel_metadata_is_crop_box_set() const;
  uint32_t get_write_val_vel_metadata_display_width() const;
  uint32_t get_write_val_vel_metadata_display_height() const;
  uint32_t get_write_val_vel_metadata_origin_x() const;
  uint32_t get_write_val_vel_metadata_origin_y() const;
};

// `ALFA`: straight or premultiplied-on-black alpha (10-byte payload).
class AdobeAlfaUDTA_Writer : public Atom_Writer {
 public:
  explicit AdobeAlfaUDTA_Writer(const VelmoMetadata* meta);
};

// `VELA`: the alpha mode as a zero-terminated text.
class VelmoAlphaUDTA_Writer : public Atom_Writer {
 public:
  explicit VelmoAlphaUDTA_Writer(const VelmoMetadata* meta);
};

class UDTA_Writer : public Atom_Writer {
 public:
  UDTA_Writer();
  void add_udta_atom(std::unique_ptr<Atom_Writer> atom);
  bool is_empty() const { return children_.empty(); }
  uint64_t get_atom_size(bool* is_large) const override;
  uint64_t write_bytes_in_buffer(uint8_t* out) const override;
  void print_atom() const;

 private:
  std::vector<const Atom_Writer*> children() const;

  std::vector<std::unique_ptr<Atom_Writer>> children_;
};
