// The main window's everyday job, end to end under the stand-in recorder
// library: the timer loads the lists when the card comes and empties them
// when it goes, the title names the card's drive, Reload, the details menu,
// the check-all toggles, and loads that meet a clear, another load or the
// closing of the window.
#include "QorFileListDlg.h"

#include "Driver.h"
#include "WindowKit.h"
#include "QorLibTest.h"
#include "QorLibValues.h"
#include "QorTestSupport.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qortest::StandIn;
using qorui::CardOnDriveF;
using qorui::CellText;
using qorui::Driver;
using qorui::kCheckAll;
using qorui::kLists;
using qorui::kPhotoInitial;
using qorui::kSummaries;
using qorui::kVideoInitial;

// Byte escapes give the same literal whatever encoding the compiler assumes for this source. A hex
// escape takes in every hex digit that follows it, so a digit or a letter from A to F typed
// straight after one would become part of that byte.
const char kNoCardText[] =
    "SD\xC4\xAB\xB5\xE5\xB8\xA6 \xC0\xCE\xBD\xC4\xC7\xCF\xC1\xF6 \xBE\xCA\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.";  // SD카드를 인식하지 않았습니다.
const char kErrorTitle[] = "\xBF\xA1\xB7\xAF";                                                                // 에러

using Rows = std::vector<std::vector<std::string>>;

// In this file k is 0 for Event, 1 for Normal, 2 for Park and 3 for Photo, the order of kLists,
// kSummaries and kCheckAll.
int RowCount(HWND dialog, int k) {
  return static_cast<int>(::SendMessageA(::GetDlgItem(dialog, kLists[k]), LVM_GETITEMCOUNT, 0, 0));
}

// Columns 1 to 3 (1 to 2 for Photo) of every row; column 0 must be empty.
Rows ListRows(HWND dialog, int k) {
  HWND list = ::GetDlgItem(dialog, kLists[k]);
  Rows rows;
  const int n = RowCount(dialog, k);
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> row;
    // This check doesn't stop the test, so a row with a stray first cell is reported with its
    // number and the other rows are still collected.
    EXPECT_EQ(CellText(list, i, 0), "") << "row " << i;
    for (int c = 1; c <= (k == 3 ? 2 : 3); ++c) row.push_back(CellText(list, i, c));
    rows.push_back(row);
  }
  return rows;
}

// Column 0 is checked but not kept by ListRows, so row[0] here is the list's column 1, the file
// name.
std::vector<std::string> Names(HWND dialog, int k) {
  std::vector<std::string> names;
  for (const auto& row : ListRows(dialog, k)) names.push_back(row[0]);
  return names;
}

std::string Summary(HWND dialog, int k) { return qorui::WindowText(::GetDlgItem(dialog, kSummaries[k])); }

// Photo has its own initial text because its summary carries no time. One summary that differs is
// enough for false, so a single late update from a load shows up here.
bool ShowsInitialSummaries(HWND dialog) {
  for (int k = 0; k < 4; ++k) {
    if (Summary(dialog, k) != (k == 3 ? kPhotoInitial : kVideoInitial)) return false;
  }
  return true;
}

bool ListsEmpty(HWND dialog) {
  for (int k = 0; k < 4; ++k) {
    if (RowCount(dialog, k) != 0) return false;
  }
  return true;
}

// A load has shown its summaries: the Photo summary, set last, no longer
// reads as the initial text (a load never shows "0.00G") nor as the blank
// a test put there.
bool Loaded(HWND dialog) {
  // Both conditions are needed: a test that waits for a second load blanks this text first, and
  // the blank must not count as loaded. A test that forgets to blank it passes at once on the
  // first load's summary.
  const std::string photo = Summary(dialog, 3);
  return !photo.empty() && photo != kPhotoInitial;
}

// A check box is kept as a state image in bits 12 to 15 of the item state: image 1 is unticked and
// image 2 ticked. A ticked row gives 0x2000, shifted to 2, less 1, which is 1; an unticked one
// gives 0. A row without a state image would give -1.
std::vector<int> Checks(HWND dialog, int k) {
  HWND list = ::GetDlgItem(dialog, kLists[k]);
  std::vector<int> checks;
  for (int i = 0; i < RowCount(dialog, k); ++i)
    checks.push_back(static_cast<int>((::SendMessageA(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) >> 12) - 1));
  return checks;
}

