/*
 * Watches an export from inside its own process and prepares the folder it writes to. The
 * recorders work by replacement: BarRecorder swaps the window procedure of new progress bars and
 * passes their messages on, while ShellRecorder puts a recording function where AVIProgress keeps
 * its process-start pointer. ScratchOutputFolder works on the real output path and deletes the
 * files the test left there. These three undo their change in their destructors, so each must live
 * as long as the export it serves. The link helpers start Unix programs through Wine.
 */
#include "ExportKit.h"

#include "AVIProgress.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qorui {

const char kFolder[] = "C:\\DizodOda\\";
const char kManifestFile[] = "manifest.sha256";

namespace {

// The recorder of a progress bar that it has taken over.
const char kBarRecorderProp[] = "QorBarRecorder";
// Global because the replaced function pointer carries no object; all ShellRecorder objects
// therefore share this one list.
std::vector<ShellCall> g_shellCalls;

// Reports success without starting anything. The process information is zeroed, so the caller
// finds null handles in it rather than leftovers.
BOOL WINAPI RecordShellCall(LPCSTR program, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                            BOOL inherit, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA si, LPPROCESS_INFORMATION pi) {
  g_shellCalls.push_back(ShellCall{program ? program : "", commandLine ? commandLine : "", inherit != FALSE,
                                   si != nullptr && (si->dwFlags & STARTF_USESHOWWINDOW) ? si->wShowWindow : -1});
  *pi = PROCESS_INFORMATION{};
  return TRUE;
}

}  // namespace

// Recognises the dialog by its total progress bar, checking the control's class as well as its id,
// so another dialog that uses the same id for something else does not match.
HWND FindProgressDialog() {
  for (HWND h : ThreadDialogs()) {
    HWND bar = ::GetDlgItem(h, IDC_PROGRESS_TOTAL);
    if (!IsMessageBox(h) && bar != nullptr && ClassName(bar) == "msctls_progress32") return h;
  }
  return nullptr;
}

// The dialog's DWLP_USER must hold a CDialog pointer or null. IsKindOf already calls through that
// pointer, so it can tell dialog classes apart but not detect a foreign value.
AVIProgress* ProgressObject(HWND hDialog) {
  if (hDialog == nullptr) return nullptr;
  auto* pDlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hDialog, DWLP_USER));
  if (pDlg == nullptr || !pDlg->IsKindOf(RUNTIME_CLASS(AVIProgress))) return nullptr;
  return static_cast<AVIProgress*>(pDlg);
}

// Posted rather than sent, because Esc and Enter become commands only when the dialog's message
// loop translates them. The messages keep this order in the queue.
void PostClosingKeys(HWND hDialog) {
  ::PostMessageA(hDialog, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageA(hDialog, WM_KEYUP, VK_ESCAPE, 0xC0000000);
  ::PostMessageA(hDialog, WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessageA(hDialog, WM_KEYUP, VK_RETURN, 0xC0000000);
  ::PostMessageA(hDialog, WM_COMMAND, IDOK, 0);
  ::PostMessageA(hDialog, WM_COMMAND, IDCANCEL, 0);
  ::PostMessageA(hDialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  ::PostMessageA(hDialog, WM_CLOSE, 0, 0);
}

// HCBT_CREATEWND arrives before the new window gets its first creation message, so a range set
// right after creation is already recorded.
BarRecorder::BarRecorder()
    : m_hook(WH_CBT, [this](int nCode, WPARAM wParam, LPARAM) {
        if (nCode == HCBT_CREATEWND) Created(reinterpret_cast<HWND>(wParam));
      }) {}

// Bars that outlive the recorder get their old procedure back, since BarProc would otherwise use a
// pointer to a destroyed object. Bars already gone are skipped.
BarRecorder::~BarRecorder() {
  for (const auto& bar : m_bars) {
    if (::IsWindow(bar.first)) {
      ::SetWindowLongPtrA(bar.first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(bar.second));
      ::RemovePropA(bar.first, kBarRecorderProp);
    }
  }
}

// The property is set before the procedure is swapped, because BarProc finds its recorder only
// through that property.
void BarRecorder::Created(HWND hWnd) {
  if (ClassName(hWnd) != "msctls_progress32") return;
  ::SetPropA(hWnd, kBarRecorderProp, reinterpret_cast<HANDLE>(this));
  auto old = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BarRecorder::BarProc)));
  m_bars.emplace_back(hWnd, old);
}

LRESULT CALLBACK BarRecorder::BarProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC old = nullptr;
  auto* pRecorder = reinterpret_cast<BarRecorder*>(::GetPropA(hWnd, kBarRecorderProp));
  if (pRecorder != nullptr) {
    for (const auto& bar : pRecorder->m_bars) {
      if (bar.first == hWnd) old = bar.second;
    }
    // PBM_SETRANGE packs both bounds into lParam: 0x00640000 is recorded as 0 to 100.
    // PBM_SETRANGE32 carries them in wParam and lParam and keeps its own message id, so the two
    // forms compare as different.
    if (msg == PBM_SETRANGE)
      pRecorder->m_changes.push_back(Range(::GetDlgCtrlID(hWnd), LOWORD(lParam), HIWORD(lParam)));
    else if (msg == PBM_SETRANGE32)
      pRecorder->m_changes.push_back(
          Change{::GetDlgCtrlID(hWnd), PBM_SETRANGE32, static_cast<int>(wParam), static_cast<int>(lParam)});
    else if (msg == PBM_SETPOS)
      pRecorder->m_changes.push_back(Pos(::GetDlgCtrlID(hWnd), static_cast<int>(wParam)));
  }
  return old != nullptr ? ::CallWindowProcA(old, hWnd, msg, wParam, lParam)
                        : ::DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Gives one line for failure messages, for example "total[0..100] total=40 " with a space after
