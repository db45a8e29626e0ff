// Allocation behaviour: drawing allocates nothing, and creation frees
// everything when any of its allocations fails. The program replaces
// malloc and its relatives with counting wrappers around glibc's own, or
// around AddressSanitizer's when it is built with it, so that every block
// still goes through the sanitizer's allocator.

#include <android/log.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "wm_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define WM_REAL(name) __interceptor_##name
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WM_REAL(name) __interceptor_##name
#endif
#endif
#ifndef WM_REAL
#define WM_REAL(name) __libc_##name
#endif

// The sanitizer calls free while it starts, before its shadow memory exists,
// so the wrappers and their bookkeeping carry no address checks.
#if defined(__GNUC__)
#define WM_UNCHECKED __attribute__((no_sanitize_address))
#else
#define WM_UNCHECKED
#endif

extern "C" {
void* WM_REAL(malloc)(size_t size);
void* WM_REAL(calloc)(size_t count, size_t size);
void* WM_REAL(realloc)(void* p, size_t size);
void WM_REAL(free)(void* p);
}

namespace {

// While armed, every allocation is counted and remembered until freed, and
// allocation number fail_at (counting from 1) fails.
struct Tracker {
  bool armed = false;
  long allocations = 0;
  long fail_at = 0;
  static constexpr int kSlots = 1024;
  void* live[kSlots] = {};
  int live_count = 0;
};
Tracker g_tracker;

WM_UNCHECKED bool should_fail() {
  if (!g_tracker.armed) return false;
  g_tracker.allocations++;
  return g_tracker.allocations == g_tracker.fail_at;
}

WM_UNCHECKED void remember(void* p) {
  if (!g_tracker.armed || !p) return;
  for (void*& slot : g_tracker.live) {
    if (!slot) {
      slot = p;
      g_tracker.live_count++;
      return;
    }
  }
  std::abort();
}

WM_UNCHECKED void forget(void* p) {
  if (!p) return;
  for (void*& slot : g_tracker.live) {
    if (slot == p) {
      slot = nullptr;
      g_tracker.live_count--;
      return;
    }
  }
}

}  // namespace

extern "C" WM_UNCHECKED void* malloc(size_t size) {
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = WM_REAL(malloc)(size);
  remember(p);
  return p;
}

extern "C" WM_UNCHECKED void* calloc(size_t count, size_t size) {
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = WM_REAL(calloc)(count, size);
  remember(p);
  return p;
}

