// Test kit of the tests that start QorFileList.exe as processes of their
// own: an installed copy (the program in a folder of its own with a stand-in
// QORLib.dll beside it) started and watched from outside, waits that pump
// this thread's messages meanwhile, the stand-in's call log that says which
// call the started viewer is inside, a window of the test put in front, the
// module list's paths, and the program file itself loaded as data.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QorTestSupport.h"

namespace qorui {

// The viewer's window class, also the name of its single-instance mutex.
extern const char kViewerClass[];

// How long a start may take until its window shows, and a stop until the
// process has ended.
const DWORD kStartTimeoutMs = 600000;
const DWORD kStopTimeoutMs = 300000;
// How long the system may take to bring a window to the front.
const DWORD kForegroundTimeoutMs = 10000;

// The built QorFileList.exe.
std::string ViewerPath();

// Pumps this thread's messages while waiting for a handle, or without one
// for the time; whether the handle was signalled.
bool WaitPumping(HANDLE handle, DWORD timeoutMs);
// Pumps this thread's messages until done() or the timeout; whether done.
bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs);
// Waits until hWnd is the foreground window; whether it became so.
bool WaitForForeground(HWND hWnd, DWORD timeoutMs = kForegroundTimeoutMs);

// How a viewer is installed and started.
struct ViewerSetup {
  // The stand-in variant beside the program, or null for none.
  const char* variant = "standard";
  // The current folder it starts in; empty: this test's own.
  std::string currentFolder;
  // Further files beside the program: (file, name it gets).
  std::vector<std::pair<std::string, std::string>> beside;
};

// An installed copy of the viewer started as a process of its own. The
// process ends before its installation's folder goes: its window is closed,
// and it is ended when it does not go.
class Viewer {
 public:
  explicit Viewer(const ViewerSetup& setup = ViewerSetup());
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  bool Started() const { return m_started; }
  DWORD Id() const { return m_pi.dwProcessId; }
  const std::string& InstallFolder() const { return m_install.Path(); }

  // This process's main window, if any.
  HWND Window() const;
  // Its main window once visible; null after the timeout or when the
  // process has ended.
  HWND WaitForWindow(DWORD timeoutMs) const;
  // A visible message box of this process, if any; and waiting for one.
  HWND MessageBoxShown() const;
  HWND WaitForMessageBox(DWORD timeoutMs) const;
  // Its visible progress dialog (the window holding the progress bars), if any.
  HWND ProgressDialog() const;

  // Ends the process, as a user would from the task manager.
  void End() const;
  // Exit code once ended, or STILL_ACTIVE after the timeout.
  DWORD WaitForExit(DWORD timeoutMs) const;

  // The main windows of every running viewer.
  static std::vector<HWND> AllViewerWindows();

  // The full paths of the modules loaded in the process now. Under Wine the
  // list shows a library found beside the program even where Wine runs its
  // own built-in code for it (as for comctl32.dll), so it shows the search,
  // not only what ran. It reads the process's memory, which stalls the
  // viewer under 32-bit Wine through qemu: the i686 run leaves these cases out.
  std::vector<std::string> Modules() const;

 private:
  qortest::Installation m_install;
  PROCESS_INFORMATION m_pi = {};
  bool m_started = false;
};

// Paths of the module list: the folder of a path, two folders compared
// without letter case, the system folder, a path's file name in lower case.
std::string FolderOf(const std::string& path);
bool SameFolder(const std::string& a, const std::string& b);
std::string SystemFolder();
std::string BaseName(const std::string& path);

// The stand-in's call log (QOR_CALL_LOG): "begin ENTRY" and "end ENTRY" lines.
std::vector<std::string> CallLog(const std::string& path);
// Whether the log's last call of entry has begun and not ended.
bool InsideCall(const std::vector<std::string>& log, const std::string& entry);

// A window of this test process, put in front of the viewer.
class FrontWindow {
 public:
  FrontWindow();
  ~FrontWindow();
  FrontWindow(const FrontWindow&) = delete;
  FrontWindow& operator=(const FrontWindow&) = delete;
  HWND Get() const { return m_hWnd; }
  // Makes it the foreground window; whether it became so.
  bool BringForward() const;

 private:
  HWND m_hWnd;
};

// The program file loaded as data, for its resources and headers.
class ViewerFile : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A resource's bytes; empty when there is none.
  std::string Resource(LPCSTR type, LPCSTR name) const;

  HMODULE m_module = nullptr;
};

}  // namespace qorui
