// User-data metadata: the record's rules, the three atoms' bytes, and the udta container.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/atom_walker.h"
#include "utils/VIDEO/udta_writer.h"
#include "utils/VIDEO/velmo_metadata.h"

namespace {

// The buffer is sized from get_atom_size and the write must return that same count, so each test
// that serialises also checks that the two methods agree.
std::vector<uint8_t> serialise(const Atom_Writer& atom) {
  bool large = false;
  std::vector<uint8_t> out(atom.get_atom_size(&large));
  EXPECT_EQ(atom.write_bytes_in_buffer(out.data()), out.size());
  return out;
}

// Drops the first 8 bytes, the 32-bit size and the four-character type. That fits only atoms with
// the short header; a 64-bit size would make the header 16 bytes.
std::vector<uint8_t> payload_of(const Atom_Writer& atom) {
  const std::vector<uint8_t> all = serialise(atom);
  return std::vector<uint8_t>(all.begin() + 8, all.end());
}

// The alpha mode is set too, because a crop box alone does not make a valid record. The box is not
// checked here, so tests can build impossible ones.
VelmoMetadata crop_meta(uint32_t dw, uint32_t dh, uint32_t ox, uint32_t oy) {
  VelmoMetadata m;
  set_vel_metadata_alpha_straight(&m);
  m.crop_box_set = true;
  m.display_width = dw;
  m.display_height = dh;
  m.origin_x = ox;
  m.origin_y = oy;
  return m;
}

TEST(VelmoMetadataRecord, ConstructClearAndCopyKeepVersion) {
  VelmoMetadata m;
  EXPECT_FALSE(m.set);
  EXPECT_EQ(m.version, 1);
  set_vel_metadata_alpha_premult_black(&m);
  EXPECT_TRUE(is_alpha_premult_black_vel_mov_meta(&m));
  EXPECT_TRUE(is_alpha_mode_set_vel_mov_meta(&m));

  VelmoMetadata src = crop_meta(1920, 1080, 4, 5);
  src.version = 7;
  copy_velmo_metadata(&m, &src);
  EXPECT_EQ(m.version, 1);  // the destination keeps its own version
  EXPECT_EQ(m.alpha_mode, VEL_METADATA_ALPHA_STRAIGHT);
  EXPECT_EQ(m.display_width, 1920u);
  EXPECT_EQ(m.origin_y, 5u);

  // Clearing resets the flags, the alpha mode and the box but leaves the version alone; 3 is not
  // the default, so a reset to 1 would show.
  m.version = 3;
  clear_velmo_metadata(&m);
  EXPECT_EQ(m.version, 3);
  EXPECT_FALSE(m.set);
  EXPECT_FALSE(m.crop_box_set);
  EXPECT_EQ(m.display_width, 0u);
  EXPECT_FALSE(is_alpha_mode_set_vel_mov_meta(&m));
}

// Each rejected record prints one reason, and the unset check comes before the alpha one: an unset
// record with no alpha mode reports only "Unset data".
TEST(VelmoMetadataRecord, ValidityWithItsMessages) {
  struct Case {
    const char* name;
    VelmoMetadata meta;
    uint32_t width, height;
    bool valid;
    const char* printed;
  };
  VelmoMetadata unset;
  VelmoMetadata bad_version;
  set_vel_metadata_alpha_straight(&bad_version);
  bad_version.version = 2;
  VelmoMetadata bad_alpha;
  // Without this the record would stop at the unset check and its mode 3 would never be looked at.
  bad_alpha.set = true;
  bad_alpha.alpha_mode = 3;
  VelmoMetadata plain;
  set_vel_metadata_alpha_premult_black(&plain);
  // The crop rule is origin plus picture size no larger than display size, on each axis: 36 + 64 =
  // 100 and 16 + 64 = 80 just fit, while 37 + 64 = 101 and 17 + 64 = 81 do not. In the y wrap
  // case, 0xFFFFFFC1 + 64 would come to 1 in 32 bits and seem to fit.
  const Case cases[] = {
      {"unset", unset, 64, 64, false, "Unset data\n"},
      {"version", bad_version, 64, 64, false, "Invalid version\n"},
      {"alpha", bad_alpha, 64, 64, false, "Invalid alpha mode\n"},
      {"no crop", plain, 64, 64, true, ""},
      {"crop exact fit", crop_meta(100, 80, 36, 16), 64, 64, true, ""},
      {"crop x over", crop_meta(100, 80, 37, 16), 64, 64, false, "Invalid crop box\n"},
      {"crop y over", crop_meta(100, 80, 0, 17), 64, 64, false, "Invalid crop box\n"},
      {"crop zero display", crop_meta(0, 80, 0, 0), 64, 64, false, "Invalid crop box\n"},
      // A 32-bit sum would wrap to 63 and pass as inside the box.
      {"crop origin wraps", crop_meta(100, 80, 0xFFFFFFFFu - 0, 0), 64, 64, false,
       "Invalid crop box\n"},
      {"crop origin wraps y", crop_meta(100, 80, 0, 0xFFFFFFC1u), 64, 64, false,
       "Invalid crop box\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const bool valid = is_valid_vel_mov_metadata(&c.meta, c.width, c.height);
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
    EXPECT_EQ(valid, c.valid) << c.name;
  }
}

TEST(UdtaAtoms, VelmPremultipliedAndCropPayloads) {
  VelmoMetadata premult;
  set_vel_metadata_alpha_premult_black(&premult);
  const VelmoUDTA_Writer velm(&premult);
  // Byte 0 holds version 1, byte 2 the alpha mode, 1 for premultiplied on black, and byte 3 the
  // crop flag.
  std::vector<uint8_t> expected = {0x01, 0x00, 0x01, 0x00};
  // Four 32-bit box fields follow the 4 leading bytes, giving 20; with no crop box they stay zero.
  // The 8-byte header brings the atom to 28.
  expected.resize(20, 0);
  EXPECT_EQ(payload_of(velm), expected);
  // Starts as true so that the call has to clear it for a small atom.
  bool large = true;
  EXPECT_EQ(velm.get_atom_size(&large), 28u);
  EXPECT_FALSE(large);

  // All eight bytes of the two display values differ, so a wrong byte order or swapped fields
  // cannot pass.
  const VelmoMetadata crop = crop_meta(0x01020304, 0x0A0B0C0D, 7, 0x00FF0000);
  const VelmoUDTA_Writer cropped(&crop);
  const std::vector<uint8_t> p = payload_of(cropped);
  EXPECT_EQ(p[2], 2);
  EXPECT_EQ(p[3], 1);
  EXPECT_EQ(le32(p, 4), 0x01020304u);  // little-endian fields
  EXPECT_EQ(le32(p, 8), 0x0A0B0C0Du);
  EXPECT_EQ(le32(p, 12), 7u);
  EXPECT_EQ(le32(p, 16), 0x00FF0000u);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_version(), 1);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_alpha(), 2);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_is_crop_box_set(), 1);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_display_width(), 0x01020304u);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_display_height(), 0x0A0B0C0Du);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_origin_x(), 7u);
  EXPECT_EQ(cropped.get_write_val_vel_metadata_origin_y(), 0x00FF0000u);

  // Crop asked for with an empty display: flag 0, the numbers still written, and a warning.
  const VelmoMetadata empty_display = crop_meta(0, 50, 1, 2);
  testing::internal::CaptureStdout();
  // The warning comes from the constructor, so the capture must already be running when the object
  // is built.
  const VelmoUDTA_Writer warned(&empty_display);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING crop box set, but invalid display : 0 x 50\n");
  EXPECT_EQ(warned.get_write_val_vel_metadata_is_crop_box_set(), 0);
  EXPECT_EQ(warned.get_write_val_vel_metadata_display_height(), 50u);

  // Without the crop flag the box numbers are not written.
  VelmoMetadata no_flag = crop_meta(100, 100, 3, 3);
  no_flag.crop_box_set = false;
  EXPECT_EQ(VelmoUDTA_Writer(&no_flag).get_write_val_vel_metadata_display_width(), 0u);
}

