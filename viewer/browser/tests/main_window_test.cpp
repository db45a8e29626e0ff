// The real main window, run modally in this process against the stand-in
// recorder library. This program's folder holds none: each test points the
// window's binding at a variant's folder (qorui::WindowLibraryFolder).
#include "QorFileListDlg.h"

#include "BlockedCallLog.h"
#include "MainLayout.h"
#include "MainWindowRun.h"
#include "Driver.h"
#include "WindowKit.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"
#include "ViewerClass.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using qorui::Driver;

// Code page 949 bytes of the Korean texts.
const char kCp949Backup[] = "QOR \xB9\xE9\xBE\xF7";                     // QOR 백업
// Hex escapes fix the bytes whatever character set the compiler uses for literals. An escape runs
// on through every following hex digit, so text placed right after one must start with another
// character, as the space before 2.0 does below.
const char kCp949AboutTitle[] = "QorFileList \xC1\xA4\xBA\xB8";         // QorFileList 정보
const char kCp949AboutVersion[] = "QorFileList, \xB9\xF6\xC0\xFC 2.0";  // QorFileList, 버전 2.0
const char kCp949Ok[] = "\xC8\xAE\xC0\xCE";                             // 확인
const char kCp949Requesting[] =
    "\xBF\xE4\xC3\xBB \xC0\xDB\xBE\xF7\xC1\xDF \xC0\xD4\xB4\xCF\xB4\xD9.";  // 요청 작업중 입니다.
const char kCp949AboutMenu[] = "QorFileList \xC1\xA4\xBA\xB8(&A)...";       // QorFileList 정보(&A)...

// The card disk the tests expect: the card text of the library generations says "disk 2", the
// drive double there is built with the same number, and the worker test expects it in both of its
// bytes.
const int kCardDisk = 2;

// Registration happens while globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment, so the pointer is never deleted here; the variable exists to give
// the call an initialiser to run in.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

// Plain values copied while the window is open, since the tests look at them after it is gone. The
// font handle serves only for comparing identity by then; the font's description must be copied
// while the handle is still good.
struct ControlSnapshot {
  int id = 0;
  std::string cls;
  std::string text;
  RECT place = {};
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false;
  HFONT font = nullptr;
  LOGFONTA logFont = {};
};

// The counts start at -1, so a list that was never read can't pass for an empty one, whose counts
// are 0.
struct ListSnapshot {
  DWORD extendedStyle = 0;
  std::vector<std::pair<std::string, int>> columns;
  std::vector<int> columnFormats;
  HIMAGELIST smallImages = nullptr;
  int imageWidth = 0;
  int imageHeight = 0;
  int imageCount = -1;
  int rows = -1;
};

// Everything the fresh-window tests check, gathered in a single step. The starting values differ
// from the expected ones where a plain zero would hide a missing read: allChecked and backupMode
// start at 9 and must become 0, needLoad starts at 0 and must become 1.
struct WindowSnapshot {
  std::string className;
  std::string title;
  RECT outer = {};
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<ControlSnapshot> controls;  // in z-order
  std::map<int, ListSnapshot> lists;
  HFONT dialogFont = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  HICON dragIcon = nullptr;
  HICON memberIcon = nullptr;
  int density = 0;
  std::map<int, int> bound;  // member's control id by expected id
  BYTE needLoad = 0;
  BYTE allChecked[4] = {9, 9, 9, 9};
  BYTE backupMode = 9;
};

// Gives null for a control that was never sent a font and draws with the system font.
HFONT FontOf(HWND h) { return reinterpret_cast<HFONT>(::SendMessageA(h, WM_GETFONT, 0, 0)); }

// With a null or dead handle GetObject writes nothing and the zeroed structure is returned, which
// then fails the checks on height and face name.
LOGFONTA LogFont(HFONT font) {
  LOGFONTA lf = {};
  ::GetObjectA(font, sizeof lf, &lf);
  return lf;
}

