/*
 * Starts an installed copy of the viewer as a separate process and watches it from outside through
 * its process id, windows, modules and exit code. Viewer's constructor installs and launches it,
 * the lookups pick out windows by that process id, and the destructor closes or kills the process
 * before the installation goes. The timed waits for windows and for the exit pump this thread's
 * messages through WaitPumping, so the test's own windows keep answering. Check Started first,
 * because the process handle and id are filled in by a successful start.
 */
#include "ViewerProcess.h"

#include <tlhelp32.h>

#include <cctype>
#include <memory>
#include <sstream>

#include "WindowKit.h"
#include "resource.h"

namespace qorui {

const char kViewerClass[] = "VARNO.QORFILELIST";

std::string ViewerPath() { return qortest::WinPath(QOR_VIEWER_EXE); }

bool WaitPumping(HANDLE handle, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  for (;;) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms.
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    const DWORD r = ::MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, timeoutMs - elapsed,
                                                QS_ALLINPUT);
    // Without a handle the same return value means that a message has arrived, hence the test of
    // handle.
    if (handle && r == WAIT_OBJECT_0) return true;
    MSG msg;
    // The queue is emptied each time, because MsgWaitForMultipleObjects wakes for new input and
    // not for messages it has already reported.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    if (!handle && r == WAIT_TIMEOUT) return false;
  }
}

namespace {

// Pumps this thread's messages for the time: the interval of the waits'
// looks.
void Pause(DWORD ms) {
  // Nobody sets this event, so WaitPumping runs for the full time however many messages arrive.
  HANDLE never = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitPumping(never, ms);
  ::CloseHandle(never);
}

struct WindowSearch {
  DWORD pid;
  HWND found;
};

// EnumWindows' callbacks (stdcall functions: a lambda is cdecl on i686):
// each stops at a visible window of search->pid, a message box or the
// window that holds the progress bars.
BOOL CALLBACK FindMessageBox(HWND hWnd, LPARAM search) {
  WindowSearch* s = reinterpret_cast<WindowSearch*>(search);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != s->pid || !::IsWindowVisible(hWnd) || !IsMessageBox(hWnd)) return TRUE;
  s->found = hWnd;
  // FALSE ends the enumeration at the first match; found stays null when no window matches.
  return FALSE;
}

BOOL CALLBACK FindProgressDialog(HWND hWnd, LPARAM search) {
  WindowSearch* s = reinterpret_cast<WindowSearch*>(search);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  if (pid != s->pid || !::IsWindowVisible(hWnd) || ::GetDlgItem(hWnd, IDC_PROGRESS_TOTAL) == nullptr) return TRUE;
  s->found = hWnd;
  return FALSE;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  // done is asked before the clock, so it gets a look even with a timeout of 0 and once more after
  // the last pause.
  while (!done()) {
    if (::GetTickCount() - start >= timeoutMs) return false;
    Pause(50);
  }
  return true;
}

bool WaitForForeground(HWND hWnd, DWORD timeoutMs) {
  return WaitUntil([hWnd] { return ::GetForegroundWindow() == hWnd; }, timeoutMs);
}

Viewer::Viewer(const ViewerSetup& setup) : m_install(ViewerPath(), setup.variant) {
  bool installed = m_install.Ready();
  // Add stands before the &&, so the remaining files are still copied after one has failed.
  for (const auto& file : setup.beside) installed = m_install.Add(file.first, file.second) && installed;
  if (!installed) return;
  // The quotes keep a path with spaces together, since CreateProcess gets no separate program name
  // and takes it from this line.
  std::string command = "\"" + m_install.Program() + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  m_started =
      ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                       setup.currentFolder.empty() ? nullptr : setup.currentFolder.c_str(), &si, &m_pi) != FALSE;
}

Viewer::~Viewer() {
  if (!m_started) return;
  // A timeout of 0 only asks whether the process is still running.
  if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
    if (HWND w = Window()) ::PostMessageA(w, WM_CLOSE, 0, 0);
    // A viewer without a window gets no close message but still has these 30 seconds before it is
    // ended.
    if (!WaitPumping(m_pi.hProcess, 30000)) End();
  }
  ::CloseHandle(m_pi.hThread);
  ::CloseHandle(m_pi.hProcess);
}

HWND Viewer::Window() const {
  for (HWND w : AllViewerWindows()) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid == m_pi.dwProcessId) return w;
  }
  return nullptr;
}

HWND Viewer::WaitForWindow(DWORD timeoutMs) const {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < timeoutMs) {
    HWND w = Window();
    if (w != nullptr && ::IsWindowVisible(w)) return w;
    // An ended process can show no window any more, so the wait stops early instead of using up
    // its timeout.
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
    Pause(100);
  }
  return nullptr;
}

