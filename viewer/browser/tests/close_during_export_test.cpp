// Closing the main window while an export's worker is inside a make call,
// round after round, each way of closing in turn; and an export longer than
// the make call's bound, closed at its start, that runs to its end (the
// bound times each make call, not the export). viewer/testkit/CloseKit.h
// says what every round must leave.
#include "QorFileListDlg.h"

#include "AVIProgress.h"
#include "ExportCommands.h"
#include "ExportKit.h"
#include "QorLibValues.h"
#include "CloseKit.h"
#include "Driver.h"
#include "QorTestSupport.h"
#include "WindowKit.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

using qorui::CloseDuringWork;
using qorui::CloseWay;
using qorui::DestroyWatch;
using qorui::Driver;
using qorui::EndsWith;
using qorui::ExpectLibraryLeftLast;
using qorui::ExportCallBound;
using qorui::kCloseWays;
using qorui::kClosingNote;
using qorui::kDriverTimeoutMs;
using qorui::kRoundBoundMs;
using qorui::MakeCalls;
using qorui::PostClose;
using qorui::Rounds;
using qorui::RowCount;
using qorui::Watchdog;

// Ways to close during an export: messages to the progress dialog (Esc,
// Enter, OK, Cancel, the close command and WM_CLOSE), to the main window,
// or both.
struct ExportClose {
  const char* name;
  bool progressKeys;
  const CloseWay* mainWay;   // posted to the main window during the make call, or none
  bool mainEndsAfterExport;  // else the round closes it once the progress dialog has gone
};

const ExportClose kExportCloses[] = {
    {"WM_CLOSE to the main window", false, &kCloseWays[0], true},
    // The system ignores the system commands of a disabled window.
    {"close command to the disabled main window", false, &kCloseWays[1], false},
    {"keys to the progress dialog and Esc to the main window", true, &kCloseWays[2], true},
    {"keys to the progress dialog only", true, nullptr, false},
    {"Enter to the main window", false, &kCloseWays[3], true},
};

// What the main window shows once a close during an export has been handled.
struct MainAfterClose {
  bool looked = false;
  bool exportRunning = false;  // the worker was still at work then
  bool visible = false;
  bool owned = true;       // a window with an owner has no taskbar entry
  bool toolWindow = true;  // nor has a tool window
  std::string title;
};

