// The eight export commands in the real main window: each button's job (its
// own list's ticked rows in list order, mode and backup flag, the library
// call per name, the files), the "Error" box when nothing is ticked, and the
// diagnostic lines on standard output.
#include "QorFileListDlg.h"

#include "AVIProgress.h"
#include "Driver.h"
#include "ExportKit.h"
#include "WindowKit.h"
#include "QorLibTest.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qorui::Driver;
using qorui::ScratchOutputFolder;

// Held as bytes, so the value does not depend on the encoding the compiler assumes for this
// source. All four backup commands expect it.
const char kCp949BackupMessage[] =
    "QOR\xC6\xC4\xC0\xCF\xB7\xCE \xBA\xAF\xC8\xAF\xC7\xD2 QOR\xBF\xB5\xBB\xF3\xC0\xBB "
    "\xBC\xB1\xC5\xC3\xC7\xCF\xBC\xBC\xBF\xE4!!";  // QOR파일로 변환할 QOR영상을 선택하세요!!

// Every list has at least two rows, so a command that took only the first row, or rows in the
// order they were ticked, would show.
const char kCard[] =
    "disk 2\n"
    "Event EVA1 E 1000 10\n"
    "Event EVB2 E 2000 20\n"
    "Event EVC3 e 3000 30\n"
    "Normal NOA1 I 1000 10\n"
    "Normal NOB2 I 2000 20\n"
    "Park PKA1 M 1000 10\n"
    "Park PKB2 P 2000 20\n"
    "Photo P1.jpg J -\n"
    "Photo P2.jpg J -\n"
    "Photo P3.jpg j -\n";

using qorui::kLists;
// Must name the rows of kCard in the same order: the first step waits until the window's lists
// equal these, and would wait until the timeout otherwise. The row counts also size the expected
// ticks.
const std::map<int, std::vector<std::string>> kRows = {
    {IDC_LIST_EVENT, {"EVA1", "EVB2", "EVC3"}},
    {IDC_LIST_NORMAL, {"NOA1", "NOB2"}},
    {IDC_LIST_PARK, {"PKA1", "PKB2"}},
    {IDC_LIST_PHOTO, {"P1.jpg", "P2.jpg", "P3.jpg"}},
};

std::vector<bool> Ticks(HWND list) {
  std::vector<bool> ticks;
  const int n = ListView_GetItemCount(list);
  for (int i = 0; i < n; ++i) ticks.push_back(ListView_GetCheckState(list, i) != 0);
  return ticks;
}

void Tick(HWND list, int row, bool on) { ListView_SetCheckState(list, row, on ? TRUE : FALSE); }

void TickAll(HWND list, bool on) {
  const int n = ListView_GetItemCount(list);
  for (int i = 0; i < n; ++i) Tick(list, i, on);
}

