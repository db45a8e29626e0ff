// Closing the main window while its threads work, round after round, under
// the stand-in recorder library: while a load is inside the library's list
// call or its rows come in, while the card watch is inside the device check,
// and while an export's worker is inside a make call. Every round must end
// within a bound, close the library's context after its last call and
// release the library; after each round the process has no more threads than
// before the loop, and after each loop no more handles than a small margin.
//
// QOR_CLOSE_ROUNDS sets the number of rounds of every loop; by default the
// loops fit in about five minutes under Wine, where hiding a window on a
// display without a window manager waits two seconds.
#include "QorFileListDlg.h"

#include "AVIProgress.h"
#include "BlockedCallLog.h"
#include "ExportCommands.h"
#include "ExportPlan.h"
#include "Driver.h"
#include "ExportKit.h"
#include "WindowKit.h"
#include "QorLibTest.h"
#include "QorLibValues.h"
#include "QorTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qortest::StandIn;
using qorui::Driver;

// A round that takes longer than this has hung.
const DWORD kRoundBoundMs = 30000;
// The drivers end every dialog after this long; the round then fails.
const DWORD kDriverTimeoutMs = 20000;
// Handles that a loop may leave beyond its baseline (the system's caches).
const long kHandleMargin = 12;

using qorui::CardOnDriveF;
using qorui::kLists;
using qorui::kPhotoInitial;

int Rounds(int byDefault) {
  char text[16] = {};
  const DWORD n = ::GetEnvironmentVariableA("QOR_CLOSE_ROUNDS", text, sizeof text);
  const int rounds = n > 0 && n < sizeof text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : byDefault;
}

int ProcessThreads() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  const DWORD self = ::GetCurrentProcessId();
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL ok = ::Thread32First(snapshot, &entry); ok; ok = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}

// The system's handle table with one entry per open handle of every process.
struct HandleEntry {
  PVOID object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG access;
  USHORT creatorBackTrace;
  USHORT objectType;
  ULONG attributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry entries[1];
};
const ULONG kSystemExtendedHandleInformation = 64;
const LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);

// This process's handles from the system's handle table: Wine's
// GetProcessHandleCount always reports 0.
long HandlesInSystemTable() {
  typedef LONG(NTAPI * QueryFn)(ULONG, PVOID, ULONG, PULONG);
  const auto query = reinterpret_cast<QueryFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  std::vector<char> buffer(1 << 16);
  ULONG needed = 0;
  LONG status;
  while ((status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                         &needed)) == kInfoLengthMismatch &&
         buffer.size() < (64u << 20))
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
  if (status != 0) return -1;
  const HandleTable* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const ULONG_PTR self = ::GetCurrentProcessId();
  long count = 0;
  for (ULONG_PTR i = 0; i < table->count; ++i) {
    if (table->entries[i].processId == self) ++count;
  }
  return count;
}

long ProcessHandles() {
  DWORD count = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<long>(count);
  return HandlesInSystemTable();
}

// The thread count once it has stayed the same for 300 ms (at most 3 s).
int SteadyThreads() {
  int last = ProcessThreads();
  DWORD since = ::GetTickCount();
  for (const DWORD start = since; ::GetTickCount() - start < 3000; ::Sleep(20)) {
    const int now = ProcessThreads();
    if (now != last) {
      last = now;
      since = ::GetTickCount();
    } else if (::GetTickCount() - since >= 300)
      break;
  }
  return last;
}

// Waits up to half a second for threads in their last steps; the count at
// the end. Once the window object is gone none of its threads may run on.
int ThreadsSettledTo(int atMost) {
  int now = ProcessThreads();
  for (const DWORD start = ::GetTickCount(); now > atMost && ::GetTickCount() - start < 500; ::Sleep(20))
    now = ProcessThreads();
  return now;
}

