// One stress round of the real QorFileList.exe, driven from outside as a
// person would use it: start, card in and out, loads, Reload's message box
// without a card, right-click details, ticking, AVI and JPG exports, the about
// box, closing. A watchdog sends WM_NULL to the main window every 500 ms;
// when it goes unanswered for 10 s (or a step waits past its bound), every
// thread's stack of the viewer is recorded with Wine's debugger, with the
// host threads of the process as /proc shows them, before the viewer is
// ended.
//
// Usage (see README.md beside this file):
//   cmake/wine-run win32 build/win32/viewer/app/stress/stress_round.exe
//       [--cycles N] [--optional-cycles N] [--out FOLDER] [--no-optional-pass]
//   --no-details leaves out the right-click details menus.
//   --no-remote-memory never reads or writes the viewer's memory.
//   --slow-capture MS also records the stacks (up to 3 times) when the
//   window goes MS without answering, well short of a stall.
//   --check-watchdog suspends the viewer's window thread instead of the
//   flows: the round must end as a stall (2) with the stacks recorded.
// Exit code: 0 every flow passed, 1 a step failed (window answering), 2 the
// window stopped answering (stall), 3 the viewer ended wrongly, 4 set-up error.
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include "resource.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char kViewerClass[] = "VARNO.QORFILELIST";
const char kIdleTitle[] = "QorFileList";
const char kSavedTitle[] = "Saved";
const char kErrorTitleKorean[] = "\xBF\xA1\xB7\xAF";  // 에러, code page 949
const int kMessageBoxTextId = 0xFFFF;

const DWORD kStartBoundMs = 600000;  // a process start under qemu-i386 takes about a minute
const DWORD kStepBoundMs = 120000;
const DWORD kStallMs = 10000;
const DWORD kPingPeriodMs = 500;

const int kLists[4] = {IDC_LIST_EVENT, IDC_LIST_NORMAL, IDC_LIST_PARK, IDC_LIST_PHOTO};
const int kCheckAll[4] = {IDC_BTN_CHECKALL_EVENT, IDC_BTN_CHECKALL_NORMAL, IDC_BTN_CHECKALL_PARK,
                          IDC_BTN_CHECKALL_PHOTO};
const int kSaveButtons[4] = {IDC_BTN_EVENT_AVI, IDC_BTN_NORMAL_AVI, IDC_BTN_PARK_AVI, IDC_BTN_PHOTO_JPG};

// The card of every round: a few recordings in each list.
struct Recording {
  int category;
  const char* name;
  char kind;
};
const Recording kCard[] = {
    {0, "EV0501_0920", 'E'}, {0, "EV0501_0931", 'E'}, {0, "EV0502_0805", 'E'}, {0, "EV0502_0810", 'e'},
    {1, "NO0501_0900", 'I'}, {1, "NO0501_0901", 'I'}, {1, "NO0501_0902", 'I'}, {1, "NO0501_0903", 'I'},
    {1, "NO0501_0904", 'I'}, {2, "PA0501_2300", 'M'}, {2, "PA0502_0100", 'P'}, {3, "PH0501_0920", 'J'},
    {3, "PH0502_0805", 'j'},
};
const char* const kCategoryWords[4] = {"Event", "Normal", "Park", "Photo"};

// ---------------------------------------------------------------- logging

std::mutex g_logMutex;
FILE* g_log = nullptr;
DWORD g_t0 = 0;

void Log(const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_logMutex);
  const double t = (::GetTickCount() - g_t0) / 1000.0;
  std::printf("[%8.1f] %s\n", t, line);
  std::fflush(stdout);
  if (g_log != nullptr) {
    std::fprintf(g_log, "[%8.1f] %s\n", t, line);
    std::fflush(g_log);
  }
}

// The flow step now running, for the watchdog's record.
std::mutex g_stepMutex;
std::string g_step = "set-up";

void SetStep(const std::string& step) {
  {
    std::lock_guard<std::mutex> lock(g_stepMutex);
    g_step = step;
  }
  Log("step: %s", step.c_str());
}

std::string CurrentStep() {
  std::lock_guard<std::mutex> lock(g_stepMutex);
  return g_step;
}

// ---------------------------------------------------------------- files

std::string g_outFolder;

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return true;
}

bool ReadText(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text->clear();
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  std::fclose(f);
  return true;
}