TEST(UdtaAtoms, AlfaAndVelaPayloads) {
  VelmoMetadata straight;
  set_vel_metadata_alpha_straight(&straight);
  VelmoMetadata premult;
  set_vel_metadata_alpha_premult_black(&premult);
  // The payload is 10 bytes in either mode; premultiplied differs from straight only in bytes 5
  // and 9, which are 1 instead of 0.
  EXPECT_EQ(payload_of(AdobeAlfaUDTA_Writer(&straight)),
            (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(payload_of(AdobeAlfaUDTA_Writer(&premult)),
            (std::vector<uint8_t>{0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));

  const auto text = [](const Atom_Writer& a) {
    const std::vector<uint8_t> p = payload_of(a);
    return std::string(p.begin(), p.end());
  };
  // The text is stored with its terminating zero: 17 characters plus 1 make 18, and the explicit
  // length keeps that zero in the expected string.
  EXPECT_EQ(text(VelmoAlphaUDTA_Writer(&premult)), std::string("premultiply_black", 18));
  EXPECT_EQ(text(VelmoAlphaUDTA_Writer(&straight)), std::string("straight", 9));
  VelmoMetadata none;
  testing::internal::CaptureStdout();
  // Unlike the ALFA writer, which throws for a record without an alpha mode, this one warns and
  // writes "unknown".
  const VelmoAlphaUDTA_Writer unknown(&none);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unset/unknown alpha mode for VELA metadata\n");
  EXPECT_EQ(text(unknown), std::string("unknown", 8));
  EXPECT_EQ(std::string(unknown.type(), 4), "VELA");
}

TEST(UdtaAtoms, Refusals) {
  struct Case {
    const char* name;
    VelmoMetadata meta;
    bool alfa;  // false: VELM
    const char* thrown;
  };
  VelmoMetadata v2;
  set_vel_metadata_alpha_straight(&v2);
  v2.version = 2;
  VelmoMetadata mode5;
  mode5.set = true;
  mode5.alpha_mode = 5;
  VelmoMetadata none;
  none.set = true;
  const Case cases[] = {
      {"velm version", v2, false, "Invalid metadata version"},
      {"velm alpha", mode5, false, "Invalid alpha mode"},
      {"alfa none", none, true, "Invalid ALFA arguments"},
      {"alfa mode 5", mode5, true, "Invalid ALFA arguments"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    try {
      if (c.alfa) {
        AdobeAlfaUDTA_Writer a(&c.meta);
      } else {
        VelmoUDTA_Writer v(&c.meta);
      }
      ADD_FAILURE() << c.name << ": no throw";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.thrown) << c.name;
    }
    // Text printed on the way is dropped, but the capture must still be ended: gtest allows only
    // one stdout capture at a time.
    testing::internal::GetCapturedStdout();
  }
}

TEST(UdtaAtoms, ContainerWritesChildrenInOrder) {
  UDTA_Writer udta;
  EXPECT_TRUE(udta.is_empty());
  bool large = true;
  EXPECT_EQ(udta.get_atom_size(&large), 8u);
  VelmoMetadata premult;
  set_vel_metadata_alpha_premult_black(&premult);
  udta.add_udta_atom(std::unique_ptr<Atom_Writer>(new VelmoUDTA_Writer(&premult)));
  udta.add_udta_atom(std::unique_ptr<Atom_Writer>(new AdobeAlfaUDTA_Writer(&premult)));
  udta.add_udta_atom(std::unique_ptr<Atom_Writer>(new VelmoAlphaUDTA_Writer(&premult)));
  EXPECT_FALSE(udta.is_empty());
  const std::vector<uint8_t> bytes = serialise(udta);
  // The udta header takes 8 bytes, then come VELM with 8 + 20, ALFA with 8 + 10 and VELA with 8 +
  // 18, 80 in all.
  ASSERT_EQ(bytes.size(), 8u + 28u + 18u + 26u);
  const std::vector<WalkedAtom> top = walk_atoms(bytes);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].type, "udta");
  ASSERT_EQ(top[0].children.size(), 3u);
  EXPECT_EQ(top[0].children[0].type, "VELM");
  EXPECT_EQ(top[0].children[1].type, "ALFA");
  EXPECT_EQ(top[0].children[2].type, "VELA");
}

}  // namespace
