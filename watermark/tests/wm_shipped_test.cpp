// The library file that the firmware package ships (the Android build,
// before stripping), loaded as the camera software loads it: dlopen, the
// nine operations looked up by name, the glyph pictures read from
// /system/watermark/ (under qemu, the configuration's qemu-root). Every
// operation is checked byte for byte against the same operation of the
// library's objects drawing with the C reference kernels, so the shipped
// file's kernels (NEON where the processor has it) and its platform
// bindings (errno, the file size, the log) are what is under test.

#include <android/log.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "wm_test_support.h"

using namespace wmtest;

namespace {

// The shipped file takes only a height and reads from its fixed folder; the root put in front here
// lets this program write and read the same files. The trailing slash is needed, as picture_path
// adds none.
const char kShippedGlyphs[] = WM_QEMU_ROOT "/system/watermark/";
// Heights of the glyph sets this test writes; the recorder's own sets (720,
// 1080, which the cost count renders into the same folder) are left alone.
constexpr int32_t kHeight = 333;
// write_glyph_set with count 0 clears this height, so its first picture cannot be opened.
constexpr int32_t kMissingHeight = 334;

// The nine operations of the shipped file.
struct Shipped {
  void* handle = nullptr;
  // The pointer types come from the header's declarations. dlsym returns a bare address, so the
  // cast in find cannot notice a signature that differs.
  decltype(&initialwaterMark) initial = nullptr;
  decltype(&waterMarkSetMultiple) set_multiple = nullptr;
  decltype(&doWaterMarkMultiple) draw = nullptr;
  decltype(&releaseWaterMark) release = nullptr;
  decltype(&yuv420sp_blending) blend = nullptr;
  decltype(&region_bright_or_dark) bright = nullptr;
  decltype(&yuv420sp_blending_adjust_brightness) blend_adjust = nullptr;
  decltype(&watermark_blending) run = nullptr;
  decltype(&watermark_blending_ajust_brightness) run_adjust = nullptr;
};

// Fills *out instead of returning the pointer because ASSERT macros need a void function. A failed
// ASSERT leaves only this function, so the caller goes on to its next lookup.
template <typename F>
void find(void* handle, const char* name, F* out) {
  *out = reinterpret_cast<F>(dlsym(handle, name));
  ASSERT_NE(*out, nullptr) << name << ": " << dlerror();
  // Nothing in the global scope defines the name (the test program's own
  // copy of the objects is not exported), so the shipped file's calls
  // between its own operations stay inside it.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name << " is also defined outside the shipped file";
}

// The file is loaded once for the suite and the tests share its pointers. SetUp switches this
// program's own objects to the C reference; the shipped file has its own copy of that choice and
// keeps picking kernels for the processor.
class ShippedLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the file's undefined functions here, so a platform name that cannot be
    // found fails the load and not some later call. RTLD_LOCAL keeps its names out of the global
    // scope, which the second lookup in find relies on.
    shipped_.handle = dlopen(WM_SHIPPED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(shipped_.handle, nullptr) << dlerror();
    find(shipped_.handle, "initialwaterMark", &shipped_.initial);
    find(shipped_.handle, "waterMarkSetMultiple", &shipped_.set_multiple);
    find(shipped_.handle, "doWaterMarkMultiple", &shipped_.draw);
    find(shipped_.handle, "releaseWaterMark", &shipped_.release);
    find(shipped_.handle, "yuv420sp_blending", &shipped_.blend);
    find(shipped_.handle, "region_bright_or_dark", &shipped_.bright);
    find(shipped_.handle, "yuv420sp_blending_adjust_brightness", &shipped_.blend_adjust);
    find(shipped_.handle, "watermark_blending", &shipped_.run);
    find(shipped_.handle, "watermark_blending_ajust_brightness", &shipped_.run_adjust);
  }
  static void TearDownTestSuite() {
    if (shipped_.handle) dlclose(shipped_.handle);
    shipped_ = Shipped();
  }
  void SetUp() override {
    // run_adjust is the last pointer to be looked up, and it stays null when a failed dlopen ends
    // SetUpTestSuite early. A fatal failure here keeps the test body from calling through null.
    ASSERT_NE(shipped_.run_adjust, nullptr) << "the shipped library did not load";
    wm_blend_use(&wm_blend_c);
  }
  void TearDown() override { wm_blend_use(nullptr); }

  static Shipped shipped_;
};

Shipped ShippedLibrary::shipped_;

