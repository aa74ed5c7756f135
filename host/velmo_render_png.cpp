#include "host/velmo_render_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/velmo_render_args.h"
#include "host/velmo_render_sequence.h"

namespace velmo_render {

namespace {

struct PngFile {
  FILE* f = nullptr;
  ~PngFile() {
    if (f != nullptr) std::fclose(f);
  }
};

struct PngError {
  char text[256] = {0};
};

void png_error_to_text(png_structp png, png_const_charp message) {
  auto* err = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(err->text, sizeof(err->text), "%s", message);
  png_longjmp(png, 1);
}
void png_warning_ignored(png_structp, png_const_charp) {}

// The file under the reader and how far it has been read, so that a file that ends early says
// where; libpng says which chunk it is in and which part of it.
struct PngInput {
  FILE* f = nullptr;
  uint64_t offset = 0;
  unsigned char signature[8] = {};  // the file's first 8 bytes, read and checked before libpng
};

void png_read_from_input(png_structp png, png_bytep data, size_t n) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  const size_t got = std::fread(data, 1, n, in->f);
  const int err = errno;
  in->offset += got;
  if (got == n) return;
  const unsigned long long at = in->offset;
  char reason[256];
  if (std::ferror(in->f)) {
    std::snprintf(reason, sizeof(reason), "cannot read at byte %llu: %s", at, std::strerror(err));
    png_error(png, reason);
  }
  // While a chunk's header is read, the chunk named is still the one before it.
  const png_uint_32 type = png_get_io_chunk_type(png);
  char name[5] = {0};
  for (int k = 0; k < 4; ++k) {
    const char c = static_cast<char>(type >> (24 - 8 * k));
    name[k] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
  }
  const png_uint_32 where = png_get_io_state(png) & PNG_IO_MASK_LOC;
  if (where == PNG_IO_CHUNK_DATA) {
    std::snprintf(reason, sizeof(reason), "the file ends early, at byte %llu, in the data of its %s chunk", at, name);
  } else if (where == PNG_IO_CHUNK_CRC) {
    std::snprintf(reason, sizeof(reason), "the file ends early, at byte %llu, in the checksum of its %s chunk", at,
                  name);
  } else if (type == 0) {
    std::snprintf(reason, sizeof(reason), "the file ends early, at byte %llu, before its first chunk", at);
  } else if (got != 0) {
    std::snprintf(reason, sizeof(reason),
                  "the file ends early, at byte %llu, in the header of the chunk after its %s chunk", at, name);
  } else {
    std::snprintf(reason, sizeof(reason), "the file ends early, at byte %llu, after its %s chunk, with no end chunk",
                  at, name);
  }
  png_error(png, reason);
}

// This reader takes the pixels only: libpng handles IHDR, PLTE, tRNS, IDAT and IEND, and skips
// every other chunk, known or not, reading it through a small buffer and keeping nothing. So no
// chunk's claimed length is ever allocated (libpng would allocate and clear the 2 GB a text
// chunk may claim in a file of a few bytes) and no compressed text or colour profile is
// inflated (each one up to libpng's 8 MB limit, a thousand of them kept), while metadata of
// any size never stops an image from reading. The limits below are a second line, for a chunk
// that a later change would let libpng keep: one chunk of at most 2 MB, at most 32 kept.
constexpr png_alloc_size_t k_png_chunk_malloc_max = 2u << 20;
constexpr png_uint_32 k_png_chunk_cache_max = 32;

void limit_png_reader(png_structp png) {
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_chunk_malloc_max(png, k_png_chunk_malloc_max);
  png_set_chunk_cache_max(png, k_png_chunk_cache_max);
}

// Deflate codes at most 258 bytes in two bits, so a PNG's data cannot expand beyond 1032 times
// its own size: a header that claims more pixels than that is a lie, refused before anything
// of its size is allocated.
constexpr uint64_t k_deflate_max_ratio = 1032;

uint64_t least_image_data(png_uint_32 width, png_uint_32 height, int bit_depth, int color) {
  const int channels = color == PNG_COLOR_TYPE_RGB ? 3
                       : color == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : color == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const uint64_t row_bits = static_cast<uint64_t>(width) * channels * bit_depth;
  return static_cast<uint64_t>(height) * (1 + (row_bits + 7) / 8);  // each row has a filter byte
}

// Everything libpng may jump out of lives here, with no local that has a destructor: the rows
// and their pointers live in storage that the caller owns. With a null `out`, the header alone
// is read and checked.
// How much of a file is read: its pixels, its header (the chunks before the image data), or its
// first chunk alone (IHDR; and, for an image without an alpha channel, the chunk headers up to
// the data, for a transparency chunk).
enum class PngPart { Pixels, Header, FirstChunk };

// Whether a chunk of transparency comes before the image data, from the chunk headers alone
// (their data is skipped); the file is read from the chunk after IHDR. What cannot be read
// counts as none: the image's own read says what is wrong with it.
bool transparency_before_data(FILE* f) {
  for (;;) {
    unsigned char head[8];
    if (std::fread(head, 1, 8, f) != 8) return false;
    const uint32_t length = static_cast<uint32_t>(head[0]) << 24 | head[1] << 16 | head[2] << 8 | head[3];
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "tRNS") return true;
    if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFF) return false;
    if (fseeko(f, static_cast<off_t>(length) + 4, SEEK_CUR) != 0) return false;
  }
}