// Standard output of this process into a file while the object lives.
class CapturedStdout {
 public:
  // m_folder is declared before m_path, so it exists when the path is made and is destroyed only
  // after the destructor has closed the file.
  CapturedStdout() : m_path(m_folder.File("stdout.txt")) {
    // Text still buffered belongs to the old output and must leave before the descriptor is
    // switched.
    std::fflush(stdout);
    m_saved = _dup(_fileno(stdout));
    // Binary, so that line ends are compared as the bare "\n" of the expected traces.
    const int fd = _open(m_path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
    _dup2(fd, _fileno(stdout));
    _close(fd);
  }
  ~CapturedStdout() {
    // Flushed while the descriptor still leads to the file; otherwise the rest would come out on
    // the restored output.
    std::fflush(stdout);
    _dup2(m_saved, _fileno(stdout));
    _close(m_saved);
  }
  // What was written since the last call.
  std::string Take() {
    std::fflush(stdout);
    std::string all;
    qortest::ReadFile(m_path, &all);
    // After a first call that read 12 bytes, a file of 20 gives bytes 12 to 19. The min keeps
    // substr from throwing should the file be shorter than what was taken.
    std::string fresh = all.substr(std::min(m_taken, all.size()));
    m_taken = all.size();
    return fresh;
  }

 private:
  qortest::TempFolder m_folder;
  std::string m_path;
  int m_saved = -1;
  std::size_t m_taken = 0;
};

// What one press of an export button led to.
struct Press {
  int button = 0;
  // Latched by the first tick that sees the dialog. It also tells the watching step that a dialog
  // which is now gone did appear.
  bool progressShown = false;
  std::vector<std::string> jobs;
  int mode = -1;
  int backup = -1;
  bool boundToWindowLibrary = false;
  bool runtimeClassIsAVIProgress = false;
  // Starts at a value that is neither 0 nor 1, so a press whose result was not noted cannot pass
  // for either mode.
  BYTE windowBackupMode = 0xFF;
  // Also the index, in the driver's list, of the first box that this press brought up.
  std::size_t boxesBefore = 0;
  std::size_t boxesAfter = 0;
  std::map<std::string, LONG> calls;  // library make calls during the press
  std::vector<std::string> files;     // output folder afterwards
  std::string trace;                  // standard output during the press
  std::vector<bool> ticksAfter;       // the command's list afterwards
};

struct CommandCase {
  int button;
  int list;
  // Often differs from list order on purpose: Event rows ticked 2 then 0 must still give the jobs
  // EVA1, EVC3.
  std::vector<int> tickOrder;  // rows ticked, in the order the user ticks them
  std::vector<std::string> jobs;
  int mode;  // -1: no mode given
  int backup;
  const char* entry;
  std::vector<std::string> files;
  // For the AVI commands, a heading line and then the mode once per job, so two Event rows give
  // "event \n1 \n1 \n". Backups print nothing.
  std::string trace;
  const char* emptyMessage;
};

// For P1.jpg: the mode line "3 ", the name, and the output path, each with a space before the line
// end.
std::string PictureTrace(const char* name) { return std::string("3 \n") + name + " \nC:\\DizodOda\\" + name + " \n"; }

// The order matters: results are matched to cases by index, the expected files pile up from case
// to case, and the repeated press follows case 0, the Event AVI button.
std::vector<CommandCase> Cases() {
  return {
      {IDC_BTN_EVENT_AVI,
       IDC_LIST_EVENT,
       {2, 0},
       {"EVA1", "EVC3"},
       1,
       0,
       "QOR_Make_Avi_File",
       {"EVA1.avi", "EVC3.avi"},
       "event \n1 \n1 \n",
       "Check a file in the Event list!!"},
      {IDC_BTN_NORMAL_AVI,
       IDC_LIST_NORMAL,
       {1},
       {"NOB2"},
       0,
       0,
       "QOR_Make_Avi_File",
       {"NOB2.avi"},
       "normal \n0 \n",
       "Check a file in the Normal list!!"},
      {IDC_BTN_PARK_AVI,
       IDC_LIST_PARK,
       {1, 0},
       {"PKA1", "PKB2"},
       2,
       0,
       "QOR_Make_Avi_File",
       {"PKA1.avi", "PKB2.avi"},
       "park \n2 \n2 \n",
       "Check a file in the Park list!!"},
      {IDC_BTN_PHOTO_JPG,
       IDC_LIST_PHOTO,
       {2, 1, 0},
       {"P1.jpg", "P2.jpg", "P3.jpg"},
       3,
       0,
       "QOR_Make_Picture_File",
       {"P1.jpg", "P2.jpg", "P3.jpg"},
       "manual \n" + PictureTrace("P1.jpg") + PictureTrace("P2.jpg") + PictureTrace("P3.jpg"),
       "Check a file in the Photo list!!"},
      {IDC_BTN_EVENT_BACKUP,
       IDC_LIST_EVENT,
       {1},
       {"EVB2"},
       -1,
       1,
       "QOR_Make_Qor_File",
       {"EVB2.qor"},
       "",
       kCp949BackupMessage},
      {IDC_BTN_NORMAL_BACKUP,
       IDC_LIST_NORMAL,
       {0, 1},
       {"NOA1", "NOB2"},
       -1,
       1,
       "QOR_Make_Qor_File",
       {"NOA1.qor", "NOB2.qor"},
       "",
       kCp949BackupMessage},
      {IDC_BTN_PARK_BACKUP,
       IDC_LIST_PARK,
       {0},
       {"PKA1"},
       -1,
       1,
       "QOR_Make_Qor_File",
       {"PKA1.qor"},
       "",
       kCp949BackupMessage},
      {IDC_BTN_PHOTO_BACKUP,
       IDC_LIST_PHOTO,
       {2, 0},
       {"P1.jpg", "P3.jpg"},
       -1,
       1,
       "QOR_Make_Qor_File",
       {"P1.jpg.qor", "P3.jpg.qor"},
       "",
       kCp949BackupMessage},
  };
}

// All three are counted for every press, so a call to the wrong entry shows as well as a missing
// one.
const char* const kMakeEntries[] = {"QOR_Make_Avi_File", "QOR_Make_Qor_File", "QOR_Make_Picture_File"};

// One main window, run once: first every button with nothing ticked in its
// own list (but every row of the others ticked), then every button with some
// rows of its list ticked, then the Event button twice more.
class ExportCommandsInTheWindow : public ::testing::Test {
 protected:
  // Runs the window once and leaves the results in the static members, which the tests only read.
  // Nearly all of it queues steps; they run inside DoModal at the end.
  static void SetUpTestSuite() {
    ASSERT_TRUE(qorui::PrepareWindows());

    qortest::TempCard card(kCard);
    // Starts with no output folder, so that its absence after the empty presses means something.
    ScratchOutputFolder folder(false);
    qorui::BoundStandIn probe("standard");
    ASSERT_TRUE(probe.Ready());
    qorui::ShellRecorder shell;
    CapturedStdout out;

    s_emptyPresses.clear();
    s_presses.clear();
    s_againPresses.clear();
    Driver driver(240000);
    CWinApp app;  // as in the program: the dialogs without a parent belong to the main window
    CQorFileListDlg dlg;
    app.m_pMainWnd = &dlg;
    HWND main = nullptr;
    HWND lists[4] = {};

    // The window loads the card's rows itself once it sees the card.
    driver.Then([&] {
      // The handle is null until DoModal has created the window, and the rows arrive later still;
      // false asks for another try on the next tick.
      main = dlg.m_hWnd;
      if (main == nullptr || !::IsWindowVisible(main)) return false;
      bool loaded = true;
      for (int k = 0; k < 4; ++k) {
        lists[k] = ::GetDlgItem(main, kLists[k]);
        loaded = loaded && qorui::ListNames(lists[k]) == kRows.at(kLists[k]);
      }
      return loaded;
    });

    auto listOf = [&](int id) {
      // Reads `lists` when a step calls it, since the handles are filled in only by the first
      // step.
      for (int k = 0; k < 4; ++k)
        if (kLists[k] == id) return lists[k];
      return static_cast<HWND>(nullptr);
    };
    // Three steps per press: tick and click; watch the progress dialog
    // (or the message box) come and go; note what happened.
    auto press = [&](std::vector<Press>* presses, int button, int list, std::function<void()> tick) {
      // Shared by the first and third step, which run long after this call has returned. For the
      // same reason the parameters are captured by value, while the locals of SetUpTestSuite,
      // alive until Run ends, are captured by reference.
      auto before = std::make_shared<std::map<std::string, LONG>>();
      driver.Then([&, presses, button, tick, before] {
        tick();
        // Throws away what was printed before the press, so the trace noted later holds this press
        // alone.
        out.Take();
        for (const char* e : kMakeEntries) (*before)[e] = probe.Calls(e);
        Press p;
        p.button = button;
        p.boxesBefore = driver.Boxes().size();
        // The following steps find their press with back(), which holds because its three steps
        // finish before the next press is queued into the same list.
        presses->push_back(p);
        HWND hButton = ::GetDlgItem(main, button);
        // Clicked if visible, else the button's command goes straight to the window. Both are
        // posted: the handler opens a modal dialog, and a sent message would hold this step until
        // that closed.
        if (::IsWindowVisible(hButton))
          ::PostMessageA(hButton, BM_CLICK, 0, 0);
        else
          ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(hButton));
        return true;
      });
      driver.Then([&, presses] {
        Press& p = presses->back();
        HWND h = qorui::FindProgressDialog();
        // The job list and flags are read once, on the first tick that finds the dialog, while its
        // object is still alive.
        if (h != nullptr && !p.progressShown) {
          p.progressShown = true;
          if (AVIProgress* progress = qorui::ProgressObject(h)) {
            for (INT_PTR i = 0; i < progress->m_arrJobs.GetSize(); ++i)
              p.jobs.push_back(progress->m_arrJobs.GetAt(i).GetString());
            p.mode = progress->m_nMode;
            p.backup = progress->m_bBackup;
            p.boundToWindowLibrary = progress->m_pQorLib == &dlg.m_QorLib;
            p.runtimeClassIsAVIProgress = std::string(progress->GetRuntimeClass()->m_lpszClassName) == "AVIProgress";
          }
          return false;
        }
        // Message boxes are answered before steps run: done once no
        // dialog is left over the main window.
        return h == nullptr && qorui::ThreadDialogs().empty() &&
               (p.progressShown || driver.Boxes().size() > p.boxesBefore);
      });
      driver.Then([&, presses, list, before] {
        Press& p = presses->back();
        p.boxesAfter = driver.Boxes().size();
        p.windowBackupMode = dlg.m_bBackupMode;
        // The library's counters run on through all presses, so the calls of this one are the
        // difference from the counts noted before it.
        for (const char* e : kMakeEntries) p.calls[e] = probe.Calls(e) - (*before)[e];
        p.files = ScratchOutputFolder::Files();
        p.trace = out.Take();
        p.ticksAfter = Ticks(listOf(list));
        return true;
      });
    };