// Posted and not sent, so the step returns before the button's handler runs. A message box opened
// by that handler then doesn't hold up the step that clicked, and a later step can wait for the
// box.
void Click(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Waits on the driver's ticks for ms milliseconds from the step's first run.
Driver::Step Pause(DWORD ms) {
  // The start time lives behind a shared pointer because the lambda can't change its own captures,
  // and because copies of the step must agree on one start. It is set once, so each Pause serves
  // for one wait.
  auto start = std::make_shared<std::pair<bool, DWORD>>(false, 0);
  return [start, ms](HWND) {
    if (!start->first) *start = {true, ::GetTickCount()};
    // Unsigned subtraction gives the right span even when the tick count wraps to zero during the
    // wait.
    return ::GetTickCount() - start->second >= ms;
  };
}

// Recordings that meet the size and time boundaries, with kind letters out
// of their library category.
std::string BoundaryCard() {
  // The rows sit on both sides of each unit's limit. 1024 bytes still reads "1024B" and 1048576
  // still reads "1024K"; one byte more, 1048577, reads "1M". NO_1 is sized so that the Normal list
  // adds up to exactly 1073741824 bytes, which still reads in M, while Park's larger total goes
  // over to G.
  return "disk 2\n" + qorui::CardLine("Event", "EV_1024B", 'E', 1024, 30) +
         qorui::CardLine("Event", "EV_1MIB", 'e', 1048576, 30) +
         qorui::CardLine("Event", "NO_FROM_EV", 'I', 1048577, 15) +
         qorui::CardLine("Event", "ODD_AFTER", 'x', 2000, 5) +
         qorui::CardLine("Normal", "NO_1", 'I', 1073741824ull - 1048577 - 2000, 3565) +
         qorui::CardLine("Park", "PK_1", 'M', 1073741824, 44) + qorui::CardLine("Park", "PK_2", 'P', 536870912, 0) +
         qorui::CardLine("Park", "PH_IN_PK", 'j', 0, 0) + qorui::CardLine("Photo", "PH_1.jpg", 'J', 5242880, 0);
}

TEST(RecordingBrowser, CardInPlaceLoadsOnceWithRowsSummariesAndTitle) {
  qortest::TempCard card(BoundaryCard());
  qorui::BoundStandIn lib("standard");
  ASSERT_TRUE(lib.Ready());
  // The dialog keeps a plain pointer to this object, so it is declared outside the dialog's block
  // and outlives it. The same order holds in the other tests, with the card and the library also
  // set up before the dialog and released after it.
  CardOnDriveF drives(2);
  Driver driver;
  // What the steps see is copied out while the window exists and checked after the block, when the
  // dialog is gone. Start values such as -1 and 9 match no expected result, so a step that never
  // ran can't pass unnoticed.
  std::vector<Rows> rows(4);
  std::vector<std::string> summaries(4);
  std::string title;
  LONG loadsWhenShown = -1;
  BYTE needLoad = 9;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    // The driver runs a step again as long as it returns false and goes on to the next when it
    // returns true. The window closes after the last step, which is what lets Run return.
    driver.Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          loadsWhenShown = lib.Loads();
          for (int k = 0; k < 4; ++k) {
            rows[k] = ListRows(h, k);
            summaries[k] = Summary(h, k);
          }
          title = qorui::WindowText(h);
          needLoad = dlg.m_bNeedLoad;
          return true;
        })
        .Then(Pause(1500));  // three more ticks with the card in place
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(loadsWhenShown, 1);
  EXPECT_EQ(lib.Loads(), 1) << "the card in place loads once";
  EXPECT_EQ(needLoad, 0);
  EXPECT_EQ(title, "QorFileList [F:\\]");

  EXPECT_EQ(rows[0], (Rows{{"EV_1024B", "1024B", "30Sec"}, {"EV_1MIB", "1024K", "30Sec"}}));
  // The kind letter decides the list, not the category the library was asked for: NO_FROM_EV and
  // ODD_AFTER come from the Event call and so stand before NO_1. Row sizes are cut off, not
  // rounded: NO_1 has 1072691247 bytes, about 1022.998M, and reads "1022M".
  EXPECT_EQ(rows[1], (Rows{{"NO_FROM_EV", "1M", "15Sec"}, {"ODD_AFTER", "1K", "05Sec"}, {"NO_1", "1022M", "3565Sec"}}));
  EXPECT_EQ(rows[2], (Rows{{"PK_1", "1024M", "44Sec"}, {"PK_2", "512M", "00Sec"}}));
  // PH_IN_PK is stored under Park but its letter 'j' puts it in Photo, ahead of PH_1.jpg because
  // Park is read before Photo. Photo rows have no length column.
  EXPECT_EQ(rows[3], (Rows{{"PH_IN_PK", "0B"}, {"PH_1.jpg", "5M"}}));

  EXPECT_EQ(summaries[0], "file: 0002, size: 1.00M, time 00:01");
  // 15 + 5 + 3565 is 3585 seconds, or 59 minutes and 45 seconds, and shows as one hour. Park's 44
  // seconds show as 00:00, so 45 left-over seconds make up a minute and 44 don't.
  EXPECT_EQ(summaries[1], "file: 0003, size: 1024.00M, time 01:00");
  EXPECT_EQ(summaries[2], "file: 0002, size: 1.50G, time 00:00");
  EXPECT_EQ(summaries[3], "file: 0002, size: 5.00M");
}

