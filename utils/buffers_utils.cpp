/*
 * Manages byte arrays through plain records without destructors, so memory is released only by an
 * explicit delete call. Allocation reuses an array that is large enough and otherwise replaces it,
 * losing its contents. Lists reset each record and set its padding before any memory is requested,
 * because allocation reads both.
 */
#include "utils/buffers_utils.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

// Forgets the array without freeing it, so a record that owns memory must go through delete_buffer
// first.
void clear_buffer(Buffer* buffer) {
  buffer->data = nullptr;
  buffer->padding = 0;
  buffer->allocated = 0;
  buffer->length = 0;
}

void alloc_buffer_for_size(Buffer* buffer, uint32_t size) {
  if (buffer == nullptr) throw std::runtime_error("buf obj est null");
  if (!(size < UINT32_MAX - static_cast<uint32_t>(buffer->padding))) {
    std::stringstream ss;
    ss << "Alloc buffer : Taille demandee ne laisse pas la place au padding : New size : " << size
       << " ; padding : " << buffer->padding;
    throw std::runtime_error(ss.str());
  }
  const uint32_t total = size + buffer->padding;
  // With padding 8, a request for 100 allocates 108 bytes; a later one for 60 needs 68, so it
  // keeps the array and zeroes bytes 60 to 67, which may hold old data.
  if (total <= buffer->allocated && buffer->data != nullptr) {
    if (buffer->padding != 0) std::memset(buffer->data + size, 0, buffer->padding);
    return;
  }
  if (buffer->allocated != 0 && buffer->data != nullptr) {
    delete[] buffer->data;
    // The record is emptied before the new allocation: if that throws, a later delete_buffer does
    // not free the old array twice.
    buffer->data = nullptr;
    buffer->allocated = 0;
  }
  buffer->data = new uint8_t[total];
  buffer->allocated = total;
  if (buffer->padding != 0) std::memset(buffer->data + size, 0, buffer->padding);
}

void delete_buffer(Buffer* buffer) {
  if (buffer == nullptr || buffer->allocated == 0) return;
  delete[] buffer->data;
  buffer->data = nullptr;
  buffer->allocated = 0;
}

void alloc_buffers_list(Buffers_List* list, uint32_t count, uint16_t padding) {
  if (list == nullptr) throw std::runtime_error("Buffers_List obj est null");
  if (list->count != 0) throw std::runtime_error("Buffers_List obj a deja des buffers alloues");
  if (count > UINT16_MAX) {
    std::stringstream ss;
    ss << "Buffers_List : trop de buffers demandes : " << count << " ; maximum : " << UINT16_MAX;
    throw std::runtime_error(ss.str());
  }
  // No array for no buffers: delete_buffers_list frees nothing on a count of 0, so one would leak.
  list->buffers = count != 0 ? new Buffer[count] : nullptr;
  list->count = static_cast<uint16_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    clear_buffer(&list->buffers[i]);
    list->buffers[i].padding = padding;
  }
}

void alloc_buffers_list_with_size(Buffers_List* list, uint32_t size, uint16_t count, uint16_t padding) {
  alloc_buffers_list(list, count, padding);
  // If one allocation throws, the count is already set and the remaining records are empty, so
  // delete_buffers_list can still free the earlier ones.
  for (uint32_t i = 0; i < count; ++i) alloc_buffer_for_size(&list->buffers[i], size);
}

void delete_buffers_list(Buffers_List* list) {
  if (list == nullptr || list->count == 0) return;
  for (uint32_t i = 0; i < list->count; ++i) delete_buffer(&list->buffers[i]);
  delete[] list->buffers;
  list->buffers = nullptr;
  list->count = 0;
}
