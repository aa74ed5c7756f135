/*
 * Checks a growable byte buffer with a zeroed tail, and a list holding a fixed number of such
 * buffers. Padding is set on the buffer before allocation and comes on top of the size asked for.
 * Growing replaces the array, a size that fits reuses it, and deletion resets the object so that
 * it can be deleted again.
 */
#include "utils/buffers_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

bool zeroed(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

TEST(Buffer, GrowsKeepsAndRezeroesTail) {
  Buffer b;
  b.padding = 16;
  alloc_buffer_for_size(&b, 1000);
  ASSERT_NE(b.data, nullptr);
  EXPECT_EQ(b.allocated, 1016u);
  EXPECT_TRUE(zeroed(b.data + 1000, 16));
  uint8_t* first = b.data;
  // Overwrites the tail too, so that the next call must zero it again rather than find old zeros.
  std::memset(b.data, 0xEE, 1016);

  alloc_buffer_for_size(&b, 500);  // fits: same array, tail after 500 zeroed again
  EXPECT_EQ(b.data, first);
  EXPECT_EQ(b.allocated, 1016u);
  EXPECT_TRUE(zeroed(b.data + 500, 16));
  // Bytes 500 to 515 form the new tail; 516 is the first one past it and keeps its old value.
  EXPECT_EQ(b.data[516], 0xEE);

  // 1001 + 16 = 1017 is one more than the 1016 held, the smallest step that forces growth.
  alloc_buffer_for_size(&b, 1001);  // larger: a new array
  EXPECT_EQ(b.allocated, 1017u);
  EXPECT_TRUE(zeroed(b.data + 1001, 16));
  EXPECT_EQ(b.length, 0u);  // allocation never touches length

  delete_buffer(&b);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.allocated, 0u);
  delete_buffer(&b);
  delete_buffer(nullptr);
}

// Size plus padding must stay below 4294967295: both 4294967295 + 0 and 4294967279 + 16 come to
// exactly that and are refused, although neither overflows 32 bits.
TEST(Buffer, RefusesSizesThatLeaveNoRoomForPadding) {
  struct Case { uint16_t padding; uint32_t size; const char* text; };
  const Case cases[] = {
      {0, 4294967295u, "Alloc buffer : Taille demandee ne laisse pas la place au padding : New size : 4294967295 ; padding : 0"},
      {16, 4294967279u, "Alloc buffer : Taille demandee ne laisse pas la place au padding : New size : 4294967279 ; padding : 16"},
  };
  for (const Case& c : cases) {
    Buffer b;
    b.padding = c.padding;
    alloc_buffer_for_size(&b, 10);
    uint8_t* before = b.data;
    try {
      alloc_buffer_for_size(&b, c.size);
      FAIL() << "accepted " << c.size;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_EQ(b.data, before);  // the refused size leaves the old array in place
    EXPECT_EQ(b.allocated, 10u + c.padding);
    delete_buffer(&b);
  }
  try {
    alloc_buffer_for_size(nullptr, 1);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "buf obj est null");
  }
}

TEST(BuffersList, FillsOnceAndReleases) {
  Buffers_List list{0, nullptr};
  alloc_buffers_list(&list, 3, 8);
  ASSERT_EQ(list.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.buffers[i].data, nullptr);
    EXPECT_EQ(list.buffers[i].padding, 8);
  }
  // A filled list has to be released before it is filled again; otherwise its first array would be
  // lost.
  EXPECT_THROW(alloc_buffers_list(&list, 2, 0), std::runtime_error);
  delete_buffers_list(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.buffers, nullptr);
  delete_buffers_list(&list);
  delete_buffers_list(nullptr);

  // An empty list holds no array (the leak checker of the sanitizer build sees any), and can be
  // filled afterwards.
  alloc_buffers_list(&list, 0, 8);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.buffers, nullptr);
  delete_buffers_list(&list);

  alloc_buffers_list_with_size(&list, 100, 2, 4);
  EXPECT_EQ(list.buffers[1].allocated, 104u);
  EXPECT_TRUE(zeroed(list.buffers[1].data + 100, 4));
  delete_buffers_list(&list);
}

TEST(BuffersList, RefusesWhatItCannotHold) {
  Buffers_List list{0, nullptr};
  // 65536 is one more than 16 bits can hold; the refusal leaves the list empty.
  EXPECT_THROW(alloc_buffers_list(&list, 65536, 0), std::runtime_error);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.buffers, nullptr);
  try {
    alloc_buffers_list(nullptr, 1, 0);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Buffers_List obj est null");
  }
}

}  // namespace