TEST(RecordingBrowser, EmptyCardShowsByteSummariesAndNoDriveGivesEmptyBrackets) {
  qortest::TempCard card("disk 2\n");
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2, false);
  Driver driver;
  std::vector<std::string> summaries(4);
  bool empty = false;
  std::string title;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    // A load that finds nothing still writes its summaries, and "size: 0B" differs from the
    // initial text, so the wait ends for an empty card too.
    driver.Then([&](HWND h) { return Loaded(h); }).Then([&](HWND h) {
      for (int k = 0; k < 4; ++k) summaries[k] = Summary(h, k);
      empty = ListsEmpty(h);
      title = qorui::WindowText(h);
      return true;
    });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(empty);
  // A total that stays in bytes has no word "time" before the clock part, unlike totals in M or G.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(summaries[k], "file: 0000, size: 0B, 00:00") << k;
  EXPECT_EQ(summaries[3], "file: 0000, size: 0B");
  EXPECT_EQ(title, "QorFileList []");
}

TEST(RecordingBrowser, TenThousandRecordingsInOneCategory) {
  std::string description = "disk 2\n";
  for (int i = 0; i < 10000; ++i)
    description += qorui::CardLine("Normal", "NO" + std::to_string(100000 + i), 'I', 1048576, 60);
  qortest::TempCard card(description);
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  std::string summary;
  int rows = 0;
  std::string last;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    // Under Wine every row inserted into a list on screen redraws its
    // scroll bar, some milliseconds each; a hidden list takes them fast.
    driver
        .Then([&](HWND h) {
          ::ShowWindow(::GetDlgItem(h, IDC_LIST_NORMAL), SW_HIDE);
          return true;
        })
        .Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          // Every recording is of one kind, so the Normal summary and row count stand for the
          // whole card. The last row's name shows that the order held to the end as well as the
          // number.
          summary = Summary(h, 1);
          rows = RowCount(h, 1);
          last = CellText(::GetDlgItem(h, IDC_LIST_NORMAL), rows - 1, 1);
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(rows, 10000);
  EXPECT_EQ(last, "NO109999");
  // The count is padded to four digits but not cut to them, so 10000 shows in full. 10000M / 1024
  // is 9.765625, rounded to 9.77G, and 600000 seconds are 10000 minutes, or 166 hours and 40
  // minutes.
  EXPECT_EQ(summary, "file: 10000, size: 9.77G, time 166:40");
}