// Reads the list through its own messages and not through the dialog's members, so the result
// shows what the control really holds.
ListSnapshot TakeList(HWND hList) {
  ListSnapshot s;
  s.extendedStyle = static_cast<DWORD>(::SendMessageA(hList, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
  // The column count comes from the header control, as the list view has no message of its own for
  // it.
  HWND header = reinterpret_cast<HWND>(::SendMessageA(hList, LVM_GETHEADER, 0, 0));
  const int n = static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[64] = {};
    LVCOLUMNA col = {};
    // The mask selects which fields the list fills in; a field left out of it would keep its zero.
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = text;
    col.cchTextMax = sizeof text;
    ::SendMessageA(hList, LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    s.columns.emplace_back(text, col.cx);
    // Only the alignment bits are kept, so other format flags the control may report don't disturb
    // the comparison with LVCFMT_LEFT.
    s.columnFormats.push_back(col.fmt & LVCFMT_JUSTIFYMASK);
  }
  // Report view takes its row height from the small image list, so this is the one that matters.
  // Without one, imageCount stays -1 and the sizes stay 0.
  s.smallImages = reinterpret_cast<HIMAGELIST>(::SendMessageA(hList, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  if (s.smallImages != nullptr) {
    ImageList_GetIconSize(s.smallImages, &s.imageWidth, &s.imageHeight);
    s.imageCount = ImageList_GetImageCount(s.smallImages);
  }
  s.rows = static_cast<int>(::SendMessageA(hList, LVM_GETITEMCOUNT, 0, 0));
  return s;
}

// Must run while the dialog is open, from a driver step: it sends messages to the live window and
// reads the dialog object's members side by side with them.
WindowSnapshot Take(CQorFileListDlg& dlg, HWND h) {
  WindowSnapshot s;
  s.className = qorui::ClassName(h);
  s.title = qorui::WindowText(h);
  ::GetWindowRect(h, &s.outer);
  s.style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
  s.exStyle = static_cast<DWORD>(::GetWindowLongA(h, GWL_EXSTYLE));
  for (HWND c : qorui::Children(h)) {
    ControlSnapshot cs;
    cs.id = ::GetDlgCtrlID(c);
    cs.cls = qorui::ClassName(c);
    cs.text = qorui::WindowText(c);
    cs.place = qorui::PlaceIn(c, h);
    cs.style = static_cast<DWORD>(::GetWindowLongA(c, GWL_STYLE));
    cs.exStyle = static_cast<DWORD>(::GetWindowLongA(c, GWL_EXSTYLE));
    // IsWindowVisible also needs every parent to be visible, so this tells hidden controls apart
    // only because the dialog is already on the screen when the step runs.
    cs.visible = ::IsWindowVisible(c) != FALSE;
    cs.font = FontOf(c);
    cs.logFont = LogFont(cs.font);
    s.controls.push_back(cs);
    // The list details are keyed by control id, so a test can reach a list without knowing its
    // position among the controls.
    if (cs.cls == "SysListView32") s.lists[cs.id] = TakeList(c);
  }
  s.dialogFont = FontOf(h);
  s.bigIcon = reinterpret_cast<HICON>(::SendMessageA(h, WM_GETICON, ICON_BIG, 0));
  s.smallIcon = reinterpret_cast<HICON>(::SendMessageA(h, WM_GETICON, ICON_SMALL, 0));
  s.dragIcon = reinterpret_cast<HICON>(::SendMessageA(h, WM_QUERYDRAGICON, 0, 0));
  s.memberIcon = dlg.m_hIcon;
  HDC screen = ::GetDC(nullptr);
  // The vertical pixels per inch are stored with the snapshot because the expected list font
  // height is worked out from the same figure later.
  s.density = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  // Pairs each control id with the member that should be attached to it. Buttons, lists and static
  // texts are all handled through CWnd, since only the window handle is needed.
  const std::pair<int, CWnd*> members[] = {
      {1008, &dlg.m_btnReload},     {1009, &dlg.m_grpEvent},       {1010, &dlg.m_grpNormal},
      {1011, &dlg.m_grpPark},       {1012, &dlg.m_grpPhoto},       {1001, &dlg.m_listEvent},
      {1002, &dlg.m_listNormal},    {1003, &dlg.m_listPark},       {1004, &dlg.m_listPhoto},
      {1000, &dlg.m_btnEventAvi},   {1005, &dlg.m_btnNormalAvi},   {1006, &dlg.m_btnParkAvi},
      {1007, &dlg.m_btnPhotoJpg},   {1018, &dlg.m_btnEventBackup}, {1019, &dlg.m_btnNormalBackup},
      {1020, &dlg.m_btnParkBackup}, {1021, &dlg.m_btnPhotoBackup}, {1023, &dlg.m_txtEventSum},
      {1024, &dlg.m_txtNormalSum},  {1026, &dlg.m_txtParkSum},     {1028, &dlg.m_txtPhotoSum},
  };
  // A member that is attached to nothing is recorded as 0, which is none of the expected ids, so
  // it fails the comparison instead of being passed over.
  for (const auto& m : members) s.bound[m.first] = m.second->m_hWnd ? ::GetDlgCtrlID(m.second->m_hWnd) : 0;
  s.needLoad = dlg.m_bNeedLoad;
  for (int k = 0; k < 4; ++k) s.allChecked[k] = dlg.m_bAllChecked[k];
  s.backupMode = dlg.m_bBackupMode;
  return s;
}

// Returns the first control with the id, or null. The pointer leads into the snapshot's own vector
// and is good only as long as the snapshot lives unchanged.
const ControlSnapshot* Find(const WindowSnapshot& s, int id) {
  for (const ControlSnapshot& c : s.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// One fresh window with the standard library and a card in place, looked at
// on its first tick and then closed.
class FreshWindow : public ::testing::Test {
 protected:
  // The window is run once for the whole suite, and the tests only read what was stored. A test
  // added here must not expect a window of its own or change the shared state.
  static void SetUpTestSuite() {
    s_card.reset(new qortest::TempCard());
    const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
    Driver driver;
    // Allocated before the run, so that Shot() has an object to refer to even if the step never
    // ran; its starting values then fail the checks.
    s_shot.reset(new WindowSnapshot);
    bool loadedWhileOpen = false;
    {
      // The inner scope ends the dialog's life before the module is looked up again below, which
      // is what lets s_unloadedAfter tell whether the library went with the window.
      CQorFileListDlg dlg;
      // Returning true ends the step. As it is the only one, the driver then closes the window,
      // and the modal run gives IDCANCEL.
      driver.Then([&](HWND h) {
        *s_shot = Take(dlg, h);
        loadedWhileOpen = ::GetModuleHandleA("QORLib.dll") != nullptr;
        return true;
      });
      s_result = driver.Run(dlg);
    }
    // The driver is local to this function, so its findings are copied into the statics before it
    // goes.
    s_boxes = driver.Boxes();
    s_timedOut = driver.TimedOut();
    s_loadedWhileOpen = loadedWhileOpen;
    s_unloadedAfter = ::GetModuleHandleA("QORLib.dll") == nullptr;
  }
  // The statics would otherwise live until the program ends; resetting the card here frees it
  // before later suites put up cards of their own.
  static void TearDownTestSuite() {
    s_shot.reset();
    s_card.reset();
  }

  const WindowSnapshot& Shot() const { return *s_shot; }

  static std::unique_ptr<qortest::TempCard> s_card;
  static std::unique_ptr<WindowSnapshot> s_shot;
  static std::vector<qorui::BoxSeen> s_boxes;
  static INT_PTR s_result;
  static bool s_timedOut;
  static bool s_loadedWhileOpen;
  static bool s_unloadedAfter;
};
std::unique_ptr<qortest::TempCard> FreshWindow::s_card;
std::unique_ptr<WindowSnapshot> FreshWindow::s_shot;
std::vector<qorui::BoxSeen> FreshWindow::s_boxes;
INT_PTR FreshWindow::s_result = 0;
bool FreshWindow::s_timedOut = false;
bool FreshWindow::s_loadedWhileOpen = false;
bool FreshWindow::s_unloadedAfter = false;

TEST_F(FreshWindow, OpensQuietlyAndEndsByCancel) {
  EXPECT_FALSE(s_timedOut);
  // The text after the arrows is evaluated only when the check fails, that is when there is at
  // least one box, so front() is never called on an empty vector.
  EXPECT_TRUE(s_boxes.empty()) << s_boxes.front().text;
  EXPECT_EQ(s_result, IDCANCEL);
}

TEST_F(FreshWindow, IsTheViewerClassAt150By150With1110By635) {
  EXPECT_EQ(Shot().className, "VARNO.QORFILELIST");
  EXPECT_EQ(Shot().title, "QorFileList");
  EXPECT_EQ(Shot().outer.left, 150);
  EXPECT_EQ(Shot().outer.top, 150);
  // The outer rectangle includes caption and frame, and its right and bottom edges lie just
  // outside the window: starting at 150 with a width of 1110, right is 1260.
  EXPECT_EQ(Shot().outer.right - Shot().outer.left, 1110);
  EXPECT_EQ(Shot().outer.bottom - Shot().outer.top, 635);
}

TEST_F(FreshWindow, PopupWithCaptionAndSystemMenuButNoMinMaxBox) {
  const DWORD style = Shot().style;
  EXPECT_TRUE(style & WS_POPUP);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A plain test for non-zero would pass with a
  // border alone, so the whole mask is compared.
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_FALSE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(Shot().exStyle & WS_EX_APPWINDOW);
  // The stored template names only WS_EX_APPWINDOW; this second bit is added by the dialog manager
  // because of DS_MODALFRAME.
  EXPECT_TRUE(Shot().exStyle & WS_EX_DLGMODALFRAME);
}

TEST_F(FreshWindow, TwentyFiveControlsInTabOrderWithTheirKinds) {
  // The dialog manager creates controls in template order, and that order is both the z-order and
  // the tab order. Moving an entry in the resource script changes what the Tab key does and fails
  // here.
  const std::vector<int> order = {1000, 1009, 1010, 1011, 1012, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008,
                                  1018, 1019, 1020, 1021, 1023, 1024, 1026, 1028, 1015, 1016, 1017, 1022};
  std::vector<int> ids;
  for (const ControlSnapshot& c : Shot().controls) ids.push_back(c.id);
  EXPECT_EQ(ids, order);
  for (const ControlSnapshot& c : Shot().controls) {
    SCOPED_TRACE(c.id);
    // The low style bits mean something different for each window class, so this value is used
    // only in the two branches for buttons.
    const DWORD type = c.style & BS_TYPEMASK;
    if (c.id >= 1009 && c.id <= 1012) {
      EXPECT_EQ(c.cls, "Button");
      EXPECT_EQ(type, static_cast<DWORD>(BS_GROUPBOX));
    } else if (c.id >= 1001 && c.id <= 1004) {
      EXPECT_EQ(c.cls, "SysListView32");
      EXPECT_EQ(c.style & LVS_TYPEMASK, static_cast<DWORD>(LVS_REPORT));
      EXPECT_EQ(c.style & LVS_ALIGNMASK, static_cast<DWORD>(LVS_ALIGNLEFT));
      // The four share the window's one image list, which the window destroys.
      EXPECT_TRUE(c.style & LVS_SHAREIMAGELISTS);
      // The dialog manager may turn a control's border into a client edge.
      EXPECT_TRUE((c.style & WS_BORDER) || (c.exStyle & WS_EX_CLIENTEDGE));
      EXPECT_TRUE(c.style & WS_TABSTOP);
    } else if (c.id == 1023 || c.id == 1024 || c.id == 1026 || c.id == 1028) {
      EXPECT_EQ(c.cls, "Static");
      EXPECT_EQ(c.style & SS_TYPEMASK, static_cast<DWORD>(SS_LEFT));
    } else {
      EXPECT_EQ(c.cls, "Button");
      EXPECT_EQ(type, static_cast<DWORD>(BS_PUSHBUTTON));
      EXPECT_TRUE(c.style & WS_TABSTOP);
    }
  }
}

// The expected places come from the program's own layout table, so a change to the table needs no
// change here. What is checked is that the window really applied it.
TEST_F(FreshWindow, EveryControlAtItsLayoutPlace) {
  std::size_t n = 0;
  const MainLayout::Place* places = MainLayout::ControlPlaces(&n);
  // A count of 25 matches the number of controls in the template, so with ids that differ no
  // control can be left out of the table.
  ASSERT_EQ(n, 25u);
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(places[i].id);
    // Looked up by id because the table's order need not be the tab order.
    const ControlSnapshot* c = Find(Shot(), places[i].id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->place.left, places[i].x);
    EXPECT_EQ(c->place.top, places[i].y);
    EXPECT_EQ(c->place.right - c->place.left, places[i].cx);
    EXPECT_EQ(c->place.bottom - c->place.top, places[i].cy);
  }
}

TEST_F(FreshWindow, RunTimeCaptionsReplaceTheTemplateTexts) {
  // The summaries show their starting text, as no card has been loaded on the first tick. Photos
  // have no running time, so 1028 lacks the time part the other three have.
  const std::map<int, std::string> expected = {
      {1023, "file: 0000, size: 0.00G, time 00:00"},
      {1024, "file: 0000, size: 0.00G, time 00:00"},
      {1026, "file: 0000, size: 0.00G, time 00:00"},
      {1028, "file: 0000, size: 0.00G"},
      {1000, "AVI Save"},
      {1005, "AVI Save"},
      {1006, "AVI Save"},
      {1007, "JPG Save"},
      {1015, "Check All/Un"},
      {1016, "Check All/Un"},
      {1017, "Check All/Un"},
      {1022, "Check All/Un"},
      {1009, "Event"},
      {1010, "Normal"},
      {1011, "Park"},
      {1012, "Photo"},
      {1008, "Reload"},
      {1018, kCp949Backup},
      {1019, kCp949Backup},
      {1020, kCp949Backup},
      {1021, kCp949Backup},
  };
  for (const auto& e : expected) {
    const ControlSnapshot* c = Find(Shot(), e.first);
    ASSERT_NE(c, nullptr) << e.first;
    EXPECT_EQ(c->text, e.second) << e.first;
  }
}

// The height depends on the screen the test runs on, so it is worked out from the density stored
// in the snapshot; the other fields are fixed.
TEST_F(FreshWindow, ListFontFollowsTheScreenDensity) {
  const ControlSnapshot* list = Find(Shot(), 1001);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->font, nullptr);
  const LOGFONTA& lf = list->logFont;
  EXPECT_EQ(lf.lfHeight, MainLayout::ListFontHeight(Shot().density)) << Shot().density;
  // Zero leaves the character width to GDI, which picks it to suit the height.
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfOrientation, 0);
  EXPECT_EQ(lf.lfWeight, 0);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfStrikeOut, 0);
  EXPECT_EQ(lf.lfCharSet, 129);
  EXPECT_EQ(lf.lfOutPrecision, 3);
  EXPECT_EQ(lf.lfClipPrecision, 2);
  EXPECT_EQ(lf.lfQuality, 1);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x32);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
}

TEST_F(FreshWindow, FontGoesToSummariesGroupsAndListsOnly) {
  const HFONT listFont = Find(Shot(), 1001)->font;
  for (const ControlSnapshot& c : Shot().controls) {
    SCOPED_TRACE(c.id);
    // Lists, group boxes and summary texts take the list font; the push buttons keep the font that
    // the dialog manager gave them. Handles are compared, so the controls must share one font
    // object and not merely have equal fonts.
    const bool takesListFont = (c.id >= 1001 && c.id <= 1004) || (c.id >= 1009 && c.id <= 1012) || c.id == 1023 ||
                               c.id == 1024 || c.id == 1026 || c.id == 1028;
    if (takesListFont)
      EXPECT_EQ(c.font, listFont);
    else
      EXPECT_EQ(c.font, Shot().dialogFont);
  }
  // Without this check the loop above would also pass if every control had simply kept the
  // dialog's font.
  EXPECT_NE(listFont, Shot().dialogFont);
}

TEST_F(FreshWindow, ListsHaveTheirStyleColumnsAndRowHeightImages) {
  ASSERT_EQ(Shot().lists.size(), 4u);
  // Caption and width in pixels of each column. The photo list, 1004, uses the first three, since
  // a picture has no length in minutes and seconds.
  const std::vector<std::pair<std::string, int>> all = {{" ", 20}, {"Filename", 126}, {"Size", 43}, {"Min/Sec", 40}};
  // The handle from the first list is the measure for all four, which proves that they share one
  // image list.
  HIMAGELIST shared = Shot().lists.at(1001).smallImages;
  ASSERT_NE(shared, nullptr);
  for (const auto& entry : Shot().lists) {
    SCOPED_TRACE(entry.first);
    const ListSnapshot& l = entry.second;
    EXPECT_EQ(l.extendedStyle, 0x25u);
    const std::size_t columns = entry.first == 1004 ? 3 : 4;
    const std::vector<std::pair<std::string, int>> expected(all.begin(), all.begin() + columns);
    EXPECT_EQ(l.columns, expected);
    EXPECT_EQ(l.columnFormats, std::vector<int>(columns, LVCFMT_LEFT));
    EXPECT_EQ(l.smallImages, shared);
    EXPECT_EQ(l.imageWidth, 1);
    // The list holds no images at all; its height of 14 is what sets the height of the rows.
    EXPECT_EQ(l.imageHeight, 14);
    EXPECT_EQ(l.imageCount, 0);
    EXPECT_EQ(l.rows, 0);
  }
}

TEST_F(FreshWindow, ReloadAndBackupButtonsAreHidden) {
  // Each control is checked both ways: these five must be hidden and the other twenty must show.
  const std::set<int> hidden = {1008, 1018, 1019, 1020, 1021};
  for (const ControlSnapshot& c : Shot().controls) EXPECT_EQ(c.visible, hidden.count(c.id) == 0) << c.id;
}

TEST_F(FreshWindow, CarriesTheApplicationIcon) {
  ASSERT_NE(Shot().memberIcon, nullptr);
  // All three messages must give the very handle held by the dialog's member, so a copy of the
  // icon would fail.
  EXPECT_EQ(Shot().bigIcon, Shot().memberIcon);
  EXPECT_EQ(Shot().smallIcon, Shot().memberIcon);
  EXPECT_EQ(Shot().dragIcon, Shot().memberIcon);
}

TEST_F(FreshWindow, MembersAreBoundToTheirControls) {
  for (const auto& b : Shot().bound) {
    // The first check proves that the id exists in the window, the second that the member is
    // attached to that control and not to a neighbour.
    const ControlSnapshot* c = Find(Shot(), b.first);
    ASSERT_NE(c, nullptr) << b.first;
    EXPECT_EQ(b.second, b.first);
  }
}

TEST_F(FreshWindow, StartsWaitingForACardWithNothingTicked) {
  // The card is in place already, but on the first tick the window still has its load ahead of it.
  EXPECT_EQ(Shot().needLoad, 1);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Shot().allChecked[k], 0) << k;
  EXPECT_EQ(Shot().backupMode, 0);
}

