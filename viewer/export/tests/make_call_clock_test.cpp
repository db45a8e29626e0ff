// The make calls' clock on a time the test sets, and the steps it names.
#include "MakeCallClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ExportPlan::JobKind;
using ExportPlan::MakeCallClock;

// The test's time, in the clock's units of 100 ns.
std::uint64_t g_now = 0;
std::uint64_t TestNow() { return g_now; }
const std::uint64_t kMs = 10000;

TEST(MakeStepText, NamesTheRecordingAndTheMake) {
  const struct {
    JobKind kind;
    const char* name;
    const char* text;
  } cases[] = {
      {JobKind::Avi, "EV0501_0915", "converting EV0501_0915 to AVI"},
      {JobKind::Picture, "PH0501_0920", "saving the photo PH0501_0920"},
      {JobKind::RawBackup, "NO0501_0930", "copying NO0501_0930 as QOR"},
      {JobKind::Picture, "PH0501.jpg", "saving the photo PH0501.jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportPlan::MakeStepText(c.kind, c.name), c.text);
}

TEST(MakeCallClock, ReadsNothingOutsideACall) {
  g_now = 5000 * kMs;
  MakeCallClock clock(&TestNow);
  MakeCallClock::Reading r = clock.Read();
  EXPECT_FALSE(r.inCall);
  EXPECT_EQ(r.ms, 0u);
  EXPECT_EQ(r.step, "");
  {
    const MakeCallClock::Scope call(clock, JobKind::Avi, "EV1");
    g_now += 700 * kMs;
  }
  // Time after a call does not count: only the call itself is timed.
  g_now += 3600 * 1000 * kMs;
  r = clock.Read();
  EXPECT_FALSE(r.inCall);
  EXPECT_EQ(r.ms, 0u);
  EXPECT_EQ(r.step, "");
}

TEST(MakeCallClock, TimesEachCallFromItsOwnStart) {
  g_now = 123 * kMs;
  MakeCallClock clock(&TestNow);
  {
    const MakeCallClock::Scope call(clock, JobKind::Avi, "EV0501_0915");
    EXPECT_TRUE(clock.Read().inCall);
    EXPECT_EQ(clock.Read().ms, 0u);
    g_now += 1500 * kMs + 9999;  // part of a millisecond is not counted
    const MakeCallClock::Reading r = clock.Read();
    EXPECT_TRUE(r.inCall);
    EXPECT_EQ(r.ms, 1500u);
    EXPECT_EQ(r.step, "converting EV0501_0915 to AVI");
  }
  // A long pause between two calls (setting aside, flushing, hashing) adds
  // nothing to the next one.
  g_now += 40 * 60 * 1000 * kMs;
  {
    const MakeCallClock::Scope call(clock, JobKind::Picture, "PH0501_0920");
    g_now += 250 * kMs;
    const MakeCallClock::Reading r = clock.Read();
    EXPECT_EQ(r.ms, 250u);
    EXPECT_EQ(r.step, "saving the photo PH0501_0920");
  }
  {
    const MakeCallClock::Scope call(clock, JobKind::RawBackup, "NO0501_0930");
    g_now += 31 * 60 * 1000 * kMs;
    const MakeCallClock::Reading r = clock.Read();
    EXPECT_EQ(r.ms, 31u * 60 * 1000);
    EXPECT_EQ(r.step, "copying NO0501_0930 as QOR");
  }
  EXPECT_FALSE(clock.Read().inCall);
}

TEST(MakeCallClock, ATimeThatWentBackReadsAsZero) {
  g_now = 10 * kMs;
  MakeCallClock clock(&TestNow);
  const MakeCallClock::Scope call(clock, JobKind::Avi, "EV1");
  g_now = 0;
  EXPECT_EQ(clock.Read().ms, 0u);
  EXPECT_TRUE(clock.Read().inCall);
}

}  // namespace