TEST(RecordingBrowser, TakingTheCardOutEmptiesAndPuttingItBackLoadsExactlyOnceMore) {
  const std::string description =
      "disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 5000, 61) + qorui::CardLine("Photo", "PH1.jpg", 'J', 700, 0);
  qortest::TempCard card(description);
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  LONG loadsAfterFirst = -1, loadsWhileOut = -1;
  std::string titleIn, titleOut;
  bool clearedOut = false;
  BYTE needLoadOut = 9;
  Rows eventBack;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          loadsAfterFirst = lib.Loads();
          titleIn = qorui::WindowText(h);
          card.Remove();
          return true;
        })
        .Then([&](HWND h) { return qorui::WindowText(h) == "QorFileList"; })
        .Then([&](HWND h) {
          // The bare title, without brackets, is the sign the step before waited for. The lists
          // and summaries are read at the very next look, so they must have been emptied along
          // with it.
          clearedOut = ListsEmpty(h) && ShowsInitialSummaries(h);
          titleOut = qorui::WindowText(h);
          needLoadOut = dlg.m_bNeedLoad;
          return true;
        })
        .Then(Pause(1500))
        .Then([&](HWND h) {
          loadsWhileOut = lib.Loads();
          // Joined with the earlier result, so a row or summary that turns up late, during the
          // pause, fails the test as well.
          clearedOut = clearedOut && ListsEmpty(h) && ShowsInitialSummaries(h);
          // The card comes back whole: its folder is renamed into place.
          const std::string staging = card.Path() + "-in";
          ::CreateDirectoryA(staging.c_str(), nullptr);
          // The timer may look for the card at any moment. With the file written before the
          // rename, it finds either no card or one with its full contents, never an empty folder
          // that would load as a card without recordings.
          qortest::WriteFile(staging + "\\card.txt", description);
          ::MoveFileA(staging.c_str(), card.Path().c_str());
          return true;
        })
        .Then([&](HWND h) { return Loaded(h); })
        .Then(Pause(1500))
        .Then([&](HWND h) {
          // Read only after a further pause, so that an unwanted third load would have had time to
          // start and be counted below.
          eventBack = ListRows(h, 0);
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(loadsAfterFirst, 1);
  EXPECT_EQ(titleIn, "QorFileList [F:\\]");
  EXPECT_TRUE(clearedOut) << "lists empty and summaries back to their initial texts";
  EXPECT_EQ(titleOut, "QorFileList");
  EXPECT_EQ(needLoadOut, 1);
  EXPECT_EQ(loadsWhileOut, 1) << "no load while the card is out";
  EXPECT_EQ(lib.Loads(), 2) << "putting the card back loads exactly once more";
  // 5000 bytes are 4.88K, cut to "4K". The length stays in seconds past a minute, so 61 is not
  // turned into minutes.
  EXPECT_EQ(eventBack, (Rows{{"EV1", "4K", "61Sec"}}));
}

TEST(RecordingBrowser, WithoutCardReloadShowsTheMessageBox) {
  qortest::TempCard card("disk 2\n");
  // The card is made and then taken away, so the window starts with the library pointed at a card
  // that isn't there.
  card.Remove();
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  std::string title;
  bool waiting = false;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then(Pause(2500))
        .Then([&](HWND h) {
          title = qorui::WindowText(h);
          // The need-load byte is 1 while the window waits for a card. A load sets it to 0 and
          // taking the card out sets it back, which is how the timer knows to load once per
          // insertion.
          waiting = ListsEmpty(h) && ShowsInitialSummaries(h) && dlg.m_bNeedLoad == 1;
          Click(h, IDC_BTN_RELOAD);
          return true;
        })
        .Then([&](HWND) { return !driver.Boxes().empty(); });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(title, "QorFileList");
  EXPECT_TRUE(waiting);
  EXPECT_EQ(lib.Loads(), 0);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  const qorui::BoxSeen& box = driver.Boxes()[0];
  EXPECT_EQ(box.text, kNoCardText);
  EXPECT_EQ(box.title, kErrorTitle);
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_FALSE(box.hasIcon);
  EXPECT_EQ(box.owner, box.dialog);
}

// A disk number of 128 or more is a card for the timer and the title but
// none for Reload, which empties the lists and says so.
TEST(RecordingBrowser, DiskNumber200LoadsButReloadSaysNoCard) {
  // As a signed byte 200 is 200 - 256 = -56. The timer still takes that for a card and loads, but
  // no drive has such a number, so the title's brackets stay empty even though the drive list
  // itself says 200.
  qortest::TempCard card("disk 200\n" + qorui::CardLine("Park", "PK1", 'M', 100, 1));
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(200);
  Driver driver;
  std::string title, titleAfter, parkSummary, parkSummaryAfter;
  int parkRows = -1;
  bool emptyAfter = false;
  BYTE needLoadAfter = 9;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          title = qorui::WindowText(h);
          parkRows = RowCount(h, 2);
          parkSummary = Summary(h, 2);
          Click(h, IDC_BTN_RELOAD);
          return true;
        })
        .Then([&](HWND) { return !driver.Boxes().empty(); })
        .Then(Pause(1200))
        .Then([&](HWND h) {
          // Read after more timer ticks: the need-load byte is still 0, so the timer doesn't fill
          // the lists again and the load count stays at 1.
          emptyAfter = ListsEmpty(h);
          titleAfter = qorui::WindowText(h);
          parkSummaryAfter = Summary(h, 2);
          needLoadAfter = dlg.m_bNeedLoad;
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(parkRows, 1);
  EXPECT_EQ(parkSummary, "file: 0001, size: 100B, 00:00");
  EXPECT_EQ(title, "QorFileList []") << "disk 200 reads as -56: no drive matches";
  ASSERT_EQ(driver.Boxes().size(), 1u);
  EXPECT_EQ(driver.Boxes()[0].text, kNoCardText);
  EXPECT_TRUE(emptyAfter);
  EXPECT_EQ(parkSummaryAfter, parkSummary) << "Reload leaves the summaries";
  EXPECT_EQ(titleAfter, title);
  EXPECT_EQ(needLoadAfter, 0) << "Reload leaves the state";
  EXPECT_EQ(lib.Loads(), 1);
}

TEST(RecordingBrowser, ReloadWithTheCardLoadsAgainWithoutAMessage) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 100, 1) +
                         qorui::CardLine("Event", "EV2", 'E', 100, 1));
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  std::vector<int> checksAfter;
  Rows rowsAfter;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          // The tick shows later that rows are replaced and not kept. The Photo summary is blanked
          // before the click because Reload leaves the summaries alone; with the old text in
          // place, the next wait would end before the second load had run.
          dlg.m_listEvent.SetCheck(1, TRUE);
          ::SetWindowTextA(::GetDlgItem(h, IDC_TXT_PHOTO_SUM), "");
          Click(h, IDC_BTN_RELOAD);
          return true;
        })
        .Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          checksAfter = Checks(h, 0);
          rowsAfter = ListRows(h, 0);
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(driver.Boxes().empty());
  EXPECT_EQ(lib.Loads(), 2);
  EXPECT_EQ(rowsAfter, (Rows{{"EV1", "100B", "01Sec"}, {"EV2", "100B", "01Sec"}}));
  EXPECT_EQ(checksAfter, (std::vector<int>{0, 0})) << "new rows come unticked";
}

