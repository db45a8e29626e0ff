// CThread and CSchedule: start and stop, the bounded wait, the card byte and
// the callback, against the stand-in library.

#include "BlockedCallLog.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"
#include "Schedule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using qortest::TempCard;
using qortest::VariantFolder;

// Whole milliseconds, rounded down. The clock is steady, so a change of the system time cannot
// upset the time limits below.
long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls until pred holds or about timeoutMs have passed.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000) {
  for (auto start = Clock::now(); MsSince(start) < timeoutMs; Sleep(1)) {
    if (pred()) return true;
  }
  // One more look after the deadline, for a condition that came true during the last sleep.
  return pred();
}

// Hooks counted by a test thread; the counters live outside the object so
// they can be read after it is gone.
struct HookCounts {
  // Atomic because the worker counts its passes while the test thread reads them. They add up over
  // restarts of the same object.
  std::atomic<int> onStart{0}, passes{0}, onExit{0}, onStop{0}, onFinish{0};
};

// Turns the hooks of CThread into counters and settable answers. The settings are plain integers
// that the worker reads, so tests change them while no thread runs.
class TestThread : public CThread {
 public:
  explicit TestThread(HookCounts* counts) : m_counts(counts) {}
  // The stop has to happen here: once the base destructor runs, the overrides are gone and a
  // worker still running would call the base's hooks instead.
  ~TestThread() override { StopAndWait(); }

  int canStart = 1;
  int onStartResult = 1;
  int passLimit = -1;  // DoWork gives 0 on this pass; -1: never
  DWORD passSleepMs = 5;

 protected:
  int CanStart() override { return canStart; }
  int OnStart() override {
    ++m_counts->onStart;
    return onStartResult;
  }
  int DoWork() override {
    // Compares the total over the object's life, not the pass of this run: with passLimit 3 the
    // first two passes give 1 and the third gives 0. After a restart the count goes on from there.
    int pass = ++m_counts->passes;
    Sleep(passSleepMs);
    return pass == passLimit ? 0 : 1;
  }
  void OnExit() override { ++m_counts->onExit; }
  void OnStop() override { ++m_counts->onStop; }
  void OnFinish() override { ++m_counts->onFinish; }

 private:
  // Borrowed; the counters must outlive the thread, so tests declare them first.
  HookCounts* m_counts;
};

TEST(Thread, StartsOnceAndStopsOnRequest) {
  HookCounts counts;
  TestThread thread(&counts);
  // An object that has not been started looks like one that has ended, with the stop request set.
  // That is why WaitForEnd can succeed at once.
  EXPECT_EQ(thread.m_bEnded, 1);
  EXPECT_EQ(thread.m_bStopRequest, 1);
  EXPECT_EQ(thread.WaitForEnd(2), 1) << "nothing to wait for";

  ASSERT_EQ(thread.Start(), 1);
  // Kept to prove below that a refused Start leaves the running thread and its flags as they were.
  CWinThread* running = thread.m_pWinThread;
  EXPECT_NE(running, nullptr);
  EXPECT_EQ(thread.m_bEnded, 0);
  EXPECT_EQ(thread.m_bStopRequest, 0);
  ASSERT_TRUE(WaitUntil([&] { return counts.passes >= 2; }));

  EXPECT_EQ(thread.Start(), 0) << "a thread runs already";
  EXPECT_EQ(thread.m_pWinThread, running);
  EXPECT_EQ(thread.m_bStopRequest, 0);
  EXPECT_EQ(counts.onStart, 1);

  thread.RequestStop();
  EXPECT_EQ(thread.WaitForEnd(2), 1);
  EXPECT_EQ(thread.m_pWinThread, nullptr);
  EXPECT_EQ(thread.m_bEnded, 1);
  EXPECT_EQ(counts.onStop, 1);
  EXPECT_EQ(counts.onExit, 1);
  // A requested stop goes through OnStop, an end of the worker's own through OnFinish; OnExit runs
  // in both cases. The next test shows the other half.
  EXPECT_EQ(counts.onFinish, 0);
}

