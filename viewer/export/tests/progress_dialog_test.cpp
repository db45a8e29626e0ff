// The progress dialog run modally against the stand-in recorder library: the
// worker's library calls and files, the bars, the folder, the completion
// prompt and the keys while the worker runs.
#include "AVIProgress.h"

#include "Driver.h"
#include "ExportFolder.h"
#include "Manifest.h"
#include "Sha256.h"
#include "ExportKit.h"
#include "WindowKit.h"
#include "QorTestSupport.h"
#include "card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using qorui::BarRecorder;
using qorui::Driver;
using qorui::ScratchOutputFolder;

const char kPrompt[] =
    "Save the conversion is complete.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?";
const char kCard[] =
    "disk 2\n"
    "Event EVA1 E 1000 10\n"
    "Event EVB2 E 2000 20\n"
    "Event EVC3 e 3000 30\n"
    "Photo P1.jpg J -\n"
    "Photo P2.jpg J -\n";
// The payload of P1.jpg; P2.jpg has none, so the library gives its built-in picture.
const std::string kPayload = std::string("\xFF\xD8\xFF\xE0 payload of P1\0\x01\x02", 22) + std::string(3000, 'x');

std::string Read(const std::string& path) {
  std::string bytes;
  return qortest::ReadFile(path, &bytes) ? bytes : std::string("<missing>");
}

// The recordings that the manifest lists, in the order of its entries, and
// whether every listed file is there with the hash and size it records.
std::vector<std::string> ManifestRecordings(bool* allMatch = nullptr) {
  std::vector<std::string> recordings;
  bool match = true;
  for (const ExportPlan::ManifestEntry& e : ExportPlan::ParseManifest(ScratchOutputFolder::Manifest(), nullptr)) {
    recordings.push_back(e.recording);
    std::string hex;
    std::uint64_t size = 0;
    match = match && ExportPlan::Sha256OfFile(ScratchOutputFolder::File(e.file), &hex, &size) && hex == e.sha256 &&
            size == e.size;
  }
  if (allMatch != nullptr) *allMatch = match;
  return recordings;
}

std::string BuiltinJpeg() {
  const std::vector<unsigned char>& jpeg = qorcard::BuiltinJpeg();
  return std::string(jpeg.begin(), jpeg.end());
}

// What one modal run of a progress dialog showed.
struct DialogRun {
  INT_PTR result = 0;
  HWND dialog = nullptr;
  std::string label;
  bool hasCaption = true;
  int buttons = -1;
  std::vector<qorui::BoxSeen> boxes;
  std::vector<BarRecorder::Change> bars;
  bool timedOut = false;
};

DialogRun RunDialog(AVIProgress& dlg, int answer = IDNO, std::vector<Driver::PlainStep> extra = {}) {
  DialogRun run;
  Driver driver;
  driver.AnswerYesNo(answer);
  driver.Then([&] {
    run.dialog = qorui::FindProgressDialog();
    if (run.dialog == nullptr) return false;
    run.label = qorui::WindowText(::GetDlgItem(run.dialog, IDC_TXT_REQUEST));
    run.hasCaption = (::GetWindowLongA(run.dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION;
    run.buttons = 0;
    for (HWND c = ::GetWindow(run.dialog, GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT))
      run.buttons += qorui::ClassName(c) == "Button" ? 1 : 0;
    return true;
  });
  for (auto& step : extra) driver.Then(step);
  BarRecorder recorder;
  driver.Run([&] { run.result = dlg.DoModal(); });
  run.boxes = driver.Boxes();
  run.bars = recorder.Changes();
  run.timedOut = driver.TimedOut();
  return run;
}

void ExpectOnePrompt(const DialogRun& run) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 1u);
  const qorui::BoxSeen& box = run.boxes.front();
  EXPECT_EQ(box.title, "Saved");
  EXPECT_EQ(box.text, kPrompt);
  EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_FALSE(box.hasIcon);
  EXPECT_NE(run.dialog, nullptr);
  EXPECT_EQ(box.owner, run.dialog);
}