// IHDR through libpng's reader of pushed data, which checks it (and the signature again: that
// reader takes no signature read before) and stops there.
void read_first_chunk(png_structp png, png_infop info, PngInput* input) {
  unsigned char head[8 + 8 + 13 + 4];
  std::memcpy(head, input->signature, 8);
  const size_t got = std::fread(head + 8, 1, sizeof head - 8, input->f);
  input->offset += got;
  png_set_progressive_read_fn(png, nullptr, nullptr, nullptr, nullptr);
  png_process_data(png, info, head, 8 + got);
  if (png_get_image_width(png, info) == 0) {
    png_error(png, std::ferror(input->f) ? "cannot read its header" : "the file ends early, in its header");
  }
}

bool read_png_rows(png_structp png, png_infop info, PngInput* input, uint64_t file_bytes, PngPart part,
                   const PngExpect& expect, SourceImage* out, uint32_t* width, uint32_t* height,
                   bool* alpha, std::vector<uint8_t>* rows, std::vector<png_bytep>* pointers,
                   char* reason, size_t reason_size) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (part == PngPart::FirstChunk) {
    read_first_chunk(png, info, input);
  } else {
    png_set_read_fn(png, input, png_read_from_input);
    png_set_sig_bytes(png, 8);
    limit_png_reader(png);
    png_read_info(png, info);
  }
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  const int color = png_get_color_type(png, info);
  if (w < 1 || h < 1 || w > k_max_side || h > k_max_side) {
    std::snprintf(reason, reason_size, "image size out of range (1 to 65535 a side)");
    return false;
  }
  if (expect.width != 0 && (w != expect.width || h != expect.height)) {
    std::snprintf(reason, reason_size, "%ux%u differs from the output's %ux%u", static_cast<unsigned>(w),
                  static_cast<unsigned>(h), expect.width, expect.height);
    return false;
  }
  if (least_image_data(w, h, bit_depth, color) > file_bytes * k_deflate_max_ratio) {
    std::snprintf(reason, reason_size, "the header claims %ux%u pixels, more than a file of %llu bytes can hold",
                  static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<unsigned long long>(file_bytes));
    return false;
  }
  *width = w;
  *height = h;
  *alpha = (color & PNG_COLOR_MASK_ALPHA) != 0 ||
           (part == PngPart::FirstChunk ? transparency_before_data(input->f)
                                        : png_get_valid(png, info, PNG_INFO_tRNS) != 0);
  if (part != PngPart::Pixels) return true;
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (bit_depth == 16) png_set_swap(png);  // native order on the little-endian targets
  png_set_filler(png, bit_depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  const size_t sample_bytes = bit_depth == 16 ? 2 : 1;
  if (row_bytes != static_cast<size_t>(w) * 4 * sample_bytes) {
    std::snprintf(reason, reason_size, "unexpected row layout");
    return false;
  }
  rows->resize(row_bytes * h);
  pointers->resize(h);
  for (png_uint_32 y = 0; y < h; ++y) (*pointers)[y] = rows->data() + row_bytes * y;
  png_read_image(png, pointers->data());
  png_read_end(png, nullptr);
  out->width = w;
  out->height = h;
  out->rgba.resize(static_cast<size_t>(w) * h * 4);
  if (sample_bytes == 2) {
    std::memcpy(out->rgba.data(), rows->data(), rows->size());
  } else {
    for (size_t i = 0; i < out->rgba.size(); ++i) out->rgba[i] = (*rows)[i] * 257;
  }
  return true;
}

// Descriptors or memory that ran out: no fault of the image.
bool is_want_of_resources(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM; }

