// The progress dialog run modally against the stand-in recorder library: its
// look, the bars as the jobs go, the completion prompt and the folder opened
// on Yes, a worker that cannot start, and the keys while the worker is inside
// the library.
#include "AVIProgress.h"

#include "ProgressKit.h"
#include "QorTestSupport.h"
#include "WindowKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qorui::BarRecorder;
using qorui::DialogRun;
using qorui::Driver;
using qorui::ExpectOnePrompt;
using qorui::ManifestRecordings;
using qorui::Progress;
using qorui::ProgressDialog;
using qorui::RunDialog;
using qorui::ScratchOutputFolder;

// The pointer itself is unused; its initializer is there to register the environment during static
// initialization, before googletest runs any test.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

TEST_F(ProgressDialog, OneJobMovesTheBarsAndEndsWithThePrompt) {
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(run.label, "Requesting action.");
  EXPECT_FALSE(run.hasCaption);
  EXPECT_EQ(run.buttons, 0);
  // The vectors are compared whole, so the order counts as well as the values. With one job the
  // upper bar runs 0 to 1, and the lower bar goes from 1 straight to its full 3, because the first
  // job is also the last.
  const std::vector<BarRecorder::Change> expected = {
      BarRecorder::Range(IDC_PROGRESS_TOTAL, 0, 1), BarRecorder::Range(IDC_PROGRESS_STEP, 0, 3),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 0),      BarRecorder::Pos(IDC_PROGRESS_STEP, 1),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 1),      BarRecorder::Pos(IDC_PROGRESS_STEP, 3),
  };
  EXPECT_EQ(run.bars, expected) << qorui::Describe(run.bars);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 1);
  EXPECT_EQ(m_probe.LastEntry(), "QOR_Check_Qor_Device") << "the card is looked for after the make";
  // The manifest read below lies in the same folder, yet the list holds only the recording:
  // Files() leaves the manifest out.
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});
  // Starts false so that the check below fails unless the helper sets it.
  bool match = false;
  EXPECT_EQ(ManifestRecordings(&match), std::vector<std::string>{"EVA1"});
  EXPECT_TRUE(match) << ScratchOutputFolder::Manifest();
  EXPECT_TRUE(m_shell.Calls().empty()) << "No opens nothing";
  EXPECT_EQ(dlg->m_bDone.load(), 0) << "the timer clears the flag";
}

// The job names are deliberately out of alphabetical order, so that run order and name order can
// be told apart below.
TEST_F(ProgressDialog, ThreeJobsStepTheLowerBarOneTwoZero) {
  auto dlg = Progress(&m_lib, 0, 0, {"EVC3", "EVA1", "EVB2"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  // After job k of n the lower bar stands at (k + 1) mod 3, except after the last job, when it is
  // filled to 3. Here that gives 1 at the start, 2 after the first job and 0 after the second; the
  // third would give 1 but shows 3.
  const std::vector<BarRecorder::Change> expected = {
      BarRecorder::Range(IDC_PROGRESS_TOTAL, 0, 3), BarRecorder::Range(IDC_PROGRESS_STEP, 0, 3),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 0),      BarRecorder::Pos(IDC_PROGRESS_STEP, 1),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 1),      BarRecorder::Pos(IDC_PROGRESS_STEP, 2),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 2),      BarRecorder::Pos(IDC_PROGRESS_STEP, 0),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 3),      BarRecorder::Pos(IDC_PROGRESS_STEP, 3),
  };
  EXPECT_EQ(run.bars, expected) << qorui::Describe(run.bars);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 3);
  EXPECT_EQ(ManifestRecordings(), (std::vector<std::string>{"EVC3", "EVA1", "EVB2"}))
      << "jobs run in the order of the list";
  // This list comes sorted by name, so it cannot show the order of the jobs; the manifest check
  // above does that.
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVB2.avi", "EVC3.avi"}));
}

// An export whose worker cannot be started.
class NoWorkerProgress : public AVIProgress {
 public:
  NoWorkerProgress() : AVIProgress(nullptr, 0) {}

 protected:
  // Takes the place of the real start, so no worker ever exists and the dialog has to end by
  // itself.
  BOOL StartThread() override { return FALSE; }
};

TEST_F(ProgressDialog, AWorkerThatCannotStartIsReportedWithoutACompletionPrompt) {
  NoWorkerProgress dlg;
  dlg.m_pQorLib = &m_lib;
  dlg.m_nMode = 1;
  dlg.m_arrJobs.Add("EVA1");
  // Zero is not IDABORT, so the result check cannot pass unless DoModal returned that code.
  INT_PTR result = 0;
  Driver driver(30000);
  driver.Run([&] { result = dlg.DoModal(); });
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(result, IDABORT);
  // Exactly one box means that no completion prompt followed the error. It is an ASSERT because
  // front() on an empty list is undefined.
  ASSERT_EQ(driver.Boxes().size(), 1u);
  const qorui::BoxSeen& box = driver.Boxes().front();
  EXPECT_EQ(box.title, "Export");
  EXPECT_EQ(box.text, "The export could not start, so nothing was saved. Please try again.");
  EXPECT_EQ(box.buttons, (std::vector<int>{IDOK}));
  EXPECT_TRUE(box.hasIcon);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
}