TEST_F(FreshWindow, LibraryIsReleasedWithTheWindow) {
  EXPECT_TRUE(s_loadedWhileOpen);
  EXPECT_TRUE(s_unloadedAfter);
}

TEST(MainWindowResources, StringTableHoldsTheAboutEntryCaption) {
  char text[128] = {};
  // LoadStringA converts the stored Unicode text to the process's ANSI code page, so the bytes
  // match only if that code page is 949. It returns the number of characters copied, 0 when the
  // string doesn't exist.
  ASSERT_GT(::LoadStringA(::GetModuleHandleA(nullptr), IDS_ABOUTBOX, text, sizeof text), 0);
  EXPECT_STREQ(text, kCp949AboutMenu);
}

TEST(MainWindowResources, ProgramTextsAreCodePage949) {
  // The left text goes through the compiler and the right one is given byte by byte. They agree
  // only if the compiler writes narrow literals in code page 949.
  EXPECT_STREQ("QOR 백업", kCp949Backup);
  // The ANSI window functions convert with this code page, so the program's narrow texts show
  // correctly only if it is the one they were compiled in.
  EXPECT_EQ(::GetACP(), 949u);
}

// FALSE leaves every message to the dialog manager, so the dialog stays exactly as the template
// made it.
INT_PTR CALLBACK PassiveDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// An id of -1 marks a static control that the program never addresses. A null text means the text
// isn't compared.
struct TemplateControl {
  int id;
  const char* cls;
  // The last two RECT fields hold the width and height here, not the right and bottom edges; the
  // test adds them to the position only after converting to pixels.
  RECT dlu;  // left, top, width, height in dialog units
  const char* text;
};

