// Starts QorFileList.exe as separate processes and looks at the program file
// itself. Each child is an installed copy: the program in a folder of its
// own with the stand-in QORLib.dll beside it, a card described in a
// temporary folder.
#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include "BlockedCall.h"
#include "ExportKit.h"
#include "QorTestSupport.h"
#include "WindowKit.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kViewerClass[] = "VARNO.QORFILELIST";
// 로컬 응용 프로그램 마법사에서 생성된 응용 프로그램, code page 949
const char kRegistryKey[] =
    "Software\\\xB7\xCE\xC4\xC3 \xC0\xC0\xBF\xEB \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xB8\xB6\xB9\xFD\xBB\xE7"
    "\xBF\xA1\xBC\xAD \xBB\xFD\xBC\xBA\xB5\xC8 \xC0\xC0\xBF\xEB \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5";

const DWORD kStartTimeoutMs = 600000;
const DWORD kStopTimeoutMs = 300000;

std::string ViewerPath() { return qortest::WinPath(QOR_VIEWER_EXE); }

// Pumps this thread's messages while waiting for a handle or a condition.
bool WaitPumping(HANDLE handle, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    const DWORD r = ::MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, timeoutMs - elapsed,
                                                QS_ALLINPUT);
    if (handle && r == WAIT_OBJECT_0) return true;
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    if (!handle && r == WAIT_TIMEOUT) return false;
  }
}

void Pause(DWORD ms) {
  HANDLE never = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitPumping(never, ms);
  ::CloseHandle(never);
}

// How a viewer is installed and started.
struct ViewerSetup {
  // The stand-in variant beside the program, or null for none.
  const char* variant = "standard";
  // The current folder it starts in; empty: this test's own.
  std::string currentFolder;
  // Further files beside the program: (file, name it gets).
  std::vector<std::pair<std::string, std::string>> beside;
};

struct BoxSearch {
  DWORD pid;
  HWND found;
};

// EnumWindows' callback: stops at a visible message box of search->pid.
BOOL CALLBACK FindMessageBox(HWND hWnd, LPARAM search) {
  BoxSearch* s = reinterpret_cast<BoxSearch*>(search);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != s->pid || !::IsWindowVisible(hWnd) || !qorui::IsMessageBox(hWnd)) return TRUE;
  s->found = hWnd;
  return FALSE;
}

class Viewer {
 public:
  explicit Viewer(const ViewerSetup& setup = ViewerSetup()) : m_install(ViewerPath(), setup.variant) {
    bool installed = m_install.Ready();
    for (const auto& file : setup.beside) installed = m_install.Add(file.first, file.second) && installed;
    if (!installed) return;
    std::string command = "\"" + m_install.Program() + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    m_started =
        ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                         setup.currentFolder.empty() ? nullptr : setup.currentFolder.c_str(), &si, &m_pi) != FALSE;
  }
  // The process ends before its installation's folder goes.
  ~Viewer() {
    if (!m_started) return;
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
      if (HWND w = Window()) ::PostMessageA(w, WM_CLOSE, 0, 0);
      if (!WaitPumping(m_pi.hProcess, 30000)) End();
    }
    ::CloseHandle(m_pi.hThread);
    ::CloseHandle(m_pi.hProcess);
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return m_started; }
  DWORD Id() const { return m_pi.dwProcessId; }
  const std::string& InstallFolder() const { return m_install.Path(); }

  // This process's visible main window, if any.
  HWND Window() const {
    for (HWND w : AllViewerWindows()) {
      DWORD pid = 0;
      ::GetWindowThreadProcessId(w, &pid);
      if (pid == m_pi.dwProcessId) return w;
    }
    return nullptr;
  }

  HWND WaitForWindow(DWORD timeoutMs) const {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
      HWND w = Window();
      if (w != nullptr && ::IsWindowVisible(w)) return w;
      if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
      Pause(100);
    }
    return nullptr;
  }

  // Ends the process, as a user would from the task manager.
  void End() const {
    ::TerminateProcess(m_pi.hProcess, 99);
    ::WaitForSingleObject(m_pi.hProcess, 30000);
  }

  // Exit code once ended, or STILL_ACTIVE after the timeout.
  DWORD WaitForExit(DWORD timeoutMs) const {
    WaitPumping(m_pi.hProcess, timeoutMs);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
  }

  static std::vector<HWND> AllViewerWindows() {
    std::vector<HWND> found;
    for (HWND w = ::FindWindowExA(nullptr, nullptr, kViewerClass, nullptr); w != nullptr;
         w = ::FindWindowExA(nullptr, w, kViewerClass, nullptr))
      found.push_back(w);
    return found;
  }

  // A visible message box of this process, if any.
  HWND MessageBoxShown() const {
    BoxSearch search = {m_pi.dwProcessId, nullptr};
    ::EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND WaitForMessageBox(DWORD timeoutMs) const {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
      if (HWND box = MessageBoxShown()) return box;
      if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
      Pause(100);
    }
    return nullptr;
  }

  // The full paths of the modules loaded in the process now. Under Wine the
  // list shows a library found beside the program even where Wine runs its
  // own built-in code for it (as for comctl32.dll), so it shows the search,
  // not only what ran. It reads the process's memory, which stalls the
  // viewer under 32-bit Wine through qemu: the i686 run leaves these cases out.
  std::vector<std::string> Modules() const {
    std::vector<std::string> paths;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_pi.dwProcessId);
    if (snapshot == INVALID_HANDLE_VALUE) return paths;
    std::unique_ptr<void, decltype(&::CloseHandle)> closer(snapshot, &::CloseHandle);
    MODULEENTRY32 module = {};
    module.dwSize = sizeof module;
    for (BOOL more = ::Module32First(snapshot, &module); more; more = ::Module32Next(snapshot, &module))
      paths.push_back(module.szExePath);
    return paths;
  }

 private:
  qortest::Installation m_install;
  PROCESS_INFORMATION m_pi = {};
  bool m_started = false;
};