// Owns a record made by the shipped file and gives it back to that file's release, since memory
// should be freed by the copy of the code that allocated it. Null is left out, as release answers
// it with an error.
struct ShippedCtrl {
  explicit ShippedCtrl(wm_ctrl* c, decltype(&releaseWaterMark) release) : ctrl(c), release(release) {}
  ~ShippedCtrl() {
    if (ctrl) release(ctrl);
  }
  ShippedCtrl(const ShippedCtrl&) = delete;
  ShippedCtrl& operator=(const ShippedCtrl&) = delete;
  wm_ctrl* ctrl;
  decltype(&releaseWaterMark) release;
};

::testing::AssertionResult SameRecord(const wm_ctrl& actual, const wm_ctrl& expected) {
  if (std::memcmp(&actual.brightness, &expected.brightness, sizeof actual.brightness) != 0) {
    return ::testing::AssertionFailure() << "brightness state differs";
  }
  // Checked before the loop, which indexes both records up to the expected count.
  if (actual.pictures.picture_number != expected.pictures.picture_number) {
    return ::testing::AssertionFailure() << actual.pictures.picture_number << " pictures, expected "
                                         << expected.pictures.picture_number;
  }
  for (int32_t n = 0; n < expected.pictures.picture_number; n++) {
    const wm_picture& a = actual.pictures.picture[n];
    const wm_picture& e = expected.pictures.picture[n];
    if (a.index != e.index || a.width != e.width || a.height != e.height) {
      return ::testing::AssertionFailure() << "picture " << n << " is " << a.width << "x" << a.height;
    }
    // The sizes are equal by now, so these lengths hold for both pictures. A picture of 5 rows has
    // 3 chroma rows.
    const size_t area = static_cast<size_t>(e.width) * e.height;
    const size_t chroma = static_cast<size_t>(e.width) * ((e.height + 1) / 2);
    if (std::memcmp(a.luma, e.luma, area) != 0 || std::memcmp(a.alpha, e.alpha, area) != 0 ||
        std::memcmp(a.chroma, e.chroma, chroma) != 0) {
      return ::testing::AssertionFailure() << "picture " << n << " has other pixels";
    }
  }
  if (actual.region_count != expected.region_count ||
      std::memcmp(actual.regions, expected.regions, sizeof actual.regions) != 0) {
    return ::testing::AssertionFailure() << "regions differ";
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ShippedLibrary, LoadsConfiguresAndDrawsFramesAsTheReference) {
  // Minimum width 8 gives pictures of 8 to 36 columns, enough for the vector kernels, which leave
  // narrower rectangles to the C code.
  write_glyph_set(kShippedGlyphs, kHeight, WM_PICTURE_COUNT, 8);
  ShippedCtrl shipped(shipped_.initial(kHeight), shipped_.release);
  CtrlPtr reference(wm_initial_from(kShippedGlyphs, kHeight));
  ASSERT_NE(shipped.ctrl, nullptr);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(shipped.ctrl->pictures.picture_number, WM_PICTURE_COUNT);
  EXPECT_TRUE(SameRecord(*shipped.ctrl, *reference));

  // Twelve comma-separated fields give the four regions counted below. The literal is split
  // because a hex escape takes in every hex digit that follows, so the A and the digits after it
  // would join the escape.
  const char* config =
      "32,40,1,12,100,\xE4\xBA\xAC"
      "A12345,0x30,0200,2013/05/21,900,7,-3";
  ASSERT_EQ(shipped_.set_multiple(shipped.ctrl, config), 0);
  ASSERT_EQ(waterMarkSetMultiple(reference.get(), config), 0);
  EXPECT_EQ(shipped.ctrl->region_count, 4);
  EXPECT_TRUE(SameRecord(*shipped.ctrl, *reference));

  std::mt19937 rng(21);
  // Both modes are tried, with zero, fractional and larger scales, an empty text and one with a
  // two-byte character. The two records live across the frames, so state left by one frame goes
  // into the next.
  const struct {
    int32_t mode;
    float scale;
    const char* text;
  } frames[] = {{1, 0.0f, "2013/05/21 12:34:56"},
                {2, 0.5f, "2013/05/21 23:59:59"},
                {1, 3.0f, ""},
                {2, 1.5f, "abc \xC2\xB7 0123456789012345678901"}};
  for (const auto& f : frames) {
    SCOPED_TRACE(::testing::Message() << "mode " << f.mode << " scale " << f.scale << " text '" << f.text << "'");
    Frame drawn(1280, 200);
    drawn.y.fill_random(rng);
    drawn.uv.fill_random(rng);
    Frame expected = drawn;
    // Two descriptors, because x and y are compared after the drawing as well as the pixels.
    wm_frame a{drawn.y.data(), drawn.uv.data(), 0, 0, 1280, 200, nullptr, f.mode, f.scale};
    wm_frame b{expected.y.data(), expected.uv.data(), 0, 0, 1280, 200, nullptr, f.mode, f.scale};
    EXPECT_EQ(shipped_.draw(&a, shipped.ctrl, f.text), 0);
    EXPECT_EQ(doWaterMarkMultiple(&b, reference.get(), f.text), 0);
    EXPECT_TRUE(SameFrame(drawn, expected));
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
  }
}

TEST_F(ShippedLibrary, PixelOperationsMatchTheReference) {
  std::mt19937 rng(22);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 300; i++) {
    const int32_t width = pick(8, 120), height = pick(2, 40);
    const int32_t w = pick(1, width), h = pick(1, height);
    // The sizes bound the position, so the glyph lies wholly inside the frame: width 50 and w 20
    // leave x from 0 to 30.
    const int32_t x = pick(0, width - w), y = pick(0, height - h);
    const int bright = i % 3 == 0 ? 0 : pick(1, 5);
    SCOPED_TRACE(::testing::Message() << width << "x" << height << ", glyph " << w << "x" << h << " at " << x << ","
                                      << y << ", bright " << bright);
    Glyph glyph(w, h);
    glyph.fill_random(rng);
    Frame drawn(width, height);
    drawn.y.fill_random(rng);
    drawn.uv.fill_random(rng);
    Frame expected = drawn;
    EXPECT_EQ(shipped_.bright(width, height, x, y, w, h, drawn.y.data()),
              region_bright_or_dark(width, height, x, y, w, h, expected.y.data()));
    shipped_.blend(width, height, x, y, w, h, drawn.y.data(), drawn.uv.data(), glyph.luma.data(), glyph.chroma.data(),
                   glyph.alpha.data());
    yuv420sp_blending(width, height, x, y, w, h, expected.y.data(), expected.uv.data(), glyph.luma.data(),
                      glyph.chroma.data(), glyph.alpha.data());
    // Draws on top of the plain blend's result, so the single comparison below covers both
    // operations.
    shipped_.blend_adjust(width, height, x, y, w, h, drawn.y.data(), drawn.uv.data(), glyph.luma.data(),
                          glyph.chroma.data(), glyph.alpha.data(), bright);
    yuv420sp_blending_adjust_brightness(width, height, x, y, w, h, expected.y.data(), expected.uv.data(),
                                        glyph.luma.data(), glyph.chroma.data(), glyph.alpha.data(), bright);
    ASSERT_TRUE(SameFrame(drawn, expected));
  }
}