// The box naming the recordings that were not exported, then the prompt,
// both owned by the progress dialog.
void ExpectReportThenPrompt(const DialogRun& run, const std::vector<ExportPlan::Skipped>& skipped, std::size_t total) {
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 2u);
  const qorui::BoxSeen& report = run.boxes[0];
  EXPECT_EQ(report.title, "Not exported");
  EXPECT_EQ(report.text, ExportPlan::SkippedReport(skipped));
  EXPECT_EQ(report.buttons, (std::vector<int>{IDOK}));
  EXPECT_TRUE(report.hasIcon);
  const qorui::BoxSeen& prompt = run.boxes[1];
  EXPECT_EQ(prompt.title, "Saved");
  EXPECT_EQ(prompt.text, ExportPlan::CompletionPrompt(skipped.size(), total));
  EXPECT_NE(prompt.text, kPrompt) << "the completion is not claimed";
  EXPECT_EQ(prompt.buttons, (std::vector<int>{IDYES, IDNO}));
  EXPECT_NE(run.dialog, nullptr);
  EXPECT_EQ(report.owner, run.dialog);
  EXPECT_EQ(prompt.owner, run.dialog);
}

std::unique_ptr<AVIProgress> Progress(CQorLib* lib, BYTE backup, int mode, const std::vector<std::string>& jobs) {
  std::unique_ptr<AVIProgress> dlg(new AVIProgress(nullptr, backup));
  dlg->m_pQorLib = lib;
  dlg->m_nMode = mode;
  for (const std::string& job : jobs) dlg->m_arrJobs.Add(job.c_str());
  return dlg;
}

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

// A card with three event recordings and two photos and the lines that
// choose how the library behaves, the library bound, and an empty output
// folder.
class ProgressDialog : public ::testing::Test {
 protected:
  explicit ProgressDialog(const std::string& behaviour = std::string(), bool folderPresent = true)
      : m_folder(folderPresent), m_behaviour(behaviour), m_probe("standard") {}

  void SetUp() override {
    ASSERT_TRUE(m_card.Describe(kCard + m_behaviour));
    ASSERT_TRUE(qortest::WriteFile(m_card.File("P1.jpg"), kPayload));
    ASSERT_EQ(m_lib.Load(qortest::VariantFolder("standard").c_str()), 1);
    ASSERT_TRUE(m_probe.Ready());
    m_probe.Reset();
  }

  qortest::TempCard m_card;
  ScratchOutputFolder m_folder;
  std::string m_behaviour;
  qortest::StandIn m_probe;
  CQorLib m_lib;
  qorui::ShellRecorder m_shell;
};

TEST_F(ProgressDialog, OneJobMovesTheBarsAndEndsWithThePrompt) {
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(run.label, "Requesting action.");
  EXPECT_FALSE(run.hasCaption);
  EXPECT_EQ(run.buttons, 0);
  const std::vector<BarRecorder::Change> expected = {
      BarRecorder::Range(IDC_PROGRESS_TOTAL, 0, 1), BarRecorder::Range(IDC_PROGRESS_STEP, 0, 3),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 0),      BarRecorder::Pos(IDC_PROGRESS_STEP, 1),
      BarRecorder::Pos(IDC_PROGRESS_TOTAL, 1),      BarRecorder::Pos(IDC_PROGRESS_STEP, 3),
  };
  EXPECT_EQ(run.bars, expected) << qorui::Describe(run.bars);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 1);
  EXPECT_EQ(m_probe.LastEntry(), "QOR_Check_Qor_Device") << "the card is looked for after the make";
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});
  bool match = false;
  EXPECT_EQ(ManifestRecordings(&match), std::vector<std::string>{"EVA1"});
  EXPECT_TRUE(match) << ScratchOutputFolder::Manifest();
  EXPECT_TRUE(m_shell.Calls().empty()) << "No opens nothing";
  EXPECT_EQ(dlg->m_bDone.load(), 0) << "the timer clears the flag";
}

