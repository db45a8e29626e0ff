// Test kit of closing the main window while its threads work, round after
// round, under the stand-in recorder library (the close_*_test programs).
// Every round must end within a bound, close the library's context after its
// last call and release the library; after each round the process has no
// more threads than before the loop, and after each loop no more handles
// than a small margin (CloseDuringWork::RunLoop). A watchdog ends the
// process when a round hangs.
//
// QOR_CLOSE_ROUNDS sets the number of rounds of every loop; by default each
// loop fits in a few minutes under Wine, where hiding a window on a display
// without a window manager waits two seconds.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "BlockedCallLog.h"
#include "Driver.h"
#include "QorFileListDlg.h"
#include "QorTestSupport.h"
#include "WindowKit.h"

namespace qorui {

// A round that takes longer than this has hung.
const DWORD kRoundBoundMs = 30000;
// The drivers end every dialog after this long; the round then fails.
const DWORD kDriverTimeoutMs = 20000;
// Handles that a loop may leave beyond its baseline (the system's caches).
const long kHandleMargin = 12;

// QOR_CLOSE_ROUNDS when set to a positive number, else byDefault.
int Rounds(int byDefault);

// This process's threads now.
int ProcessThreads();
// This process's handles now, -1 when they cannot be counted.
long ProcessHandles();
// The thread count once it has stayed the same for 300 ms (at most 3 s).
int SteadyThreads();
// Waits up to half a second for threads in their last steps; the count at
// the end. Once the window object is gone none of its threads may run on.
int ThreadsSettledTo(int atMost);

// Ends the process with a message when a round outlives its bound: a hang
// fails the test at once instead of blocking it until the runner gives up.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool Ready() const { return m_wake != nullptr && m_thread != nullptr; }

  // The library is read for the message; it must outlive the arming.
  void Arm(const std::string& what, const qortest::StandIn* pLib, DWORD ms);
  void Disarm();

  // Disarms when it goes, however the round ends.
  class Armed {
   public:
    Armed(Watchdog& watchdog, const std::string& what, const qortest::StandIn* pLib, DWORD ms) : m_watchdog(watchdog) {
      m_watchdog.Arm(what, pLib, ms);
    }
    ~Armed() { m_watchdog.Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    Watchdog& m_watchdog;
  };

 private:
  static DWORD WINAPI Run(LPVOID pParam);
  void Watch();
  [[noreturn]] void Fire();

  std::mutex m_lock;
  std::string m_what;
  const qortest::StandIn* m_pLib = nullptr;
  ULONGLONG m_deadline = 0;
  DWORD m_bound = 0;
  bool m_armed = false;
  bool m_quit = false;
  HANDLE m_wake;
  HANDLE m_thread;
};

// Ways to close the main window, posted to it as the user's actions would
// arrive, and the modal run's result that each gives: WM_CLOSE, the close
// command, Esc and Enter.
struct CloseWay {
  const char* name;
  UINT msg;
  WPARAM wParam;
  INT_PTR result;
};
extern const CloseWay kCloseWays[4];

void PostClose(HWND hWnd, const CloseWay& way);

// Rows of the main window's list k, and of all four.
int RowCount(HWND dialog, int k);
int AllRows(HWND dialog);
// The Photo summary, set last by a load, has left its initial text.
bool Loaded(HWND dialog);

// A card with perCategory recordings in each category.
std::string CardOf(int perCategory);

// What every round leaves behind once its window is gone: no call running,
// the context made once and closed after the last call.
void ExpectLibraryLeftLast(const qortest::StandIn& lib, const std::string& round);

// Make calls of every kind.
LONG MakeCalls(const qortest::StandIn& lib);

struct LoopStats {
  int rounds = 0;
  DWORD totalMs = 0;
  DWORD slowestRoundMs = 0;
  DWORD slowestCloseMs = 0;  // from the close to the end of the modal run
  DWORD slowestEndMs = 0;    // from there to the end of the window object
  int baselineThreads = 0;
  int mostThreadsAfterRound = 0;
  int threadsAtEnd = 0;
  long baselineHandles = 0;
  long handlesAtEnd = 0;
};

// What a window hook sees as windows of the thread go.
class DestroyWatch {
 public:
  explicit DestroyWatch(std::function<void(HWND)> onDestroy);
  bool Ready() const { return m_hook.Hooked(); }

 private:
  ThreadHook m_hook;
};

// How long one make call may run once the window is closed, set for a test
// and put back after it, and the steps the window took as blocked.
class ExportCallBound {
 public:
  explicit ExportCallBound(unsigned ms);
  ~ExportCallBound();
  ExportCallBound(const ExportCallBound&) = delete;
  ExportCallBound& operator=(const ExportCallBound&) = delete;

  std::vector<std::string> BlockedSteps() const;

 private:
  BlockedCallLog m_log;
};

// Windows of the viewer's class, the main window as the application's main
// window, drives with the card on F, and a watchdog for every round.
class CloseDuringWork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(PrepareWindows()); }

  void SetUp() override { ASSERT_TRUE(m_watchdog.Ready()); }

  // Runs round 0 as a warm-up, takes the process's thread and handle
  // counts, then the other rounds; after each round the threads must
  // settle back to the baseline. A round returns after its window is gone.
  void RunLoop(const char* loop, int rounds, const std::function<void(int round, const std::string& name)>& round);

  // Runs the window modally with the driver's steps, as the application's
  // main window (as in the program, the progress dialog belongs to it).
  INT_PTR RunWindow(Driver& driver, CQorFileListDlg& dlg);

  // The close was posted at closedAt, the modal run ended at runEnded and
  // the window object is gone now; the time it took to go.
  DWORD NoteEnd(DWORD closedAt, DWORD runEnded);

  // The next worker's first pass checks the card at once rather than after
  // a pass without a check, when it starts in the second that the previous
  // worker's last pass saw.
  static void CheckAtFirstPass();

  Watchdog m_watchdog;
  CWinApp m_app;
  CardOnDriveF m_drives;
  LoopStats m_stats;
};

}  // namespace qorui
