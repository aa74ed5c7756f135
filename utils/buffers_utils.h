// Growable owned byte arrays that keep a run of zero bytes after the bytes asked for, and fixed
// lists of them. Texture and Hap frame records can be set up on a Buffer instead of owning memory.
#pragma once
#include <cstdint>

struct Buffer {
  uint8_t* data;
  uint16_t padding;    // zero bytes kept after the requested size
  uint32_t allocated;  // bytes allocated in data (0 while data is null)
  uint32_t length;     // bytes in use, set by the record's users

  Buffer() : data(nullptr), padding(0), allocated(0), length(0) {}
};

struct Buffers_List {
  uint16_t count;
  Buffer* buffers;
};

void clear_buffer(Buffer* buffer);
// Makes `buffer` hold at least size + padding bytes, the padding bytes after `size` zeroed.
// The array never shrinks. Throws std::runtime_error for a null record or a size that leaves no
// room for the padding below 2^32 - 1.
void alloc_buffer_for_size(Buffer* buffer, uint32_t size);
void delete_buffer(Buffer* buffer);

// Gives an empty list `count` records in their initial state with `padding`. Throws
// std::runtime_error for a null list, a list already filled, or a count above 65,535 (the list
// stores it in 16 bits).
void alloc_buffers_list(Buffers_List* list, uint32_t count, uint16_t padding);
void alloc_buffers_list_with_size(Buffers_List* list, uint32_t size, uint16_t count, uint16_t padding);
void delete_buffers_list(Buffers_List* list);
