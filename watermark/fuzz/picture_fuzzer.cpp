// Any bytes as a glyph picture file. The picture is refused with a reason,
// or converted into planes that lie in one allocation of the right size and
// hold the conversion of the pixel bytes; reading the same bytes from a file
// gives the same outcome.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "wm_internal.h"

namespace {

int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int64_t side(int32_t field) { return field < 0 ? -static_cast<int64_t>(field) : field; }

// The planes the conversion must give, computed pixel by pixel.
std::vector<uint8_t> expected_planes(const uint8_t* bgra, int32_t w, int32_t h) {
  size_t area = static_cast<size_t>(w) * h;
  std::vector<uint8_t> planes(2 * area + static_cast<size_t>((h + 1) / 2) * w);
  for (int32_t r = 0; r < h; r++) {
    for (int32_t j = 0; j < w; j++) {
      const uint8_t* px = bgra + (static_cast<size_t>(r) * w + j) * 4;
      int b = px[0], g = px[1], red = px[2];
      int y = (299 * red + 587 * g + 114 * b) / 1000;
      planes[static_cast<size_t>(r) * w + j] = static_cast<uint8_t>(y);
      planes[area + static_cast<size_t>(r) * w + j] = px[3];
      if (r % 2 == 0) {
        int c = j % 2 == 0 ? (b - y) * 564 / 1000 + 128 : (red - y) * 713 / 1000 + 128;
        planes[2 * area + static_cast<size_t>(r / 2) * w + j] = static_cast<uint8_t>(c);
      }
    }
  }
  return planes;
}

// An in-memory file of this process for the file reader, reached by path.
struct Scratch {
  int fd = -1;
  std::string path;
};

const Scratch& scratch() {
  static const Scratch s = [] {
    Scratch made;
    made.fd = memfd_create("wm_fuzz_picture", 0);
    WM_FUZZ_CHECK(made.fd >= 0);
    made.path = "/proc/self/fd/" + std::to_string(made.fd);
    return made;
  }();
  return s;
}

void write_scratch(const uint8_t* data, size_t size) {
  const int fd = scratch().fd;
  WM_FUZZ_CHECK(ftruncate(fd, 0) == 0);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    WM_FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wmfuzz::capture_reports();
  scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wm_picture from_memory{};
  const char* memory_reason = nullptr;
  int memory_result = wm_parse_picture(data, size, 42, &from_memory, &memory_reason);

  write_scratch(data, size);
  wm_picture from_file{};
  const char* file_reason = nullptr;
  int file_result = wm_read_picture(scratch().path.c_str(), 42, &from_file, &file_reason);

  WM_FUZZ_CHECK(memory_result == file_result);
  if (memory_result != WM_PICTURE_READ) {
    // Pictures here are at most 4096 x 4096, so memory does not run out.
    WM_FUZZ_CHECK(memory_result == WM_PICTURE_UNAVAILABLE);
    WM_FUZZ_CHECK(memory_reason != nullptr && file_reason != nullptr);
    WM_FUZZ_CHECK(std::strcmp(memory_reason, file_reason) == 0);
    WM_FUZZ_CHECK(from_memory.luma == nullptr && from_file.luma == nullptr);
    return 0;
  }

  // Accepted: the header's sides, each 1 to 4096, and all pixel bytes present.
  WM_FUZZ_CHECK(size >= 54);
  const int32_t w = from_memory.width, h = from_memory.height;
  WM_FUZZ_CHECK(w == side(le32(data + 18)) && h == side(le32(data + 22)));
  WM_FUZZ_CHECK(w >= 1 && w <= 4096 && h >= 1 && h <= 4096);
  WM_FUZZ_CHECK(size - 54 >= static_cast<size_t>(w) * h * 4);
  WM_FUZZ_CHECK(from_memory.index == 42);
  WM_FUZZ_CHECK(from_file.width == w && from_file.height == h && from_file.index == 42);

  size_t area = static_cast<size_t>(w) * h;
  WM_FUZZ_CHECK(from_memory.alpha == from_memory.luma + area);
  WM_FUZZ_CHECK(from_memory.chroma == from_memory.luma + 2 * area);
  WM_FUZZ_CHECK(from_file.alpha == from_file.luma + area);
  WM_FUZZ_CHECK(from_file.chroma == from_file.luma + 2 * area);

  // Reading every plane byte lets the sanitizer prove the allocation holds them.
  std::vector<uint8_t> expected = expected_planes(data + 54, w, h);
  WM_FUZZ_CHECK(std::memcmp(from_memory.luma, expected.data(), expected.size()) == 0);
  WM_FUZZ_CHECK(std::memcmp(from_file.luma, expected.data(), expected.size()) == 0);

  wm_free_picture(&from_memory);
  wm_free_picture(&from_file);
  WM_FUZZ_CHECK(from_memory.luma == nullptr && from_memory.alpha == nullptr && from_memory.chroma == nullptr);
  return 0;
}