TEST_F(ShippedLibrary, RunsAndTheAdaptiveStateMatchTheReference) {
  write_glyph_set(kShippedGlyphs, kHeight, WM_PICTURE_COUNT, 8);
  // Both sides draw from this one set; only the frames and the adaptive states are separate, so a
  // difference must come from the operations.
  CtrlPtr set(wm_initial_from(kShippedGlyphs, kHeight));
  ASSERT_NE(set, nullptr);
  std::mt19937 rng(23);
  Frame drawn(1280, 96);
  drawn.y.fill_random(rng);
  drawn.uv.fill_random(rng);
  Frame expected = drawn;
  wm_bg a = drawn.bg(), b = expected.bg();
  wm_brightness state_a{30, 0, 0, {}}, state_b{30, 0, 0, {}};
  // 70 calls cross two refreshes of the flags (every 32nd call).
  for (int call = 0; call < 70; call++) {
    SCOPED_TRACE(call);
    wm_layout layout{};
    layout.x = std::uniform_int_distribution<int32_t>(0, 300)(rng);
    layout.y = std::uniform_int_distribution<int32_t>(0, 80)(rng);
    layout.count = std::uniform_int_distribution<int32_t>(0, WM_RUN_LENGTH)(rng);
    for (int32_t g = 0; g < layout.count; g++) {
      layout.index[g] = std::uniform_int_distribution<int32_t>(0, WM_PICTURE_COUNT - 1)(rng);
    }
    int32_t total = 0;
    for (int32_t g = 0; g < layout.count; g++) total += set->pictures.picture[layout.index[g]].width;
    // Moves a run that would pass the right edge back to end on it: x 300 with a total of 1000
    // becomes x 280.
    if (layout.x + total > 1280) layout.x = 1280 - total;
    ASSERT_EQ(shipped_.run(&a, &set->pictures, &layout), 0);
    ASSERT_EQ(watermark_blending(&b, &set->pictures, &layout), 0);
    ASSERT_EQ(shipped_.run_adjust(&a, &set->pictures, &layout, &state_a), 0);
    ASSERT_EQ(watermark_blending_ajust_brightness(&b, &set->pictures, &layout, &state_b), 0);
    ASSERT_TRUE(SameFrame(drawn, expected));
    ASSERT_EQ(std::memcmp(&state_a, &state_b, sizeof state_a), 0);
  }
  // A run wider than the frame is refused, and the state stays as it was.
  wm_layout wide{0, 0, WM_RUN_LENGTH, {}};
  // The width is 8 + 28 % 29 = 36, so 12 pictures already make 432 columns against a frame of 400.
  for (int32_t g = 0; g < WM_RUN_LENGTH; g++) wide.index[g] = 28;  // the widest picture, 36 pixels
  Frame narrow(400, 16);
  wm_bg small = narrow.bg();
  const wm_brightness before = state_a;
  EXPECT_EQ(shipped_.run(&small, &set->pictures, &wide), -1);
  EXPECT_EQ(shipped_.run_adjust(&small, &set->pictures, &wide, &state_a), -1);
  EXPECT_EQ(std::memcmp(&state_a, &before, sizeof state_a), 0);
}