struct TemplateCase {
  int id;
  int width;
  int height;
  int points;
  const char* title;
  std::vector<TemplateControl> controls;
};

class DialogTemplates : public ::testing::TestWithParam<TemplateCase> {};

// The small dialogs' templates as the dialog manager builds them: size,
// font, controls in order with their places and texts.
TEST_P(DialogTemplates, BuildAsDescribed) {
  const TemplateCase& t = GetParam();
  // Neither template carries WS_VISIBLE, so nothing appears on the screen. Creation gives null if
  // the resource is missing or a control's class isn't registered, which is why the progress bar
  // class must be available by now.
  HWND h = ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(t.id), nullptr, &PassiveDialogProc, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(qorui::WindowText(h), t.title);
  // The template's size is that of the client area in dialog units. MapDialogRect converts it
  // using the dialog's own font, so a wrong font shows up here as a wrong size too.
  RECT size = {0, 0, t.width, t.height};
  ::MapDialogRect(h, &size);
  RECT client = {};
  ::GetClientRect(h, &client);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);
  HDC screen = ::GetDC(nullptr);
  const int density = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  // A negative height means character height without the internal leading. At 96 dots per inch 9
  // points give -12, and 8 points give 10.67, which MulDiv rounds to 11, so -11.
  EXPECT_EQ(LogFont(FontOf(h)).lfHeight, -::MulDiv(t.points, density, 72));
  const std::vector<HWND> children = qorui::Children(h);
  // The loop below uses one index for both sequences, so the test must stop here when the counts
  // differ.
  ASSERT_EQ(children.size(), t.controls.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const TemplateControl& c = t.controls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(::GetDlgCtrlID(children[i]), c.id);
    EXPECT_EQ(qorui::ClassName(children[i]), c.cls);
    // The dialog manager maps a control's place and size apart, each
    // rounded: its right edge is the mapped left plus the mapped width.
    RECT want = {c.dlu.left, c.dlu.top, 0, 0};
    RECT extent = {0, 0, c.dlu.right, c.dlu.bottom};
    ::MapDialogRect(h, &want);
    ::MapDialogRect(h, &extent);
    want.right = want.left + extent.right;
    want.bottom = want.top + extent.bottom;
    const RECT got = qorui::PlaceIn(children[i], h);
    EXPECT_EQ(got.left, want.left);
    EXPECT_EQ(got.top, want.top);
    // An icon control takes its size from the icon and not from the template, so the one static
    // without an expected text is checked for position only. The progress bars also lack a text
    // but are still measured, because their class isn't Static.
    if (std::string(c.cls) != "Static" || c.text != nullptr) {
      EXPECT_EQ(got.right, want.right);
      EXPECT_EQ(got.bottom, want.bottom);
    }
    if (c.text != nullptr) EXPECT_EQ(qorui::WindowText(children[i]), c.text);
  }
  ::DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(AboutAndProgress, DialogTemplates,
                         ::testing::Values(TemplateCase{100,
                                                        170,
                                                        62,
                                                        9,
                                                        kCp949AboutTitle,
                                                        {{-1, "Static", {14, 14, 21, 20}, nullptr},
                                                         {-1, "Static", {42, 14, 114, 8}, kCp949AboutVersion},
                                                         {-1, "Static", {42, 26, 114, 8}, "Copyright (C) VARNO"},
                                                         {IDOK, "Button", {113, 41, 50, 14}, kCp949Ok}}},
                                           TemplateCase{129,
                                                        316,
                                                        66,
                                                        8,
                                                        "",
                                                        {{1025, "Static", {11, 10, 72, 8}, kCp949Requesting},
                                                         {1013, "msctls_progress32", {11, 23, 290, 14}, nullptr},
                                                         {1014, "msctls_progress32", {11, 40, 290, 14}, nullptr}}}));

// The extended dialog template as stored in the program's resources.
struct TemplateItem {
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  std::string cls;  // class name, or "#n" for a predefined class ordinal
};

// Comes back with its zeros and no items when the resource is absent or isn't an extended
// template, so a test then fails on the style or the item count.
struct StoredTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string cls;
  std::vector<TemplateItem> items;
};