// Ends the process with a message when a round outlives its bound: a hang
// fails the test at once instead of blocking it until the runner gives up.
class Watchdog {
 public:
  Watchdog()
      : m_wake(::CreateEventA(nullptr, FALSE, FALSE, nullptr)),
        m_thread(::CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr)) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_quit = true;
    }
    ::SetEvent(m_wake);
    if (m_thread != nullptr) {
      ::WaitForSingleObject(m_thread, INFINITE);
      ::CloseHandle(m_thread);
    }
    ::CloseHandle(m_wake);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  bool Ready() const { return m_wake != nullptr && m_thread != nullptr; }

  // The library is read for the message; it must outlive the arming.
  void Arm(const std::string& what, const StandIn* pLib, DWORD ms) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_what = what;
      m_pLib = pLib;
      m_deadline = ::GetTickCount64() + ms;
      m_bound = ms;
      m_armed = true;
    }
    ::SetEvent(m_wake);
  }
  // Disarms when it goes, however the round ends.
  class Armed {
   public:
    Armed(Watchdog& watchdog, const std::string& what, const StandIn* pLib, DWORD ms) : m_watchdog(watchdog) {
      m_watchdog.Arm(what, pLib, ms);
    }
    ~Armed() { m_watchdog.Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;

   private:
    Watchdog& m_watchdog;
  };

  void Disarm() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_armed = false;
      m_pLib = nullptr;
    }
    ::SetEvent(m_wake);
  }

 private:
  static DWORD WINAPI Run(LPVOID pParam) {
    static_cast<Watchdog*>(pParam)->Watch();
    return 0;
  }
  void Watch() {
    for (;;) {
      DWORD wait = INFINITE;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_quit) return;
        if (m_armed) {
          const ULONGLONG now = ::GetTickCount64();
          if (now >= m_deadline) Fire();
          wait = static_cast<DWORD>(m_deadline - now);
        }
      }
      ::WaitForSingleObject(m_wake, wait);
    }
  }
  [[noreturn]] void Fire() {
    std::fprintf(stderr,
                 "\nHANG: %s did not end within %lu ms (library calls running: %ld, last call: %s, "
                 "threads: %d); the test ends here\n",
                 m_what.c_str(), static_cast<unsigned long>(m_bound), m_pLib ? m_pLib->Busy() : -1L,
                 m_pLib ? m_pLib->LastEntry().c_str() : "?", ProcessThreads());
    std::fflush(stderr);
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    for (;;) ::Sleep(INFINITE);
  }

  std::mutex m_lock;
  std::string m_what;
  const StandIn* m_pLib = nullptr;
  ULONGLONG m_deadline = 0;
  DWORD m_bound = 0;
  bool m_armed = false;
  bool m_quit = false;
  HANDLE m_wake;
  HANDLE m_thread;
};

// Ways to close the main window, posted to it as the user's actions would
// arrive, and the modal run's result that each gives.
struct CloseWay {
  const char* name;
  UINT msg;
  WPARAM wParam;
  INT_PTR result;
};

const CloseWay kCloseWays[] = {
    {"WM_CLOSE", WM_CLOSE, 0, IDCANCEL},
    {"close command", WM_SYSCOMMAND, SC_CLOSE, IDCANCEL},
    {"Esc", WM_COMMAND, IDCANCEL, IDCANCEL},
    {"Enter", WM_COMMAND, IDOK, IDOK},
};

void PostClose(HWND hWnd, const CloseWay& way) { ::PostMessageA(hWnd, way.msg, way.wParam, 0); }

int RowCount(HWND dialog, int k) {
  return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, kLists[k]), LVM_GETITEMCOUNT, 0, 0));
}

int AllRows(HWND dialog) {
  int rows = 0;
  for (int k = 0; k < 4; ++k) rows += RowCount(dialog, k);
  return rows;
}

// The Photo summary, set last by a load, has left its initial text.
bool Loaded(HWND dialog) { return qorui::WindowText(::GetDlgItem(dialog, IDC_TXT_PHOTO_SUM)) != kPhotoInitial; }

