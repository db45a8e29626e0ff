// Closing the main window, round after round, while a load is inside the
// stand-in library's list call or its rows come in (viewer/testkit/CloseKit.h
// says what every round must leave).
#include "QorFileListDlg.h"

#include "CloseKit.h"
#include "Driver.h"
#include "QorTestSupport.h"
#include "WindowKit.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using qorui::AllRows;
using qorui::CardOf;
using qorui::CloseDuringWork;
using qorui::CloseWay;
using qorui::Driver;
using qorui::ExpectLibraryLeftLast;
using qorui::kCloseWays;
using qorui::kDriverTimeoutMs;
using qorui::kRoundBoundMs;
using qorui::Loaded;
using qorui::PostClose;
using qorui::Rounds;
using qorui::Watchdog;

// The load meets the close inside its list call or while its rows come in
// (4,000 recordings, no delay: the window takes rows in batches, and this
// many keep coming in over many of the driver's looks), closed each of the
// four ways in turn. The list call blocks 1.5 s, longer than the card watch
// takes to stop, so that a load that the window did not wait for would still
// be inside the library when the window has gone.
TEST_F(CloseDuringWork, WhileTheListsLoad) {
  const int kPerCategory = 1000;
  const std::string recordings = CardOf(kPerCategory);
  qortest::TempCard card;
  RunLoop("load", Rounds(20), [&](int r, const std::string& name) {
    const bool inListCall = r % 2 == 0;
    ASSERT_TRUE(card.Describe(recordings + (inListCall ? qortest::DelayLine("list", 1500) : std::string())));
    const CloseWay& way = kCloseWays[(r / 2) % 4];
    const std::string round = name + (inListCall ? " (in the list call, " : " (rows coming in, ") + way.name + ")";
    INT_PTR result = 0;
    bool timedOut = false;
    std::size_t boxes = 0;
    LONG listCallsWhenGone = -1;
    DWORD runEnded = 0;
    bool workAtClose = false;
    DWORD closedAt = 0;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        driver.Then([&] {
          HWND h = dlg.m_hWnd;
          if (h == nullptr || !::IsWindowVisible(h)) return false;
          const LONG listCalls = lib.Calls("QOR_Get_File_List_tt");
          const int rows = AllRows(h);
          if (inListCall)
            workAtClose = listCalls >= 1 && lib.Busy() > 0 && lib.LastEntry() == "QOR_Get_File_List_tt";
          else
            workAtClose = rows > 0 && !Loaded(h);
          if (!workAtClose) return false;
          PostClose(h, way);
          closedAt = ::GetTickCount();
          return true;
        });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        listCallsWhenGone = lib.Calls("QOR_Get_File_List_tt");
        timedOut = driver.TimedOut();
        boxes = driver.Boxes().size();
      }
      NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(workAtClose) << round << ": the close came while the load was at work";
      EXPECT_EQ(result, way.result) << round;
      EXPECT_EQ(boxes, 0u) << round;
      EXPECT_LE(lib.Calls("QOR_Get_File_List_tt"), listCallsWhenGone + 1)
          << round << ": the load went on after the window had gone";
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
  });
}

}  // namespace