TEST_F(ProgressDialog, ThreeJobsStepTheLowerBarOneTwoZero) {
  auto dlg = Progress(&m_lib, 0, 0, {"EVC3", "EVA1", "EVB2"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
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
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVB2.avi", "EVC3.avi"}));
}

// An export whose worker cannot be started.
class NoWorkerProgress : public AVIProgress {
 public:
  NoWorkerProgress() : AVIProgress(nullptr, 0) {}

 protected:
  BOOL StartThread() override { return FALSE; }
};

TEST_F(ProgressDialog, AWorkerThatCannotStartIsReportedWithoutACompletionPrompt) {
  NoWorkerProgress dlg;
  dlg.m_pQorLib = &m_lib;
  dlg.m_nMode = 1;
  dlg.m_arrJobs.Add("EVA1");
  INT_PTR result = 0;
  Driver driver(30000);
  driver.Run([&] { result = dlg.DoModal(); });
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(result, IDABORT);
  ASSERT_EQ(driver.Boxes().size(), 1u);
  const qorui::BoxSeen& box = driver.Boxes().front();
  EXPECT_EQ(box.title, "Export");
  EXPECT_EQ(box.text, "The export could not start, so nothing was saved. Please try again.");
  EXPECT_EQ(box.buttons, (std::vector<int>{IDOK}));
  EXPECT_TRUE(box.hasIcon);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
}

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
  EXPECT_NE(call.program.find(":\\"), std::string::npos) << call.program;
  EXPECT_EQ(call.commandLine, "\"" + qorui::ExplorerPath() + "\" /e,\"C:\\DizodOda\"");
  EXPECT_FALSE(call.inherit);
  EXPECT_EQ(call.show, SW_SHOWNORMAL);
}

TEST_F(ProgressDialog, PicturesCarryTheLibraryBytesAndReplaceOldFiles) {
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("P1.jpg"), std::string(20000, 'o')));
  auto dlg = Progress(&m_lib, 0, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_EQ(Read(ScratchOutputFolder::File("P1.jpg")), kPayload) << "overwritten and cut to the new length";
  EXPECT_EQ(Read(ScratchOutputFolder::File("P2.jpg")), BuiltinJpeg());
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"P1.jpg", "P2.jpg"}));
}

// A folder where the picture file should go: that picture is named as not
// exported and not asked of the library, the next one is written.
TEST_F(ProgressDialog, APictureFileThatCannotBeWrittenIsReported) {
  const std::string blocker = ScratchOutputFolder::File("P1.jpg");
  ASSERT_TRUE(::CreateDirectoryA(blocker.c_str(), nullptr));
  auto dlg = Progress(&m_lib, 0, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ::RemoveDirectoryA(blocker.c_str());
  ExpectReportThenPrompt(run, {{"P1.jpg", ExportPlan::NotExported::kLinkInTheWay}}, 2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 1);
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"P2.jpg"});
  EXPECT_EQ(Read(ScratchOutputFolder::File("P2.jpg")), BuiltinJpeg());
}