// The platform's names as the shipped file reaches them: errno through
// __errno (the report carries the system's text for ENOENT), the file size
// through fstat64 (a picture one byte short stops loading there), the
// reports through liblog.
TEST_F(ShippedLibrary, ReportsThroughThePlatformsLogWithTheSystemsErrorText) {
  // liblog keeps one logger for the process, so this capture also gets the reports of the shipped
  // file.
  LogCapture log;
  write_glyph_set(kShippedGlyphs, kMissingHeight, 0);
  EXPECT_EQ(shipped_.initial(kMissingHeight), nullptr);
  // The report names the path as the shipped file knows it, without the root in front.
  const std::string missing = picture_path("/system/watermark/", kMissingHeight, 0);
  const std::string want = "<initialwaterMark>Fail to open file " + missing + "(" + std::strerror(ENOENT) + ")!";
  bool found = false;
  for (const Report& r : log.reports()) {
    if (r.prio == ANDROID_LOG_WARN && r.tag == "Water_mark_interface" && r.message == want) found = true;
  }
  EXPECT_TRUE(found) << "no report \"" << want << "\"";

  log.clear();
  EXPECT_EQ(shipped_.release(nullptr), -1);
  EXPECT_EQ(shipped_.set_multiple(nullptr, "1,1,1"), -1);
  // Must stop the test on failure, because back() below needs at least one report.
  ASSERT_EQ(log.at_least(ANDROID_LOG_ERROR).size(), 2u);
  EXPECT_NE(log.reports().back().message.find("Invalid parameters!!"), std::string::npos);
}

TEST_F(ShippedLibrary, ReadsTheFileSizeAsThePlatformLaysItOut) {
  const int32_t height = kHeight + 2;
  write_glyph_set(kShippedGlyphs, height, 5, 8);
  // Picture 3 one byte short of its pixel data.
  const Bgra g = generated_glyph(3, 8);
  // Picture 3 is 11 x 6, so its file has 54 + 264 = 318 bytes and is cut to 317; the header still
  // announces the full size.
  std::vector<uint8_t> bytes = bmp_bytes(g.width, g.height, g.pixels);
  bytes.pop_back();
  write_file(picture_path(kShippedGlyphs, height, 3), bytes);
  ShippedCtrl shipped(shipped_.initial(height), shipped_.release);
  ASSERT_NE(shipped.ctrl, nullptr);
  // Pictures 0, 1 and 2 load. Loading ends at the short picture, so picture 4 is not used although
  // its file is complete.
  EXPECT_EQ(shipped.ctrl->pictures.picture_number, 3);
  CtrlPtr reference(wm_initial_from(kShippedGlyphs, height));
  ASSERT_NE(reference, nullptr);
  EXPECT_TRUE(SameRecord(*shipped.ctrl, *reference));
}

}  // namespace