// A card with perCategory recordings in each category.
std::string CardOf(int perCategory) {
  std::string description = "disk 2\n";
  for (const QorCategoryDef& c : g_QorCategories) {
    for (int i = 0; i < perCategory; ++i)
      description += qorui::CardLine(c.name, std::string(1, c.name[0]) + std::to_string(1000 + i), c.kinds[0]);
  }
  return description;
}

// What every round leaves behind once its window is gone.
void ExpectLibraryLeftLast(const StandIn& lib, const std::string& round) {
  EXPECT_EQ(lib.Busy(), 0) << round << ": a thread was still inside the library after the window went";
  EXPECT_EQ(lib.LastEntry(), "QOR_Delete") << round << ": the context was not closed after the last call";
  EXPECT_EQ(lib.Calls("QOR_Create"), 1) << round;
  EXPECT_EQ(lib.Calls("QOR_Delete"), 1) << round;
}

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

// Windows of the viewer's class, the main window as the application's main
// window, and a watchdog for every round.
class CloseDuringWork : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(qorui::PrepareWindows()); }

  void SetUp() override { ASSERT_TRUE(m_watchdog.Ready()); }

  // Runs round 0 as a warm-up, takes the process's thread and handle
  // counts, then the other rounds; after each round the threads must
  // settle back to the baseline. A round returns after its window is gone.
  void RunLoop(const char* loop, int rounds, const std::function<void(int round, const std::string& name)>& round) {
    LoopStats& s = m_stats;
    s = LoopStats();
    const DWORD loopStart = ::GetTickCount();
    for (int r = 0; r <= rounds; ++r) {
      const std::string name = std::string(loop) + " round " + std::to_string(r);
      const DWORD start = ::GetTickCount();
      round(r, name);
      s.slowestRoundMs = std::max(s.slowestRoundMs, ::GetTickCount() - start);
      if (HasFailure()) break;
      if (r == 0) {
        s.baselineThreads = SteadyThreads();
        s.baselineHandles = ProcessHandles();
        continue;
      }
      ++s.rounds;
      const int threads = ThreadsSettledTo(s.baselineThreads);
      s.mostThreadsAfterRound = std::max(s.mostThreadsAfterRound, threads);
      if (threads > s.baselineThreads) {
        ADD_FAILURE() << name << ": " << threads << " threads after the round, " << s.baselineThreads
                      << " before the loop";
        break;
      }
    }
    s.totalMs = ::GetTickCount() - loopStart;
    s.threadsAtEnd = SteadyThreads();
    s.handlesAtEnd = ProcessHandles();
    if (!HasFailure()) {
      EXPECT_EQ(s.rounds, rounds);
      EXPECT_LE(s.threadsAtEnd, s.baselineThreads);
      EXPECT_GT(s.baselineHandles, 0) << "the process's handle count cannot be had";
      EXPECT_LE(s.handlesAtEnd, s.baselineHandles + kHandleMargin) << "handles leaked over the loop";
    }
    std::printf(
        "[ loop     ] %s: %d rounds after the warm-up in %lu ms (slowest round %lu ms, slowest close "
        "%lu ms, slowest wait for the threads %lu ms); threads %d before, at most %d after a round, %d "
        "at the end; handles %ld before, %ld at the end\n",
        loop, s.rounds, static_cast<unsigned long>(s.totalMs), static_cast<unsigned long>(s.slowestRoundMs),
        static_cast<unsigned long>(s.slowestCloseMs), static_cast<unsigned long>(s.slowestEndMs), s.baselineThreads,
        s.mostThreadsAfterRound, s.threadsAtEnd, s.baselineHandles, s.handlesAtEnd);
    RecordProperty("rounds", s.rounds);
    RecordProperty("milliseconds", static_cast<int>(s.totalMs));
  }

  // Runs the window modally with the driver's steps, as the application's
  // main window (as in the program, the progress dialog belongs to it).
  INT_PTR RunWindow(Driver& driver, CQorFileListDlg& dlg) {
    INT_PTR result = 0;
    m_app.m_pMainWnd = &dlg;
    driver.Run([&] { result = dlg.DoModal(); });
    m_app.m_pMainWnd = nullptr;
    return result;
  }

  // The close was posted at closedAt, the modal run ended at runEnded and
  // the window object is gone now; the time it took to go.
  DWORD NoteEnd(DWORD closedAt, DWORD runEnded) {
    if (closedAt != 0) m_stats.slowestCloseMs = std::max(m_stats.slowestCloseMs, runEnded - closedAt);
    const DWORD ending = ::GetTickCount() - runEnded;
    m_stats.slowestEndMs = std::max(m_stats.slowestEndMs, ending);
    return ending;
  }

  // The next worker's first pass checks the card at once rather than after
  // a pass without a check, when it starts in the second that the previous
  // worker's last pass saw.
  static void CheckAtFirstPass() { CSchedule::s_nLastSecond = 60; }

  Watchdog m_watchdog;
  CWinApp m_app;
  CardOnDriveF m_drives;
  LoopStats m_stats;
};