TEST_F(ProgressDialog, RawBackupOfPhotosWritesNoPictureItself) {
  auto dlg = Progress(&m_lib, 1, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Qor_File"), 2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 0);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"P1.jpg.qor", "P2.jpg.qor"}));
  EXPECT_EQ(Read(ScratchOutputFolder::File("P1.jpg.qor")), kPayload);
}

// Without the library nothing is made, so nothing is written: no empty
// picture stands for a photo, and every recording is named.
TEST_F(ProgressDialog, WithoutTheLibraryNothingIsWrittenAndEveryRecordingIsNamed) {
  CQorLib unbound;
  for (BYTE backup : {0, 1}) {
    for (int mode : {1, 3}) {
      SCOPED_TRACE(std::to_string(backup) + "/" + std::to_string(mode));
      auto dlg = Progress(&unbound, backup, mode, {"EVA1", "P1.jpg"});
      const DialogRun run = RunDialog(*dlg);
      const ExportPlan::NotExported why =
          backup == 0 && mode == 3 ? ExportPlan::NotExported::kNoPicture : ExportPlan::NotExported::kNoFile;
      ExpectReportThenPrompt(run, {{"EVA1", why}, {"P1.jpg", why}}, 2);
    }
  }
  EXPECT_EQ(
      m_probe.Calls("QOR_Make_Avi_File") + m_probe.Calls("QOR_Make_Qor_File") + m_probe.Calls("QOR_Make_Picture_File"),
      0);
  EXPECT_TRUE(ScratchOutputFolder::Files().empty());
  EXPECT_TRUE(ManifestRecordings().empty());
}

struct UnsafeCase {
  BYTE backup;
  int mode;
  const char* entry;
  const char* written;  // the one file the safe recording leaves
};

class UnsafeNames : public ProgressDialog, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeNames, AreSkippedAndTheRestGoesOn) {
  const UnsafeCase& c = GetParam();
  const std::vector<std::string> jobs = {
      "..\\escape1.jpg", "../escape2.jpg", "C:escape3.jpg", "P1.jpg:stream", "CON", "nul.jpg",
      "P1.jpg",          "COM1.jpg",       "trail.",        "a*b",           "..",  "",
      "P2.jpg ",         "\\escape4.jpg",
  };
  auto dlg = Progress(&m_lib, c.backup, c.mode, jobs);
  const DialogRun run = RunDialog(*dlg);
  std::vector<ExportPlan::Skipped> skipped;
  for (const std::string& job : jobs) {
    if (job != "P1.jpg") skipped.push_back({job, ExportPlan::NotExported::kUnsafeName});
  }
  ExpectReportThenPrompt(run, skipped, jobs.size());
  EXPECT_EQ(m_probe.Calls(c.entry), 1) << "only the one safe name reaches the library";
  EXPECT_EQ(ManifestRecordings(), std::vector<std::string>{"P1.jpg"});
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{c.written});
  for (const char* outside : {"C:\\escape1.jpg", "C:\\escape2.jpg", "C:\\escape3.jpg", "C:\\escape4.jpg",
                              "C:\\escape1.jpg.avi", "C:\\escape1.jpg.qor"})
    EXPECT_FALSE(qortest::FileExists(outside)) << outside;
  ASSERT_FALSE(run.bars.empty());
  EXPECT_EQ(run.bars.back(), BarRecorder::Pos(IDC_PROGRESS_STEP, 3)) << "every job is counted";
  EXPECT_EQ(run.bars[run.bars.size() - 2], BarRecorder::Pos(IDC_PROGRESS_TOTAL, static_cast<int>(jobs.size())));
}

INSTANTIATE_TEST_SUITE_P(EveryJobKind, UnsafeNames,
                         ::testing::Values(UnsafeCase{0, 3, "QOR_Make_Picture_File", "P1.jpg"},
                                           UnsafeCase{0, 1, "QOR_Make_Avi_File", "P1.jpg.avi"},
                                           UnsafeCase{1, 0, "QOR_Make_Qor_File", "P1.jpg.qor"}));

class OutputFolderAbsent : public ProgressDialog {
 protected:
  OutputFolderAbsent() : ProgressDialog(std::string(), false) {}
};

