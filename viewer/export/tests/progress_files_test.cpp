// The files that the progress dialog's worker writes: pictures with the
// library's bytes, raw backups of photos, names that must not leave the
// folder, a file in the way or held open, and names that differ only in
// letter case.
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
using qorui::ExpectOnePrompt;
using qorui::ExpectReportThenPrompt;
using qorui::ManifestRecordings;
using qorui::Progress;
using qorui::ProgressDialog;
using qorui::ReadOrMissing;
using qorui::RunDialog;
using qorui::ScratchOutputFolder;

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

TEST_F(ProgressDialog, PicturesCarryTheLibraryBytesAndReplaceOldFiles) {
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("P1.jpg"), std::string(20000, 'o')));
  auto dlg = Progress(&m_lib, 0, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("P1.jpg")), qorui::P1Payload())
      << "overwritten and cut to the new length";
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("P2.jpg")), qorui::BuiltinJpeg());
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
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("P2.jpg")), qorui::BuiltinJpeg());
}

TEST_F(ProgressDialog, RawBackupOfPhotosWritesNoPictureItself) {
  auto dlg = Progress(&m_lib, 1, 3, {"P1.jpg", "P2.jpg"});
  const DialogRun run = RunDialog(*dlg);
  ExpectOnePrompt(run);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Qor_File"), 2);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Picture_File"), 0);
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"P1.jpg.qor", "P2.jpg.qor"}));
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("P1.jpg.qor")), qorui::P1Payload());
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
  EXPECT_EQ(ReadOrMissing(path), "earlier");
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
  const std::string upper = ReadOrMissing(ScratchOutputFolder::File("EVT1.avi"));
  const std::string lower = ReadOrMissing(ScratchOutputFolder::File("evt1 (2).avi"));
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
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("EVT1.avi")), upper);
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("evt1 (2).avi")), lower);
    EXPECT_EQ(ManifestRecordings(&match).size(), 2u);
    EXPECT_TRUE(match);
  }
}

}  // namespace