// Records the pop-up menus that open on this thread and closes each at once.
class MenuWatch {
 public:
  struct Menu {
    std::vector<std::string> items;
    std::vector<UINT> ids;
    bool allEnabled = true;
    HWND owner = nullptr;
    RECT place = {};
    QorTestCall callBefore = {};
  };

  // The hook is bound to this object through its captured pointer, which is why copying is ruled
  // out below. It must be set up before the dialog runs, or the first menu would open with nobody
  // to close it.
  explicit MenuWatch(const StandIn& lib)
      : m_lib(lib), m_hook(WH_CALLWNDPROC, [this](int code, WPARAM, LPARAM lParam) { Seen(code, lParam); }) {}
  MenuWatch(const MenuWatch&) = delete;
  MenuWatch& operator=(const MenuWatch&) = delete;

  bool Hooked() const { return m_hook.Hooked(); }
  const std::vector<Menu>& Menus() const { return m_menus; }

 private:
  void Seen(int code, LPARAM lParam) {
    const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // For other codes lParam need not point to a message, so the pointer is read only after this
    // check.
    if (code != HC_ACTION) return;
    // Two messages cover a menu's life here: the first arrives before the menu is drawn, when its
    // items can be read; the second when it is on screen waiting for input, when its place is
    // known and it can be closed.
    if (msg->message == WM_INITMENUPOPUP)
      Opened(msg->hwnd, reinterpret_cast<HMENU>(msg->wParam));
    else if (msg->message == WM_ENTERIDLE && msg->wParam == MSGF_MENU)
      Idle(reinterpret_cast<HWND>(msg->lParam));
  }

  void Opened(HWND owner, HMENU menu) {
    Menu m;
    m.owner = owner;
    // Taken at the moment of opening, so it names the library call the window made to fill this
    // menu. Read after the test it would show only the last call of all.
    m.callBefore = m_lib.Last();
    const int n = ::GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
      char text[256] = {};
      ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      m.items.push_back(text);
      m.ids.push_back(::GetMenuItemID(menu, i));
      // One greyed or disabled item is enough to clear the flag for the whole menu.
      if (::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) m.allEnabled = false;
    }
    m_menus.push_back(m);
  }

  // Ending the menu is what lets the handler that opened it return. Without it the sent
  // notification in Notify would never come back and the step would hang.
  void Idle(HWND menuWindow) {
    if (!m_menus.empty() && menuWindow != nullptr) ::GetWindowRect(menuWindow, &m_menus.back().place);
    ::EndMenu();
  }

  const StandIn& m_lib;
  std::vector<Menu> m_menus;
  // Declared last, so it is set up after the list of menus and removed before it; the callback
  // never touches a list that is already gone.
  qorui::ThreadHook m_hook;
};

// Sent and not posted, so it returns only when the handler is done, including any menu it opened
// and MenuWatch closed. Several calls in one step therefore give their menus in order. The click
// position stays zero in the structure, so a menu at the pointer must have asked for the pointer
// itself.
LRESULT Notify(HWND dialog, int listId, UINT code, int item) {
  NMITEMACTIVATE n = {};
  n.hdr.hwndFrom = ::GetDlgItem(dialog, listId);
  n.hdr.idFrom = static_cast<UINT_PTR>(listId);
  n.hdr.code = code;
  n.iItem = item;
  n.iSubItem = 1;
  return ::SendMessageA(dialog, WM_NOTIFY, static_cast<WPARAM>(listId), reinterpret_cast<LPARAM>(&n));
}

// The worker is stopped once the lists are loaded, so that the library's
// last call is the window's own; the card byte keeps its value.
bool StopWorker(CQorFileListDlg& dlg) {
  dlg.m_Schedule.RequestStop();
  // True only when the worker has really ended. The tests assert it, since a worker still running
  // could put its own call in place of the one they look at.
  return dlg.m_Schedule.WaitForEnd(5) == 1;
}

