// The output folder as the progress dialog finds it: absent, short of room,
// a link, with a manifest far too large, held by another export, or with
// what a run that died left.
#include "AVIProgress.h"

#include "ExportFolder.h"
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
using qorui::FreeSpace;
using qorui::ManifestRecordings;
using qorui::Progress;
using qorui::ProgressDialog;
using qorui::ReadOrMissing;
using qorui::RunDialog;
using qorui::ScratchOutputFolder;

// googletest takes ownership of the environment and deletes it, so nothing here may do so.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new qorui::WindowEnvironment);

class OutputFolderAbsent : public ProgressDialog {
 protected:
  // The false passed to the base leaves the output folder unmade; the test confirms this before it
  // relies on it.
  OutputFolderAbsent() : ProgressDialog(std::string(), false) {}
};

TEST_F(OutputFolderAbsent, FirstExportCreatesItAndTheSecondFindsIt) {
  ASSERT_FALSE(ScratchOutputFolder::Exists());
  EXPECT_FALSE(AVIProgress::FolderExists("C:\\DizodOda\\"));
  {
    // The inner block destroys the first dialog before the second is made, so the second run has
    // only the folder on disk to go by.
    auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  ASSERT_TRUE(ScratchOutputFolder::Exists());
  EXPECT_TRUE(AVIProgress::FolderExists("C:\\DizodOda\\"));
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});

  const ULONGLONG identity = ScratchOutputFolder::Identity();
  // Two failed lookups would both give 0 and compare as equal, so a zero identity must stop the
  // test here.
  ASSERT_NE(identity, 0u);
  {
    auto dlg = Progress(&m_lib, 0, 1, {"EVB2"});
    ExpectOnePrompt(RunDialog(*dlg));
  }
  EXPECT_EQ(ScratchOutputFolder::Identity(), identity) << "the same folder, not one made anew";
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVB2.avi"}));
}

// Covers a path that exists but is a file, a missing one and an empty one, all of which give
// false. A trailing backslash, the form used with the output folder above, makes no difference.
TEST(FolderExists, OnlyForAFolder) {
  qortest::TempFolder folder;
  ASSERT_TRUE(qortest::WriteFile(folder.File("file"), "x"));
  EXPECT_TRUE(AVIProgress::FolderExists(folder.Path().c_str()));
  EXPECT_TRUE(AVIProgress::FolderExists((folder.Path() + "\\").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(folder.File("file").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(folder.File("missing").c_str()));
  EXPECT_FALSE(AVIProgress::FolderExists(""));
}

TEST_F(ProgressDialog, TooLittleRoomIsSaidBeforeAnythingIsWritten) {
  // Equal figures here, so the run sees 100 MB free whenever it asks.
  const FreeSpace space(100u << 20, 100u << 20);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1", "EVB2"});
  // One entry for each job, with the size in bytes second. 60 MB and 40 MB add up to exactly the
  // 100 MB free and the run is still refused, so a bare fit is not enough.
  dlg->m_arrFacts = {{0, 60u << 20, 60}, {0, 40u << 20, 40}};
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "Export");
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kNoRoom, 100u << 20, 100u << 20));
  // The comparison above builds its text with the same function as the dialog, so the wording of
  // the amount is checked here on its own.
  EXPECT_NE(run.boxes[0].text.find("100 MB free"), std::string::npos) << run.boxes[0].text;
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_TRUE(ScratchOutputFolder::Files().empty());
}

TEST_F(ProgressDialog, AFileLeftOnAFullDiskIsNotTrusted) {
  // The first figure, 1 GB, lets the run start; the second, 4096 bytes, is what it finds later,
  // when it judges the file that was made.
  const FreeSpace space(1u << 30, 4096);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  ExpectReportThenPrompt(run, {{"EVA1", ExportPlan::NotExported::kDiskFull}}, 1);
  // The file is kept, but under a name that marks it as incomplete, and the manifest does not list
  // it.
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi.incomplete"});
  EXPECT_TRUE(ManifestRecordings().empty());
}

// What keeps an export from starting before anything is written: the
// folder a link to another place, a manifest far too large.
TEST_F(ProgressDialog, AFolderThatIsALinkOrAManifestFarTooLargeIsSaid) {
  // 300 MB, put in place before the run so that it is met while the folder is being prepared.
  ASSERT_TRUE(qorui::MakeLargeFile(ScratchOutputFolder::File("manifest.sha256"), 300ll << 20));
  auto large = Progress(&m_lib, 0, 1, {"EVA1"});
  DialogRun run = RunDialog(*large);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kManifestTooLarge));
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock"))) << "the lock is released";
  ::DeleteFileA(ScratchOutputFolder::File("manifest.sha256").c_str());

  // The second half needs a Unix link, which can only be made under Wine; elsewhere the test ends
  // after the manifest case.
  if (!qorui::UnderWine()) return;
  qortest::TempFolder elsewhere;
  // RemoveDirectoryA succeeds only on an empty folder, so the manifest had to be deleted first and
  // no lock file may remain.
  ASSERT_TRUE(::RemoveDirectoryA("C:\\DizodOda"));
  ASSERT_TRUE(qorui::MakeUnixLink(elsewhere.Path(), "C:\\DizodOda"));
  auto linked = Progress(&m_lib, 0, 1, {"EVA1"});
  run = RunDialog(*linked);
  // The link is replaced by a real folder before the results are checked, because a failed ASSERT
  // leaves the test at once and later tests would find the link.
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
  // The lock is held from this same process, so the refusal does not depend on the other export
  // being a separate program.
  ASSERT_EQ(other.Take(ScratchOutputFolder::File("")), ExportPlan::FolderLock::Result::kTaken);
  auto dlg = Progress(&m_lib, 0, 1, {"EVA1"});
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDABORT);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].title, "Export");
  EXPECT_EQ(run.boxes[0].text, ExportPlan::RunFailureText(ExportPlan::RunFailure::kBusy));
  EXPECT_EQ(m_probe.Calls("QOR_Make_Avi_File"), 0);
  // The same job succeeds once the lock is let go, which shows that the lock alone stopped it and
  // that the refused run left nothing in the way.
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
  // The new job is a different recording, so EVA1 can only be put right by the mending, not by
  // being exported again.
  auto dlg = Progress(&m_lib, 0, 1, {"EVB2"});
  const DialogRun run = RunDialog(*dlg);
  EXPECT_EQ(run.result, IDOK);
  ASSERT_EQ(run.boxes.size(), 2u);
  using W = ExportPlan::Mended::What;
  EXPECT_EQ(run.boxes[0].title, "Earlier export");
  // The order matters: the half file must first give up the name EVA1.avi before the earlier one
  // can be put back under it.
  EXPECT_EQ(run.boxes[0].text, ExportPlan::MendedReport({{W::kIncomplete, "EVA1.avi", "EVA1.avi.incomplete"},
                                                         {W::kPutBack, "EVA1.avi.qorkeep", "EVA1.avi"}}));
  EXPECT_EQ(run.boxes[0].owner, run.dialog);
  EXPECT_EQ(run.boxes[1].text, qorui::kSavedPrompt);
  // Neither the .qorkeep nor the .qorpart name is left in the list, so the next run has nothing to
  // mend.
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVA1.avi.incomplete", "EVB2.avi"}));
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("EVA1.avi")), "earlier");
  EXPECT_EQ(ReadOrMissing(ScratchOutputFolder::File("EVA1.avi.incomplete")), "half");
}

}  // namespace