// each entry.
std::string Describe(const std::vector<BarRecorder::Change>& changes) {
  std::ostringstream os;
  for (const BarRecorder::Change& c : changes) {
    os << (c.id == IDC_PROGRESS_TOTAL ? "total" : c.id == IDC_PROGRESS_STEP ? "step" : "?");
    if (c.msg == PBM_SETPOS)
      os << "=" << c.a << " ";
    else
      os << "[" << c.a << ".." << c.b << (c.msg == PBM_SETRANGE32 ? "]32 " : "] ");
  }
  return os.str();
}

ScratchOutputFolder::ScratchOutputFolder(bool present) {
  // sizeof counts the terminating null, so subtracting 2 also drops the trailing backslash: 13
  // bytes give the 11 characters of the folder's name.
  const std::string folder(kFolder, sizeof kFolder - 2);
  if (::GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    char saved[64];
    // The process id keeps the saved names of test processes that run at the same time apart.
    std::snprintf(saved, sizeof saved, "C:\\DizodOda.saved-%lu", static_cast<unsigned long>(::GetCurrentProcessId()));
    if (::MoveFileA(folder.c_str(), saved))
      m_saved = saved;
    else
      RemoveOutput();
  }
  if (present) ::CreateDirectoryA(folder.c_str(), nullptr);
}

ScratchOutputFolder::~ScratchOutputFolder() {
  // The test's folder has to go first, as a folder cannot be moved to a name that is still taken.
  // m_lock is released only after this body, so the lock covers the move back too.
  RemoveOutput();
  if (!m_saved.empty()) ::MoveFileA(m_saved.c_str(), std::string(kFolder, sizeof kFolder - 2).c_str());
}

namespace {

std::vector<std::string> PlainFiles() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE find = ::FindFirstFileA((std::string(kFolder) + "*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(fd.cFileName);
  } while (::FindNextFileA(find, &fd));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Read-only files cannot be deleted, so their attributes are reset first. RemoveDirectoryA works
// only on an empty folder: one that holds a subfolder stays.
void ScratchOutputFolder::RemoveOutput() {
  for (const std::string& name : PlainFiles()) {
    ::SetFileAttributesA(File(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileA(File(name).c_str());
  }
  ::RemoveDirectoryA(std::string(kFolder, sizeof kFolder - 2).c_str());
}

bool ScratchOutputFolder::Exists() {
  const DWORD attr = ::GetFileAttributesA(kFolder);
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<std::string> ScratchOutputFolder::Files() {
  std::vector<std::string> names = PlainFiles();
  names.erase(std::remove(names.begin(), names.end(), std::string(kManifestFile)), names.end());
  return names;
}

std::string ScratchOutputFolder::Manifest() {
  std::string text;
  qortest::ReadFile(File(kManifestFile), &text);
  return text;
}

ULONGLONG ScratchOutputFolder::Identity() {
  // Opening a directory needs FILE_FLAG_BACKUP_SEMANTICS; access 0 is enough to query its
  // information.
  HANDLE h = ::CreateFileA(kFolder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info = {};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  return ok ? (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

namespace {

using UnixNameFn = char*(CDECL*)(LPCWSTR);

// Looked up at run time because only Wine's kernel32 exports this function; null means plain
// Windows.
UnixNameFn UnixName() {
  return reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
}

// Polls for up to 100 times 50 ms, about 5 seconds, until the path's presence matches.
bool WaitForAttributes(const std::string& path, bool present) {
  for (int i = 0; i < 100; ++i) {
    if ((::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present) return true;
    ::Sleep(50);
  }
  return false;
}

}  // namespace

bool UnderWine() { return UnixName() != nullptr; }

// The program text goes in unquoted so that it can carry options, while each path is quoted
// against spaces. A true result means only that the program was started.
bool RunUnix(const std::string& program, const std::vector<std::string>& paths) {
  const UnixNameFn unixName = UnixName();
  if (unixName == nullptr) return false;
  std::string command = program;
  for (const std::string& path : paths) {
    // Widens byte by byte, so the paths must be plain ASCII.
    const std::wstring wide(path.begin(), path.end());
    char* name = unixName(wide.c_str());
    if (name == nullptr) return false;
    command += " \"" + std::string(name) + "\"";
    ::HeapFree(::GetProcessHeap(), 0, name);
  }
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

bool MakeUnixLink(const std::string& target, const std::string& link) {
  return RunUnix("Z:\\bin\\ln -s", {target, link}) && WaitForAttributes(link, true);
}

bool RemoveUnixLink(const std::string& link) {
  return RunUnix("Z:\\bin\\rm", {link}) && WaitForAttributes(link, false);
}

bool MakeLargeFile(const std::string& path, long long bytes) {
  HANDLE raw = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER at;
  at.QuadPart = bytes;
  const bool sized = ::SetFilePointerEx(raw, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(raw);
  ::CloseHandle(raw);
  return sized;
}

ShellRecorder::ShellRecorder() {
  g_shellCalls.clear();
  AVIProgress::s_pfnCreateProcess = &RecordShellCall;
}

// Puts back CreateProcessA itself, not the previous pointer, so recorders must not be nested: the
// end of an inner one would also stop the outer one's recording.
ShellRecorder::~ShellRecorder() { AVIProgress::s_pfnCreateProcess = &::CreateProcessA; }

std::string ExplorerPath() {
  char windows[MAX_PATH] = {};
  ::GetWindowsDirectoryA(windows, MAX_PATH);
  return std::string(windows) + "\\explorer.exe";
}

const std::vector<ShellCall>& ShellRecorder::Calls() const { return g_shellCalls; }

}  // namespace qorui