TEST(RecordingBrowser, DetailsMenuOfAVideoAndAPhotoRowAsksTheListsCategory) {
  // In the menu's terms: fps, front and rear frames, front and rear size, front and rear height,
  // front and rear width, G-Sen. The heights come before the widths, so 1080 and 1920 read "1920 x
  // 1080". 1572864 bytes are 1.5M and show as "1M".
  const char* kDetails = "30 1800 900 1572864 10485760 1080 720 1920 1280 -152";
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV_DETAIL", 'E', 62914560, 60, kDetails) +
                         qorui::CardLine("Event", "NO_FROM_EV", 'I', 1000, 10, kDetails) +
                         qorui::CardLine("Photo", "PH_1.jpg", 'J', 4000, 0, "0 1 0 1201 0 120 0 160 0 0"));
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  MenuWatch watch(lib);
  ASSERT_TRUE(watch.Hooked());
  Driver driver;
  bool stopped = false;
  HWND dialog = nullptr;
  // Read back after being set, because Windows keeps the pointer within the screen and the place
  // asked for may not be the one it gets.
  POINT cursor = {};
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); }).Then([&](HWND h) {
      dialog = h;
      stopped = StopWorker(dlg);
      ::SetCursorPos(400, 300);
      ::GetCursorPos(&cursor);
      Notify(h, IDC_LIST_EVENT, NM_RCLICK, 0);
      Notify(h, IDC_LIST_NORMAL, NM_RCLICK, 0);
      Notify(h, IDC_LIST_PHOTO, NM_RCLICK, 0);
      return true;
    });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  ASSERT_TRUE(stopped);
  ASSERT_EQ(watch.Menus().size(), 3u);
  const std::string rule(51, '_');

  const MenuWatch::Menu& event = watch.Menus()[0];
  EXPECT_EQ(event.items, (std::vector<std::string>{rule, "                   Event file Info                  ",
                                                   "Filename : EV_DETAIL", "Front frame : 1800", "Rear frame : 900",
                                                   "Front size : 1M", "Rear size : 10M", "fps : 30", "G-Sen : -152",
                                                   "Front resolution : 1920 x 1080", "Rear resolution : 1280 x 720"}));
  EXPECT_STREQ(event.callBefore.szEntry, "QOR_Get_File_Index_Info");
  EXPECT_EQ(event.callBefore.args[0], 0u);
  EXPECT_STREQ(event.callBefore.szText, "EV_DETAIL");

  // Returned by the Event call, shown in the Normal list: asked for as
  // Normal. The stand-in knows it under Event only, so the record stays
  // zero-filled and the menu shows zeros.
  const MenuWatch::Menu& normal = watch.Menus()[1];
  ASSERT_EQ(normal.items.size(), 11u);
  EXPECT_EQ(normal.items[1], "                   Normal file Info                  ");
  EXPECT_EQ(normal.items[2], "Filename : NO_FROM_EV");
  EXPECT_EQ(normal.items[5], "Front size : 0M");
  EXPECT_EQ(normal.items[9], "Front resolution : 0 x 0");
  EXPECT_STREQ(normal.callBefore.szEntry, "QOR_Get_File_Index_Info");
  EXPECT_EQ(normal.callBefore.args[0], 1u);
  EXPECT_STREQ(normal.callBefore.szText, "NO_FROM_EV");

  const MenuWatch::Menu& photo = watch.Menus()[2];
  EXPECT_EQ(photo.items, (std::vector<std::string>{rule, "                   Photo file Info                  ",
                                                   "Filename : PH_1.jpg"}));
  EXPECT_EQ(photo.callBefore.args[0], 3u);
  EXPECT_STREQ(photo.callBefore.szText, "PH_1.jpg");

  for (const MenuWatch::Menu& m : watch.Menus()) {
    EXPECT_EQ(m.owner, dialog);
    EXPECT_TRUE(m.allEnabled);
    // Every item, the heading and the rule included, has id 0: the menu is there to be read and no
    // item stands for a command.
    EXPECT_EQ(m.ids, std::vector<UINT>(m.items.size(), 0u));
    EXPECT_EQ(m.place.left, cursor.x) << "opens at the pointer";
    EXPECT_EQ(m.place.top, cursor.y);
  }
  EXPECT_EQ(lib.Calls("QOR_Get_File_Index_Info"), 3);
}

TEST(RecordingBrowser, ClickOutsideTheRowsAndDoubleClickChangeNothing) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 100, 1));
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  MenuWatch watch(lib);
  Driver driver;
  bool stopped = false;
  Rows before, after;
  std::vector<int> checksBefore, checksAfter;
  LONG callsBefore = -1, callsAfter = -1;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); }).Then([&](HWND h) {
      stopped = StopWorker(dlg);
      // Counts both the details call and the file count call, so neither a menu's question nor a
      // fresh load could go unseen. With the worker stopped, nothing else adds to them.
      callsBefore = lib.Calls("QOR_Get_File_Index_Info") + lib.Calls("QOR_Get_File_Cnt");
      before = ListRows(h, 0);
      checksBefore = Checks(h, 0);
      // Item -1 is how a list reports a click that hit no row.
      Notify(h, IDC_LIST_EVENT, NM_RCLICK, -1);
      Notify(h, IDC_LIST_EVENT, NM_DBLCLK, 0);
      Notify(h, IDC_LIST_EVENT, NM_DBLCLK, -1);
      after = ListRows(h, 0);
      checksAfter = Checks(h, 0);
      callsAfter = lib.Calls("QOR_Get_File_Index_Info") + lib.Calls("QOR_Get_File_Cnt");
      return true;
    });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(watch.Menus().empty());
  EXPECT_EQ(after, before);
  EXPECT_EQ(checksAfter, checksBefore);
  EXPECT_EQ(callsAfter, callsBefore);
}