MainAfterClose LookAtMain(HWND main) {
  MainAfterClose seen;
  seen.looked = true;
  seen.exportRunning = ExportCommands::ExportRunning();
  seen.visible = ::IsWindowVisible(main) != FALSE;
  seen.owned = ::GetWindow(main, GW_OWNER) != nullptr;
  seen.toolWindow = (::GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
  seen.title = qorui::WindowText(main);
  return seen;
}

// An export of two event recordings whose make calls block 300 ms each: the
// close comes while the worker is inside the first. The main window stays in
// view with its taskbar entry, says that it closes when the export has ended
// and is still there when the completion prompt has been answered; the
// progress dialog stays until the worker has made both files, the prompt
// comes, and then the main window goes, with the result of its close.
TEST_F(CloseDuringWork, WhileAnExportRuns) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EVA1", 'E') + qorui::CardLine("Event", "EVB2", 'E') +
                         qortest::DelayLine("make", 300));
  qorui::ScratchOutputFolder folder(true);
  const std::vector<std::string> kFiles = {"EVA1.avi", "EVB2.avi"};
  const int kWays = static_cast<int>(sizeof kExportCloses / sizeof kExportCloses[0]);
  RunLoop("export", Rounds(10), [&](int r, const std::string& name) {
    const ExportClose& how = kExportCloses[r % kWays];
    const std::string round = name + " (" + how.name + ")";
    INT_PTR result = 0;
    bool timedOut = false;
    std::vector<qorui::BoxSeen> boxes;
    HWND main = nullptr;
    HWND progress = nullptr;
    bool inMakeAtClose = false;
    DWORD closedAt = 0;
    DWORD runEnded = 0;
    // At the progress dialog's end: the worker's make calls and files.
    LONG makesAtProgressEnd = -1;
    bool filesAtProgressEnd = false;
    bool progressEnded = false;
    bool mainWentFirst = false;
    bool mainVisibleAtProgressEnd = false;
    bool mainOpenAfterExport = false;
    MainAfterClose afterClose;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      DestroyWatch watch([&](HWND h) {
        if (h == main && !progressEnded) mainWentFirst = true;
        if (h != progress || progress == nullptr) return;
        progressEnded = true;
        mainVisibleAtProgressEnd = ::IsWindowVisible(main) != FALSE;
        makesAtProgressEnd = lib.Calls("QOR_Make_Avi_File");
        filesAtProgressEnd = qorui::ScratchOutputFolder::Files() == kFiles;
      });
      ASSERT_TRUE(watch.Ready());
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        driver
            .Then([&] {
              main = dlg.m_hWnd;
              if (main == nullptr || !::IsWindowVisible(main) || RowCount(main, 0) != 2) return false;
              HWND list = ::GetDlgItem(main, IDC_LIST_EVENT);
              ListView_SetCheckState(list, 0, TRUE);
              ListView_SetCheckState(list, 1, TRUE);
              ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_BTN_EVENT_AVI, BN_CLICKED),
                             reinterpret_cast<LPARAM>(::GetDlgItem(main, IDC_BTN_EVENT_AVI)));
              return true;
            })
            .Then([&] {
              progress = qorui::FindProgressDialog();
              inMakeAtClose = progress != nullptr && lib.Calls("QOR_Make_Avi_File") == 1 && lib.Busy() > 0;
              if (!inMakeAtClose) return false;
              if (how.progressKeys) qorui::PostClosingKeys(progress);
              if (how.mainWay != nullptr) PostClose(main, *how.mainWay);
              closedAt = ::GetTickCount();
              return true;
            })
            .Then([&] {
              afterClose = LookAtMain(main);
              return true;
            })
            .Then([&] {
              if (!progressEnded) return false;
              mainOpenAfterExport = ::IsWindowVisible(main) != FALSE;
              if (mainOpenAfterExport) {
                PostClose(main, kCloseWays[0]);
                closedAt = ::GetTickCount();
              }
              return true;
            });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        timedOut = driver.TimedOut();
        boxes = driver.Boxes();
      }
      NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(inMakeAtClose) << round << ": the close came while the worker was inside the make call";
      EXPECT_EQ(result, how.mainEndsAfterExport ? how.mainWay->result : IDCANCEL) << round;
      EXPECT_TRUE(progressEnded) << round;
      EXPECT_FALSE(mainWentFirst) << round;
      ASSERT_TRUE(afterClose.looked) << round;
      EXPECT_TRUE(afterClose.exportRunning) << round << ": the main window was looked at after the export";
      EXPECT_TRUE(afterClose.visible) << round << ": the close hid the main window during the export";
      EXPECT_FALSE(afterClose.owned) << round;
      EXPECT_FALSE(afterClose.toolWindow) << round;
      EXPECT_EQ(EndsWith(afterClose.title, kClosingNote), how.mainEndsAfterExport)
          << round << ": title \"" << afterClose.title << "\"";
      EXPECT_TRUE(mainVisibleAtProgressEnd) << round << ": the main window was out of view at the prompt";
      EXPECT_EQ(mainOpenAfterExport, !how.mainEndsAfterExport) << round;
      EXPECT_EQ(makesAtProgressEnd, 2) << round << ": the progress dialog ended before its worker";
      EXPECT_TRUE(filesAtProgressEnd) << round << ": the progress dialog ended before its worker";
      ASSERT_EQ(boxes.size(), 1u) << round;
      EXPECT_EQ(boxes[0].title, "Saved") << round;
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
    for (const std::string& file : qorui::ScratchOutputFolder::Files())
      ::DeleteFileA(qorui::ScratchOutputFolder::File(file).c_str());
  });
}