    const std::vector<CommandCase> cases = Cases();
    for (std::size_t c = 0; c < cases.size(); ++c) {
      // Copied, and captured by value below, because the step runs after the loop has ended.
      const CommandCase cc = cases[c];
      press(&s_emptyPresses, cc.button, cc.list, [&, cc] {
        // Ticks every row except those of the button's own list, so a command that looked at
        // another list would start an export instead of showing its box.
        for (int k = 0; k < 4; ++k) TickAll(lists[k], kLists[k] != cc.list);
      });
    }
    driver.Then([&] {
      // Queued between the empty presses and the first real one, the last moment at which the
      // folder should still be absent.
      s_folderAfterEmpty = ScratchOutputFolder::Exists();
      return true;
    });
    for (std::size_t c = 0; c < cases.size(); ++c) {
      const CommandCase cc = cases[c];
      press(&s_presses, cc.button, cc.list, [&, cc] {
        // Clears what the case before left ticked, since exported rows keep their ticks.
        for (int k = 0; k < 4; ++k) TickAll(lists[k], false);
        for (int row : cc.tickOrder) Tick(listOf(cc.list), row, true);
      });
      // Exported rows stay ticked: the same button exports them again.
      if (c == 0) press(&s_againPresses, cc.button, cc.list, [] {});
    }
    // An emptied list behaves as one with nothing ticked.
    press(&s_againPresses, IDC_BTN_EVENT_AVI, IDC_LIST_EVENT, [&] { ListView_DeleteAllItems(lists[0]); });
    driver.Then([&] {
      ::PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
      return true;
    });