TEST(Thread, EndsByItselfThroughOnFinishAndCanStartAgain) {
  HookCounts counts;
  TestThread thread(&counts);
  thread.passLimit = 3;
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_EQ(thread.WaitForEnd(2), 1);
  EXPECT_EQ(counts.passes, 3);
  EXPECT_EQ(counts.onFinish, 1);
  EXPECT_EQ(counts.onExit, 1);
  EXPECT_EQ(counts.onStop, 0);

  thread.passLimit = -1;
  // A 0 from OnStart skips the passes but not the end: OnFinish and OnExit still run, and Start
  // itself reports success.
  thread.onStartResult = 0;
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_EQ(thread.WaitForEnd(2), 1);
  EXPECT_EQ(counts.passes, 3) << "OnStart gave 0: no pass";
  EXPECT_EQ(counts.onFinish, 2);
  EXPECT_EQ(counts.onExit, 2);
}

// A thread that ends before Start has returned must still leave m_pWinThread
// null, or the object could never start again and waits would time out.
TEST(Thread, AThreadThatEndsAtOnceLeavesNoThreadObjectBehind) {
  HookCounts counts;
  TestThread thread(&counts);
  thread.onStartResult = 0;
  // The outcome depends on which thread gets ahead, so the round is repeated to meet both orders.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(thread.Start(), 1) << "round " << i;
    // Both conditions are needed before the next Start: the ended flag and the cleared pointer are
    // separate writes.
    ASSERT_TRUE(WaitUntil([&] { return thread.m_bEnded == 1 && thread.m_pWinThread == nullptr; }, 2000))
        << "round " << i;
  }
  EXPECT_EQ(counts.onExit, 100);
}

TEST(Thread, CanStartSaysNo) {
  HookCounts counts;
  TestThread thread(&counts);
  thread.canStart = 0;
  EXPECT_EQ(thread.Start(), 0);
  EXPECT_EQ(thread.m_pWinThread, nullptr);
  EXPECT_EQ(thread.m_bEnded, 1);
  // A refusal by CanStart comes before any state changes, so the object still looks idle.
  EXPECT_EQ(thread.m_bStopRequest, 1);
  EXPECT_EQ(counts.onStart, 0);
}

// The card's state as the callbacks saw it.
struct Seen {
  // Guards both vectors: Record appends on the worker while the test thread reads.
  std::mutex lock;
  std::vector<BYTE> bytes;
  std::vector<LONG> checksBefore;  // device checks done when the callback ran
  QorTest_GetCallCount_Fn callCount = nullptr;
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return bytes.size();
  }
  BYTE Last() {
    std::lock_guard<std::mutex> guard(lock);
    // 0xEE means no callback yet. It differs from 0, the byte for no card, and from the disk
    // numbers these tests use.
    return bytes.empty() ? 0xEE : bytes.back();
  }
};

void Record(const SYSTEMTIME* time, BYTE disk, void* user) {
  Seen* seen = static_cast<Seen*>(user);
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->bytes.push_back(disk);
  // Both vectors grow under one lock, so index i in each belongs to the same callback. Without a
  // bound library the count is -1.
  seen->checksBefore.push_back(seen->callCount ? seen->callCount("QOR_Check_Qor_Device") : -1);
  EXPECT_NE(time, nullptr);
  EXPECT_LT(time->wSecond, 60);
}

class Schedule : public ::testing::Test {
 protected:
  void Bind(const char* variant) {
    ASSERT_EQ(lib.Load(VariantFolder(variant).c_str()), 1);
    seen.callCount = reinterpret_cast<QorTest_GetCallCount_Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib.m_hModule, "QorTest_GetCallCount")));
    busy = reinterpret_cast<QorTest_GetBusyCount_Fn>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib.m_hModule, "QorTest_GetBusyCount")));
  }
  void SetUp() override {
    // No second of the minute equals 60: the first pass always checks.
    CSchedule::s_nLastSecond = 60;
  }

  TempCard card{"disk 6\n"};
  CQorLib lib;  // declared before the schedules, so destroyed after them
  Seen seen;
  QorTest_GetBusyCount_Fn busy = nullptr;
};