std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

bool SameFolder(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder, n < MAX_PATH ? n : 0);
}

// A window of this test process, put in front of the viewer.
class FrontWindow {
 public:
  FrontWindow()
      : m_hWnd(::CreateWindowExA(0, "STATIC", "in front", WS_POPUP | WS_VISIBLE | WS_BORDER, 40, 40, 200, 80, nullptr,
                                 nullptr, ::GetModuleHandleA(nullptr), nullptr)) {}
  ~FrontWindow() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
  }
  FrontWindow(const FrontWindow&) = delete;
  FrontWindow& operator=(const FrontWindow&) = delete;
  HWND Get() const { return m_hWnd; }

 private:
  HWND m_hWnd;
};

bool RegistryKeyExists() {
  HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  ::RegCloseKey(key);
  return true;
}

TEST(ViewerStartup, FirstStartShowsTheMainWindowUntilClosed) {
  qortest::TempCard card;
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
  Viewer viewer;
  ASSERT_TRUE(viewer.Started());
  const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(window, nullptr);
  char title[64] = {};
  ::GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "QorFileList");
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.WaitForExit(kStopTimeoutMs), 0u);
}

TEST(ViewerStartup, OneCopyPerLogon) {
  qortest::TempCard card;
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";

  Viewer first;
  ASSERT_TRUE(first.Started());
  const HWND firstWindow = first.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(firstWindow, nullptr);

  FrontWindow front;
  ::SetForegroundWindow(front.Get());
  Pause(300);
  ASSERT_EQ(::GetForegroundWindow(), front.Get()) << "the test's own window must be in front first";

  {
    Viewer second;
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kStartTimeoutMs), 0u);
    EXPECT_EQ(second.Window(), nullptr);
  }
  Pause(300);
  EXPECT_EQ(Viewer::AllViewerWindows(), std::vector<HWND>{firstWindow});
  EXPECT_EQ(::GetForegroundWindow(), firstWindow) << "the first copy's window comes to the front";

  ::PostMessageA(firstWindow, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(kStopTimeoutMs), 0u);

  Viewer third;
  ASSERT_TRUE(third.Started());
  const HWND thirdWindow = third.WaitForWindow(kStartTimeoutMs);
  EXPECT_NE(thirdWindow, nullptr) << "a start after the first copy has ended shows its window";
  if (thirdWindow != nullptr) {
    ::PostMessageA(thirdWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(third.WaitForExit(kStopTimeoutMs), 0u);
  }
  EXPECT_FALSE(RegistryKeyExists()) << "nothing is stored under the registry key";
}