// The load meets the close inside its list call or while its rows come in
// (4,000 recordings, no delay: the window takes rows in batches, and this
// many keep coming in over many of the driver's looks), closed each of the
// four ways in turn. The list call blocks 1.5 s, longer than the card watch
// takes to stop, so that a load that the window did not wait for would still
// be inside the library when the window has gone.
TEST_F(CloseDuringWork, WhileTheListsLoad) {
  const int kPerCategory = 1000;
  const std::string recordings = CardOf(kPerCategory);
  qortest::TempCard card;
  RunLoop("load", Rounds(20), [&](int r, const std::string& name) {
    const bool inListCall = r % 2 == 0;
    ASSERT_TRUE(card.Describe(recordings + (inListCall ? qortest::DelayLine("list", 1500) : std::string())));
    const CloseWay& way = kCloseWays[(r / 2) % 4];
    const std::string round = name + (inListCall ? " (in the list call, " : " (rows coming in, ") + way.name + ")";
    INT_PTR result = 0;
    bool timedOut = false;
    std::size_t boxes = 0;
    LONG listCallsWhenGone = -1;
    DWORD runEnded = 0;
    bool workAtClose = false;
    DWORD closedAt = 0;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        driver.Then([&] {
          HWND h = dlg.m_hWnd;
          if (h == nullptr || !::IsWindowVisible(h)) return false;
          const LONG listCalls = lib.Calls("QOR_Get_File_List_tt");
          const int rows = AllRows(h);
          if (inListCall)
            workAtClose = listCalls >= 1 && lib.Busy() > 0 && lib.LastEntry() == "QOR_Get_File_List_tt";
          else
            workAtClose = rows > 0 && !Loaded(h);
          if (!workAtClose) return false;
          PostClose(h, way);
          closedAt = ::GetTickCount();
          return true;
        });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        listCallsWhenGone = lib.Calls("QOR_Get_File_List_tt");
        timedOut = driver.TimedOut();
        boxes = driver.Boxes().size();
      }
      NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(workAtClose) << round << ": the close came while the load was at work";
      EXPECT_EQ(result, way.result) << round;
      EXPECT_EQ(boxes, 0u) << round;
      EXPECT_LE(lib.Calls("QOR_Get_File_List_tt"), listCallsWhenGone + 1)
          << round << ": the load went on after the window had gone";
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
  });
}

// When the close meets the card watch inside the device check.
enum class CheckCase {
  NoCard,        // no card: the first check that the window's run meets
  CardArriving,  // the card comes while the window is open: the check that finds it
  CardLoaded,    // the card is in place: a check after the lists were loaded
};

const struct {
  CheckCase when;
  const char* name;
} kCheckCases[] = {
    {CheckCase::NoCard, "no card"},
    {CheckCase::CardArriving, "card arriving"},
    {CheckCase::CardLoaded, "lists loaded"},
};