extern "C" WM_UNCHECKED void* realloc(void* old, size_t size) {
  if (should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = WM_REAL(realloc)(old, size);
  if (p) {
    forget(old);
    remember(p);
  }
  return p;
}

extern "C" WM_UNCHECKED void free(void* p) {
  forget(p);
  WM_REAL(free)(p);
}

namespace {

using namespace wmtest;

// Heights 3000 to 3099 belong to this program's fixtures.
constexpr int32_t kHeightBase = 3000;

// A log sink that stores without allocating.
struct Reports {
  static constexpr int kMax = 16;
  int count = 0;
  int prio[kMax] = {};
  char tag[kMax][32] = {};
  char message[kMax][256] = {};
};
Reports g_reports;

void store_report(int prio, const char* tag, const char* message, void*) {
  if (g_reports.count >= Reports::kMax) return;
  int i = g_reports.count++;
  g_reports.prio[i] = prio;
  std::strncpy(g_reports.tag[i], tag, sizeof g_reports.tag[i] - 1);
  std::strncpy(g_reports.message[i], message, sizeof g_reports.message[i] - 1);
}

class Allocations : public ::testing::Test {
 protected:
  void SetUp() override {
    g_reports = Reports();
    hook_.emplace(&store_report, nullptr);
  }
  void TearDown() override {
    disarm();
    hook_.reset();
  }
  static void arm(long fail_at = 0) {
    g_tracker.allocations = 0;
    g_tracker.fail_at = fail_at;
    g_tracker.armed = true;
  }
  static void disarm() { g_tracker.armed = false; }
  std::optional<LogHook> hook_;
};

TEST_F(Allocations, TheWrappersSeeTheLibrarysAllocations) {
  const int32_t height = kHeightBase + 1;
  write_glyph_set(height, 3);
  arm();
  wm_ctrl* ctrl = initial_fixture(height);
  disarm();
  ASSERT_NE(ctrl, nullptr);
  // The record, and for each picture its planes and a temporary buffer.
  EXPECT_EQ(g_tracker.allocations, 1 + 2 * 3);
  EXPECT_EQ(g_tracker.live_count, 1 + 3);
  arm();
  EXPECT_EQ(releaseWaterMark(ctrl), 0);
  disarm();
  EXPECT_EQ(g_tracker.live_count, 0);
}

TEST_F(Allocations, EveryFailedAllocationOfCreationFreesEverything) {
  const int32_t height = kHeightBase + 2;
  const int32_t pictures = 3;
  write_glyph_set(height, pictures);
  const long total = 1 + 2 * pictures;
  for (long fail_at = 1; fail_at <= total; fail_at++) {
    SCOPED_TRACE(fail_at);
    g_reports = Reports();
    arm(fail_at);
    wm_ctrl* ctrl = initial_fixture(height);
    disarm();
    EXPECT_EQ(ctrl, nullptr);
    EXPECT_EQ(g_tracker.live_count, 0);
    // Only the first allocation's failure is reported.
    ASSERT_GE(g_reports.count, 1);
    EXPECT_EQ(g_reports.prio[0], ANDROID_LOG_DEBUG);
    if (fail_at == 1) {
      ASSERT_EQ(g_reports.count, 2);
      EXPECT_EQ(g_reports.prio[1], ANDROID_LOG_ERROR);
      EXPECT_STREQ(g_reports.tag[1], "Water_mark_interface");
      EXPECT_EQ(std::string(g_reports.message[1]),
                std::string("<initialwaterMark> Alloc wm_ctrl error(") + std::strerror(ENOMEM) + ")");
    } else {
      EXPECT_EQ(g_reports.count, 1);
    }
  }
}

TEST_F(Allocations, DrawingAllocatesNothing) {
  const int32_t height = kHeightBase + 3;
  write_glyph_set(height, 49);
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);
  // Live text, a fixed text, a picture that is not loaded, a run too wide.
  ASSERT_EQ(waterMarkSetMultiple(ctrl.get(), u8"2,2,1,4,20,AB-12:3/4,4,30,京A,0,40,ABCDEFGHIJKLMNOPQRSTUVW"), 0);
  Frame frame(120, 64);
  std::mt19937 rng(8);
  frame.y.fill_random(rng);
  frame.uv.fill_random(rng);
  wm_frame wf{frame.y.data(), frame.uv.data(), 0, 0, 120, 64, nullptr, 2, 0.75f};
  wm_bg bg = frame.bg();
  wm_layout layout{3, 5, 4, {1, 22, 48, 7}};
  wm_layout bad_layout{3, 5, 1, {60}};
  wm_brightness state{1, 0, 0, {}};
  const wm_picture& g = ctrl->pictures.picture[5];

  arm();
  for (int i = 0; i < 5; i++) {
    doWaterMarkMultiple(&wf, ctrl.get(), "2013/05/21 12:34:56");
    doWaterMarkMultiple(&wf, ctrl.get(), "");
    watermark_blending(&bg, &ctrl->pictures, &layout);
    watermark_blending(&bg, &ctrl->pictures, &bad_layout);
    watermark_blending_ajust_brightness(&bg, &ctrl->pictures, &layout, &state);
    yuv420sp_blending(120, 64, 7, 9, g.width, g.height, frame.y.data(), frame.uv.data(), g.luma, g.chroma, g.alpha);
    yuv420sp_blending_adjust_brightness(120, 64, -1, 61, g.width, g.height, frame.y.data(), frame.uv.data(), g.luma,
                                        g.chroma, g.alpha, 1);
    region_bright_or_dark(120, 64, 7, 9, g.width, g.height, frame.y.data());
  }
  disarm();
  EXPECT_EQ(g_tracker.allocations, 0);
  // The calls did go through their report paths.
  EXPECT_GE(g_reports.count, 10);

  // The counting itself works in this program.
  arm();
  void* p = std::malloc(16);
  std::free(p);
  disarm();
  EXPECT_EQ(g_tracker.allocations, 1);
}

}  // namespace