// A cursor over the packed resource. Each call reads at the current position and moves past it, so
// fields must be read or skipped in exactly their stored order; one missed field shifts everything
// after it.
class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* p) : m_base(p), m_p(p) {}
  WORD Word() {
    // Copied with memcpy because the cursor is a plain byte pointer and a field need not be
    // aligned for its type.
    WORD v;
    std::memcpy(&v, m_p, 2);
    m_p += 2;
    return v;
  }
  DWORD Dword() {
    DWORD v;
    std::memcpy(&v, m_p, 4);
    m_p += 4;
    return v;
  }
  // Menu, class, title and typeface all use this form: a zero word means nothing, 0xFFFF is
  // followed by an ordinal, and anything else is already the first character of a zero-terminated
  // UTF-16 string. The words FFFF 0080 give "#128".
  std::string SzOrOrd() {
    const WORD first = Word();
    if (first == 0) return std::string();
    if (first == 0xFFFF) return "#" + std::to_string(Word());
    std::string text(1, static_cast<char>(first));
    // Characters outside ASCII become question marks. That is enough here, because only class
    // names are kept and the titles are read just to get past them.
    for (WORD c = Word(); c != 0; c = Word()) text += static_cast<char>(c < 0x80 ? c : '?');
    return text;
  }
  void Skip(std::size_t n) { m_p += n; }
  // Rounds the distance from the template's start up to a multiple of four. Offset 26 becomes 29
  // and then 28; offset 28 becomes 31 and then 28, so an aligned position stays put.
  void AlignDword() { m_p = m_base + ((m_p - m_base + 3) & ~static_cast<std::ptrdiff_t>(3)); }

 private:
  const BYTE* m_base;
  const BYTE* m_p;
};

StoredTemplate ReadTemplate(int id) {
  StoredTemplate t;
  HMODULE self = ::GetModuleHandleA(nullptr);
  // Resource type 5 is RT_DIALOG, written out as a number for the ANSI call.
  HRSRC res = ::FindResourceA(self, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));
  if (res == nullptr) return t;
  // The pointer leads into the loaded program image, so there is nothing to free and it stays good
  // for the whole run.
  TemplateReader r(static_cast<const BYTE*>(::LockResource(::LoadResource(self, res))));
  // Version 1 followed by 0xFFFF marks an extended template; a plain one begins with its style and
  // is turned away here. The two reads happen in this order because || evaluates its left side
  // first.
  if (r.Word() != 1 || r.Word() != 0xFFFF) return t;
  r.Dword();  // help id
  // The extended form stores the extended style ahead of the style, the reverse of the plain form.
  t.exStyle = r.Dword();
  t.style = r.Dword();
  const WORD count = r.Word();
  // Passes over position and size, four words of two bytes each.
  r.Skip(8);
  r.SzOrOrd();  // menu
  t.cls = r.SzOrOrd();
  r.SzOrOrd();  // title
  // The font block is present only with this style bit: point size and weight take two bytes each,
  // italic and character set one each, and then comes the typeface name. Reading it without the
  // bit would swallow the first control.
  if (t.style & DS_SETFONT) {
    r.Skip(6);
    r.SzOrOrd();
  }
  for (WORD i = 0; i < count; ++i) {
    // Each control starts on a four-byte boundary, while the strings and extra data before it can
    // end anywhere.
    r.AlignDword();
    TemplateItem item;
    r.Dword();  // help id
    item.exStyle = r.Dword();
    item.style = r.Dword();
    r.Skip(8);
    // The id is a full double word in the extended form, so a stored 0xFFFFFFFF turns into the -1
    // of unnamed static controls.
    item.id = static_cast<int>(r.Dword());
    item.cls = r.SzOrOrd();
    r.SzOrOrd();  // title
    // The last field is a byte count followed by that many bytes of creation data; Word() reads
    // the count, and Skip() then steps over the data.
    r.Skip(r.Word());
    t.items.push_back(item);
  }
  return t;
}

// Class names are compared without case, as the window manager does.
std::string Lower(std::string text) {
  // Changes only A to Z, so the result doesn't depend on the locale: "SysListView32" becomes
  // "syslistview32".
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Buttons and static texts are stored as the predefined class numbers 0x80 and 0x82, which
// SzOrOrd() writes in decimal. Common controls have no such number and are stored by name.
const char kButtonOrdinal[] = "#128";
const char kStaticOrdinal[] = "#130";

TEST(StoredTemplates, MainWindowTemplate) {
  const StoredTemplate t = ReadTemplate(IDD_QORFILELIST_DIALOG);
  // The whole style is compared, so an extra bit in the resource fails as surely as a missing one.
  EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU));
  EXPECT_EQ(t.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(t.cls, "VARNO.QORFILELIST");
  ASSERT_EQ(t.items.size(), 25u);
  for (const TemplateItem& item : t.items) {
    SCOPED_TRACE(item.id);
    // The client edge that the live window's lists may show isn't stored here; in the template
    // their border is the plain WS_BORDER checked below.
    EXPECT_EQ(item.exStyle, 0u);
    EXPECT_TRUE(item.style & WS_CHILD);
    EXPECT_TRUE(item.style & WS_VISIBLE);
    if (item.id >= 1001 && item.id <= 1004) {
      EXPECT_EQ(Lower(item.cls), "syslistview32");
      // The low 16 bits belong to the control's class and the high 16 are the general WS_ bits,
      // which are checked one by one.
      EXPECT_EQ(item.style & 0xFFFF, static_cast<DWORD>(LVS_REPORT | LVS_ALIGNLEFT | LVS_SHAREIMAGELISTS));
      EXPECT_TRUE(item.style & WS_BORDER);
      EXPECT_TRUE(item.style & WS_TABSTOP);
    } else if (item.id >= 1009 && item.id <= 1012) {
      EXPECT_EQ(item.cls, kButtonOrdinal);
      EXPECT_EQ(item.style & 0xFFFF, static_cast<DWORD>(BS_GROUPBOX));
      EXPECT_FALSE(item.style & WS_TABSTOP);
    } else if (item.id >= 1023) {
      // The ids from 1023 upward are the four summaries. The last push button is 1022 and falls to
      // the branch below.
      EXPECT_EQ(item.cls, kStaticOrdinal);
      EXPECT_EQ(item.style & 0xFFFF, static_cast<DWORD>(SS_LEFT));
    } else {
      EXPECT_EQ(item.cls, kButtonOrdinal);
      EXPECT_EQ(item.style & 0xFFFF, static_cast<DWORD>(BS_PUSHBUTTON));
      EXPECT_TRUE(item.style & WS_TABSTOP);
    }
  }
}

TEST(StoredTemplates, ProgressDialogHasAThinBorderAndNoCaption) {
  const StoredTemplate t = ReadTemplate(IDD_AVI_PROGRESS);
  EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | WS_POPUP | WS_BORDER | WS_SYSMENU));
  ASSERT_EQ(t.items.size(), 3u);
  EXPECT_EQ(t.items[0].id, IDC_TXT_REQUEST);
  EXPECT_EQ(t.items[0].cls, kStaticOrdinal);
  EXPECT_EQ(t.items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT));
  // The bars are told apart by id alone: the total comes first and the single step second, in the
  // order in which they lie from top to bottom.
  for (int i : {1, 2}) {
    EXPECT_EQ(t.items[i].id, i == 1 ? IDC_PROGRESS_TOTAL : IDC_PROGRESS_STEP);
    EXPECT_EQ(Lower(t.items[i].cls), "msctls_progress32");
    EXPECT_EQ(t.items[i].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_BORDER));
  }
}

TEST(StoredTemplates, AboutBoxTemplate) {
  const StoredTemplate t = ReadTemplate(IDD_ABOUTBOX);
  EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  ASSERT_EQ(t.items.size(), 4u);
  EXPECT_EQ(t.items[0].style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON));
  // With this style an ampersand in the text is shown as it is instead of underlining the next
  // letter.
  EXPECT_TRUE(t.items[1].style & SS_NOPREFIX);
  EXPECT_EQ(t.items[3].id, IDOK);
  EXPECT_EQ(t.items[3].style & 0xFFFF, static_cast<DWORD>(BS_DEFPUSHBUTTON));
}