TEST(RecordingBrowser, CheckAllTogglesByItsByteAcrossAReload) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 100, 1) +
                         qorui::CardLine("Event", "EV2", 'E', 100, 1) + qorui::CardLine("Event", "EV3", 'E', 100, 1));
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  std::vector<std::vector<int>> seen;
  std::vector<int> bytes;
  BYTE photoByte = 9;
  auto press = [&](int k) {
    // k is copied because press has returned, and its parameter is gone, by the time the driver
    // runs this step.
    return [&, k](HWND h) {
      Click(h, kCheckAll[k]);
      return true;
    };
  };
  // The look step is written before the dialog exists, so it reaches it through this pointer,
  // filled in inside the block before the first step runs.
  CQorFileListDlg* pDlg = nullptr;
  auto lookWithByte = [&](HWND h) {
    seen.push_back(Checks(h, 0));
    bytes.push_back(pDlg->m_bAllChecked[0]);
    return true;
  };
  {
    CQorFileListDlg dlg;
    pDlg = &dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND h) { return Loaded(h); })
        .Then([&](HWND h) {
          dlg.m_listEvent.SetCheck(1, TRUE);  // one row ticked by hand
          return true;
        })
        .Then(press(0))
        .Then(lookWithByte)  // ticks all
        .Then(press(0))
        .Then(lookWithByte)  // unticks all
        .Then(press(0))
        .Then(lookWithByte)  // ticks all
        .Then([&](HWND h) {
          ::SetWindowTextA(::GetDlgItem(h, IDC_TXT_PHOTO_SUM), "");
          Click(h, IDC_BTN_RELOAD);
          return true;
        })
        .Then([&](HWND h) { return Loaded(h); })
        .Then(lookWithByte)  // new rows, unticked
        .Then(press(0))
        .Then(lookWithByte)  // unticks: no visible change
        .Then(press(0))
        .Then(lookWithByte)  // ticks all
        .Then(press(3))
        .Then([&](HWND) {  // an empty list still flips its byte
          photoByte = dlg.m_bAllChecked[3];
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  const std::vector<int> all = {1, 1, 1}, none = {0, 0, 0};
  EXPECT_EQ(seen, (std::vector<std::vector<int>>{all, none, all, none, none, all}));
  // Each press flips the byte and sets all rows to the new value, whatever ticks they had. The
  // reload brings unticked rows but leaves the byte at 1, so the next press makes it 0 with
  // nothing to see, and only the one after that ticks the rows again.
  EXPECT_EQ(bytes, (std::vector<int>{1, 0, 1, 1, 0, 1}));
  EXPECT_EQ(photoByte, 1);
  EXPECT_EQ(lib.Loads(), 2);
}

// The library's list call blocks 1.5 s: the card is taken out while the
// loader is inside it. The clear comes first; whatever the loader brings
// afterwards is refused, and it makes no further list call.
TEST(RecordingBrowserLoads, CardTakenOutDuringALoad) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 100, 1) +
                         qorui::CardLine("Normal", "NO1", 'I', 100, 1) + qorui::CardLine("Park", "PK1", 'M', 100, 1) +
                         qorui::CardLine("Photo", "PH1", 'J', 100, 0) + qortest::DelayLine("list", 1500));
  qorui::BoundStandIn lib("standard");
  ASSERT_TRUE(lib.Ready());
  CardOnDriveF drives(2);
  Driver driver;
  bool clearedWhileBusy = false;
  bool stillClear = false;
  LONG listCallsAtClear = -1;
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    // The call count alone would stay true after the call had returned; Busy shows that a call is
    // in progress at this look, which is the moment the test needs.
    driver.Then([&](HWND) { return lib.Calls("QOR_Get_File_List_tt") >= 1 && lib.Busy() > 0; })
        .Then([&](HWND) {
          card.Remove();
          return true;
        })
        .Then([&](HWND h) { return qorui::WindowText(h) == "QorFileList"; })
        .Then([&](HWND) {
          listCallsAtClear = lib.Calls("QOR_Get_File_List_tt");
          clearedWhileBusy = lib.Busy() > 0;
          return true;
        })
        .Then(Pause(6500))  // longer than the rest of an unguarded load
        .Then([&](HWND h) {
          // Four list calls of 1.5 seconds take 6 seconds, so after 6.5 anything a stale load
          // could still bring would be here.
          stillClear = ListsEmpty(h) && ShowsInitialSummaries(h);
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_TRUE(clearedWhileBusy) << "the clear came while the loader was inside the library";
  EXPECT_TRUE(stillClear) << "no row or summary of the stale load";
  // One more call is allowed for, as the loader may be just about to make it when the clear comes.
  // The next check still rules out that all four were made.
  EXPECT_LE(lib.Calls("QOR_Get_File_List_tt"), listCallsAtClear + 1) << "the stale load went no further";
  EXPECT_LT(lib.Calls("QOR_Get_File_List_tt"), 4);
  EXPECT_EQ(lib.Busy(), 0);
}

// A second load starts while the first one's rows are coming in: every
// list ends with the card's rows exactly once, in the library's order. The
// window takes rows in batches: 4,000 keep coming in over several of the
// driver's looks.
TEST(RecordingBrowserLoads, SecondLoadWhileRowsAreComingIn) {
  const int kPerCategory = 1000;
  std::string description = "disk 2\n";
  std::vector<std::vector<std::string>> expected(QOR_CATEGORY_COUNT);
  for (const QorCategoryDef& c : g_QorCategories) {
    // Expected names are filed by the category's own number, so the comparison doesn't depend on
    // the order of the table.
    const int k = c.category;
    for (int i = 0; i < kPerCategory; ++i) {
      const std::string name = std::string(1, c.name[0]) + std::to_string(10000 + i);
      description += qorui::CardLine(c.name, name, c.kinds[0], 1000, 1);
      expected[k].push_back(name);
    }
  }
  qortest::TempCard card(description);
  qorui::BoundStandIn lib("standard");
  CardOnDriveF drives(2);
  Driver driver;
  int rowsAtSecond = -1;
  std::vector<std::vector<std::string>> names(4);
  std::vector<std::string> summaries(4);
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    // The second load starts at the first look that finds rows.
    driver
        .Then([&](HWND h) {
          if (RowCount(h, 0) == 0) return false;
          // The rows are counted and the second load started in one step, with no posted click in
          // between that would let more rows in before the start.
          rowsAtSecond = RowCount(h, 0) + RowCount(h, 1) + RowCount(h, 2) + RowCount(h, 3);
          dlg.StartLoad();
          return true;
        })
        .Then([&](HWND h) { return Loaded(h) && lib.Busy() == 0; })
        .Then(Pause(500))
        .Then([&](HWND h) {
          // The extra half second before this look gives rows from the first load, if any were
          // still on their way, the time to appear as duplicates.
          for (int k = 0; k < 4; ++k) {
            names[k] = Names(h, k);
            summaries[k] = Summary(h, k);
          }
          return true;
        });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_GT(rowsAtSecond, 0);
  EXPECT_LT(rowsAtSecond, 4 * kPerCategory) << "the second load started before the first one ended";
  EXPECT_EQ(lib.Loads(), 2);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(names[k], expected[k]);
    // The first ten characters end right after the four-digit count. Rows counted twice would read
    // "file: 2000".
    EXPECT_EQ(summaries[k].substr(0, 10), "file: 1000");
  }
}