TEST_F(OutputFolderAbsent, FirstExportCreatesItAndTheSecondFindsIt) {
  ASSERT_FALSE(ScratchOutputFolder::Exists());
  EXPECT_FALSE(AVIProgress::FolderExists("C:\\DizodOda\\"));
  {
    auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  ASSERT_TRUE(ScratchOutputFolder::Exists());
  EXPECT_TRUE(AVIProgress::FolderExists("C:\\DizodOda\\"));
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});

  const ULONGLONG identity = ScratchOutputFolder::Identity();
  ASSERT_NE(identity, 0u);
  {
    auto dlg = Progress(&m_lib, 0, 1, {"EVB2"});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  EXPECT_EQ(ScratchOutputFolder::Identity(), identity) << "the same folder, not one made anew";
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVB2.avi"}));
}

TEST(FolderExists, OnlyForAFolder) {
  qortest::TempFolder folder;
  ASSERT_TRUE(qortest::WriteFile(folder.File("file"), "x"));
  EXPECT_TRUE(AVIProgress::FolderExists(folder.Path().c_str()));
  EXPECT_TRUE(AVIProgress::FolderExists((folder.Path() + "\\").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(folder.File("file").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(folder.File("missing").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(""));
}

class OversizedPicture : public ProgressDialog {
 protected:
  // One byte more than the buffer holds, whatever the picture.
  OversizedPicture() : ProgressDialog(qortest::PictureLengthLine(QOR_PICTURE_BUFFER_SIZE + 1)) {}
};

TEST_F(OversizedPicture, CountBeyondTheBufferWritesNothing) {
  const std::string old = "the picture saved last time";
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("P1.jpg"), old));
  auto dlg = Progress(&m_lib, 0, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ExpectReportThenPrompt(run,
                         {{"P1.jpg", ExportPlan::NotExported::kPictureCountRefused},
                          {"P2.jpg", ExportPlan::NotExported::kPictureCountRefused}},
                         2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 2);
  const std::string kept = Read(ScratchOutputFolder::File("P1.jpg"));
  EXPECT_TRUE(kept == old) << "an existing file is kept as it was; now " << kept.size() << " bytes";
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"P1.jpg"}) << "no new file";
}

class SlowLibrary : public ProgressDialog {
 protected:
  SlowLibrary() : ProgressDialog(qortest::DelayLine("make", 3000)) {}
};

// The make call blocks for three seconds: Enter, Esc, the close command and
// OK and Cancel commands arrive while the worker is inside the library.
TEST_F(SlowLibrary, KeysDoNotEndTheDialogBeforeTheWorkerIsDone) {
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  bool keysSent = false;
  bool aliveAfterKeys = false;
  LONG busyAfterKeys = 0;
  DWORD sentAt = 0;
  std::vector<Driver::PlainStep> steps = {
      [&] {
        HWND h = qorui::FindProgressDialog();
        if (h == nullptr || m_probe.Busy() == 0) return false;
        qorui::PostClosingKeys(h);
        keysSent = true;
        sentAt = ::GetTickCount();
        return true;
      },
      [&] {
        if (::GetTickCount() - sentAt < 500) return false;
        aliveAfterKeys = qorui::FindProgressDialog() != nullptr;
        busyAfterKeys = m_probe.Busy();
        return true;
      },
  };
  const DialogRun run = RunDialog(*dlg, IDNO, steps);
  ASSERT_TRUE(keysSent);
  EXPECT_GT(busyAfterKeys, 0) << "the worker was still inside the library";
  EXPECT_TRUE(aliveAfterKeys);
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Busy(), 0);
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});
}