TEST(DialogTemplateStyles, AboutBoxIsAModalFrameWithCaption) {
  HWND h =
      ::CreateDialogParamA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ABOUTBOX), nullptr, &PassiveDialogProc, 0);
  ASSERT_NE(h, nullptr);
  const DWORD style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  // This bit isn't stored in the resource as such; it comes from DS_MODALFRAME when the dialog is
  // created, so it can be seen only on a live window.
  EXPECT_TRUE(::GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
  ::DestroyWindow(h);
}

// Library and worker with a card in place: the worker reports the card's
// disk to the window through the callback.
TEST(MainWindowWorker, CardReportReachesTheWindow) {
  qortest::TempCard card;
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  // Zero stands for no report yet, both here and in the condition that ends the wait.
  BYTE reported = 0;
  BYTE workerByte = 0;
  const DWORD start = ::GetTickCount();
  {
    CQorFileListDlg dlg;
    driver.Then([&](HWND) {
      reported = dlg.m_nCardReported;
      workerByte = dlg.m_Schedule.m_nCardDisk;
      // Asked again on each tick until the report arrives. After eight seconds the step ends
      // anyway, so a missing report fails on the two values below and not on the driver's time
      // limit. The unsigned difference stays right when the tick counter wraps.
      return reported != 0 || ::GetTickCount() - start > 8000;
    });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(reported, kCardDisk);
  EXPECT_EQ(workerByte, kCardDisk);
}

struct KeyCase {
  UINT key;
  INT_PTR result;
};

class MainWindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MainWindowKeys, KeyOnAListEndsTheModalRun) {
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  CQorFileListDlg dlg;
  driver.Then([&](HWND h) {
    // The key goes to a list and not to the dialog, to show that the dialog manager takes Enter
    // and Esc out of a focused control's messages and turns them into IDOK and IDCANCEL.
    HWND list = ::GetDlgItem(h, IDC_LIST_NORMAL);
    ::SetFocus(list);
    ::PostMessageA(list, WM_KEYDOWN, GetParam().key, 0);
    ::PostMessageA(list, WM_KEYUP, GetParam().key, 0xC0000000);
    // The key messages are only posted, so they are handled after this step has returned.
    return true;
  });
  // A step that never finishes also keeps the driver from closing the window itself. That would
  // give IDCANCEL as well and make the Esc case pass without the key.
  driver.Then([](HWND) { return false; });  // wait for the key to end the run
  const INT_PTR result = driver.Run(dlg);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(result, GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(EnterAndEsc, MainWindowKeys,
                         ::testing::Values(KeyCase{VK_RETURN, IDOK}, KeyCase{VK_ESCAPE, IDCANCEL}));

TEST(MainWindowSystemCommands, AboutBoxOpensOnCommand0x0010) {
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver(180000);
  CWinApp app;  // as in the program, the main window owns dialogs without a parent
  CQorFileListDlg dlg;
  // The pointer refers to a local dialog, so it is cleared again after the run, before the dialog
  // goes.
  app.m_pMainWnd = &dlg;
  HWND main = nullptr;
  struct AboutSeen {
    HWND owner = nullptr;
    std::string title;
    std::vector<std::string> texts;
    bool iconShown = false;
    std::string okText;
    bool okIsDefault = false;
    DWORD versionStyle = 0;
  };
  std::vector<AboutSeen> seen;
  // Builds a step for one command. The command is captured by value because the step runs long
  // after this call has returned; the rest is captured by reference and lives until the end of the
  // test.
  auto openWith = [&](UINT command) {
    return [&, command](HWND h) {
      main = h;
      ::PostMessageA(h, WM_SYSCOMMAND, command, 0);
      return true;
    };
  };
  auto inspectAndClose = [&](HWND h) {
    std::vector<HWND> dialogs = qorui::ThreadDialogs(h);
    // The command was only posted, so the box may not be up yet; returning false has the step
    // tried again on a later tick.
    if (dialogs.empty()) return false;
    HWND about = dialogs.front();
    AboutSeen a;
    a.owner = ::GetWindow(about, GW_OWNER);
    a.title = qorui::WindowText(about);
    for (HWND c : qorui::Children(about)) {
      const std::string cls = qorui::ClassName(c);
      const DWORD style = static_cast<DWORD>(::GetWindowLongA(c, GWL_STYLE));
      if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON)
        a.iconShown = ::SendMessageA(c, STM_GETICON, 0, 0) != 0;
      else if (cls == "Static") {
        a.texts.push_back(qorui::WindowText(c));
        if (a.texts.size() == 1) a.versionStyle = style;
      } else if (::GetDlgCtrlID(c) == IDOK) {
        a.okText = qorui::WindowText(c);
        a.okIsDefault = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      }
    }
    seen.push_back(a);
    ::PostMessageA(about, WM_COMMAND, IDOK, 0);
    // The box is closed by a posted message, so this step is left before the box ends its own
    // modal loop.
    return true;
  };
  // Waits for the first box to be gone; otherwise the next inspection could find it again and
  // count it twice.
  auto aboutClosed = [&](HWND h) { return qorui::ThreadDialogs(h).empty(); };
  driver.Then(openWith(0x0010)).Then(inspectAndClose).Then(aboutClosed);
  // Windows uses the low four bits of a system command for itself, so a handler must mask them
  // off: 0x0013 & 0xFFF0 is 0x0010, and the about box must open for this value too.
  driver.Then(openWith(0x0013)).Then(inspectAndClose).Then(aboutClosed);
  const INT_PTR result = driver.Run(dlg);
  app.m_pMainWnd = nullptr;
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(seen.size(), 2u);
  for (const AboutSeen& a : seen) {
    EXPECT_EQ(a.owner, main);
    EXPECT_EQ(a.title, kCp949AboutTitle);
    ASSERT_EQ(a.texts.size(), 2u);
    EXPECT_EQ(a.texts[0], kCp949AboutVersion);
    EXPECT_TRUE(a.versionStyle & SS_NOPREFIX);
    EXPECT_FALSE(a.texts[1].empty());
    EXPECT_TRUE(a.iconShown);
    EXPECT_EQ(a.okText, kCp949Ok);
    EXPECT_TRUE(a.okIsDefault);
  }
}

// What a second start brings forward of this window, as the window and its
// pop-up change: the window alone, the about box open over it, the box
// hidden, the window hidden with the box shown, both hidden.
TEST(MainWindowSingleInstance, SecondStartBringsForwardOnlyAVisibleWindow) {
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  CWinApp app;
  CQorFileListDlg dlg;
  app.m_pMainWnd = &dlg;
  HWND main = nullptr;
  HWND about = nullptr;
  struct Seen {
    const char* state;
    HWND front;
    HWND expected;
  };
  std::vector<Seen> seen;
  // The question is asked at the moment of the call and the answer stored, because the windows
  // change state right afterwards; the comparison waits until the run is over.
  auto look = [&](const char* state, HWND expected) { seen.push_back({state, WindowToBringForward(main), expected}); };
  driver
      .Then([&](HWND h) {
        main = h;
        look("window alone", main);
        ::PostMessageA(h, WM_SYSCOMMAND, 0x0010, 0);
        return true;
      })
      .Then([&](HWND h) {
        const std::vector<HWND> dialogs = qorui::ThreadDialogs(h);
        if (dialogs.empty()) return false;
        about = dialogs.front();
        // The hidden and shown states below all follow within this one step, so each answer
        // belongs to exactly the state set just before it.
        look("about box open", about);
        ::ShowWindow(about, SW_HIDE);
        look("about box hidden", main);
        ::ShowWindow(about, SW_SHOWNA);
        ::ShowWindow(main, SW_HIDE);
        look("window hidden, about box shown", about);
        ::ShowWindow(about, SW_HIDE);
        look("both hidden", nullptr);
        ::ShowWindow(main, SW_SHOWNA);
        ::PostMessageA(about, WM_COMMAND, IDOK, 0);
        return true;
      })
      .Then([&](HWND h) { return qorui::ThreadDialogs(h).empty(); });
  driver.Run(dlg);
  app.m_pMainWnd = nullptr;
  EXPECT_FALSE(driver.TimedOut());
  // Also guards against a run that ended early, when the loop below would check too few states or
  // none.
  ASSERT_EQ(seen.size(), 5u);
  for (const Seen& s : seen) EXPECT_EQ(s.front, s.expected) << s.state;
}

TEST(MainWindowSystemCommands, OtherCommandsGoToTheDefaultHandling) {
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  CQorFileListDlg dlg;
  driver.Then([](HWND h) {
    ::PostMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  });
  bool aboutOpened = false;
  driver.Then([&](HWND h) {
    // Remembers a box seen on any tick, even if it has gone again by the next one.
    aboutOpened = aboutOpened || !qorui::ThreadDialogs(h).empty();
    return false;  // the close command alone must end the run
  });
  const INT_PTR result = driver.Run(dlg);
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_FALSE(aboutOpened);
  EXPECT_EQ(result, IDCANCEL);
}

// The assertion on the count leaves only this helper, not the calling test, but it keeps front()
// from being called when no box was shown.
void ExpectFailureBox(const Driver& driver, const char* text) {
  ASSERT_EQ(driver.Boxes().size(), 1u);
  const qorui::BoxSeen& box = driver.Boxes().front();
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.title, "11");
  EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
  EXPECT_FALSE(box.hasIcon);
  // Checked ahead of the comparison with the dialog, since two null handles would count as equal.
  EXPECT_NE(box.owner, nullptr);
  EXPECT_EQ(box.owner, box.dialog) << "owned by the main window";
  EXPECT_FALSE(box.ownerVisible) << "shown before the window itself";
  EXPECT_FALSE(driver.DialogVisibleAtFirstBox());
}