HWND Viewer::MessageBoxShown() const {
  WindowSearch search = {m_pi.dwProcessId, nullptr};
  ::EnumWindows(&FindMessageBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND Viewer::WaitForMessageBox(DWORD timeoutMs) const {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < timeoutMs) {
    if (HWND box = MessageBoxShown()) return box;
    if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0) return nullptr;
    Pause(100);
  }
  return nullptr;
}

HWND Viewer::ProgressDialog() const {
  WindowSearch search = {m_pi.dwProcessId, nullptr};
  ::EnumWindows(&FindProgressDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void Viewer::End() const {
  ::TerminateProcess(m_pi.hProcess, 99);
  ::WaitForSingleObject(m_pi.hProcess, 30000);
}

DWORD Viewer::WaitForExit(DWORD timeoutMs) const {
  WaitPumping(m_pi.hProcess, timeoutMs);
  // The wait's result is not needed: a process still running reports STILL_ACTIVE itself, and the
  // starting value gives the same answer if the query fails.
  DWORD code = STILL_ACTIVE;
  ::GetExitCodeProcess(m_pi.hProcess, &code);
  return code;
}

std::vector<HWND> Viewer::AllViewerWindows() {
  std::vector<HWND> found;
  for (HWND w = ::FindWindowExA(nullptr, nullptr, kViewerClass, nullptr); w != nullptr;
       w = ::FindWindowExA(nullptr, w, kViewerClass, nullptr))
    found.push_back(w);
  return found;
}

std::vector<std::string> Viewer::Modules() const {
  std::vector<std::string> paths;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, m_pi.dwProcessId);
  if (snapshot == INVALID_HANDLE_VALUE) return paths;
  // Closes the snapshot on every way out, also when adding a path throws.
  std::unique_ptr<void, decltype(&::CloseHandle)> closer(snapshot, &::CloseHandle);
  MODULEENTRY32 module = {};
  // Module32First fails unless the structure's size is set beforehand.
  module.dwSize = sizeof module;
  for (BOOL more = ::Module32First(snapshot, &module); more; more = ::Module32Next(snapshot, &module))
    paths.push_back(module.szExePath);
  return paths;
}

// Gives the folder without its closing backslash, C:\App for C:\App\x.dll; a path without a
// backslash comes back whole.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

bool SameFolder(const std::string& a, const std::string& b) { return ::lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryA(folder, MAX_PATH);
  // When the buffer is too small, n is the size needed and not a length, so the result is empty,
  // as it is on failure.
  return std::string(folder, n < MAX_PATH ? n : 0);
}

std::string BaseName(const std::string& path) {
  // Without a backslash, npos + 1 wraps to 0 and the whole path is the name.
  std::string name = path.substr(path.find_last_of('\\') + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // letters beyond ASCII can have as char.
  for (char& c : name) c = static_cast<char>(::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::vector<std::string> CallLog(const std::string& path) {
  std::string text;
  qortest::ReadFile(path, &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool InsideCall(const std::vector<std::string>& log, const std::string& entry) {
  // Reading from the end, the first line about this entry decides: begin, end, begin gives true,
  // and begin, end gives false. Lines of other entries are passed over, and an entry never called
  // gives false.
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (*it == "end " + entry) return false;
    if (*it == "begin " + entry) return true;
  }
  return false;
}

FrontWindow::FrontWindow()
    : m_hWnd(::CreateWindowExA(0, "STATIC", "in front", WS_POPUP | WS_VISIBLE | WS_BORDER, 40, 40, 200, 80, nullptr,
                               nullptr, ::GetModuleHandleA(nullptr), nullptr)) {}

FrontWindow::~FrontWindow() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

bool FrontWindow::BringForward() const {
  ::SetForegroundWindow(m_hWnd);
  // The system may refuse the request, so the outcome is read from the actual foreground window.
  return WaitForForeground(m_hWnd);
}

void ViewerFile::SetUp() {
  // Mapped as data, the program's code does not run and its imports are not loaded.
  m_module = ::LoadLibraryExA(ViewerPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(m_module, nullptr) << ViewerPath();
}

void ViewerFile::TearDown() {
  // GoogleTest calls TearDown even after a failed SetUp, when there is no module to free.
  if (m_module) ::FreeLibrary(m_module);
}

std::string ViewerFile::Resource(LPCSTR type, LPCSTR name) const {
  // FindResourceA takes the name before the type, the reverse of this method's order.
  HRSRC res = ::FindResourceA(m_module, name, type);
  if (res == nullptr) return std::string();
  HGLOBAL data = ::LoadResource(m_module, res);
  const char* p = static_cast<const char*>(::LockResource(data));
  // Copied by size, since a resource may hold zero bytes; the copy stays valid after the module is
  // freed.
  return std::string(p, ::SizeofResource(m_module, res));
}

}  // namespace qorui