bool FileExists(const std::string& path) {
  const DWORD attr = ::GetFileAttributesA(path.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Card folder: present while the folder exists (the stand-in's rule).
class Card {
 public:
  Card() {
    char temp[MAX_PATH] = {};
    const DWORD n = ::GetTempPathA(MAX_PATH, temp);
    std::string base(temp, n);
    if (!base.empty() && base.back() == '\\') base.pop_back();
    char name[64];
    std::snprintf(name, sizeof name, "\\qorstress-card-%lu", static_cast<unsigned long>(::GetCurrentProcessId()));
    m_path = base + name;
    ::SetEnvironmentVariableA("QOR_CARD_DIR", m_path.c_str());
  }
  ~Card() { Remove(); }

  bool Insert() {
    ::CreateDirectoryA(m_path.c_str(), nullptr);
    std::string text = "disk 2\n";
    for (const Recording& r : kCard) {
      char line[128];
      std::snprintf(line, sizeof line, "%s %s %c %u %u 30 900 900\n", kCategoryWords[r.category], r.name, r.kind,
                    3u * 1048576u + 4096u * static_cast<unsigned>(std::strlen(r.name)), 60u);
      text += line;
    }
    return WriteText(m_path + "\\card.txt", text);
  }
  void Remove() {
    ::DeleteFileA((m_path + "\\card.txt").c_str());
    ::RemoveDirectoryA(m_path.c_str());
  }

 private:
  std::string m_path;
};

// ---------------------------------------------------------------- windows

std::string ClassOf(HWND h) {
  char name[256] = {};
  ::GetClassNameA(h, name, sizeof name);
  return name;
}

// Window text through a sent WM_GETTEXT, so that reading it needs the
// window's thread; empty with *ok false when the thread does not answer.
std::string TextOf(HWND h, bool* ok = nullptr, DWORD timeoutMs = 5000) {
  char text[512] = {};
  DWORD_PTR got = 0;
  const LRESULT r =
      ::SendMessageTimeoutA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, timeoutMs, &got);
  if (ok != nullptr) *ok = r != 0;
  return r != 0 ? std::string(text) : std::string();
}

LRESULT SendTimed(HWND h, UINT msg, WPARAM wp, LPARAM lp, bool* ok = nullptr, DWORD timeoutMs = 5000) {
  DWORD_PTR result = 0;
  const LRESULT r = ::SendMessageTimeoutA(h, msg, wp, lp, SMTO_NORMAL, timeoutMs, &result);
  if (ok != nullptr) *ok = r != 0;
  return static_cast<LRESULT>(result);
}

struct WindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOfProcess(HWND h, LPARAM lp) {
  WindowSearch* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(h, &pid);
  if (pid == s->pid && ::IsWindowVisible(h)) s->found.push_back(h);
  return TRUE;
}

// Visible top-level windows of a process.
std::vector<HWND> TopWindows(DWORD pid) {
  WindowSearch s{pid, {}};
  ::EnumWindows(&CollectOfProcess, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND FindMessageBox(DWORD pid, const char* title) {
  for (HWND h : TopWindows(pid)) {
    if (ClassOf(h) == "#32770" && ::GetDlgItem(h, kMessageBoxTextId) != nullptr &&
        (title == nullptr || TextOf(h) == title))
      return h;
  }
  return nullptr;
}

HWND FindDialogWithItem(DWORD pid, int item) {
  for (HWND h : TopWindows(pid)) {
    if (ClassOf(h) == "#32770" && ::GetDlgItem(h, item) != nullptr) return h;
  }
  return nullptr;
}

HWND FindPopupMenu(DWORD pid) {
  for (HWND h : TopWindows(pid)) {
    if (ClassOf(h) == "#32768") return h;
  }
  return nullptr;
}

// Memory in the viewer's process for list-view messages that carry pointers.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, SIZE_T size) : m_process(process) {
    m_base = ::VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (m_base != nullptr) ::VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  char* At(SIZE_T offset) const { return static_cast<char*>(m_base) + offset; }
  bool Put(SIZE_T offset, const void* data, SIZE_T size) const {
    return m_base != nullptr && ::WriteProcessMemory(m_process, At(offset), data, size, nullptr);
  }
  bool Get(SIZE_T offset, void* data, SIZE_T size) const {
    return m_base != nullptr && ::ReadProcessMemory(m_process, At(offset), data, size, nullptr);
  }

 private:
  HANDLE m_process;
  void* m_base = nullptr;
};

// ---------------------------------------------------------------- the viewer

class Viewer;
Viewer* g_viewer = nullptr;

// The viewer that the watchdog looks at while a flow runs.
class WatchedViewer {
 public:
  explicit WatchedViewer(Viewer& viewer) { g_viewer = &viewer; }
  ~WatchedViewer() { g_viewer = nullptr; }
  WatchedViewer(const WatchedViewer&) = delete;
  WatchedViewer& operator=(const WatchedViewer&) = delete;
};

// Why a round stopped early.
enum class Outcome { Passed = 0, StepFailed = 1, Stalled = 2, ViewerEnded = 3, SetupError = 4 };

std::atomic<bool> g_stalled{false};
// Set while the viewer's stacks are being recorded: the debugger holds the
// viewer meanwhile, so neither the watchdog nor the steps judge it then.
std::atomic<bool> g_capturing{false};

class Viewer {
 public:
  Viewer(const std::string& exe, const std::string& libraryFolder) {
    std::string command = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    m_started = ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, libraryFolder.c_str(), &si,
                                 &m_pi) != FALSE;
  }
  ~Viewer() {
    if (!m_started) return;
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(m_pi.hProcess, 99);
    ::WaitForSingleObject(m_pi.hProcess, 60000);
    ::CloseHandle(m_pi.hThread);
    ::CloseHandle(m_pi.hProcess);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return m_started; }
  DWORD Pid() const { return m_pi.dwProcessId; }
  // The viewer's first thread, which runs its window.
  HANDLE FirstThread() const { return m_pi.hThread; }
  HANDLE Process() const { return m_pi.hProcess; }
  bool Running() const { return ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT; }
  HWND Main() const { return m_main.load(); }
  void SetMain(HWND h) { m_main = h; }
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
  }
  HWND Item(int id) const { return ::GetDlgItem(Main(), id); }

  HWND FindMainWindow() const {
    for (HWND h = ::FindWindowExA(nullptr, nullptr, kViewerClass, nullptr); h != nullptr;
         h = ::FindWindowExA(nullptr, h, kViewerClass, nullptr)) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(h, &pid);
      if (pid == Pid() && ::IsWindowVisible(h)) return h;
    }
    return nullptr;
  }

  int Rows(int list, bool* ok = nullptr) const {
    return static_cast<int>(SendTimed(Item(kLists[list]), LVM_GETITEMCOUNT, 0, 0, ok));
  }
  bool Checked(int list, int row) const {
    const LRESULT state = SendTimed(Item(kLists[list]), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    return ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
  }
  std::string RowName(int list, int row) const {
    RemoteBuffer buf(Process(), 4096);
    LVITEMA item = {};
    item.iSubItem = 1;
    item.pszText = buf.At(1024);
    item.cchTextMax = 256;
    if (!buf.Put(0, &item, sizeof item)) return std::string();
    bool ok = false;
    SendTimed(Item(kLists[list]), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(buf.At(0)), &ok);
    char text[257] = {};
    if (!ok || !buf.Get(1024, text, 256)) return std::string();
    return text;
  }
  bool SetChecked(int list, int row, bool checked) const {
    RemoteBuffer buf(Process(), 4096);
    LVITEMA item = {};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    if (!buf.Put(0, &item, sizeof item)) return false;
    bool ok = false;
    const LRESULT r = SendTimed(Item(kLists[list]), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(buf.At(0)), &ok);
    return ok && r != 0;
  }
  bool RowPoint(int list, int row, POINT* pt) const {
    RemoteBuffer buf(Process(), 4096);
    RECT rc = {LVIR_BOUNDS, 0, 0, 0};
    if (!buf.Put(0, &rc, sizeof rc)) return false;
    bool ok = false;
    const LRESULT r = SendTimed(Item(kLists[list]), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(buf.At(0)), &ok);
    if (!ok || r == 0 || !buf.Get(0, &rc, sizeof rc)) return false;
    pt->x = rc.left + 60;
    pt->y = (rc.top + rc.bottom) / 2;
    return true;
  }

 private:
  PROCESS_INFORMATION m_pi = {};
  bool m_started = false;
  std::atomic<HWND> m_main{nullptr};
};

// ---------------------------------------------------------------- stacks

std::atomic<int> g_captures{0};

std::vector<DWORD> ThreadsOf(DWORD pid) {
  std::vector<DWORD> ids;
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 te = {};
  te.dwSize = sizeof te;
  for (BOOL more = ::Thread32First(snap, &te); more; more = ::Thread32Next(snap, &te)) {
    if (te.th32OwnerProcessID == pid) ids.push_back(te.th32ThreadID);
  }
  ::CloseHandle(snap);
  return ids;
}

// Runs Wine's debugger against the viewer: attached, it lists the threads,
// prints each of the viewer's threads' backtrace (the snapshot's thread ids)
// and detaches; its output goes to the file.
void CaptureWineStacks(DWORD pid, const std::string& file) {
  const std::string commands = g_outFolder + "\\winedbg-commands.txt";
  char line[128];
  std::snprintf(line, sizeof line, "attach 0x%lx\ninfo process\ninfo thread\n", static_cast<unsigned long>(pid));
  std::string script = line;
  for (DWORD tid : ThreadsOf(pid)) {
    std::snprintf(line, sizeof line, "bt 0x%lx\n", static_cast<unsigned long>(tid));
    script += line;
  }
  script += "detach\nquit\n";
  WriteText(commands, script);

  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE out = ::CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
  HANDLE in = ::CreateFileA(commands.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    Log("stacks: cannot open %s", file.c_str());
    return;
  }
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = out;
  std::string command = "winedbg.exe";
  PROCESS_INFORMATION pi = {};
  const DWORD start = ::GetTickCount();
  if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    Log("stacks: winedbg could not start (error %lu)", ::GetLastError());
  } else {
    if (::WaitForSingleObject(pi.hProcess, 300000) == WAIT_TIMEOUT) {
      Log("stacks: winedbg did not finish within 300 s; ended");
      ::TerminateProcess(pi.hProcess, 98);
    }
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    Log("stacks: winedbg took %.1f s, output in %s", (::GetTickCount() - start) / 1000.0, file.c_str());
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
}

// The host's view of the emulated process's threads (Wine maps / to Z:):
// name, state, kernel wait channel and system call of each.
void CaptureHostThreads(const std::string& file) {
  std::string report;
  WIN32_FIND_DATAA fd;
  HANDLE find = ::FindFirstFileA("Z:\\proc\\*", &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string pid = fd.cFileName;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    if (!ReadText("Z:\\proc\\" + pid + "\\cmdline", &cmdline) || cmdline.find("QorFileList.exe") == std::string::npos ||
        cmdline.find("wine") == std::string::npos)
      continue;
    for (char& c : cmdline)
      if (c == '\0') c = ' ';
    report += "process " + pid + ": " + cmdline + "\n";
    WIN32_FIND_DATAA td;
    HANDLE tasks = ::FindFirstFileA(("Z:\\proc\\" + pid + "\\task\\*").c_str(), &td);
    if (tasks == INVALID_HANDLE_VALUE) continue;
    do {
      const std::string tid = td.cFileName;
      if (tid.empty() || tid.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string dir = "Z:\\proc\\" + pid + "\\task\\" + tid + "\\";
      std::string comm, stat, wchan, syscall;
      ReadText(dir + "comm", &comm);
      ReadText(dir + "stat", &stat);
      ReadText(dir + "wchan", &wchan);
      ReadText(dir + "syscall", &syscall);
      while (!comm.empty() && comm.back() == '\n') comm.pop_back();
      while (!syscall.empty() && syscall.back() == '\n') syscall.pop_back();
      const std::size_t close = stat.rfind(')');
      const std::string state = close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
      report += "  task " + tid + " [" + comm + "] state " + state + " wchan " + wchan + " syscall " + syscall + "\n";
    } while (::FindNextFileA(tasks, &td));
    ::FindClose(tasks);
  } while (::FindNextFileA(find, &fd));
  ::FindClose(find);
  WriteText(file, report);
}

// Records the viewer's threads for a stall or a failed step.
void CaptureStacks(const Viewer& viewer, const char* why) {
  struct Capturing {
    Capturing() { g_capturing = true; }
    ~Capturing() { g_capturing = false; }
  } capturing;
  const int n = ++g_captures;
  char base[64];
  std::snprintf(base, sizeof base, "\\%s-%d", why, n);
  Log("capturing stacks (%s) while step \"%s\" runs", why, CurrentStep().c_str());
  CaptureHostThreads(g_outFolder + base + "-host-threads.txt");
  CaptureWineStacks(viewer.Pid(), g_outFolder + base + "-winedbg.txt");
  CaptureHostThreads(g_outFolder + base + "-host-threads-after.txt");
  WriteText(g_outFolder + base + "-step.txt", CurrentStep() + "\n");
}

// ---------------------------------------------------------------- watchdog

std::atomic<bool> g_watch{false};
// --no-details leaves out the right-click details menus.
bool g_details = true;
// --no-remote-memory never touches the viewer's memory (VirtualAllocEx,
// Read/WriteProcessMemory: under Wine a system APC run by a thread of the
// viewer): rows are ticked with the check-all buttons only, their names are
// taken from the card, and the right-click goes to the first row's place.
bool g_remote = true;
// With --slow-capture MS, the first few times the window goes MS without
// answering (well short of a stall) its stacks are recorded too, to see
// where a slow window spends that time.
DWORD g_slowCaptureMs = 0;
const int kSlowCaptures = 3;

DWORD WINAPI Watchdog(LPVOID) {
  DWORD lastAnswer = ::GetTickCount();
  DWORD slowest = 0;
  int slowCaptures = 0;
  bool capturedThisGap = false;
  while (g_watch.load()) {
    Viewer* v = g_viewer;
    HWND h = v != nullptr ? v->Main() : nullptr;
    if (h == nullptr || !v->Running() || g_capturing.load()) {
      lastAnswer = ::GetTickCount();
      ::Sleep(kPingPeriodMs);
      continue;
    }
    const DWORD sent = ::GetTickCount();
    DWORD_PTR r = 0;
    const bool answered = ::SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &r) != 0;
    const DWORD now = ::GetTickCount();
    if (answered) {
      // The longest time without an answer, to tell a slow window from
      // a stuck one in the log.
      const DWORD gap = now - lastAnswer;
      if (gap > slowest) {
        slowest = gap;
        if (slowest > 1500)
          Log("watchdog: longest time without an answer so far %lu ms (step \"%s\")",
              static_cast<unsigned long>(slowest), CurrentStep().c_str());
      }
      lastAnswer = now;
      capturedThisGap = false;
    } else if (!::IsWindow(h) || !v->Running()) {
      lastAnswer = now;
    } else if (g_slowCaptureMs != 0 && now - lastAnswer >= g_slowCaptureMs && now - lastAnswer < kStallMs &&
               !capturedThisGap && slowCaptures < kSlowCaptures) {
      Log("watchdog: no answer for %lu ms (step \"%s\"): recording where the window is",
          static_cast<unsigned long>(now - lastAnswer), CurrentStep().c_str());
      ++slowCaptures;
      capturedThisGap = true;
      CaptureStacks(*v, "slow");
      lastAnswer = ::GetTickCount();
    } else if (now - lastAnswer >= kStallMs) {
      Log("STALL: main window has not answered WM_NULL for %lu ms; step \"%s\"",
          static_cast<unsigned long>(now - lastAnswer), CurrentStep().c_str());
      CaptureStacks(*v, "stall");
      const bool answersNow = ::SendMessageTimeoutA(h, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r) != 0;
      Log("STALL: after the capture the window %s", answersNow ? "answers again" : "still does not answer");
      ::TerminateProcess(v->Process(), 97);
      g_stalled = true;
      return 0;
    }
    const DWORD spent = ::GetTickCount() - sent;
    if (spent < kPingPeriodMs) ::Sleep(kPingPeriodMs - spent);
  }
  return 0;
}

// ---------------------------------------------------------------- steps

// Waits for a condition while the viewer runs; false past the bound, on a
// stall or when the viewer has ended.
template <typename Cond>
bool WaitFor(const Viewer& viewer, DWORD boundMs, Cond cond) {
  const DWORD start = ::GetTickCount();
  DWORD held = 0;
  for (;;) {
    if (g_stalled.load()) return false;
    if (g_capturing.load()) {
      // The watchdog records the stacks; the time it takes is not the step's.
      ::Sleep(100);
      held += 100;
      continue;
    }
    if (cond()) return true;
    if (!viewer.Running()) return false;
    if (::GetTickCount() - start > boundMs + held) return false;
    ::Sleep(100);
  }
}

class Round {
 public:
  Round(Viewer& viewer, int expected[4]) : m_v(viewer) {
    for (int k = 0; k < 4; ++k) m_expected[k] = expected[k];
  }

  Outcome Fail(const char* what) {
    if (g_stalled.load()) return Outcome::Stalled;
    if (!m_v.Running()) {
      Log("FAIL: the viewer ended during \"%s\" (exit code 0x%lx)", what, static_cast<unsigned long>(m_v.ExitCode()));
      return Outcome::ViewerEnded;
    }
    Log("FAIL: %s (step \"%s\")", what, CurrentStep().c_str());
    CaptureStacks(m_v, "step-failed");
    return Outcome::StepFailed;
  }

  std::string Title() { return TextOf(m_v.Main()); }
  bool CardShown() { return Title().rfind("QorFileList [", 0) == 0; }
  bool Idle() { return Title() == kIdleTitle; }

  bool ListsHold(const int counts[4]) {
    for (int k = 0; k < 4; ++k) {
      bool ok = false;
      if (m_v.Rows(k, &ok) != counts[k] || !ok) return false;
    }
    return true;
  }

  // Answers a message box of the given title with the given button.
  bool AnswerBox(const char* title, int button, std::string* text = nullptr) {
    HWND box = nullptr;
    if (!WaitFor(m_v, kStepBoundMs, [&] { return (box = FindMessageBox(m_v.Pid(), title)) != nullptr; })) return false;
    if (text != nullptr) *text = TextOf(::GetDlgItem(box, kMessageBoxTextId));
    ::PostMessageA(box, WM_COMMAND, button, 0);
    return WaitFor(m_v, kStepBoundMs, [&] { return !::IsWindow(box) || !::IsWindowVisible(box); });
  }

  bool MainEnabled() { return ::IsWindowEnabled(m_v.Main()) != FALSE; }

  Outcome ReloadWithoutCard() {
    SetStep("reload without card: message box");
    ::PostMessageA(m_v.Main(), WM_COMMAND, MAKEWPARAM(IDC_BTN_RELOAD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(m_v.Item(IDC_BTN_RELOAD)));
    if (!AnswerBox(kErrorTitleKorean, IDOK)) return Fail("the no-card message box did not come or did not close");
    SetStep("reload without card: window after the box");
    bool ok = false;
    const std::string title = TextOf(m_v.Main(), &ok);
    if (!ok || title != kIdleTitle) return Fail("title unreadable or wrong after the message box");
    if (!WaitFor(m_v, kStepBoundMs, [&] { return MainEnabled(); }))
      return Fail("main window stays disabled after the message box");
    return Outcome::Passed;
  }

  Outcome InsertAndLoad(Card& card, const char* label) {
    SetStep(std::string("card in: ") + label);
    if (!card.Insert()) return Outcome::SetupError;
    if (!WaitFor(m_v, kStepBoundMs, [&] { return CardShown() && ListsHold(m_expected); }))
      return Fail("the card's lists did not load");
    return Outcome::Passed;
  }

  Outcome RemoveCard(Card& card) {
    SetStep("card out");
    card.Remove();
    const int none[4] = {0, 0, 0, 0};
    if (!WaitFor(m_v, kStepBoundMs, [&] { return Idle() && ListsHold(none); }))
      return Fail("the lists were not emptied after the card went");
    return Outcome::Passed;
  }

  Outcome ReloadWithCard() {
    SetStep("reload with card");
    ::PostMessageA(m_v.Main(), WM_COMMAND, MAKEWPARAM(IDC_BTN_RELOAD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(m_v.Item(IDC_BTN_RELOAD)));
    if (!WaitFor(m_v, kStepBoundMs, [&] { return CardShown() && ListsHold(m_expected); }))
      return Fail("the reload did not fill the lists again");
    return Outcome::Passed;
  }

  Outcome Details(int list) {
    SetStep(std::string("right-click details: ") + kCategoryWords[list]);
    if (m_v.Rows(list) == 0) return Outcome::Passed;
    POINT pt = {60, 30};
    if (g_remote && !m_v.RowPoint(list, 0, &pt)) return Fail("row rectangle not readable");
    HWND hList = m_v.Item(kLists[list]);
    ::PostMessageA(hList, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    ::PostMessageA(hList, WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    HWND menu = nullptr;
    if (!WaitFor(m_v, kStepBoundMs, [&] { return (menu = FindPopupMenu(m_v.Pid())) != nullptr; })) {
      // Recorded once, then the round goes on with the other flows:
      // the menu's absence is a finding of its own, not a stall.
      if (g_stalled.load() || !m_v.Running()) return Fail("the details menu did not show");
      Log("FAIL (round goes on): the details menu did not show (step \"%s\")", CurrentStep().c_str());
      if (m_softFailures++ == 0) CaptureStacks(m_v, "no-menu");
      ::PostMessageA(hList, WM_CANCELMODE, 0, 0);
      ::PostMessageA(m_v.Main(), WM_CANCELMODE, 0, 0);
      return Outcome::Passed;
    }
    SetStep(std::string("right-click details: closing the menu of ") + kCategoryWords[list]);
    ::PostMessageA(m_v.Main(), WM_CANCELMODE, 0, 0);
    if (!WaitFor(m_v, kStepBoundMs, [&] { return FindPopupMenu(m_v.Pid()) == nullptr; }))
      return Fail("the details menu did not close");
    return Outcome::Passed;
  }

  // Ticks rows of one list (every other row one by one, or all through its
  // check-all button), exports them and answers the completion prompt No.
  Outcome Export(int list, bool useCheckAll) {
    const int rows = m_v.Rows(list);
    if (!g_remote) useCheckAll = true;
    std::vector<std::string> names;
    SetStep(std::string("tick rows: ") + kCategoryWords[list]);
    for (int i = 0; i < rows; ++i) {
      const bool tick = useCheckAll || i % 2 == 0;
      if (!useCheckAll && !m_v.SetChecked(list, i, tick)) return Fail("a row's check box could not be set");
      if (tick) names.push_back(g_remote ? m_v.RowName(list, i) : CardName(list, i));
    }
    if (useCheckAll) {
      // The toggle may stand at "checked" from an earlier cycle: press
      // until every row is ticked.
      for (int press = 0; press < 2; ++press) {
        ::PostMessageA(m_v.Item(kCheckAll[list]), BM_CLICK, 0, 0);
        if (WaitFor(m_v, 15000, [&] {
              for (int i = 0; i < rows; ++i)
                if (!m_v.Checked(list, i)) return false;
              return true;
            }))
          break;
      }
    }
    for (int i = 0; i < rows; ++i) {
      const bool want = useCheckAll || i % 2 == 0;
      if (m_v.Checked(list, i) != want) return Fail("ticks are not as set");
    }
    const bool photo = list == 3;
    std::vector<std::string> files;
    for (const std::string& n : names) {
      if (n.empty()) return Fail("a ticked row's name could not be read");
      files.push_back(std::string("C:\\DizodOda\\") + n + (photo ? "" : ".avi"));
      ::DeleteFileA(files.back().c_str());
    }
    SetStep(std::string("export: ") + kCategoryWords[list] + (photo ? " JPG" : " AVI"));
    ::PostMessageA(m_v.Item(kSaveButtons[list]), BM_CLICK, 0, 0);
    std::string text;
    if (!AnswerBox(kSavedTitle, IDNO, &text)) return Fail("the completion prompt did not come or did not close");
    if (text.find("Save the conversion is complete.") != 0) return Fail("the completion prompt's text is wrong");
    SetStep(std::string("export: after the prompt, ") + kCategoryWords[list]);
    if (!WaitFor(m_v, kStepBoundMs,
                 [&] { return FindDialogWithItem(m_v.Pid(), IDC_PROGRESS_TOTAL) == nullptr && MainEnabled(); }))
      return Fail("the progress dialog did not end");
    for (const std::string& f : files) {
      if (!FileExists(f)) {
        Log("missing export %s", f.c_str());
        return Fail("an exported file is missing");
      }
    }
    Log("exported %zu file(s) from %s", files.size(), kCategoryWords[list]);
    return Outcome::Passed;
  }

  // The name of row i of a list as the card holds it (the lists keep the
  // card's order).
  static std::string CardName(int list, int row) {
    int i = 0;
    for (const Recording& r : kCard)
      if (r.category == list && i++ == row) return r.name;
    return std::string();
  }

  // With nothing ticked the command says so in a message box.
  Outcome ExportNothing(int list) {
    SetStep(std::string("export with nothing ticked: ") + kCategoryWords[list]);
    const int rows = m_v.Rows(list);
    for (int i = 0; i < rows && g_remote; ++i)
      if (!m_v.SetChecked(list, i, false)) return Fail("a row's check box could not be cleared");
    ::PostMessageA(m_v.Item(kSaveButtons[list]), BM_CLICK, 0, 0);
    if (!AnswerBox("Error", IDOK)) return Fail("the nothing-ticked box did not come or did not close");
    return Outcome::Passed;
  }

  Outcome About() {
    SetStep("about box");
    ::PostMessageA(m_v.Main(), WM_SYSCOMMAND, 0x0010, 0);
    HWND about = nullptr;
    if (!WaitFor(m_v, kStepBoundMs, [&] {
          for (HWND h : TopWindows(m_v.Pid()))
            if (h != m_v.Main() && ClassOf(h) == "#32770" && ::GetDlgItem(h, IDOK) != nullptr &&
                ::GetDlgItem(h, kMessageBoxTextId) == nullptr)
              return (about = h) != nullptr;
          return false;
        }))
      return Fail("the about box did not show");
    ::PostMessageA(about, WM_COMMAND, IDOK, 0);
    if (!WaitFor(m_v, kStepBoundMs, [&] { return !::IsWindow(about) && MainEnabled(); }))
      return Fail("the about box did not close");
    return Outcome::Passed;
  }

  Outcome Close(DWORD boundMs) {
    SetStep("closing");
    ::PostMessageA(m_v.Main(), WM_CLOSE, 0, 0);
    const DWORD start = ::GetTickCount();
    if (::WaitForSingleObject(m_v.Process(), boundMs) != WAIT_OBJECT_0)
      return Fail("the viewer did not end after its window was closed");
    const DWORD code = m_v.ExitCode();
    Log("viewer ended %.1f s after WM_CLOSE with exit code 0x%lx", (::GetTickCount() - start) / 1000.0,
        static_cast<unsigned long>(code));
    if (code != 0) {
      Log("FAIL: exit code 0x%lx", static_cast<unsigned long>(code));
      return Outcome::ViewerEnded;
    }
    return Outcome::Passed;
  }

  int SoftFailures() const { return m_softFailures; }

 private:
  Viewer& m_v;
  int m_expected[4];
  int m_softFailures = 0;
};

#define RUN(expr)                         \
  do {                                    \
    const Outcome o_ = (expr);            \
    if (o_ != Outcome::Passed) return o_; \
  } while (0)

Outcome StartViewer(Viewer& viewer) {
  SetStep("start");
  if (!viewer.Started()) {
    Log("FAIL: the viewer could not be started (error %lu)", ::GetLastError());
    return Outcome::SetupError;
  }
  const DWORD start = ::GetTickCount();
  HWND main = nullptr;
  if (!WaitFor(viewer, kStartBoundMs, [&] { return (main = viewer.FindMainWindow()) != nullptr; })) {
    Log("FAIL: no main window (viewer %s)", viewer.Running() ? "runs" : "ended");
    if (viewer.Running()) CaptureStacks(viewer, "no-window");
    return viewer.Running() ? Outcome::StepFailed : Outcome::ViewerEnded;
  }
  viewer.SetMain(main);
  Log("main window after %.1f s", (::GetTickCount() - start) / 1000.0);
  return Outcome::Passed;
}

// Proves the watchdog: the viewer's window thread is suspended, so its
// window cannot answer; the round must end as a stall with the stacks.
Outcome SuspendedWindowThread(const std::string& exe, const std::string& folder) {
  Viewer viewer(exe, folder);
  const WatchedViewer watched(viewer);
  RUN(StartViewer(viewer));
  SetStep("window thread suspended by the driver");
  ::SuspendThread(viewer.FirstThread());
  WaitFor(viewer, 600000, [] { return false; });
  return g_stalled.load() ? Outcome::Stalled : Outcome::StepFailed;
}

// The standard library: every flow, cycle after cycle.
Outcome EveryFlow(const std::string& exe, const std::string& folder, Card& card, int cycles) {
  card.Remove();
  Viewer viewer(exe, folder);
  const WatchedViewer watched(viewer);
  RUN(StartViewer(viewer));
  int expected[4] = {0, 0, 0, 0};
  for (const Recording& r : kCard) ++expected[r.category];
  Round round(viewer, expected);
  for (int c = 1; c <= cycles; ++c) {
    Log("-- standard library, cycle %d of %d", c, cycles);
    RUN(round.ReloadWithoutCard());
    RUN(round.InsertAndLoad(card, "standard library"));
    for (int k = 0; k < 4 && g_details; ++k) RUN(round.Details(k));
    RUN(round.ReloadWithCard());
    RUN(round.Export(0, c % 2 == 1));
    RUN(round.Export(3, true));
    RUN(round.Export(1, false));
    RUN(round.ExportNothing(2));
    RUN(round.About());
    RUN(round.RemoveCard(card));
  }
  RUN(round.InsertAndLoad(card, "before closing"));
  RUN(round.Close(60000));
  return round.SoftFailures() == 0 ? Outcome::Passed : Outcome::StepFailed;
}

// A library without the four optional entries: the card comes and goes,
// loads find no rows.
Outcome WithoutOptionalEntries(const std::string& exe, const std::string& folder, Card& card, int cycles) {
  card.Insert();
  Viewer viewer(exe, folder);
  const WatchedViewer watched(viewer);
  RUN(StartViewer(viewer));
  int expected[4] = {0, 0, 0, 0};
  Round round(viewer, expected);
  SetStep("card present at start, library without optional entries");
  if (!WaitFor(viewer, kStepBoundMs, [&] { return round.CardShown(); })) return round.Fail("the card was not seen");
  for (int c = 1; c <= cycles; ++c) {
    Log("-- library without optional entries, cycle %d of %d", c, cycles);
    RUN(round.RemoveCard(card));
    RUN(round.ReloadWithoutCard());
    RUN(round.InsertAndLoad(card, "library without optional entries"));
    RUN(round.ReloadWithCard());
    RUN(round.About());
  }
  return round.Close(60000);
}

// Build paths come as "Z:/host/path"; Windows wants backslashes.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ModuleFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path);
  return s.substr(0, s.rfind('\\'));
}

}  // namespace

int main(int argc, char** argv) {
  g_t0 = ::GetTickCount();
  int cycles = 3;
  int optionalCycles = 2;
  bool optionalPass = true;
  bool checkWatchdog = false;
  std::string out = ModuleFolder() + "\\stress-out";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cycles" && i + 1 < argc)
      cycles = std::atoi(argv[++i]);
    else if (a == "--optional-cycles" && i + 1 < argc)
      optionalCycles = std::atoi(argv[++i]);
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--no-optional-pass")
      optionalPass = false;
    else if (a == "--slow-capture" && i + 1 < argc)
      g_slowCaptureMs = static_cast<DWORD>(std::atoi(argv[++i]));
    else if (a == "--no-details")
      g_details = false;
    else if (a == "--no-remote-memory")
      g_remote = false;
    else if (a == "--check-watchdog")
      checkWatchdog = true;
    else {
      std::fprintf(stderr,
                   "usage: stress_round [--cycles N] [--optional-cycles N] [--out FOLDER] "
                   "[--no-optional-pass] [--no-details] [--no-remote-memory] [--check-watchdog] "
                   "[--slow-capture MS]\n");
      return static_cast<int>(Outcome::SetupError);
    }
  }
  g_outFolder = out;
  ::CreateDirectoryA(out.c_str(), nullptr);
  g_log = std::fopen((out + "\\round.log").c_str(), "ab");
  ::CreateDirectoryA("C:\\DizodOda", nullptr);

  const std::string exe = Backslashed(QOR_STRESS_VIEWER);
  const std::string variants = Backslashed(QOR_STRESS_VARIANTS);
  Log("round: viewer %s, %d cycle(s) with the standard library, %d without optional entries", exe.c_str(), cycles,
      optionalPass ? optionalCycles : 0);
  if (::FindWindowA(kViewerClass, nullptr) != nullptr) {
    Log("FAIL: a viewer already runs in this Wine prefix");
    return static_cast<int>(Outcome::SetupError);
  }

  Card card;
  g_watch = true;
  HANDLE watchdog = ::CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr);

  Outcome result = checkWatchdog ? SuspendedWindowThread(exe, variants + "\\standard")
                                 : EveryFlow(exe, variants + "\\standard", card, cycles);
  if (result == Outcome::Passed && optionalPass && !checkWatchdog)
    result = WithoutOptionalEntries(exe, variants + "\\no-optional", card, optionalCycles);

  g_watch = false;
  ::WaitForSingleObject(watchdog, 10000);
  ::CloseHandle(watchdog);
  const char* words[] = {"PASSED", "STEP FAILED", "STALLED", "VIEWER ENDED", "SET-UP ERROR"};
  Log("round result: %s (last step \"%s\")", words[static_cast<int>(result)], CurrentStep().c_str());
  if (g_log != nullptr) std::fclose(g_log);
  return static_cast<int>(result);
}