// The device check blocks 300 ms, with the card and without; the window is
// closed each of the four ways while the card watch is inside it. Without a
// card the stand-in reads its delay from a folder whose description says
// that the card is out.
TEST_F(CloseDuringWork, WhileTheCardWatchChecks) {
  const std::string delay = qortest::DelayLine("check", 300);
  qortest::TempCard card(CardOf(2) + delay);
  qortest::TempFolder absentCard;
  ASSERT_TRUE(qortest::WriteFile(absentCard.File("card.txt"), qortest::kCardOutLine + delay));
  const std::string absent = absentCard.Path();
  RunLoop("card watch", Rounds(20), [&](int r, const std::string& name) {
    const CheckCase when = kCheckCases[r % 3].when;
    const CloseWay& way = kCloseWays[(r / 3) % 4];
    const std::string round = name + " (" + kCheckCases[r % 3].name + ", " + way.name + ")";
    qortest::ScopedEnv cardDir("QOR_CARD_DIR", when == CheckCase::CardLoaded ? card.Path().c_str() : absent.c_str());
    INT_PTR result = 0;
    bool timedOut = false;
    std::size_t boxes = 0;
    bool inCheckAtClose = false;
    bool loadedAtClose = false;
    LONG checksWhenGone = -1;
    DWORD closedAt = 0;
    DWORD runEnded = 0;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        if (when == CheckCase::CardArriving) {
          // Between two checks, so that the next one finds the card
          // and lasts long enough to be met.
          driver.Then([&] {
            if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd) || lib.Busy() > 0) return false;
            ::SetEnvironmentVariableA("QOR_CARD_DIR", card.Path().c_str());
            return true;
          });
        }
        driver.Then([&] {
          HWND h = dlg.m_hWnd;
          if (h == nullptr || !::IsWindowVisible(h)) return false;
          const bool loaded = Loaded(h);
          inCheckAtClose =
              lib.Busy() > 0 && lib.LastEntry() == "QOR_Check_Qor_Device" && loaded == (when == CheckCase::CardLoaded);
          if (!inCheckAtClose) return false;
          loadedAtClose = loaded;
          PostClose(h, way);
          closedAt = ::GetTickCount();
          return true;
        });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        checksWhenGone = lib.Calls("QOR_Check_Qor_Device");
        timedOut = driver.TimedOut();
        boxes = driver.Boxes().size();
      }
      const DWORD ending = NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(inCheckAtClose) << round << ": the close came while the worker was inside the check";
      EXPECT_EQ(result, way.result) << round;
      EXPECT_EQ(boxes, 0u) << round;
      // A pass that had begun may still check once.
      EXPECT_LE(lib.Calls("QOR_Check_Qor_Device"), checksWhenGone + 1)
          << round << ": the worker went on after the window had gone";
      EXPECT_EQ(lib.Calls("QOR_Get_File_Flag"), loadedAtClose ? 1 : 0) << round << ": loads";
      // The worker ends after its check and its sleep of a second.
      EXPECT_LT(ending, 3000u) << round << ": the window waited too long for the worker";
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
  });
}

// What a window hook sees as windows of the thread go.
class DestroyWatch {
 public:
  explicit DestroyWatch(std::function<void(HWND)> onDestroy)
      : m_hook(WH_CBT, [onDestroy = std::move(onDestroy)](int nCode, WPARAM wParam, LPARAM) {
          if (nCode == HCBT_DESTROYWND) onDestroy(reinterpret_cast<HWND>(wParam));
        }) {}
  bool Ready() const { return m_hook.Hooked(); }

 private:
  qorui::ThreadHook m_hook;
};

// Ways to close during an export: messages to the progress dialog (Esc,
// Enter, OK, Cancel, the close command and WM_CLOSE), to the main window,
// or both.
struct ExportClose {
  const char* name;
  bool progressKeys;
  const CloseWay* mainWay;   // posted to the main window during the make call, or none
  bool mainEndsAfterExport;  // else the round closes it once the progress dialog has gone
};