// A first copy that holds the mutex but shows no window yet: the new copy
// finds nothing to bring to the front and ends quietly.
TEST(ViewerStartup, CopyStartedBeforeTheFirstShowsItsWindow) {
  HANDLE mutex = ::CreateMutexA(nullptr, FALSE, kViewerClass);
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  {
    Viewer late;
    ASSERT_TRUE(late.Started());
    EXPECT_EQ(late.WaitForExit(kStartTimeoutMs), 0u);
  }
  EXPECT_TRUE(Viewer::AllViewerWindows().empty());
  ::CloseHandle(mutex);
}

std::string BaseName(const std::string& path) {
  std::string name = path.substr(path.find_last_of('\\') + 1);
  for (char& c : name) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The program runs as administrator: a QORLib.dll only in the folder it was
// started in, or only in a folder on its PATH, is neither loaded nor called.
// The window says so and runs on without the library.
TEST(ViewerLibrary, OnlyInTheCurrentFolderOrOnPathItIsNotLoaded) {
  struct Case {
    const char* where;
    bool onPath;
  };
  for (const Case& c : {Case{"the current folder", false}, Case{"a PATH folder", true}}) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
    qortest::TempCard card;
    qortest::TempFolder logFolder;
    qortest::ScopedEnv log("QOR_CALL_LOG", logFolder.File("calls.log").c_str());
    std::unique_ptr<qortest::PathFolder> path(c.onPath ? new qortest::PathFolder(qortest::VariantFolder("standard"))
                                                       : nullptr);
    ViewerSetup setup;
    setup.variant = nullptr;
    if (!c.onPath) setup.currentFolder = qortest::VariantFolder("standard");
    Viewer viewer(setup);
    ASSERT_TRUE(viewer.Started());

    const HWND box = viewer.WaitForMessageBox(kStartTimeoutMs);
    ASSERT_NE(box, nullptr) << "no failure box";
    EXPECT_EQ(qorui::WindowText(::GetDlgItem(box, 0xFFFF)), "QORLib failed...");  // the box's text
    for (const std::string& module : viewer.Modules()) EXPECT_NE(BaseName(module), "qorlib.dll") << module;
    std::string calls;
    qortest::ReadFile(logFolder.File("calls.log"), &calls);
    EXPECT_EQ(calls, "") << "the library was called";

    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
    ASSERT_NE(window, nullptr) << "the window runs on without the library";
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(viewer.WaitForExit(kStopTimeoutMs), 0u);
  }
}

// A COMCTL32.DLL beside the program (QorMarker.dll, which notes its loads)
// is not loaded: the program imports nothing from comctl32.dll and takes it
// from the system folder. Of the installation's folder only the program and
// QORLib.dll are loaded.
TEST(ViewerLibrary, ComCtl32BesideTheProgramIsNotLoaded) {
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
  qortest::TempCard card;
  qortest::TempFolder logFolder;
  qortest::ScopedEnv log("QOR_MARKER_LOG", logFolder.File("loads.txt").c_str());
  ViewerSetup setup;
  setup.beside = {{qortest::WinPath(QOR_MARKER_DLL), "COMCTL32.DLL"}};
  Viewer viewer(setup);
  ASSERT_TRUE(viewer.Started());
  const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(window, nullptr);

  std::string loads;
  qortest::ReadFile(logFolder.File("loads.txt"), &loads);
  EXPECT_EQ(loads, "") << "the planted library was loaded";
  bool comctl32 = false;
  for (const std::string& module : viewer.Modules()) {
    const std::string name = BaseName(module);
    if (SameFolder(FolderOf(module), viewer.InstallFolder()))
      EXPECT_TRUE(name == "qorfilelist.exe" || name == "qorlib.dll") << module;
    if (name == "comctl32.dll") {
      comctl32 = true;
      EXPECT_TRUE(SameFolder(FolderOf(module), SystemFolder())) << module;
    }
  }
  EXPECT_TRUE(comctl32) << "the common controls come from the system folder";
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(viewer.WaitForExit(kStopTimeoutMs), 0u);
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= timeoutMs) return false;
    Pause(50);
  }
  return true;
}

