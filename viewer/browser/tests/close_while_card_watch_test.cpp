// Closing the main window, round after round, while the card watch is inside
// the stand-in library's device check: without a card, as the card arrives
// and after the lists were loaded (viewer/testkit/CloseKit.h says what every
// round must leave).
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

// When the close meets the card watch inside the device check.
enum class CheckCase {
  NoCard,        // no card: the first check that the window's run meets
  CardArriving,  // the card comes while the window is open: the check that finds it
  CardLoaded,    // the card is in place: a check after the lists were loaded
};

const struct {
  CheckCase when;
  const char* name;
} kCheckCases[] = {
    {CheckCase::NoCard, "no card"},
    {CheckCase::CardArriving, "card arriving"},
    {CheckCase::CardLoaded, "lists loaded"},
};

// The device check blocks 300 ms, with the card and without; the window is
// closed each of the four ways while the card watch is inside it. Without a
// card the stand-in reads its delay from a folder whose description says
// that the card is out. The check that finds an arriving card is the one
// chance to meet it before the lists load, so that card's check blocks a
// second: a driver tick that comes late on a busy machine still meets it.
TEST_F(CloseDuringWork, WhileTheCardWatchChecks) {
  const std::string delay = qortest::DelayLine("check", 300);
  qortest::TempCard card(CardOf(2) + delay);
  qortest::TempCard arriving(CardOf(2) + qortest::DelayLine("check", 1000));
  qortest::TempFolder absentCard;
  ASSERT_TRUE(qortest::WriteFile(absentCard.File("card.txt"), qortest::kCardOutLine + delay));
  const std::string absent = absentCard.Path();
  RunLoop("card watch", Rounds(20), [&](int r, const std::string& name) {
    const CheckCase when = kCheckCases[r % 3].when;
    const CloseWay& way = kCloseWays[(r / 3) % 4];
    const std::string round = name + " (" + kCheckCases[r % 3].name + ", " + way.name + ")";
    qortest::ScopedEnv cardDir("QOR_CARD_DIR", when == CheckCase::CardLoaded ? card.Path().c_str() : absent.c_str());
    INT_PTR result = 0;
    bool timedOut = false;
    std::size_t boxes = 0;
    bool inCheckAtClose = false;
    bool loadedAtClose = false;
    LONG checksWhenGone = -1;
    DWORD closedAt = 0;
    DWORD runEnded = 0;
    {
      qorui::BoundStandIn lib("standard");
      ASSERT_TRUE(lib.Ready()) << round;
      const Watchdog::Armed armed(m_watchdog, round, &lib, kRoundBoundMs);
      CheckAtFirstPass();
      {
        Driver driver(kDriverTimeoutMs);
        CQorFileListDlg dlg;
        dlg.m_pCardDevices = &m_drives;
        if (when == CheckCase::CardArriving) {
          // Between two checks, so that the next one finds the card
          // and lasts long enough to be met.
          driver.Then([&] {
            if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd) || lib.Busy() > 0) return false;
            ::SetEnvironmentVariableA("QOR_CARD_DIR", arriving.Path().c_str());
            return true;
          });
        }
        driver.Then([&] {
          HWND h = dlg.m_hWnd;
          if (h == nullptr || !::IsWindowVisible(h)) return false;
          const bool loaded = Loaded(h);
          inCheckAtClose =
              lib.Busy() > 0 && lib.LastEntry() == "QOR_Check_Qor_Device" && loaded == (when == CheckCase::CardLoaded);
          if (!inCheckAtClose) return false;
          loadedAtClose = loaded;
          PostClose(h, way);
          closedAt = ::GetTickCount();
          return true;
        });
        result = RunWindow(driver, dlg);
        runEnded = ::GetTickCount();
        checksWhenGone = lib.Calls("QOR_Check_Qor_Device");
        timedOut = driver.TimedOut();
        boxes = driver.Boxes().size();
      }
      const DWORD ending = NoteEnd(closedAt, runEnded);
      EXPECT_FALSE(timedOut) << round;
      EXPECT_TRUE(inCheckAtClose) << round << ": the close came while the worker was inside the check";
      EXPECT_EQ(result, way.result) << round;
      EXPECT_EQ(boxes, 0u) << round;
      // A pass that had begun may still check once.
      EXPECT_LE(lib.Calls("QOR_Check_Qor_Device"), checksWhenGone + 1)
          << round << ": the worker went on after the window had gone";
      EXPECT_EQ(lib.Calls("QOR_Get_File_Flag"), loadedAtClose ? 1 : 0) << round << ": loads";
      // The worker ends after its check and its sleep of a second.
      EXPECT_LT(ending, 3000u) << round << ": the window waited too long for the worker";
      ExpectLibraryLeftLast(lib, round);
    }
    EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << round << ": the window kept the library";
  });
}

}  // namespace