TEST_F(Schedule, CallbackFollowsEachCheckWithTheCardByte) {
  Bind("standard");
  CSchedule schedule;
  EXPECT_EQ(schedule.m_nCardDisk, 0);
  ASSERT_EQ(schedule.Init(&lib, Record, &seen), 1);
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() >= 1; }));
  EXPECT_EQ(seen.Last(), 6);
  EXPECT_EQ(schedule.m_nCardDisk, 6);

  card.Remove();
  ASSERT_TRUE(WaitUntil([&] { return schedule.m_nCardDisk == 0; }));
  // The field and the callback are separate steps on the worker, so the byte may be 0 a moment
  // before the callback has reported it.
  ASSERT_TRUE(WaitUntil([&] { return seen.Last() == 0; }));
  card.Create();
  ASSERT_TRUE(card.Describe("disk 3\n"));
  ASSERT_TRUE(WaitUntil([&] { return schedule.m_nCardDisk == 3; }));

  // Held while the vectors are read, since the worker is still running and may call Record.
  std::lock_guard<std::mutex> guard(seen.lock);
  ASSERT_GE(seen.bytes.size(), 3u);
  // Callbacks may not outrun the checks: the third one, i = 2, must find at least two done.
  for (size_t i = 0; i < seen.bytes.size(); ++i) EXPECT_GE(seen.checksBefore[i], static_cast<LONG>(i)) << i;
  EXPECT_GE(seen.checksBefore[0], 1) << "the first callback comes after the first check";
}

TEST_F(Schedule, InitOnARunningWorkerChangesNothing) {
  Bind("standard");
  CSchedule schedule;
  ASSERT_EQ(schedule.Init(&lib, Record, &seen), 1);
  CWinThread* running = schedule.m_pWinThread;
  // Waits for a nonzero byte first, so that a reset by the second Init would show.
  ASSERT_TRUE(WaitUntil([&] { return schedule.m_nCardDisk == 6; }));
  Seen other;
  // The arguments differ from the first call's, so storing either of them before the refusal would
  // be caught below.
  EXPECT_EQ(schedule.Init(nullptr, Record, &other), 0);
  EXPECT_EQ(schedule.m_pQorLib, &lib);
  EXPECT_EQ(schedule.m_pUser, &seen);
  EXPECT_EQ(schedule.m_nCardDisk, 6);
  EXPECT_EQ(schedule.m_pWinThread, running);
}

TEST_F(Schedule, UnboundLibraryLeavesTheByteAtZero) {
  CSchedule schedule;
  // Bind is left out: the worker gets a library object with no module behind it. The callback
  // still runs, with 0.
  ASSERT_EQ(schedule.Init(&lib, Record, &seen), 1);
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() >= 1; }));
  EXPECT_EQ(seen.Last(), 0);
  EXPECT_EQ(schedule.m_nCardDisk, 0);
}

TEST_F(Schedule, DestroyingARunningWorkerStopsItWithinTheBound) {
  Bind("standard");
  auto schedule = std::make_unique<CSchedule>();
  ASSERT_EQ(schedule->Init(&lib, Record, &seen), 1);
  ASSERT_TRUE(WaitUntil([&] { return seen.Count() >= 1; }));
  auto start = Clock::now();
  schedule.reset();
  long long ms = MsSince(start);
  // The lower limit shows that a running worker is waited for; the upper one is the 2-second bound
  // plus some slack.
  EXPECT_GE(ms, 100);
  EXPECT_LE(ms, 2200);
  size_t calls = seen.Count();
  // Unloading right after the destructor would pull the code from under a worker still inside the
  // library.
  lib.Unload();
  EXPECT_EQ(seen.Count(), calls) << "no callback after the worker was destroyed";
}

TEST_F(Schedule, DestroyingAnIdleWorkerReturnsAtOnce) {
  auto start = Clock::now();
  { CSchedule neverStarted; }
  EXPECT_LT(MsSince(start), 100);

  HookCounts counts;
  auto ended = std::make_unique<TestThread>(&counts);
  ended->passLimit = 1;
  ASSERT_EQ(ended->Start(), 1);
  ASSERT_EQ(ended->WaitForEnd(2), 1);
  start = Clock::now();
  ended.reset();
  // 100 ms is the least that stopping a running worker takes in the test above, so staying below
  // it means no such wait happened.
  EXPECT_LT(MsSince(start), 100);
}