    // The queued steps start running here; DoModal returns once the last one has cancelled the
    // window, or the run is cut short.
    driver.Run([&] { dlg.DoModal(); });
    // dlg is destroyed before app, which must not be left pointing at it.
    app.m_pMainWnd = nullptr;
    s_boxes = driver.Boxes();
    s_timedOut = driver.TimedOut();
    s_stepsDone = driver.StepsDone();
    // Kept only to compare with the boxes' owner; the window no longer exists when the tests run.
    s_main = main;
    s_shellCalls = shell.Calls().size();
  }

  static std::vector<Press> s_emptyPresses;
  static std::vector<Press> s_presses;
  static std::vector<Press> s_againPresses;
  static std::vector<qorui::BoxSeen> s_boxes;
  static bool s_timedOut;
  static bool s_stepsDone;
  static bool s_folderAfterEmpty;
  static HWND s_main;
  static std::size_t s_shellCalls;
};
std::vector<Press> ExportCommandsInTheWindow::s_emptyPresses;
std::vector<Press> ExportCommandsInTheWindow::s_presses;
std::vector<Press> ExportCommandsInTheWindow::s_againPresses;
std::vector<qorui::BoxSeen> ExportCommandsInTheWindow::s_boxes;
bool ExportCommandsInTheWindow::s_timedOut = false;
bool ExportCommandsInTheWindow::s_stepsDone = false;
// Starts as true, so the check fails if the step that sets it never ran.
bool ExportCommandsInTheWindow::s_folderAfterEmpty = true;
HWND ExportCommandsInTheWindow::s_main = nullptr;
std::size_t ExportCommandsInTheWindow::s_shellCalls = 0;

TEST_F(ExportCommandsInTheWindow, RanThroughEveryPress) {
  EXPECT_FALSE(s_timedOut);
  EXPECT_TRUE(s_stepsDone);
  EXPECT_EQ(s_emptyPresses.size(), Cases().size());
  EXPECT_EQ(s_presses.size(), Cases().size());
  EXPECT_EQ(s_againPresses.size(), 2u);
  EXPECT_EQ(s_shellCalls, 0u);
}