const ExportClose kExportCloses[] = {
    {"WM_CLOSE to the main window", false, &kCloseWays[0], true},
    // The system ignores the system commands of a disabled window.
    {"close command to the disabled main window", false, &kCloseWays[1], false},
    {"keys to the progress dialog and Esc to the main window", true, &kCloseWays[2], true},
    {"keys to the progress dialog only", true, nullptr, false},
    {"Enter to the main window", false, &kCloseWays[3], true},
};

const char kClosingNote[] = " - closes when the export has ended";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the main window shows once a close during an export has been handled.
struct MainAfterClose {
  bool looked = false;
  bool exportRunning = false;  // the worker was still at work then
  bool visible = false;
  bool owned = true;       // a window with an owner has no taskbar entry
  bool toolWindow = true;  // nor has a tool window
  std::string title;
};

MainAfterClose LookAtMain(HWND main) {
  MainAfterClose seen;
  seen.looked = true;
  seen.exportRunning = ExportCommands::ExportRunning();
  seen.visible = ::IsWindowVisible(main) != FALSE;
  seen.owned = ::GetWindow(main, GW_OWNER) != nullptr;
  seen.toolWindow = (::GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  seen.title = qorui::WindowText(main);
  return seen;
}

// An export of two event recordings whose make calls block 300 ms each: the
// close comes while the worker is inside the first. The main window stays in
// view with its taskbar entry, says that it closes when the export has ended
// and is still there when the completion prompt has been answered; the
// progress dialog stays until the worker has made both files, the prompt
// comes, and then the main window goes, with the result of its close.
TEST_F(CloseDuringWork, WhileAnExportRuns) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EVA1", 'E') + qorui::CardLine("Event", "EVB2", 'E') +
                         qortest::DelayLine("make", 300));
  qorui::ScratchOutputFolder folder(true);
  const std::vector<std::string> kFiles = {"EVA1.avi", "EVB2.avi"};
  const int kWays = static_cast<int>(sizeof kExportCloses / sizeof kExportCloses[0]);
  RunLoop("export", Rounds(10), [&](int r, const std::string& name) {
    const ExportClose& how = kExportCloses[r % kWays];
    const std::string round = name + " (" + how.name + ")";
    INT_PTR result = 0;
    bool timedOut = false;
    std::vector<qorui::BoxSeen> boxes;
    HWND main = nullptr;
    HWND progress = nullptr;
    bool inMakeAtClose = false;
    DWORD closedAt = 0;
    DWORD runEnded = 0;
    // At the progress dialog's end: the worker's make calls and files.
    LONG makesAtProgressEnd = -1;
    bool filesAtProgressEnd = false;
    bool progressEnded = false;
    bool mainWentFirst = false;
    bool mainVisibleAtProgressEnd = false;
    bool mainOpenAfterExport = false;
    MainAfterClose afterClose;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      DestroyWatch watch([&](HWND h) {
        if (h == main && !progressEnded) mainWentFirst = true;
        if (h != progress || progress == nullptr) return;
        progressEnded = true;
        mainVisibleAtProgressEnd = ::IsWindowVisible(main) != FALSE;
        makesAtProgressEnd = lib.Calls("QOR_Make_Avi_File");
        filesAtProgressEnd = qorui::ScratchOutputFolder::Files() == kFiles;
      });
      ASSERT_TRUE(watch.Ready());
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        driver
            .Then([&] {
              main = dlg.m_hWnd;
              if (main == nullptr || !::IsWindowVisible(main) || RowCount(main, 0) != 2) return false;
              HWND list = ::GetDlgItem(main, IDC_LIST_EVENT);
              ListView_SetCheckState(list, 0, TRUE);
              ListView_SetCheckState(list, 1, TRUE);
              ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_BTN_EVENT_AVI, BN_CLICKED),
                             reinterpret_cast<LPARAM>(::GetDlgItem(main, IDC_BTN_EVENT_AVI)));
              return true;
            })
            .Then([&] {
              progress = qorui::FindProgressDialog();
              inMakeAtClose = progress != nullptr && lib.Calls("QOR_Make_Avi_File") == 1 && lib.Busy() > 0;
              if (!inMakeAtClose) return false;
              if (how.progressKeys) qorui::PostClosingKeys(progress);
              if (how.mainWay != nullptr) PostClose(main, *how.mainWay);
              closedAt = ::GetTickCount();
              return true;
            })
            .Then([&] {
              afterClose = LookAtMain(main);
              return true;
            })
            .Then([&] {
              if (!progressEnded) return false;
              mainOpenAfterExport = ::IsWindowVisible(main) != FALSE;
              if (mainOpenAfterExport) {
                PostClose(main, kCloseWays[0]);
                closedAt = ::GetTickCount();
              }
              return true;
            });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        timedOut = driver.TimedOut();
        boxes = driver.Boxes();
      }
      NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(inMakeAtClose) << round << ": the close came while the worker was inside the make call";
      EXPECT_EQ(result, how.mainEndsAfterExport ? how.mainWay->result : IDCANCEL) << round;
      EXPECT_TRUE(progressEnded) << round;
      EXPECT_FALSE(mainWentFirst) << round;
      ASSERT_TRUE(afterClose.looked) << round;
      EXPECT_TRUE(afterClose.exportRunning) << round << ": the main window was looked at after the export";
      EXPECT_TRUE(afterClose.visible) << round << ": the close hid the main window during the export";
      EXPECT_FALSE(afterClose.owned) << round;
      EXPECT_FALSE(afterClose.toolWindow) << round;
      EXPECT_EQ(EndsWith(afterClose.title, kClosingNote), how.mainEndsAfterExport)
          << round << ": title \"" << afterClose.title << "\"";
      EXPECT_TRUE(mainVisibleAtProgressEnd) << round << ": the main window was out of view at the prompt";
      EXPECT_EQ(mainOpenAfterExport, !how.mainEndsAfterExport) << round;
      EXPECT_EQ(makesAtProgressEnd, 2) << round << ": the progress dialog ended before its worker";
      EXPECT_TRUE(filesAtProgressEnd) << round << ": the progress dialog ended before its worker";
      ASSERT_EQ(boxes.size(), 1u) << round;
      EXPECT_EQ(boxes[0].title, "Saved") << round;
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
    for (const std::string& file : qorui::ScratchOutputFolder::Files())
      ::DeleteFileA(qorui::ScratchOutputFolder::File(file).c_str());
  });
}