// The stand-in's call log (QOR_CALL_LOG): "begin ENTRY" and "end ENTRY" lines.
std::vector<std::string> CallLog(const std::string& path) {
  std::string text;
  qortest::ReadFile(path, &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the log's last call of entry has begun and not ended.
bool InsideCall(const std::vector<std::string>& log, const std::string& entry) {
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (*it == "end " + entry) return false;
    if (*it == "begin " + entry) return true;
  }
  return false;
}

// The viewer's window is closed while the recorder library blocks inside one
// of its calls for ten minutes: the process must not release the library
// under the call. The card watch and a load are not waited for: the process
// ends within their bound, so that the next start shows a window again. A
// make call converts a whole recording, which may take many minutes: the
// process waits for it far longer than ten seconds (its bound, per call, is
// tested in the window's own tests), and the test ends it then.
struct BlockedCase {
  const char* name;
  const char* blocked;  // the entry that the card's delay line blocks for ten minutes
  const char* entry;    // the call the viewer is inside when its window is closed
  bool exporting;       // the close comes during an export of the event list
  DWORD boundMs;        // how long the viewer waits for that call: from the close
                        // during an export (whose dialog keeps the window), else
                        // from the window's end; for a make call, how long it is
                        // seen to wait on
};

const BlockedCase kBlockedCases[] = {
    {"DeviceCheck", "check", "QOR_Check_Qor_Device", false, 2000},
    {"ListCall", "list", "QOR_Get_File_List_tt", false, 2000},
    {"MakeCall", "make", "QOR_Make_Avi_File", true, 15000},
};

#ifdef _WIN64
const DWORD kExitMarginMs = 1000;
#else
// Under the emulated 32-bit Wine every step of ending a process is slower.
const DWORD kExitMarginMs = 5000;
#endif

class ViewerBlockedClose : public ::testing::TestWithParam<BlockedCase> {};

TEST_P(ViewerBlockedClose, EndsWithinTheBoundAndTheNextStartShowsItsWindow) {
  const BlockedCase& c = GetParam();
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
  const std::string recordings = qorui::CardLine("Event", "EVA1", 'E') + qorui::CardLine("Event", "EVB2", 'E');
  qortest::TempCard card("disk 2\n" + recordings + qortest::DelayLine(c.blocked, 600000));
  qorui::ScratchOutputFolder output(true);
  qortest::TempFolder logFolder;
  const std::string logPath = logFolder.File("calls.log");
  qortest::ScopedEnv log("QOR_CALL_LOG", logPath.c_str());

  DWORD code = STILL_ACTIVE;
  DWORD took = 0;
  {
    Viewer viewer;
    ASSERT_TRUE(viewer.Started());
    const HWND window = viewer.WaitForWindow(kStartTimeoutMs);
    ASSERT_NE(window, nullptr);
    if (c.exporting) {
      HWND list = ::GetDlgItem(window, IDC_LIST_EVENT);
      ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(list) == 2; }, kStartTimeoutMs));
      ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_BTN_CHECKALL_EVENT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_BTN_CHECKALL_EVENT)));
      ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_BTN_EVENT_AVI, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_BTN_EVENT_AVI)));
    }
    ASSERT_TRUE(WaitUntil([&] { return InsideCall(CallLog(logPath), c.entry); }, kStartTimeoutMs))
        << "the viewer never got into " << c.entry;
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD boundFrom = ::GetTickCount();
    // Wine without a window manager (as under Xvfb) gives a hidden window 2
    // seconds to be withdrawn before it is destroyed: not the program's time.
    if (!c.exporting) {
      ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(window); }, 60000)) << "the window stayed";
      boundFrom = ::GetTickCount();
    }
    if (c.exporting) {
      code = viewer.WaitForExit(c.boundMs);
      EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE)) << "the close cut a make call short";
      EXPECT_TRUE(InsideCall(CallLog(logPath), c.entry)) << "the make call is still running";
      viewer.End();
    } else {
      code = viewer.WaitForExit(c.boundMs + kExitMarginMs + 60000);
      took = ::GetTickCount() - boundFrom;
    }
  }
  if (!c.exporting) {
    std::printf("closed inside %s: the process ended %lu ms after its window\n", c.entry,
                static_cast<unsigned long>(took));
    EXPECT_EQ(code, kExitCodeCallStillRunning);
    EXPECT_LE(took, c.boundMs + kExitMarginMs) << "the process outlived its window";
  }
  const std::vector<std::string> calls = CallLog(logPath);
  EXPECT_TRUE(InsideCall(calls, c.entry)) << "the blocked call was still running at the end";
  for (const std::string& line : calls)
    EXPECT_EQ(line.find("QOR_Delete"), std::string::npos) << "the library was closed under a running call";

  // The ended process took the single-instance mutex with it.
  ASSERT_TRUE(card.Describe("disk 2\n" + recordings));
  Viewer next;
  ASSERT_TRUE(next.Started());
  const HWND window = next.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(window, nullptr) << "a start right after shows its window";
  ::PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(next.WaitForExit(kStopTimeoutMs), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, ViewerBlockedClose, ::testing::ValuesIn(kBlockedCases),
                         [](const ::testing::TestParamInfo<BlockedCase>& info) { return info.param.name; });