// The reported byte starts at 0xFF, so the 0 expected later proves that it was read from the
// dialog.
struct WindowAfterFailure {
  std::string eventSummary;
  std::string title;
  bool reloadHidden = false;
  BYTE reported = 0xFF;
};

// Keeps the window open for a while after the failure and overwrites the findings on each tick, so
// the values returned are those at the end of the watch. A late change, such as a worker's report,
// would therefore show.
WindowAfterFailure RunThroughFailure(CQorFileListDlg& dlg, Driver& driver, DWORD watchMs) {
  WindowAfterFailure after;
  DWORD shown = 0;
  driver.Then([&](HWND h) {
    if (shown == 0) shown = ::GetTickCount();
    after.eventSummary = qorui::WindowText(::GetDlgItem(h, IDC_TXT_EVENT_SUM));
    after.title = qorui::WindowText(h);
    after.reloadHidden = !::IsWindowVisible(::GetDlgItem(h, IDC_BTN_RELOAD));
    after.reported = dlg.m_nCardReported;
    // The comparison is strict, so even a watch of 0 ms lasts until the tick counter has moved
    // past the first look.
    return ::GetTickCount() - shown > watchMs;
  });
  driver.Run(dlg);
  return after;
}

TEST(MainWindowFailures, LibraryWhoseContextCannotOpen) {
  qortest::TempCard card(qortest::kCreateFailsLine);
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  WindowAfterFailure after;
  {
    // The dialog is destroyed at the end of this scope, before the check that the library is no
    // longer loaded.
    CQorFileListDlg dlg;
    after = RunThroughFailure(dlg, driver, 2500);
    ExpectFailureBox(driver, "QORLib failed...");
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(after.eventSummary, "file: 0000, size: 0.00G, time 00:00");
  EXPECT_EQ(after.title, "QorFileList");
  EXPECT_TRUE(after.reloadHidden);
  EXPECT_EQ(after.reported, 0) << "no worker runs without the library";
  EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr) << "released again after the failed bind";
}

TEST(MainWindowFailures, LibraryMissing) {
  // An empty folder stands for a missing library: the binding is pointed at a place that has no
  // file to load.
  qortest::TempFolder empty;
  const qorui::WindowLibraryFolder library(empty.Path());
  Driver driver;
  CQorFileListDlg dlg;
  const WindowAfterFailure after = RunThroughFailure(dlg, driver, 0);
  ExpectFailureBox(driver, "QORLib failed...");
  EXPECT_EQ(after.eventSummary, "file: 0000, size: 0.00G, time 00:00");
}