// A make that goes wrong, for every kind of job. The first recording was
// exported before; the card's make line now spoils its make. Its earlier
// file stays as it was whatever happens, what cannot be trusted is named
// and kept out of the manifest, and a pulled card ends the export.
struct FaultCase {
  const char* kind;
  BYTE backup;
  int mode;
  const char* first;
  const char* second;
  const char* firstFile;
  const char* secondFile;
  const char* fault;
};

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class MakeFaults : public ProgressDialog, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MakeFaults, NeverCostAnEarlierFileAndAreNamed) {
  const FaultCase& c = GetParam();
  {
    auto dlg = Progress(&m_lib, c.backup, c.mode, {c.first});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  const std::string earlier = Read(ScratchOutputFolder::File(c.firstFile));
  ASSERT_GT(earlier.size(), 1u);
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("OTHER.bin"), "not ours"));
  ASSERT_TRUE(m_card.Describe(std::string(kCard) + "make " + c.first + " " + c.fault + "\n"));
  m_probe.Reset();

  auto dlg = Progress(&m_lib, c.backup, c.mode, {c.first, c.second});
  const DialogRun run = RunDialog(*dlg);
  const std::string fault = c.fault;
  bool match = false;
  const std::vector<std::string> recordings = ManifestRecordings(&match);
  EXPECT_TRUE(match) << ScratchOutputFolder::Manifest();
  EXPECT_EQ(Read(ScratchOutputFolder::File("OTHER.bin")), "not ours");
  const ExportPlan::NotExported nothing =
      c.mode == 3 && c.backup == 0 ? ExportPlan::NotExported::kNoPicture : ExportPlan::NotExported::kNoFile;
  if (fault == "nothing") {
    ExpectReportThenPrompt(run, {{c.first, nothing}}, 2);
    EXPECT_EQ(Read(ScratchOutputFolder::File(c.firstFile)), earlier);
    EXPECT_EQ(recordings, (std::vector<std::string>{c.first, c.second}));
    EXPECT_EQ(ScratchOutputFolder::Files(), Sorted({"OTHER.bin", c.firstFile, c.secondFile}));
  } else if (fault == "short") {
    // Nothing says how long a whole file is: with the card still there and
    // room on the disk, a short file counts as exported.
    ExpectOnePrompt(run);
    EXPECT_EQ(Read(ScratchOutputFolder::File(c.firstFile)), earlier.substr(0, earlier.size() / 2));
    EXPECT_EQ(recordings, (std::vector<std::string>{c.first, c.second}));
  } else {
    ExpectReportThenPrompt(
        run, {{c.first, ExportPlan::NotExported::kCardRemoved}, {c.second, ExportPlan::NotExported::kCardGone}}, 2);
    EXPECT_EQ(Read(ScratchOutputFolder::File(c.firstFile)), earlier) << "the earlier file is kept";
    EXPECT_EQ(Read(ScratchOutputFolder::File(std::string(c.firstFile) + ".incomplete")),
              earlier.substr(0, earlier.size() / 2));
    EXPECT_EQ(ScratchOutputFolder::Files(),
              Sorted({"OTHER.bin", c.firstFile, std::string(c.firstFile) + ".incomplete"}));
    EXPECT_EQ(recordings, std::vector<std::string>{c.first}) << "only the earlier export is listed";
    EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File") + m_probe.Calls("QOR_Make_Qor_File") +
                  m_probe.Calls("QOR_Make_Picture_File"),
              1)
        << "nothing is asked of a card that is gone";
    EXPECT_TRUE(m_card.PutBack());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MakeFaults,
                         ::testing::Values(FaultCase{"avi", 0, 1, "EVA1", "EVB2", "EVA1.avi", "EVB2.avi", "nothing"},
                                           FaultCase{"avi", 0, 1, "EVA1", "EVB2", "EVA1.avi", "EVB2.avi", "short"},
                                           FaultCase{"avi", 0, 1, "EVA1", "EVB2", "EVA1.avi", "EVB2.avi", "pull"},
                                           FaultCase{"raw", 1, 0, "EVA1", "EVB2", "EVA1.qor", "EVB2.qor", "nothing"},
                                           FaultCase{"raw", 1, 0, "EVA1", "EVB2", "EVA1.qor", "EVB2.qor", "short"},
                                           FaultCase{"raw", 1, 0, "EVA1", "EVB2", "EVA1.qor", "EVB2.qor", "pull"},
                                           FaultCase{"photo", 0, 3, "P1.jpg", "P2.jpg", "P1.jpg", "P2.jpg", "nothing"},
                                           FaultCase{"photo", 0, 3, "P1.jpg", "P2.jpg", "P1.jpg", "P2.jpg", "short"},
                                           FaultCase{"photo", 0, 3, "P1.jpg", "P2.jpg", "P1.jpg", "P2.jpg", "pull"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.kind) + "_" + info.param.fault;
                         });