struct ProgressSearch {
  DWORD pid;
  HWND found;
};

// EnumWindows' callback: stops at a visible window of search->pid that holds
// the progress bars.
BOOL CALLBACK FindProgressDialog(HWND hWnd, LPARAM search) {
  ProgressSearch* s = reinterpret_cast<ProgressSearch*>(search);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != s->pid || !::IsWindowVisible(hWnd) || ::GetDlgItem(hWnd, IDC_PROGRESS_TOTAL) == nullptr) return TRUE;
  s->found = hWnd;
  return FALSE;
}

HWND ProgressDialogOf(const Viewer& viewer) {
  ProgressSearch search = {viewer.Id(), nullptr};
  ::EnumWindows(&FindProgressDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The window in front after a second start made while the test's own
// window was in front.
HWND FrontAfterASecondStart() {
  FrontWindow front;
  ::SetForegroundWindow(front.Get());
  Pause(300);
  EXPECT_EQ(::GetForegroundWindow(), front.Get()) << "the test's own window must be in front first";
  Viewer second;
  EXPECT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(kStartTimeoutMs), 0u);
  EXPECT_EQ(second.Window(), nullptr);
  Pause(300);
  return ::GetForegroundWindow();
}

// The first copy's main window is closed while its export is inside a make
// call: the main window stays in view, disabled under the progress dialog,
// and says that it closes when the export has ended. A second start brings
// forward the progress dialog, and once the make is done the completion
// prompt, never the disabled main window; when the prompt is answered the
// first copy ends.
TEST(ViewerStartup, SecondStartDuringAnExportBringsTheVisibleWindowForward) {
  ASSERT_TRUE(Viewer::AllViewerWindows().empty()) << "a viewer runs already";
  // Long enough for a second start under Wine while the make runs.
  const unsigned kMakeMs = 20000;
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EVA1", 'E') + qortest::DelayLine("make", kMakeMs));
  qorui::ScratchOutputFolder output(true);
  qortest::TempFolder logFolder;
  const std::string logPath = logFolder.File("calls.log");
  qortest::ScopedEnv log("QOR_CALL_LOG", logPath.c_str());

  Viewer first;
  ASSERT_TRUE(first.Started());
  const HWND window = first.WaitForWindow(kStartTimeoutMs);
  ASSERT_NE(window, nullptr);
  HWND list = ::GetDlgItem(window, IDC_LIST_EVENT);
  ASSERT_TRUE(WaitUntil([&] { return ListView_GetItemCount(list) == 1; }, kStartTimeoutMs));
  ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_BTN_CHECKALL_EVENT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_BTN_CHECKALL_EVENT)));
  ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_BTN_EVENT_AVI, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(window, IDC_BTN_EVENT_AVI)));
  ASSERT_TRUE(WaitUntil([&] { return InsideCall(CallLog(logPath), "QOR_Make_Avi_File"); }, kStartTimeoutMs));
  const HWND progress = ProgressDialogOf(first);
  ASSERT_NE(progress, nullptr);

  ::PostMessageA(window, WM_CLOSE, 0, 0);
  const std::string kNote = " - closes when the export has ended";
  std::string title;
  EXPECT_TRUE(WaitUntil(
      [&] {
        title = qorui::WindowText(window);
        return title.size() > kNote.size() && title.compare(title.size() - kNote.size(), kNote.size(), kNote) == 0;
      },
      10000))
      << title;
  EXPECT_TRUE(::IsWindowVisible(window)) << "the close hid the main window during the export";
  EXPECT_FALSE(::IsWindowEnabled(window)) << "the progress dialog is modal over it";

  EXPECT_EQ(FrontAfterASecondStart(), progress) << "the progress dialog comes to the front";
  ASSERT_TRUE(InsideCall(CallLog(logPath), "QOR_Make_Avi_File")) << "the make ended before the second start did";

  const HWND prompt = first.WaitForMessageBox(kMakeMs + 60000);
  ASSERT_NE(prompt, nullptr) << "no completion prompt";
  EXPECT_EQ(qorui::WindowText(prompt), "Saved");
  EXPECT_TRUE(::IsWindowVisible(window)) << "the main window went before the prompt";
  EXPECT_EQ(FrontAfterASecondStart(), prompt) << "the completion prompt comes to the front";

  ::PostMessageA(prompt, WM_COMMAND, IDNO, 0);
  EXPECT_EQ(first.WaitForExit(kStopTimeoutMs), 0u) << "the first copy ends once its export has";
}