TEST(MainWindowFailures, WorkerThatCannotStart) {
  qortest::TempCard card;
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  WindowAfterFailure after;
  {
    // A worker that runs already refuses a second start. It watches an
    // unbound library, so it never sees the card and the window waits.
    CQorLib unbound;
    // Declared after the unbound library and so destroyed before it, because the worker inside the
    // dialog holds a pointer to that library.
    CQorFileListDlg dlg;
    // Starts the worker ahead of the window, without any callback. The window's own start during
    // opening is then the second one and is refused.
    ASSERT_TRUE(dlg.m_Schedule.Init(&unbound, nullptr, nullptr));
    after = RunThroughFailure(dlg, driver, 2500);
    ExpectFailureBox(driver, "schedule failed...");
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(after.eventSummary, "file: 0000, size: 0.00G, time 00:00");
  EXPECT_EQ(after.reported, 0) << "the window's callback was never registered";
  EXPECT_EQ(::GetModuleHandleA("QORLib.dll"), nullptr);
}

// Recorder libraries of three generations on a card with recordings in
// every category: the current one, one without QOR_Get_File_List_tt and an
// older one without any of the four optional entries. The window binds
// each, asks the four counts, shows what the list calls gave (nothing
// without the list entry: every list call then returns 0), goes on
// answering its messages while the card watch and its poll tick, and
// closes, releasing the library after its last call.
struct LibraryGeneration {
  const char* variant;
  bool listEntry;  // whether the library exports QOR_Get_File_List_tt
};

class LibraryGenerations : public ::testing::TestWithParam<LibraryGeneration> {};

// Sizes whose totals pass 32 bits in the Park list.
const char kEveryCategoryCard[] =
    "disk 2\n"
    "Event EV1 E 1024 30\nEvent EV2 e 1024 30\n"
    "Normal NO1 I 1048576 600\nNormal NO2 I 1048576 600\n"
    "Park PK1 M 4000000000 3600\nPark PK2 P 4000000000 3600\n"
    "Photo PH1.jpg J 700\nPhoto PH2.jpg J 300\n";

TEST_P(LibraryGenerations, LoadsAnswersAndCloses) {
  const bool listed = GetParam().listEntry;
  qortest::TempCard card(kEveryCategoryCard);
  // Stays outside the scope of the window, as its counters are read once more after the window has
  // closed.
  qorui::BoundStandIn lib(GetParam().variant);
  ASSERT_TRUE(lib.Ready());
  qorui::CardOnDriveF drives(kCardDisk);
  qorui::AnswerProbe probe;
  const int kRounds = 8;
  HWND main = nullptr;
  qorui::MainWindowRun::AllNames names;
  std::vector<std::string> summaries;
  std::string title;
  // The starting values of -1 make a step that never ran fail the comparisons below.
  LONG counts = -1, lists = -1, checksAtProbe = 0, checksDuringProbe = -1;
  bool timedOut = true;
  std::vector<std::string> boxes;
  {
    // The window goes at the end of this scope, so the checks on the closed context see the
    // library after its last call.
    qorui::MainWindowRun w;
    // Set before the run starts, so that the window's first look for the card already goes to the
    // double; the double is declared outside this scope and outlives the dialog.
    w.Dlg().m_pCardDevices = &drives;
    w.FirstLoad().Then([&] {
      main = w.Main();
      names = w.AllListNames();
      summaries = w.Summaries();
      title = qorui::WindowText(main);
      // The counters are read before the probe begins, so they cover just the first load.
      counts = lib.Calls("QOR_Get_File_Cnt");
      lists = lib.Calls("QOR_Get_File_List_tt");
      checksAtProbe = lib.Calls("QOR_Check_Qor_Device");
      // Half a second apart, through several ticks of the card watch and
      // of the window's poll.
      probe.Start(main, 10000, kRounds, 500);
      return true;
    });
    w.Then([&] {
      if (!probe.Done()) return false;
      // The difference leaves out the checks made before the probe and counts only those made
      // while the window was answering it.
      checksDuringProbe = lib.Calls("QOR_Check_Qor_Device") - checksAtProbe;
      return true;
    });
    w.Run();
    timedOut = w.TimedOut();
    boxes = w.BoxTitles();
  }
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(title, "QorFileList [F:\\]");
  EXPECT_EQ(counts, 4) << "one count per category";
  EXPECT_EQ(lists, listed ? 4 : 0);
  EXPECT_EQ(lib.Loads(), 1) << "the card stayed: one load";
  if (listed) {
    EXPECT_EQ(names,
              (qorui::MainWindowRun::AllNames{{"EV1", "EV2"}, {"NO1", "NO2"}, {"PK1", "PK2"}, {"PH1.jpg", "PH2.jpg"}}));
    // Worked from the card's text: 1024 + 1024 bytes make 2.00K, and 30 + 30 seconds one minute.
    // The two Park files add up to 8000000000 bytes, which divided by 1024 three times is 7.45; a
    // 32-bit sum would have wrapped. The photos' 1000 bytes stay below 1024 and are shown in
    // bytes.
    EXPECT_EQ(summaries,
              (std::vector<std::string>{"file: 0002, size: 2.00K, time 00:01", "file: 0002, size: 2.00M, time 00:20",
                                        "file: 0002, size: 7.45G, time 02:00", "file: 0002, size: 1000B"}));
  } else {
    EXPECT_EQ(names, qorui::MainWindowRun::AllNames(4));
    // These texts differ from the captions of a fresh window, which read 0.00G, so they prove that
    // the summaries were written again by a load that found nothing.
    EXPECT_EQ(summaries, (std::vector<std::string>{"file: 0000, size: 0B, 00:00", "file: 0000, size: 0B, 00:00",
                                                   "file: 0000, size: 0B, 00:00", "file: 0000, size: 0B"}));
  }
  EXPECT_TRUE(probe.Answered()) << probe.AnsweredRounds() << " of " << kRounds << " answered, the slowest after "
                                << probe.LongestMs() << " ms";
  EXPECT_GE(checksDuringProbe, 2) << "the card watch went on";
  EXPECT_NE(main, nullptr);
  EXPECT_FALSE(::IsWindow(main)) << "the window closed";
  EXPECT_EQ(lib.Busy(), 0);
  EXPECT_EQ(lib.Calls("QOR_Delete"), 1);
  EXPECT_EQ(lib.LastEntry(), "QOR_Delete") << "the context closed after every other call";
}

INSTANTIATE_TEST_SUITE_P(StandInVariants, LibraryGenerations,
                         ::testing::Values(LibraryGeneration{"standard", true}, LibraryGeneration{"no-list-tt", false},
                                           LibraryGeneration{"no-optional", false}),
                         [](const ::testing::TestParamInfo<LibraryGeneration>& info) {
                           std::string name = info.param.variant;
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "no-list-tt" becomes "no_list_tt".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The row-height image list is the window's, shared by its four lists: it
// outlives them, and the window's object destroys it once.
TEST(MainWindowShutdown, ListsLeaveTheSharedImageListToTheWindow) {
  qortest::TempCard card;
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));
  Driver driver;
  HIMAGELIST shown[4] = {};
  // Not put in an inner scope: the dialog object has to outlive its window so that the image list
  // it owns can still be examined after the run.
  CQorFileListDlg dlg;
  driver.Then([&](HWND h) {
    for (int k = 0; k < 4; ++k)
      shown[k] =
          reinterpret_cast<HIMAGELIST>(::SendMessageA(::GetDlgItem(h, 1001 + k), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    return true;
  });
  driver.Run(dlg);
  EXPECT_FALSE(driver.TimedOut());
  const HIMAGELIST own = dlg.m_imgRowHeight.m_hImageList;
  ASSERT_NE(own, nullptr);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(shown[k], own) << k;
  // The lists are gone; the image list is still whole.
  int cx = 0, cy = 0;
  // The call fails for a destroyed image list, so success shows that none of the four lists took
  // it along when it was destroyed.
  EXPECT_TRUE(::ImageList_GetIconSize(own, &cx, &cy));
  EXPECT_EQ(cy, 14);
}

// A device check that blocks for five seconds: closing the window while the
// worker is inside the library reports it once the 2-second bound has passed
// (the program ends there); under the test's log the wait goes on, and the
// library still goes only after the worker has left it.
TEST(MainWindowShutdown, WorkerLeavesTheLibraryBeforeItIsReleased) {
  BlockedCallLog blocked;
  qortest::TempCard card(qortest::DelayLine("check", 5000));
  // Used only to look into the library from outside: whether a call is inside it, how often an
  // entry was called and which one was last.
  qorui::BoundStandIn probe("standard");
  ASSERT_TRUE(probe.Ready());

  Driver driver;
  LONG busyWhileOpen = 0;
  {
    CQorFileListDlg dlg;
    driver.Then([&](HWND) {
      busyWhileOpen = probe.Busy();
      // The step finishes only once a call is inside the library, so the driver's closing of the
      // window falls within the five seconds of the blocked check.
      return busyWhileOpen > 0;  // close while the worker is inside the check
    });
    driver.Run(dlg);
  }
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_GT(busyWhileOpen, 0);
  // The dialog has been destroyed by now, so its shutdown must have waited for the blocked check
  // to return before the context was deleted.
  EXPECT_EQ(probe.Busy(), 0);
  EXPECT_EQ(probe.Calls("QOR_Delete"), 1);
  EXPECT_EQ(probe.LastEntry(), "QOR_Delete");
  const auto reports = blocked.Reports();
  // Exactly one report is expected: the wait is reported once when its bound passes and not again
  // while it goes on.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].what, "card watch");
}

}  // namespace