// An earlier file that cannot be set aside (open in another program without
// sharing) is left as it was, and the recording is named. (A
// read-only file does not stop the library here: the tests' Wine runs as
// root, which may write any file.)
TEST_F(ProgressDialog, AnOutputTheLibraryCannotWriteIsNamed) {
  const std::string path = ScratchOutputFolder::File("EVA1.avi");
  ASSERT_TRUE(qortest::WriteFile(path, "earlier"));
  HANDLE open = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  ::CloseHandle(open);
  // Held without delete sharing, it cannot be set aside: the make is not
  // asked for, since it could land on it.
  ExpectReportThenPrompt(run, {{"EVA1", ExportPlan::NotExported::kNotSetAside}}, 1);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_EQ(Read(path), "earlier");
  EXPECT_TRUE(ManifestRecordings().empty());
}

// Two recordings whose names differ only in letter case are one file name
// on Windows: both stay, the second under a distinct name, and exporting
// one again replaces only its own file.
TEST_F(ProgressDialog, LetterCaseTwinsBothStayUnderDistinctNames) {
  ASSERT_TRUE(m_card.Describe("Event EVT1 E 1000 10\nEvent evt1 e 2000 20\n"));
  {
    auto dlg = Progress(&m_lib, 0, 1, {"EVT1", "evt1"});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVT1.avi", "evt1 (2).avi"}));
  const std::string upper = Read(ScratchOutputFolder::File("EVT1.avi"));
  const std::string lower = Read(ScratchOutputFolder::File("evt1 (2).avi"));
  EXPECT_NE(upper.find("EVT1"), std::string::npos);
  EXPECT_NE(lower.find("evt1"), std::string::npos);
  bool match = false;
  EXPECT_EQ(ManifestRecordings(&match), (std::vector<std::string>{"EVT1", "evt1"}));
  EXPECT_TRUE(match);

  for (const char* again : {"evt1", "EVT1"}) {
    SCOPED_TRACE(again);
    auto dlg = Progress(&m_lib, 0, 1, {again});
    ExpectOnePrompt(RunDialog(*dlg));
    EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVT1.avi", "evt1 (2).avi"}));
    EXPECT_EQ(Read(ScratchOutputFolder::File("EVT1.avi")), upper);
    EXPECT_EQ(Read(ScratchOutputFolder::File("evt1 (2).avi")), lower);
    EXPECT_EQ(ManifestRecordings(&match).size(), 2u);
    EXPECT_TRUE(match);
  }
}

// The free space the session sees, for as long as the object lives: the
// room check before the run gets `before`, every later look `after`.
class FreeSpace {
 public:
  FreeSpace(std::uint64_t before, std::uint64_t after) {
    s_before = before;
    s_after = after;
    s_looks = 0;
    ExportPlan::ExportSession::s_pfnFreeBytes = &Bytes;
  }
  ~FreeSpace() { ExportPlan::ExportSession::s_pfnFreeBytes = &ExportPlan::FreeBytes; }

 private:
  static std::optional<std::uint64_t> Bytes(const std::string&) { return s_looks++ == 0 ? s_before : s_after; }
  static inline std::uint64_t s_before = 0, s_after = 0;
  static inline int s_looks = 0;
};

TEST_F(ProgressDialog, TooLittleRoomIsSaidBeforeAnythingIsWritten) {
  const FreeSpace space(100u << 20, 100u << 20);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1", "EVB2"});
  dlg->m_arrFacts = {{0, 60u << 20, 60}, {0, 40u << 20, 40}};
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "Export");
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kNoRoom, 100u << 20, 100u << 20));
  EXPECT_NE(run.boxes[0].text.find("100 MB free"), std::string::npos) << run.boxes[0].text;
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_TRUE(ScratchOutputFolder::Files().empty());
}