// Resources and headers of the program file.
class ViewerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = ::LoadLibraryExA(ViewerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m_module, nullptr) << ViewerPath();
  }
  void TearDown() override {
    if (m_module) ::FreeLibrary(m_module);
  }

  std::string Resource(LPCSTR type, LPCSTR name) const {
    HRSRC res = ::FindResourceA(m_module, name, type);
    if (res == nullptr) return std::string();
    HGLOBAL data = ::LoadResource(m_module, res);
    const char* p = static_cast<const char*>(::LockResource(data));
    return std::string(p, ::SizeofResource(m_module, res));
  }

  HMODULE m_module = nullptr;
};

TEST_F(ViewerFile, ManifestAsksForAdministratorWithClassicControls) {
  const std::string manifest = Resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos);
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos);
  EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
  EXPECT_EQ(manifest.find("dependency"), std::string::npos);
}

TEST_F(ViewerFile, IconGroupHasThreeImagesOf32BitColour) {
#pragma pack(push, 2)
  struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const std::string group = Resource(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(128));
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(count, 3);
  ASSERT_EQ(group.size(), 6u + 3 * sizeof(GroupEntry));
  const int sizes[3] = {128, 48, 32};
  for (int i = 0; i < 3; ++i) {
    const GroupEntry* e = reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
    EXPECT_EQ(e->width, sizes[i]);
    EXPECT_EQ(e->height, sizes[i]);
    EXPECT_EQ(e->bitCount, 32);
    const std::string image = Resource(MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(e->id));
    ASSERT_EQ(image.size(), e->bytes);
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000, sizes[i], sizes[i], 0);
    EXPECT_NE(icon, nullptr) << sizes[i];
    if (icon) ::DestroyIcon(icon);
  }
}

TEST_F(ViewerFile, VersionIs1003InAKoreanBlock) {
  std::string path = ViewerPath();
  DWORD handle = 0;
  const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u);
  WORD* translation = nullptr;
  ASSERT_TRUE(
      ::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  ASSERT_GE(len, 4u);
  EXPECT_EQ(translation[0], 0x0412);
  EXPECT_EQ(translation[1], 949);
  for (const char* key : {"InternalName", "OriginalFilename"}) {
    char* value = nullptr;
    const std::string query = std::string("\\StringFileInfo\\041203b5\\") + key;
    ASSERT_TRUE(::VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &len)) << key;
    EXPECT_STREQ(value, "QorFileList.exe");
  }
}

TEST_F(ViewerFile, DialogsAndStringsAreKorean) {
  const WORD korean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);
  for (int id : {100, 102, 129})
    EXPECT_NE(::FindResourceExA(m_module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), korean), nullptr) << id;
  EXPECT_NE(::FindResourceExA(m_module, MAKEINTRESOURCEA(6), MAKEINTRESOURCEA(101 / 16 + 1), korean), nullptr);
}

TEST(ViewerProgram, IsAGraphicalProgram) {
  HANDLE file = ::CreateFileA(ViewerPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  std::vector<char> head(4096);
  DWORD got = 0;
  ::ReadFile(file, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
  ::CloseHandle(file);
  ASSERT_GE(got, sizeof(IMAGE_DOS_HEADER));
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(head.data());
  ASSERT_LT(static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS), got);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(head.data() + dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