// The window closes while the loader is inside the library: the window
// waits for it, so the loader is gone before the library is released.
TEST(RecordingBrowserLoads, WindowClosedDuringALoad) {
  qortest::TempCard card("disk 2\n" + qorui::CardLine("Event", "EV1", 'E', 100, 1) + qortest::DelayLine("list", 1500));
  qorui::BoundStandIn lib("standard");
  ASSERT_TRUE(lib.Ready());
  CardOnDriveF drives(2);
  Driver driver;
  LONG busyAtClose = 0;
  DWORD closedAt = 0, destroyedAt = 0;
  QorTestCall lastAfter = {};
  {
    CQorFileListDlg dlg;
    dlg.m_pCardDevices = &drives;
    driver.Then([&](HWND) {
      // Kept from each look, so the value left is the one from the look that let the window close.
      busyAtClose = lib.Busy();
      return lib.Calls("QOR_Get_File_List_tt") >= 1 && busyAtClose > 0;
    });
    driver.Run(dlg);
    closedAt = ::GetTickCount();
  }
  destroyedAt = ::GetTickCount();
  // Read straight after the dialog is destroyed and before the sleep, so a loader that left the
  // library only later would still show as busy here.
  const LONG busyAfter = lib.Busy();
  lastAfter = lib.Last();
  const LONG listCalls = lib.Calls("QOR_Get_File_List_tt");
  ::Sleep(2000);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_GT(busyAtClose, 0);
  EXPECT_EQ(busyAfter, 0) << "the loader left the library before the window was gone";
  EXPECT_STREQ(lastAfter.szEntry, "QOR_Delete") << "the library's context closed after the loader's last call";
  EXPECT_LT(listCalls, 4) << "the closed window's load went no further";
  // The sleep of 2 seconds is longer than one 1.5 second call, so a loader still alive would have
  // come back and made its next call by now.
  EXPECT_EQ(lib.Calls("QOR_Get_File_List_tt"), listCalls) << "no loader outlived the window";
  // The window may wait out the call in progress but not the whole load: four calls would take 6
  // seconds.
  EXPECT_LT(destroyedAt - closedAt, 5000u);
}

}  // namespace
