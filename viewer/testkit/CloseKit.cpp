/*
 * Support for tests that close the viewer's windows while work is running, and then check that
 * nothing stays behind. A loop runs a warm-up round, takes the process's thread and handle counts
 * as a baseline, and holds the later rounds against it. Within a round, helpers describe a card,
 * run the main dialog, post a way of closing it and check the order of library calls. A watchdog
 * on its own thread ends the whole process when an armed step outlasts its deadline, so that a
 * hang becomes a message.
 */
#include "CloseKit.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ExportCommands.h"
#include "ExportPlan.h"
#include "QorLibValues.h"
#include "Schedule.h"
#include "resource.h"

namespace qorui {

int Rounds(int byDefault) {
  char text[16] = {};
  const DWORD n = ::GetEnvironmentVariableA("QOR_CLOSE_ROUNDS", text, sizeof text);
  // On success n is the length without the terminator; a value too long for the buffer gives the
  // size needed instead, 16 or more. So "25" gives 25, while an unset, overlong, negative or
  // non-numeric value gives the default.
  const int rounds = n > 0 && n < sizeof text ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : byDefault;
}

int ProcessThreads() {
  // A thread snapshot covers the whole system, whatever process id is passed, so the loop has to
  // pick this process's entries. A failed snapshot gives -1.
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

namespace {

// The system's handle table with one entry per open handle of every process.
struct HandleEntry {
  // Order and sizes follow the system's own record. Just processId is read, but the other fields
  // keep it and the next entry at the right offsets.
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
  // Declared with one element, but count of them follow in the buffer.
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
  // Starts at 64 KiB and grows to the larger of double the size and the reported need. The table
  // can grow between two calls, hence a loop. At 64 MiB it gives up, and the status left over
  // turns into -1.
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

}  // namespace

long ProcessHandles() {
  DWORD count = 0;
  // A count of 0 is treated like a failure, since a running process has handles.
  if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<long>(count);
  return HandlesInSystemTable();
}

// Threads end some time after the work that used them, so the count is taken once it has held for
// 300 ms. After 3 seconds the latest count is returned even if it still changes.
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

// Returns at once when the count is low enough, otherwise polls for up to 500 ms. The result may
// still be above atMost; judging that is up to the caller.
int ThreadsSettledTo(int atMost) {
  int now = ProcessThreads();
  for (const DWORD start = ::GetTickCount(); now > atMost && ::GetTickCount() - start < 500; ::Sleep(20))
    now = ProcessThreads();
  return now;
}

// The new thread uses this object at once, so the event and the guarded fields must be initialised
// before m_thread. The order of declaration in the class decides that, not this list.
Watchdog::Watchdog()
    : m_wake(::CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_thread(::CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr)) {}

// The flag is set before the event, so the woken thread sees it. The event is closed last, because
// the thread waits on it until it returns.
Watchdog::~Watchdog() {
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

// Replaces any earlier deadline. The event makes the thread work out its wait anew, as it may be
// sleeping without limit. pLib is borrowed and must stay alive until Disarm.
void Watchdog::Arm(const std::string& what, const qortest::StandIn* pLib, DWORD ms) {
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

void Watchdog::Disarm() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_armed = false;
    // Dropped under the lock, so the library object may be destroyed once Disarm has returned.
    m_pLib = nullptr;
  }
  ::SetEvent(m_wake);
}

DWORD WINAPI Watchdog::Run(LPVOID pParam) {
  static_cast<Watchdog*>(pParam)->Watch();
  return 0;
}

void Watchdog::Watch() {
  for (;;) {
    // Stays without limit while nothing is armed. Any wake-up, by event or by time, just leads to
    // a fresh look at the state.
    DWORD wait = INFINITE;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (m_quit) return;
      if (m_armed) {
        const ULONGLONG now = ::GetTickCount64();
        // Fire does not return, so the subtraction below cannot go under zero. It runs with the
        // lock held, so a late Disarm cannot clear m_pLib while the message is built.
        if (now >= m_deadline) Fire();
        wait = static_cast<DWORD>(m_deadline - now);
      }
    }
    ::WaitForSingleObject(m_wake, wait);
  }
}

void Watchdog::Fire() {
  std::fprintf(stderr,
               "\nHANG: %s did not end within %lu ms (library calls running: %ld, last call: %s, "
               "threads: %d); the test ends here\n",
               m_what.c_str(), static_cast<unsigned long>(m_bound), m_pLib ? m_pLib->Busy() : -1L,
               m_pLib ? m_pLib->LastEntry().c_str() : "?", ProcessThreads());
  // TerminateProcess does not flush the C streams, so the message and the test output so far would
  // be lost without this.
  std::fflush(stderr);
  std::fflush(stdout);
  ::TerminateProcess(::GetCurrentProcess(), 3);
  for (;;) ::Sleep(INFINITE);
}

// Esc and Enter appear as the commands a dialog makes of these keys, so no keyboard focus is
// needed.
const CloseWay kCloseWays[4] = {
    {"WM_CLOSE", WM_CLOSE, 0, IDCANCEL},
    {"close command", WM_SYSCOMMAND, SC_CLOSE, IDCANCEL},
    {"Esc", WM_COMMAND, IDCANCEL, IDCANCEL},
    {"Enter", WM_COMMAND, IDOK, IDOK},
};

// Posted, not sent: the call returns at once and the window handles the message from its own loop,
// as it would a user's action.
void PostClose(HWND hWnd, const CloseWay& way) { ::PostMessageA(hWnd, way.msg, way.wParam, 0); }

int RowCount(HWND dialog, int k) {
  return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, kLists[k]), LVM_GETITEMCOUNT, 0, 0));
}

