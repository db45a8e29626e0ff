// The progress dialog against a library that fails it: none bound, a
// picture longer than its buffer, and makes that write nothing, a short file
// or pull the card, for every kind of job.
#include "AVIProgress.h"

#include "QorLib.h"
#include "ProgressKit.h"
#include "QorTestSupport.h"
#include "WindowKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qorui::DialogRun;
using qorui::ExpectOnePrompt;
using qorui::ExpectReportThenPrompt;
using qorui::ManifestRecordings;
using qorui::Progress;
using qorui::ProgressDialog;
using qorui::ReadOrMissing;
using qorui::RunDialog;
using qorui::ScratchOutputFolder;
using qorui::Sorted;

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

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
  const std::string kept = ReadOrMissing(ScratchOutputFolder::File("P1.jpg"));
  EXPECT_TRUE(kept == old) << "an existing file is kept as it was; now " << kept.size() << " bytes";
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"P1.jpg"}) << "no new file";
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

class MakeFaults : public ProgressDialog, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(MakeFaults, NeverCostAnEarlierFileAndAreNamed) {
  const FaultCase& c = GetParam();
  {
    auto dlg = Progress(&m_lib, c.backup, c.mode, {c.first});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  const std::string earlier = ReadOrMissing(ScratchOutputFolder::File(c.firstFile));
  ASSERT_GT(earlier.size(), 1u);
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("OTHER.bin"), "not ours"));
  ASSERT_TRUE(m_card.Describe(std::string(qorui::kProgressCard) + "make " + c.first + " " + c.fault + "\n"));
  m_probe.Reset();

  auto dlg = Progress(&m_lib, c.backup, c.mode, {c.first, c.second});
  const DialogRun run = RunDialog(*dlg);
  const std::string fault = c.fault;
  bool match = false;
  const std::vector<std::string> recordings = ManifestRecordings(&match);
  EXPECT_TRUE(match) << ScratchOutputFolder::Manifest();
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("OTHER.bin")), "not ours");
  const ExportPlan::NotExported nothing =
      c.mode == 3 && c.backup == 0 ? ExportPlan::NotExported::kNoPicture : ExportPlan::NotExported::kNoFile;
  if (fault == "nothing") {
    ExpectReportThenPrompt(run, {{c.first, nothing}}, 2);
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File(c.firstFile)), earlier);
    EXPECT_EQ(recordings, (std::vector<std::string>{c.first, c.second}));
    EXPECT_EQ(ScratchOutputFolder::Files(), Sorted({"OTHER.bin", c.firstFile, c.secondFile}));
  } else if (fault == "short") {
    // Nothing says how long a whole file is: with the card still there and
    // room on the disk, a short file counts as exported.
    ExpectOnePrompt(run);
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File(c.firstFile)), earlier.substr(0, earlier.size() / 2));
    EXPECT_EQ(recordings, (std::vector<std::string>{c.first, c.second}));
  } else {
    ExpectReportThenPrompt(
        run, {{c.first, ExportPlan::NotExported::kCardRemoved}, {c.second, ExportPlan::NotExported::kCardGone}}, 2);
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File(c.firstFile)), earlier) << "the earlier file is kept";
    EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File(std::string(c.firstFile) + ".incomplete")),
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

}  // namespace