TEST_F(ExportCommandsInTheWindow, NothingTickedInItsOwnListGivesItsErrorBox) {
  const std::vector<CommandCase> cases = Cases();
  ASSERT_EQ(s_emptyPresses.size(), cases.size());
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE(cases[c].button);
    const Press& p = s_emptyPresses[c];
    EXPECT_FALSE(p.progressShown);
    // Asserted rather than expected, because boxesBefore is used as an index into s_boxes next.
    ASSERT_EQ(p.boxesAfter, p.boxesBefore + 1);
    const qorui::BoxSeen& box = s_boxes[p.boxesBefore];
    EXPECT_EQ(box.text, cases[c].emptyMessage);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(box.hasIcon);
    EXPECT_EQ(box.owner, s_main);
    // The window's backup flag follows the button even when nothing is exported.
    EXPECT_EQ(p.windowBackupMode, cases[c].backup);
    for (const char* e : kMakeEntries) EXPECT_EQ(p.calls.at(e), 0) << e;
    // With nothing ticked only the heading is printed: "event \n1 \n1 \n" is cut after its first
    // line end to "event \n".
    EXPECT_EQ(p.trace, cases[c].mode >= 0 ? cases[c].trace.substr(0, cases[c].trace.find('\n') + 1) : "");
  }
  EXPECT_FALSE(s_folderAfterEmpty) << "no folder is made when nothing is ticked";
}

TEST_F(ExportCommandsInTheWindow, EachButtonExportsTheTickedRowsOfItsListInListOrder) {
  const std::vector<CommandCase> cases = Cases();
  ASSERT_EQ(s_presses.size(), cases.size());
  // The folder keeps the files of earlier presses: EVA1.avi and EVC3.avi after case 0, with
  // NOB2.avi added after case 1. The repeated Event press in between writes the same names and
  // adds none.
  std::vector<std::string> allFiles;
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const CommandCase& cc = cases[c];
    SCOPED_TRACE(cc.button);
    const Press& p = s_presses[c];
    ASSERT_TRUE(p.progressShown);
    EXPECT_TRUE(p.runtimeClassIsAVIProgress);
    EXPECT_TRUE(p.boundToWindowLibrary);
    EXPECT_EQ(p.jobs, cc.jobs);
    // The backup cases carry -1 and leave the mode unchecked.
    if (cc.mode >= 0) EXPECT_EQ(p.mode, cc.mode);
    EXPECT_EQ(p.backup, cc.backup);
    EXPECT_EQ(p.windowBackupMode, cc.backup);
    for (const char* e : kMakeEntries)
      EXPECT_EQ(p.calls.at(e), std::string(e) == cc.entry ? static_cast<LONG>(cc.jobs.size()) : 0) << e;
    allFiles.insert(allFiles.end(), cc.files.begin(), cc.files.end());
    // Sorted because Files() gives sorted names, while the cases add theirs in button order.
    std::sort(allFiles.begin(), allFiles.end());
    EXPECT_EQ(p.files, allFiles);
    EXPECT_EQ(p.trace, cc.trace);
    // The completion prompt ended the run, and the rows stay ticked.
    EXPECT_EQ(p.boxesAfter, p.boxesBefore + 1);
    EXPECT_EQ(s_boxes[p.boxesBefore].title, "Saved");
    // Ticked rows 2 and 0 of three become true, false, true, whatever the order of ticking.
    std::vector<bool> ticks(kRows.at(cc.list).size(), false);
    for (int row : cc.tickOrder) ticks[static_cast<std::size_t>(row)] = true;
    EXPECT_EQ(p.ticksAfter, ticks);
  }
}

TEST_F(ExportCommandsInTheWindow, PressingAgainExportsTheSameRowsAgain) {
  ASSERT_EQ(s_againPresses.size(), 2u);
  const Press& again = s_againPresses[0];
  EXPECT_TRUE(again.progressShown);
  EXPECT_EQ(again.jobs, (std::vector<std::string>{"EVA1", "EVC3"}));
  // One call for each of the two rows: files left by the first press do not make the second skip
  // them.
  EXPECT_EQ(again.calls.at("QOR_Make_Avi_File"), 2);
}

TEST_F(ExportCommandsInTheWindow, AnEmptyListIsLikeNothingTicked) {
  ASSERT_EQ(s_againPresses.size(), 2u);
  const Press& empty = s_againPresses[1];
  EXPECT_FALSE(empty.progressShown);
  // The box must exist before its index is used on the next line.
  ASSERT_EQ(empty.boxesAfter, empty.boxesBefore + 1);
  EXPECT_EQ(s_boxes[empty.boxesBefore].text, "Check a file in the Event list!!");
  EXPECT_EQ(empty.calls.at("QOR_Make_Avi_File"), 0);
}

}  // namespace