// The library's device check blocks for 5 seconds, longer than the 2-second
// bound: the destructor reports the worker still running once the bound has
// passed (the program ends there; this test's handler returns instead) and
// then waits until the worker has left the library and ended, so neither the
// worker nor the library goes away under it.
TEST_F(Schedule, DestroyingWhileTheLibraryBlocksReportsItAfterTheBound) {
  ASSERT_TRUE(card.Describe("disk 6\n" + qortest::DelayLine("check", 5000)));
  Bind("standard");
  auto schedule = std::make_unique<CSchedule>();
  ASSERT_EQ(schedule->Init(&lib, Record, &seen), 1);
  // The destructor must start while the worker is inside the library, or there would be no blocked
  // call to report.
  ASSERT_TRUE(WaitUntil([&] { return busy() == 1; }));
  auto start = Clock::now();
  BlockedCallLog blocked;
  schedule.reset();
  long long ms = MsSince(start);
  const auto reports = blocked.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].what, "card watch");
  EXPECT_EQ(reports[0].step, "") << "the card watch has no step to name";
  EXPECT_GE(reports[0].afterMs, 1900u);
  EXPECT_LT(reports[0].afterMs, 3500u) << "reported at the bound, not when the call ended";
  // Less than the full 5000 ms, because part of the delay has passed before the clock is started.
  EXPECT_GE(ms, 4000) << "the worker was still inside the check";
  EXPECT_EQ(busy(), 0) << "the worker has left the library";
  EXPECT_EQ(seen.Count(), 1u) << "the pass finished with its callback";
  lib.Unload();
  // Shows that Unload released the last reference and no module stays behind for the next test.
  EXPECT_EQ(GetModuleHandleA("QORLib.dll"), nullptr);
}

// The line a process leaves as it ends past a bound: the worker, and the
// step it was at when one is known.
TEST(BlockedCallText, NamesTheWorkerAndTheStep) {
  // An empty step and a null one give the same text, without the parentheses.
  const struct {
    const char* what;
    const char* step;
    const char* text;
  } cases[] = {
      {"card watch", "", "QorFileList: the card watch is still inside a library call; ending without it"},
      {"list load", nullptr, "QorFileList: the list load is still inside a library call; ending without it"},
      {"export", "converting EV0501_0915 to AVI",
       "QorFileList: the export is still inside a library call (converting EV0501_0915 to AVI); ending without it"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockedCallText(c.what, c.step), c.text) << c.what;
}

// Ticks driven with chosen times, without a thread.
class Tick : public Schedule {
 protected:
  // Fills in what Init would store but starts no thread. Ticks then run on the test thread, so
  // results can be checked as soon as TickAt returns, without waiting.
  void SetUp() override {
    Schedule::SetUp();
    Bind("standard");
    schedule.m_pQorLib = &lib;
    schedule.m_pfnCallback = Record;
    schedule.m_pUser = &seen;
  }
  // Replaces just the second; the rest is the present time.
  void TickAt(WORD second) {
    SYSTEMTIME time = {};
    GetLocalTime(&time);
    time.wSecond = second;
    schedule.Tick(time);
  }
  LONG Checks() { return seen.callCount("QOR_Check_Qor_Device"); }

  // Declared in the derived class, so it is destroyed before the library in the base.
  CSchedule schedule;
};

TEST_F(Tick, ChecksOnlyWhenTheSecondChanges) {
  // Overrides the 60 from SetUp, so that second 0 looks already handled.
  CSchedule::s_nLastSecond = 0;
  TickAt(0);
  EXPECT_EQ(Checks(), 0) << "second 0 on the very first pass makes no check";
  EXPECT_EQ(seen.Last(), 0) << "its callback still runs";
  TickAt(1);
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(seen.Last(), 6);

  card.Remove();
  TickAt(1);
  EXPECT_EQ(Checks(), 1);
  EXPECT_EQ(schedule.m_nCardDisk, 6) << "the last reported number is kept between checks";
  EXPECT_EQ(seen.Last(), 6);
  TickAt(2);
  EXPECT_EQ(Checks(), 2);
  EXPECT_EQ(schedule.m_nCardDisk, 0);
  EXPECT_EQ(CSchedule::s_nLastSecond, 2);
  // Four ticks gave four callbacks but just two checks: the callback does not depend on the second
  // changing.
  EXPECT_EQ(seen.Count(), 4u);
}

TEST_F(Tick, WithoutCallbackOrBindingNothingBreaks) {
  schedule.m_pfnCallback = nullptr;
  TickAt(5);
  EXPECT_EQ(schedule.m_nCardDisk, 6);
  // The card is gone and the second has changed, yet the byte stays 6: without a library there is
  // no check, and no check means no change.
  schedule.m_pQorLib = nullptr;
  card.Remove();
  TickAt(6);
  EXPECT_EQ(schedule.m_nCardDisk, 6);
  EXPECT_EQ(seen.Count(), 0u);
}

}  // namespace
