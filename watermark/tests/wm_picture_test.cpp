// Glyph pictures read from bytes in memory: the same outcome as reading the
// same bytes from a file, for accepted and refused pictures alike.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wm_internal.h"
#include "wm_test_support.h"

using namespace wmtest;

namespace {

// Heights 4000 to 4099 belong to this program's fixtures.
constexpr int32_t kHeightBase = 4000;

// One picture file and its expected outcome; reason stays null for an accepted picture.
struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  int result;
  const char* reason;  // for refused pictures
};

// The factor 37 is odd, so 256 neighbouring bytes are all different (11, 48, 85, ...) and a byte
// taken from a wrong offset nearby has another value.
std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return bytes;
}

// The refusals aim at single checks: the 4097 wide picture brings its full pixel data, so only the
// width can be refused, and 2 x 2 needs 16 pixel bytes but gets 15. 0x40000000 squared is 2 to the
// 60, which a 32-bit product would wrap to 0. The 3 x 5 picture has 60 pixel bytes and 7 more that
// must not matter.
std::vector<Case> cases() {
  std::vector<uint8_t> header_only = bmp_bytes(2, 2, {});
  std::vector<uint8_t> trailing = pattern(3 * 5 * 4 + 7);
  return {
      {"empty", {}, WM_PICTURE_UNAVAILABLE, "file too short"},
      {"53 bytes", std::vector<uint8_t>(header_only.begin(), header_only.end() - 1), WM_PICTURE_UNAVAILABLE,
       "file too short"},
      {"width 0", bmp_bytes(0, 2, pattern(16)), WM_PICTURE_UNAVAILABLE, "bad picture size"},
      {"height INT_MIN", bmp_bytes(2, INT32_MIN, pattern(16)), WM_PICTURE_UNAVAILABLE, "bad picture size"},
      {"width 4097", bmp_bytes(4097, 1, pattern(4097 * 4)), WM_PICTURE_UNAVAILABLE, "bad picture size"},
      {"overflowing product", bmp_bytes(0x40000000, 0x40000000, pattern(16)), WM_PICTURE_UNAVAILABLE,
       "bad picture size"},
      {"header only", header_only, WM_PICTURE_UNAVAILABLE, "pixel data too short"},
      {"one pixel byte short", bmp_bytes(2, 2, pattern(15)), WM_PICTURE_UNAVAILABLE, "pixel data too short"},
      {"1 x 1", bmp_bytes(1, 1, pattern(4)), WM_PICTURE_READ, nullptr},
      {"odd height, negative", bmp_bytes(4, -3, pattern(48)), WM_PICTURE_READ, nullptr},
      {"negative width, trailing bytes", bmp_bytes(-3, 5, trailing), WM_PICTURE_READ, nullptr},
      {"4096 x 1", bmp_bytes(4096, 1, pattern(4096 * 4)), WM_PICTURE_READ, nullptr},
  };
}

// Copies the planes in one go, which needs luma, alpha and chroma to lie back to back in that
// order. Chroma has one row for two picture rows, rounded up: 4 x 3 gives 12 + 12 + 8 = 32 bytes.
std::vector<uint8_t> planes_of(const wm_picture& p) {
  size_t area = static_cast<size_t>(p.width) * p.height;
  size_t chroma = static_cast<size_t>((p.height + 1) / 2) * p.width;
  return std::vector<uint8_t>(p.luma, p.luma + 2 * area + chroma);
}

TEST(PictureFromMemory, AgreesWithTheFileReader) {
  int32_t height = kHeightBase;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A height per case gives a file name per case, so no case reads another's leftovers.
    height++;
    std::string path = fixture_path(height, 0);
    write_file(path, c.bytes);

    // An exact-size copy, so that a read past the end is caught by the
    // sanitizer build.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)]);
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!c.bytes.empty()) std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());

    wm_picture from_memory{};
    wm_picture from_file{};
    const char* memory_reason = nullptr;
    const char* file_reason = nullptr;
    int memory_result = wm_parse_picture(bytes.get(), c.bytes.size(), 7, &from_memory, &memory_reason);
    int file_result = wm_read_picture(path.c_str(), 7, &from_file, &file_reason);
    // Removed before the checks, since a failing ASSERT returns from the test at once.
    remove_file(path);

    EXPECT_EQ(memory_result, c.result);
    EXPECT_EQ(file_result, c.result);
    if (c.result != WM_PICTURE_READ) {
      ASSERT_NE(memory_reason, nullptr);
      ASSERT_NE(file_reason, nullptr);
      EXPECT_STREQ(memory_reason, c.reason);
      EXPECT_STREQ(file_reason, c.reason);
      EXPECT_EQ(from_memory.luma, nullptr);
      continue;
    }
    ASSERT_NE(from_memory.luma, nullptr);
    ASSERT_NE(from_file.luma, nullptr);
    EXPECT_EQ(from_memory.index, 7);
    EXPECT_EQ(from_memory.width, from_file.width);
    EXPECT_EQ(from_memory.height, from_file.height);
    size_t area = static_cast<size_t>(from_memory.width) * from_memory.height;
    EXPECT_EQ(from_memory.alpha, from_memory.luma + area);
    EXPECT_EQ(from_memory.chroma, from_memory.luma + 2 * area);
    EXPECT_EQ(planes_of(from_memory), planes_of(from_file));

    // The planes are the conversion of the pixel bytes after the header.
    std::vector<uint8_t> expected(planes_of(from_memory).size());
    // The header is 54 bytes long, and expected uses the plane order of the picture, so the two
    // compare as whole blocks.
    wm_convert_bgra(c.bytes.data() + 54, from_memory.width, from_memory.height, expected.data(), expected.data() + area,
                    expected.data() + 2 * area);
    EXPECT_EQ(planes_of(from_memory), expected);
    wm_free_picture(&from_memory);
    wm_free_picture(&from_file);
  }
}

}  // namespace
