// Test kit of the export's window tests: the progress dialog found on the
// thread, a recorder of the progress bars' messages, a scratch output folder
// and a recorder of the calls that open the folder.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "QorTestSupport.h"
#include "WindowKit.h"

class AVIProgress;

namespace qorui {

extern const char kFolder[];        // "C:\DizodOda\"
extern const char kManifestFile[];  // "manifest.sha256"

// The progress dialog of this thread and its object, or null.
HWND FindProgressDialog();
AVIProgress* ProgressObject(HWND hDialog);
// Posts every way of ending a dialog to it: Esc and Enter pressed, the OK
// and Cancel commands, the close command and WM_CLOSE.
void PostClosingKeys(HWND hDialog);

// Records the range and position messages that the progress bars receive,
// from their creation on: a window hook of this thread subclasses every
// progress bar created while the recorder lives.
class BarRecorder {
 public:
  struct Change {
    int id;    // control id
    UINT msg;  // PBM_SETRANGE or PBM_SETPOS
    int a;     // lower bound, or the position
    int b;     // upper bound (PBM_SETRANGE)
    bool operator==(const Change& o) const { return id == o.id && msg == o.msg && a == o.a && b == o.b; }
  };

  BarRecorder();
  ~BarRecorder();
  BarRecorder(const BarRecorder&) = delete;
  BarRecorder& operator=(const BarRecorder&) = delete;

  const std::vector<Change>& Changes() const { return m_changes; }

  static Change Range(int id, int lower, int upper) { return Change{id, PBM_SETRANGE, lower, upper}; }
  static Change Pos(int id, int pos) { return Change{id, PBM_SETPOS, pos, 0}; }

 private:
  static LRESULT CALLBACK BarProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Created(HWND hWnd);

  ThreadHook m_hook;
  std::vector<Change> m_changes;
  std::vector<std::pair<HWND, WNDPROC>> m_bars;
};

std::string Describe(const std::vector<BarRecorder::Change>& changes);

// The output folder as a test wants it: an existing folder is moved aside
// for the test and put back at the end; the test's own folder is removed
// with its files. Other processes of the prefix that take the folder's lock
// wait meanwhile.
class ScratchOutputFolder {
 public:
  explicit ScratchOutputFolder(bool present);
  ~ScratchOutputFolder();
  ScratchOutputFolder(const ScratchOutputFolder&) = delete;
  ScratchOutputFolder& operator=(const ScratchOutputFolder&) = delete;

  static std::string File(const std::string& name) { return std::string(kFolder) + name; }
  static bool Exists();
  // Names of the files in the folder, sorted, but for the manifest.
  static std::vector<std::string> Files();
  // The manifest's text; empty when there is none.
  static std::string Manifest();
  // The file system's identity of the folder (its file index), 0 when
  // absent: a folder made anew gets another one.
  static ULONGLONG Identity();

 private:
  static void RemoveOutput();
  qortest::OutputFolderLock m_lock;
  std::string m_saved;
};

// Links that Wine cannot make itself (a symbolic link to a folder), made on
// its Unix side: whether the test runs under Wine; a Unix program run on
// Windows paths turned into Unix ones (false when it cannot be started; its
// end is not waited for, which Wine's handle of a Unix process does not
// tell); a symbolic link made and waited for; one removed and waited for.
bool UnderWine();
bool RunUnix(const std::string& program, const std::vector<std::string>& paths);
bool MakeUnixLink(const std::string& target, const std::string& link);
bool RemoveUnixLink(const std::string& link);

// A file of `bytes` bytes made at once (its end set, nothing written): a
// manifest of hundreds of megabytes in no time.
bool MakeLargeFile(const std::string& path, long long bytes);

// Records the processes that the progress dialog starts to open the folder
// (none is started).
struct ShellCall {
  std::string program;      // the application name, a full path
  std::string commandLine;  // the whole command line
  bool inherit;             // handles inherited
  int show;                 // the start's window state (STARTF_USESHOWWINDOW), else -1
};
// The system's file explorer by its full path.
std::string ExplorerPath();
class ShellRecorder {
 public:
  ShellRecorder();
  ~ShellRecorder();
  const std::vector<ShellCall>& Calls() const;
};

}  // namespace qorui
