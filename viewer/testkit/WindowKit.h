// Test kit of the viewer's window tests: the main window's control ids by
// category, window and list texts, card descriptions, the card's drive in
// place of the machine's, the stand-in library that the window binds, the
// set-up that every window test program needs and window hooks of the
// test's thread.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CardDiscovery.h"
#include "QorLib.h"
#include "QorTestSupport.h"

namespace qorui {

// Controls of the four categories (0 Event, 1 Normal, 2 Park, 3 Photo).
extern const int kLists[4];
extern const int kSummaries[4];
extern const int kCheckAll[4];

// Summary lines before any load: the video lists' and the Photo list's.
extern const char kVideoInitial[];
extern const char kPhotoInitial[];

// What the main window's title ends with once it was closed during an
// export: it closes when the export has ended.
extern const char kClosingNote[];

std::string WindowText(HWND hWnd);
bool EndsWith(const std::string& text, const std::string& end);
std::string ClassName(HWND hWnd);
// The child's window rectangle in the parent's client coordinates.
RECT PlaceIn(HWND hChild, HWND hParent);
// The direct children of a window in z-order (the tab order of a template).
std::vector<HWND> Children(HWND hParent);
// Visible dialogs (message boxes included) of this thread, but hExcept.
std::vector<HWND> ThreadDialogs(HWND hExcept = nullptr);
bool IsMessageBox(HWND hWnd);
// A list control's cell text.
std::string CellText(HWND hList, int row, int column);
// Column 1 (the recording's name) of every row of a list control.
std::vector<std::string> ListNames(HWND hList);

// One recording's line of a card description (platform/win/qorlib/README.md);
// details, when given, are the line's further fields.
std::string CardLine(const char* category, const std::string& name, char kind, unsigned long long size = 1000,
                     unsigned seconds = 10, const char* details = "");

// Drives in place of the machine's: a fixed disk 0 under D and the card's
// removable disk under F.
class CardOnDriveF : public CardDiscovery::DeviceAccess {
 public:
  explicit CardOnDriveF(std::uint32_t cardDisk = 2, bool withCard = true)
      : m_cardDisk(cardDisk), m_withCard(withCard) {}

  std::uint32_t LogicalDrives() override;
  bool VolumeDiskExtents(const std::string& path, unsigned char* buffer, std::uint32_t size) override;
  bool DriveGeometry(const std::u16string& path, unsigned char* geometry) override;
  std::uint32_t LastError() override { return 2; }
  void Trace(const std::string&) override {}

 private:
  std::uint32_t m_cardDisk;
  bool m_withCard;
};

// Points the main window's binding at a folder while the object lives
// (g_strQorLibFolder, empty again after): the window loads QORLib.dll from
// there, as an installed program loads the copy beside itself.
class WindowLibraryFolder {
 public:
  explicit WindowLibraryFolder(const std::string& folder);
  ~WindowLibraryFolder();
  WindowLibraryFolder(const WindowLibraryFolder&) = delete;
  WindowLibraryFolder& operator=(const WindowLibraryFolder&) = delete;

 private:
  CString m_old;
};

// A stand-in variant that the main window binds while the object lives, held
// by the test for its call records (the window and the test share the one
// module).
class BoundStandIn : public qortest::StandIn {
 public:
  explicit BoundStandIn(const char* variant) : StandIn(variant), m_binding(Folder()) {}

 private:
  WindowLibraryFolder m_binding;
};

// Registers the common controls and, unless the program has it already,
// the main window's class; false when either fails.
bool PrepareWindows();

// PrepareWindows once before the program's tests; add it with
// ::testing::AddGlobalTestEnvironment.
class WindowEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(PrepareWindows()); }
};

// A window hook of this thread (WH_CBT, WH_CALLWNDPROC or WH_GETMESSAGE)
// that hands every call to a function while the object lives.
class ThreadHook {
 public:
  using Callback = std::function<void(int nCode, WPARAM wParam, LPARAM lParam)>;

  ThreadHook(int idHook, Callback callback);
  ~ThreadHook();
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

  bool Hooked() const { return m_hook != nullptr; }

 private:
  template <int idHook>
  static LRESULT CALLBACK Proc(int nCode, WPARAM wParam, LPARAM lParam);

  int m_idHook;
  Callback m_callback;
  HHOOK m_hook = nullptr;
};

// Sends WM_NULL to a window from a thread of its own, rounds times gapMs
// apart, each send bounded by timeoutMs, and notes how many the window's
// thread answered and how long the slowest answer took. The window is
// reached from inside its own process, as its own controls are.
class AnswerProbe {
 public:
  AnswerProbe() = default;
  ~AnswerProbe();
  AnswerProbe(const AnswerProbe&) = delete;
  AnswerProbe& operator=(const AnswerProbe&) = delete;

  void Start(HWND hWnd, UINT timeoutMs, int rounds = 1, DWORD gapMs = 0);
  bool Done() const { return m_done; }
  // Whether every round was answered within its bound.
  bool Answered() const { return m_done && m_answered == m_rounds; }
  int AnsweredRounds() const { return m_answered; }
  // The longest time to an answer, or to giving up, in milliseconds.
  DWORD LongestMs() const { return m_longestMs; }

 private:
  std::thread m_thread;
  int m_rounds = 0;
  std::atomic<bool> m_done{false};
  std::atomic<int> m_answered{0};
  std::atomic<DWORD> m_longestMs{0};
};

}  // namespace qorui