TEST_F(ProgressDialog, AFileLeftOnAFullDiskIsNotTrusted) {
  const FreeSpace space(1u << 30, 4096);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  ExpectReportThenPrompt(run, {{"EVA1", ExportPlan::NotExported::kDiskFull}}, 1);
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi.incomplete"});
  EXPECT_TRUE(ManifestRecordings().empty());
}

// What keeps an export from starting before anything is written: the
// folder a link to another place, a manifest far too large.
TEST_F(ProgressDialog, AFolderThatIsALinkOrAManifestFarTooLargeIsSaid) {
  ASSERT_TRUE(qorui::MakeLargeFile(ScratchOutputFolder::File("manifest.sha256"), 300ll << 20));
  auto large = Progress(&m_lib, 0, 1, {"EVA1"});
  DialogRun run = RunDialog(*large);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kManifestTooLarge));
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock"))) << "the lock is released";
  ::DeleteFileA(ScratchOutputFolder::File("manifest.sha256").c_str());

  if (!qorui::UnderWine()) return;
  qortest::TempFolder elsewhere;
  ASSERT_TRUE(::RemoveDirectoryA("C:\\DizodOda"));
  ASSERT_TRUE(qorui::MakeUnixLink(elsewhere.Path(), "C:\\DizodOda"));
  auto linked = Progress(&m_lib, 0, 1, {"EVA1"});
  run = RunDialog(*linked);
  EXPECT_TRUE(qorui::RemoveUnixLink("C:\\DizodOda"));
  EXPECT_TRUE(::CreateDirectoryA("C:\\DizodOda", nullptr));
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kFolderIsLink));
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_FALSE(qortest::FileExists(elsewhere.File("manifest.sha256.lock"))) << "nothing was written through the link";
}

TEST_F(ProgressDialog, AnotherExportHoldingTheFolderIsSaidAndNothingIsDone) {
  ExportPlan::FolderLock other;
  ASSERT_EQ(other.Take(ScratchOutputFolder::File("")), ExportPlan::FolderLock::Result::kTaken);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "Export");
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kBusy));
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  other.Release();
  auto next = Progress(&m_lib, 0, 1, {"EVA1"});
  ExpectOnePrompt(RunDialog(*next));
}

// What an export that died left (an earlier file set aside, half a new one
// under its name, the make's marker) is mended before the next run writes,
// and the "Earlier export" box says what was done before the prompt.
TEST_F(ProgressDialog, WhatARunThatDiedLeftIsMendedAndSaid) {
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi.qorkeep"), "earlier"));
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi"), "half"));
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi.qorpart"), ""));
  auto dlg = Progress(&m_lib, 0, 1, {"EVB2"});
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 2u);
  using W = ExportPlan::Mended::What;
  EXPECT_EQ(run.boxes[0].title, "Earlier export");
  EXPECT_EQ(run.boxes[0].text, ExportPlan::MendedReport({{W::kIncomplete, "EVA1.avi", "EVA1.avi.incomplete"},
                                                         {W::kPutBack, "EVA1.avi.qorkeep", "EVA1.avi"}}));
  EXPECT_EQ(run.boxes[0].owner, run.dialog);
  EXPECT_EQ(run.boxes[1].text, kPrompt);
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVA1.avi.incomplete", "EVB2.avi"}));
  EXPECT_EQ(Read(ScratchOutputFolder::File("EVA1.avi")), "earlier");
  EXPECT_EQ(Read(ScratchOutputFolder::File("EVA1.avi.incomplete")), "half");
}

}  // namespace
