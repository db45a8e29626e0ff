// A started QorFileList.exe (an installed copy,
// viewer/testkit/ViewerProcess.h) closed while the stand-in library blocks
// inside a device check, a list call or a make call, and the start after it.
#include <windows.h>

#include <commctrl.h>

#include "BlockedCall.h"
#include "ExportKit.h"
#include "QorTestSupport.h"
#include "ViewerProcess.h"
#include "WindowKit.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using qorui::CallLog;
using qorui::InsideCall;
using qorui::kStartTimeoutMs;
using qorui::kStopTimeoutMs;
using qorui::Viewer;
using qorui::WaitUntil;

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

}  // namespace