// With no jobs the bars get neither a range nor a position, and the library is not asked to make
// anything, but the run still counts as completed.
TEST_F(ProgressDialog, EmptyJobListSetsNoRangesAndStillPrompts) {
  auto dlg = Progress(&m_lib, 0, 1, {});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_TRUE(run.bars.empty()) << qorui::Describe(run.bars);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_TRUE(ScratchOutputFolder::Files().empty());
}

TEST_F(ProgressDialog, YesOpensTheFolderInTheExplorer) {
  auto dlg = Progress(&m_lib, 0, 2, {"EVA1"});
  const DialogRun run = RunDialog(*dlg, IDYES);
  ExpectOnePrompt(run);
  ASSERT_EQ(m_shell.Calls().size(), 1u);
  const qorui::ShellCall& call = m_shell.Calls().front();
  // The explorer by its full path, never a verb resolved through the
  // user's file class settings.
  EXPECT_EQ(call.program, qorui::ExplorerPath());
  // Checked apart from the comparison above, which would also pass if the helper and the dialog
  // both gave a bare program name.
  EXPECT_NE(call.program.find(":\\"), std::string::npos) << call.program;
  EXPECT_EQ(call.commandLine, "\"" + qorui::ExplorerPath() + "\" /e,\"C:\\DizodOda\"");
  EXPECT_FALSE(call.inherit);
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

class SlowLibrary : public ProgressDialog {
 protected:
  SlowLibrary() : ProgressDialog(qortest::DelayLine("make", 3000)) {}
};

// The make call blocks for three seconds: Enter, Esc, the close command and
// OK and Cancel commands arrive while the worker is inside the library. The
// dialog is looked at once its own timer has ticked after them (a timer's
// message comes only after those posted before it): by then any close that
// they caused would have been made.
TEST_F(SlowLibrary, KeysDoNotEndTheDialogBeforeTheWorkerIsDone) {
  // Ends the wait if the keys did close the dialog: its timer would then never tick again, and the
  // second step would retry without end.
  const DWORD kTickBoundMs = 10000;
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  bool keysSent = false;
  bool tickedAfterKeys = false;
  bool aliveAfterKeys = false;
  LONG busyAfterKeys = 0;
  DWORD sentAt = 0;
  HWND dialog = nullptr;
  int dialogTicks = 0;
  int ticksAtKeys = 0;
  const qorui::ThreadHook timerWatch(WH_GETMESSAGE, [&](int code, WPARAM removal, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // Only messages being removed are counted, since a peek that leaves a message queued would
    // count it twice. The window check keeps out timers of other windows, and nothing is counted
    // until the first step has set the dialog.
    if (code == HC_ACTION && (removal & PM_REMOVE) != 0 && dialog != nullptr && msg->hwnd == dialog &&
        msg->message == WM_TIMER)
      ++dialogTicks;
  });
  // Without the hook no tick would ever be counted, so the test stops here instead of waiting out
  // the bound.
  ASSERT_TRUE(timerWatch.Hooked());
  // A step that returns false is tried again later; true moves on to the next one.
  std::vector<Driver::PlainStep> steps = {
      [&] {
        HWND h = qorui::FindProgressDialog();
        // Keys sent before the worker is inside the make would not test the case, so the step
        // waits for both the window and a busy library.
        if (h == nullptr || m_probe.Busy() == 0) return false;
        dialog = h;
        // Taken before the keys are posted, so that a higher count later can only come from a tick
        // after this point.
        ticksAtKeys = dialogTicks;
        qorui::PostClosingKeys(h);
        keysSent = true;
        sentAt = ::GetTickCount();
        return true;
      },
      [&] {
        tickedAfterKeys = dialogTicks > ticksAtKeys;
        // The unsigned subtraction stays right when the tick count wraps: sent at 0xFFFFFF00 and
        // read at 0x100 gives 0x200, which is 512 ms.
        if (!tickedAfterKeys && ::GetTickCount() - sentAt < kTickBoundMs) return false;
        // Both values must be read here, during the run; once RunDialog returns, the dialog is
        // gone and the library idle in any case.
        aliveAfterKeys = qorui::FindProgressDialog() != nullptr;
        busyAfterKeys = m_probe.Busy();
        return true;
      },
  };
  const DialogRun run = RunDialog(*dlg, IDNO, steps);
  // If the keys were never sent, the checks below would say nothing about them.
  ASSERT_TRUE(keysSent);
  EXPECT_TRUE(tickedAfterKeys) << "the dialog's timer did not tick within " << kTickBoundMs << " ms of the keys";
  EXPECT_GT(busyAfterKeys, 0) << "the worker was still inside the library";
  EXPECT_TRUE(aliveAfterKeys);
  // The early keys must not be remembered either: the run still ends with its one ordinary prompt
  // and a finished file.
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Busy(), 0);
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});
}

}  // namespace