int AllRows(HWND dialog) {
  int rows = 0;
  for (int k = 0; k < 4; ++k) rows += RowCount(dialog, k);
  return rows;
}

// Judged by the photo total alone: the load counts as done once that text is no longer its initial
// one.
bool Loaded(HWND dialog) { return WindowText(::GetDlgItem(dialog, IDC_TXT_PHOTO_SUM)) != kPhotoInitial; }

// Card text for disk 2 with perCategory files in each category. For 2, a category whose name
// begins with E gets E1000 and E1001, of its first kind.
std::string CardOf(int perCategory) {
  std::string description = "disk 2\n";
  for (const QorCategoryDef& c : g_QorCategories) {
    for (int i = 0; i < perCategory; ++i)
      description += CardLine(c.name, std::string(1, c.name[0]) + std::to_string(1000 + i), c.kinds[0]);
  }
  return description;
}

// Call after the window has gone. One context must have been created and deleted, with the
// deletion as the last library call; a worker that called in later would change LastEntry.
void ExpectLibraryLeftLast(const qortest::StandIn& lib, const std::string& round) {
  EXPECT_EQ(lib.Busy(), 0) << round << ": a thread was still inside the library after the window went";
  EXPECT_EQ(lib.LastEntry(), "QOR_Delete") << round << ": the context was not closed after the last call";
  EXPECT_EQ(lib.Calls("QOR_Create"), 1) << round;
  EXPECT_EQ(lib.Calls("QOR_Delete"), 1) << round;
}

LONG MakeCalls(const qortest::StandIn& lib) {
  return lib.Calls("QOR_Make_Avi_File") + lib.Calls("QOR_Make_Picture_File") + lib.Calls("QOR_Make_Qor_File");
}

DestroyWatch::DestroyWatch(std::function<void(HWND)> onDestroy)
    : m_hook(WH_CBT, [onDestroy = std::move(onDestroy)](int nCode, WPARAM wParam, LPARAM) {
        // This notice comes before the window is destroyed, so its handle is still valid inside
        // onDestroy.
        if (nCode == HCBT_DESTROYWND) onDestroy(reinterpret_cast<HWND>(wParam));
      }) {}

ExportCallBound::ExportCallBound(unsigned ms) { ExportCommands::SetExportCallBound(ms); }

// Puts back the plan's standard bound, not the value found on construction, so two of these
// objects should not overlap.
ExportCallBound::~ExportCallBound() { ExportCommands::SetExportCallBound(ExportPlan::kMakeCallBoundMs); }

std::vector<std::string> ExportCallBound::BlockedSteps() const {
  std::vector<std::string> steps;
  for (const BlockedCallLog::Report& report : m_log.Reports()) {
    // Reports of other workers, such as the card watch, are left out.
    if (report.what == "export") steps.push_back(report.step);
  }
  return steps;
}

// Runs rounds + 1 times: round 0 warms up and is not counted. A failure ends the loop, and the end
// checks are then skipped, but the summary is still printed and recorded.
void CloseDuringWork::RunLoop(const char* loop, int rounds,
                              const std::function<void(int round, const std::string& name)>& round) {
  LoopStats& s = m_stats;
  s = LoopStats();
  const DWORD loopStart = ::GetTickCount();
  for (int r = 0; r <= rounds; ++r) {
    const std::string name = std::string(loop) + " round " + std::to_string(r);
    const DWORD start = ::GetTickCount();
    round(r, name);
    s.slowestRoundMs = std::max(s.slowestRoundMs, ::GetTickCount() - start);
    if (HasFailure()) break;
    // The first round may create threads and handles that the system or libraries keep for good.
    // Measuring after it keeps these from looking like leaks.
    if (r == 0) {
      s.baselineThreads = SteadyThreads();
      s.baselineHandles = ProcessHandles();
      continue;
    }
    ++s.rounds;
    // Checked after each counted round, so a thread left behind is reported with the round that
    // left it. Handles are compared once, at the end, and with a margin.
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

INT_PTR CloseDuringWork::RunWindow(Driver& driver, CQorFileListDlg& dlg) {
  INT_PTR result = 0;
  // The application points to the dialog just while it runs; clearing it afterwards keeps a
  // pointer to a destroyed window from staying behind.
  m_app.m_pMainWnd = &dlg;
  driver.Run([&] { result = dlg.DoModal(); });
  m_app.m_pMainWnd = nullptr;
  return result;
}

// Splits the end of a round in two. With closedAt 1000, runEnded 1250 and a call at 1300, the
// close took 250 ms and the wait for the threads 50, which is returned. A closedAt of 0 means no
// close time was noted.
DWORD CloseDuringWork::NoteEnd(DWORD closedAt, DWORD runEnded) {
  if (closedAt != 0) m_stats.slowestCloseMs = std::max(m_stats.slowestCloseMs, runEnded - closedAt);
  const DWORD ending = ::GetTickCount() - runEnded;
  m_stats.slowestEndMs = std::max(m_stats.slowestEndMs, ending);
  return ending;
}

// No second equals 60, so the next pass sees a change and checks the card without waiting for the
// clock.
void CloseDuringWork::CheckAtFirstPass() { CSchedule::s_nLastSecond = 60; }

}  // namespace qorui