// How long one make call may run once the window is closed, set for a test
// and put back after it, and the steps the window took as blocked.
class ExportCallBound {
 public:
  explicit ExportCallBound(unsigned ms) { ExportCommands::SetExportCallBound(ms); }
  ~ExportCallBound() { ExportCommands::SetExportCallBound(ExportPlan::kMakeCallBoundMs); }
  ExportCallBound(const ExportCallBound&) = delete;
  ExportCallBound& operator=(const ExportCallBound&) = delete;

  std::vector<std::string> BlockedSteps() const {
    std::vector<std::string> steps;
    for (const BlockedCallLog::Report& report : m_log.Reports()) {
      if (report.what == "export") steps.push_back(report.step);
    }
    return steps;
  }

 private:
  BlockedCallLog m_log;
};

LONG MakeCalls(const StandIn& lib) {
  return lib.Calls("QOR_Make_Avi_File") + lib.Calls("QOR_Make_Picture_File") + lib.Calls("QOR_Make_Qor_File");
}

// The window closed at the start of an export that takes longer than the
// bound in all, each make call well within it: the export goes on to its
// last recording and its prompt; nothing is taken as blocked, not even when
// the steps around each make (here the device check after it) take longer
// than the bound. Then one make call of each kind that runs past the bound
// is, and the step named is that recording's make.
TEST_F(CloseDuringWork, AHealthyExportLongerThanTheBoundFinishes) {
  struct Case {
    int category;
    const char* prefix;     // of the recordings' names
    int button;             // the export's button
    const char* extension;  // of the files made (a photo keeps its name)
    unsigned makeMs;        // each make call's delay
    unsigned checkMs;       // each device check's delay
    int recordings;
    unsigned boundMs;
    const char* blockedStep;  // the step taken as blocked, or none
  };
  const Case cases[] = {
      // 8 x 300 ms
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 300, 0, 8, 1500, nullptr},
      // 2 x (200 ms make, 1.7 s check after it): a tick of the window's
      // once-a-second look falls more than the bound after the start of
      // each recording's export, but never inside a make call
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 200, 1700, 2, 500, nullptr},
      // one call of 4 s of each kind
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 4000, 0, 1, 1500, "converting EV10 to AVI"},
      {QorCategoryPhoto, "PH", IDC_BTN_PHOTO_JPG, "", 4000, 0, 1, 1500, "saving the photo PH10"},
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_BACKUP, ".qor", 4000, 0, 1, 1500, "copying EV10 as QOR"},
  };
  for (const Case& c : cases) {
    std::string delay = qortest::DelayLine("make", c.makeMs);
    if (c.checkMs != 0) delay += qortest::DelayLine("check", c.checkMs);
    SCOPED_TRACE(delay + "button " + std::to_string(c.button));
    std::string description = "disk 2\n" + delay;
    std::vector<std::string> files;
    for (int i = 0; i < c.recordings; ++i) {
      const std::string name = c.prefix + std::to_string(10 + i);
      description += qorui::CardLine(g_QorCategories[c.category].name, name, g_QorCategories[c.category].kinds[0]);
      files.push_back(name + c.extension);
    }
    qortest::TempCard card(description);
    qorui::ScratchOutputFolder folder(true);
    const ExportCallBound bound(c.boundMs);
    qorui::BoundStandIn lib("standard");
    ASSERT_TRUE(lib.Ready());
    const Watchdog::Armed armed(m_watchdog, "export past the bound", &lib, 60000);
    CheckAtFirstPass();
    HWND main = nullptr;
    DWORD closedAt = 0, progressGoneAt = 0;
    INT_PTR result = 0;
    std::vector<qorui::BoxSeen> boxes;
    const int checkAll = qorui::kCheckAll[c.category];
    {
      Driver driver(kDriverTimeoutMs * 2);
      CQorFileListDlg dlg;
      dlg.m_pCardDevices = &m_drives;
      driver
          .Then([&] {
            main = dlg.m_hWnd;
            if (main == nullptr || !::IsWindowVisible(main) || RowCount(main, c.category) != c.recordings) return false;
            ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(checkAll, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(main, checkAll)));
            ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(main, c.button)));
            return true;
          })
          .Then([&] {
            if (qorui::FindProgressDialog() == nullptr || MakeCalls(lib) != 1) return false;
            PostClose(main, kCloseWays[0]);
            closedAt = ::GetTickCount();
            return true;
          })
          .Then([&] {
            if (qorui::FindProgressDialog() != nullptr) return false;
            progressGoneAt = ::GetTickCount();
            return true;
          });
      result = RunWindow(driver, dlg);
      boxes = driver.Boxes();
      EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GT(progressGoneAt - closedAt, c.boundMs) << "the export outlasted the bound";
    EXPECT_EQ(bound.BlockedSteps(),
              c.blockedStep != nullptr ? std::vector<std::string>{c.blockedStep} : std::vector<std::string>{});
    EXPECT_EQ(MakeCalls(lib), c.recordings) << "every recording was made";
    EXPECT_EQ(qorui::ScratchOutputFolder::Files(), files);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Saved");
    ExpectLibraryLeftLast(lib, delay);
  }
}

}  // namespace