// The window closed at the start of an export that takes longer than the
// bound in all, each make call well within it: the export goes on to its
// last recording and its prompt; nothing is taken as blocked, not even when
// the steps around each make (here the device check after it) take longer
// than the bound. Then one make call of each kind that runs past the bound
// is, and the step named is that recording's make.
TEST_F(CloseDuringWork, AHealthyExportLongerThanTheBoundFinishes) {
  struct Case {
    int category;
    const char* prefix;     // of the recordings' names
    int button;             // the export's button
    const char* extension;  // of the files made (a photo keeps its name)
    unsigned makeMs;        // each make call's delay
    unsigned checkMs;       // each device check's delay
    int recordings;
    unsigned boundMs;
    const char* blockedStep;  // the step taken as blocked, or none
  };
  const Case cases[] = {
      // 8 x 300 ms
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 300, 0, 8, 1500, nullptr},
      // 2 x (200 ms make, 1.7 s check after it): a tick of the window's
      // once-a-second look falls more than the bound after the start of
      // each recording's export, but never inside a make call
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 200, 1700, 2, 500, nullptr},
      // one call of 4 s of each kind
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_AVI, ".avi", 4000, 0, 1, 1500, "converting EV10 to AVI"},
      {QorCategoryPhoto, "PH", IDC_BTN_PHOTO_JPG, "", 4000, 0, 1, 1500, "saving the photo PH10"},
      {QorCategoryEvent, "EV", IDC_BTN_EVENT_BACKUP, ".qor", 4000, 0, 1, 1500, "copying EV10 as QOR"},
  };
  for (const Case& c : cases) {
    std::string delay = qortest::DelayLine("make", c.makeMs);
    if (c.checkMs != 0) delay += qortest::DelayLine("check", c.checkMs);
    SCOPED_TRACE(delay + "button " + std::to_string(c.button));
    std::string description = "disk 2\n" + delay;
    std::vector<std::string> files;
    for (int i = 0; i < c.recordings; ++i) {
      const std::string name = c.prefix + std::to_string(10 + i);
      description += qorui::CardLine(g_QorCategories[c.category].name, name, g_QorCategories[c.category].kinds[0]);
      files.push_back(name + c.extension);
    }
    qortest::TempCard card(description);
    qorui::ScratchOutputFolder folder(true);
    const ExportCallBound bound(c.boundMs);
    qorui::BoundStandIn lib("standard");
    ASSERT_TRUE(lib.Ready());
    const Watchdog::Armed armed(m_watchdog, "export past the bound", &lib, 60000);
    CheckAtFirstPass();
    HWND main = nullptr;
    DWORD closedAt = 0, progressGoneAt = 0;
    INT_PTR result = 0;
    std::vector<qorui::BoxSeen> boxes;
    const int checkAll = qorui::kCheckAll[c.category];
    {
      Driver driver(kDriverTimeoutMs * 2);
      CQorFileListDlg dlg;
      dlg.m_pCardDevices = &m_drives;
      driver
          .Then([&] {
            main = dlg.m_hWnd;
            if (main == nullptr || !::IsWindowVisible(main) || RowCount(main, c.category) != c.recordings) return false;
            ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(checkAll, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(main, checkAll)));
            ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                           reinterpret_cast<LPARAM>(::GetDlgItem(main, c.button)));
            return true;
          })
          .Then([&] {
            if (qorui::FindProgressDialog() == nullptr || MakeCalls(lib) != 1) return false;
            PostClose(main, kCloseWays[0]);
            closedAt = ::GetTickCount();
            return true;
          })
          .Then([&] {
            if (qorui::FindProgressDialog() != nullptr) return false;
            progressGoneAt = ::GetTickCount();
            return true;
          });
      result = RunWindow(driver, dlg);
      boxes = driver.Boxes();
      EXPECT_FALSE(driver.TimedOut());
    }
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GT(progressGoneAt - closedAt, c.boundMs) << "the export outlasted the bound";
    EXPECT_EQ(bound.BlockedSteps(),
              c.blockedStep != nullptr ? std::vector<std::string>{c.blockedStep} : std::vector<std::string>{});
    EXPECT_EQ(MakeCalls(lib), c.recordings) << "every recording was made";
    EXPECT_EQ(qorui::ScratchOutputFolder::Files(), files);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Saved");
    ExpectLibraryLeftLast(lib, delay);
  }
}

}  // namespace
