// Starts QorFileList.exe as separate processes (installed copies,
// viewer/testkit/ViewerProcess.h), each with a card described in a temporary
// folder: the first start, one copy per logon and what a second start
// brings to the front, during an export too.
#include <windows.h>

#include <commctrl.h>

#include "ExportKit.h"
#include "QorTestSupport.h"
#include "ViewerProcess.h"
#include "WindowKit.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qorui::CallLog;
using qorui::FrontWindow;
using qorui::InsideCall;
using qorui::kStartTimeoutMs;
using qorui::kStopTimeoutMs;
using qorui::kViewerClass;
using qorui::Viewer;
using qorui::WaitForForeground;
using qorui::WaitUntil;

// 로컬 응용 프로그램 마법사에서 생성된 응용 프로그램, code page 949
const char kRegistryKey[] =
    "Software\\\xB7\xCE\xC4\xC3 \xC0\xC0\xBF\xEB \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xB8\xB6\xB9\xFD\xBB\xE7"
    "\xBF\xA1\xBC\xAD \xBB\xFD\xBC\xBA\xB5\xC8 \xC0\xC0\xBF\xEB \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5";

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
  ASSERT_TRUE(front.BringForward()) << "the test's own window must be in front first";

  {
    Viewer second;
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(kStartTimeoutMs), 0u);
    EXPECT_EQ(second.Window(), nullptr);
  }
  WaitForForeground(firstWindow);
  EXPECT_EQ(::GetForegroundWindow(), firstWindow) << "the first copy's window comes to the front";
  EXPECT_EQ(Viewer::AllViewerWindows(), std::vector<HWND>{firstWindow});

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

// The window in front after a second start made while the test's own
// window was in front, once `expected` has come to the front or the wait
// for it has ended.
HWND FrontAfterASecondStart(HWND expected) {
  FrontWindow front;
  EXPECT_TRUE(front.BringForward()) << "the test's own window must be in front first";
  Viewer second;
  EXPECT_TRUE(second.Started());
  EXPECT_EQ(second.WaitForExit(kStartTimeoutMs), 0u);
  EXPECT_EQ(second.Window(), nullptr);
  WaitForForeground(expected);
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
  const HWND progress = first.ProgressDialog();
  ASSERT_NE(progress, nullptr);

  ::PostMessageA(window, WM_CLOSE, 0, 0);
  std::string title;
  EXPECT_TRUE(WaitUntil(
      [&] {
        title = qorui::WindowText(window);
        return title.size() > std::strlen(qorui::kClosingNote) && qorui::EndsWith(title, qorui::kClosingNote);
      },
      10000))
      << title;
  EXPECT_TRUE(::IsWindowVisible(window)) << "the close hid the main window during the export";
  EXPECT_FALSE(::IsWindowEnabled(window)) << "the progress dialog is modal over it";

  EXPECT_EQ(FrontAfterASecondStart(progress), progress) << "the progress dialog comes to the front";
  ASSERT_TRUE(InsideCall(CallLog(logPath), "QOR_Make_Avi_File")) << "the make ended before the second start did";

  const HWND prompt = first.WaitForMessageBox(kMakeMs + 60000);
  ASSERT_NE(prompt, nullptr) << "no completion prompt";
  EXPECT_EQ(qorui::WindowText(prompt), "Saved");
  EXPECT_TRUE(::IsWindowVisible(window)) << "the main window went before the prompt";
  EXPECT_EQ(FrontAfterASecondStart(prompt), prompt) << "the completion prompt comes to the front";

  ::PostMessageA(prompt, WM_COMMAND, IDNO, 0);
  EXPECT_EQ(first.WaitForExit(kStopTimeoutMs), 0u) << "the first copy ends once its export has";
}

}  // namespace