// The image opened for reading, or null with the reason. It is opened without waiting: a FIFO
// put in an image's place (or a device) would hold an open that waits for good, for a writer
// that never comes. What is not a regular file once open is said as the sequence's search says
// it (velmo_render_sequence.h).
FILE* open_image(const std::string& path, off_t* size, std::string* error, bool* short_of_resources) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    *short_of_resources = is_want_of_resources(err);
    *error = path + ": cannot open: " + std::strerror(err);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = path + ": cannot read: " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + " " + why_mode_is_no_image(st.st_mode);
    ::close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    *short_of_resources = is_want_of_resources(err);
    *error = path + ": cannot open: " + std::strerror(err);
    return nullptr;
  }
  *size = st.st_size;
  return f;
}

bool read_png_file(const std::string& path, PngPart part, const PngExpect& expect, SourceImage* out,
                   uint32_t* width, uint32_t* height, bool* alpha, std::string* error,
                   bool* short_of_resources) {
  bool short_of = false;
  if (short_of_resources == nullptr) short_of_resources = &short_of;
  *short_of_resources = false;
  PngFile file;
  off_t file_size = 0;
  file.f = open_image(path, &file_size, error, short_of_resources);
  if (file.f == nullptr) return false;
  PngInput input;
  input.f = file.f;
  unsigned char* sig = input.signature;
  input.offset = std::fread(sig, 1, 8, file.f);
  if (input.offset != 8) {
    // A file shorter than the signature is no PNG; a failed read says why.
    *error = path + (std::ferror(file.f) ? std::string(": cannot read at byte 0: ") + std::strerror(errno)
                                         : std::string(": not a PNG file"));
    return false;
  }
  if (png_sig_cmp(sig, 0, 8) != 0) {
    *error = path + ": not a PNG file";
    return false;
  }
  PngError err;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, png_error_to_text, png_warning_ignored);
  if (png == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::bad_alloc();
  }
  // Memory that runs out is no fault of the image: it goes to the caller, once libpng's records
  // are freed.
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  char reason[256] = {0};
  bool ok = false;
  try {
    ok = read_png_rows(png, info, &input, static_cast<uint64_t>(file_size), part, expect, out, width,
                       height, alpha, &rows, &pointers, reason, sizeof(reason));
  } catch (const std::bad_alloc&) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) *error = path + ": " + (reason[0] == '\0' ? std::string(err.text) : std::string(reason));
  return ok;
}

}  // namespace

bool read_png(const std::string& path, SourceImage* out, std::string* error, const PngExpect& expect,
              bool* short_of_resources) {
  uint32_t w = 0, h = 0;
  bool alpha = false;
  return read_png_file(path, PngPart::Pixels, expect, out, &w, &h, &alpha, error, short_of_resources);
}

bool read_png_size(const std::string& path, uint32_t* width, uint32_t* height, std::string* error,
                   bool* has_alpha, bool* short_of_resources) {
  bool alpha = false;
  const bool ok =
      read_png_file(path, PngPart::Header, PngExpect{}, nullptr, width, height, &alpha, error, short_of_resources);
  if (ok && has_alpha != nullptr) *has_alpha = alpha;
  return ok;
}

bool read_png_first_chunk(const std::string& path, const PngExpect& expect, bool* has_alpha, std::string* error,
                          bool* short_of_resources) {
  uint32_t w = 0, h = 0;
  return read_png_file(path, PngPart::FirstChunk, expect, nullptr, &w, &h, has_alpha, error, short_of_resources);
}

namespace {

bool write_png_rows(png_structp png, png_infop info, FILE* f, const SourceImage& image,
                    std::vector<png_bytep>& pointers) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, image.width, image.height, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_swap(png);
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png16(const std::string& path, const SourceImage& image, std::string* error) {
  PngFile file;
  file.f = std::fopen(path.c_str(), "wb");
  if (file.f == nullptr) {
    *error = path + ": cannot create";
    return false;
  }
  PngError err;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, png_error_to_text, png_warning_ignored);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    *error = path + ": out of memory";
    return false;
  }
  std::vector<uint16_t> copy = image.rgba;  // libpng wants writable rows
  std::vector<png_bytep> pointers(image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    pointers[y] = reinterpret_cast<png_bytep>(copy.data() + static_cast<size_t>(y) * image.width * 4);
  }
  const bool ok = write_png_rows(png, info, file.f, image, pointers);
  png_destroy_write_struct(&png, &info);
  if (!ok) *error = path + ": " + err.text;
  return ok;
}
}  // namespace velmo_render
