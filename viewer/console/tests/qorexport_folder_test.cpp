// QorExport.exe and the folder it exports into: a process ended in the
// middle of a make, mended by the next command, and backups into another
// folder than C:\DizodOda\, with a library that takes that folder and one
// that does not.
#include "ExportKit.h"
#include "QorExportRun.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

using qorui::ScratchOutputFolder;
using namespace qorexport;

// The exporting process ended in the middle of a make (its console closed,
// a logoff): the earlier file was set aside and half of the new one
// written. The next command, here verify, puts the earlier file back under
// its name, keeps the half as .incomplete, says so, and finds the manifest
// true; the export after it replaces the file whole.
TEST(EndedMidMake, VerifyMendsAndTheNextExportReplacesTheFile) {
  ScratchOutputFolder output(false);
  const std::string card = "Event EVA1 E 1000 10\n";
  qortest::TempCard temp(card);
  ASSERT_TRUE(qortest::WriteFile(temp.File("EVA1.bin"), std::string(6000, 'e')));
  ASSERT_EQ(RunQorExport("export").status, 0u);
  ASSERT_TRUE(qortest::WriteFile(temp.File("EVA1.bin"), std::string(6000, 'n')));
  ASSERT_TRUE(temp.Describe(card + "make EVA1 hang\n"));

  std::string commandLine = "\"" + InstalledProgram() + "\" export";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &si, &pi));
  ::CloseHandle(pi.hThread);
  // Mid-make once the library's half file is at the recording's name.
  const DWORD start = ::GetTickCount();
  while (ReadAll(ScratchOutputFolder::File("EVA1.avi")) != std::string(3000, 'n') && ::GetTickCount() - start < 120000)
    ::Sleep(100);
  const bool midMake = qortest::FileExists(ScratchOutputFolder::File("EVA1.avi.qorkeep"));
  ::TerminateProcess(pi.hProcess, 9);
  ::WaitForSingleObject(pi.hProcess, 60000);
  ::CloseHandle(pi.hProcess);
  ASSERT_TRUE(midMake) << "the earlier file was set aside during the make";
  ASSERT_TRUE(temp.Describe(card));

  const Outcome verify = RunQorExport("verify");
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
  EXPECT_EQ(Lines(verify.out),
            (std::vector<std::string>{"mended: EVA1.avi: unfinished, kept as EVA1.avi.incomplete",
                                      "mended: EVA1.avi.qorkeep: an earlier file, put back as EVA1.avi",
                                      "matching  EVA1.avi", "incomplete  EVA1.avi.incomplete",
                                      "1 files: 1 matching, 0 changed, 0 missing, 0 unreadable; 1 not listed"}));
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi")), std::string(6000, 'e'));
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi.incomplete")), std::string(3000, 'n'));

  const Outcome again = RunQorExport("export");
  EXPECT_EQ(again.status, 0u) << Describe(again);
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi")), std::string(6000, 'n'));
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVA1.avi.incomplete"}));
  EXPECT_EQ(RunQorExport("verify").status, 0u);
}

// A scripted backup to another folder (a drive's, here a temporary one):
// the library is told it, the run, the manifest, the lock and the mend are
// there, and C:\DizodOda\ is left as it was. verify --to checks it.
TEST(OtherFolder, ExportAndVerifyThereLeaveTheViewersFolderAlone) {
  ScratchOutputFolder output(true);
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi"), "the viewer's earlier export"));
  qortest::TempCard card("Event EVA1 E 1000 10\nPhoto PA1.jpg J 1000\n");
  ASSERT_TRUE(qortest::WriteFile(card.File("EVA1.bin"), std::string(6000, 'e')));
  qortest::TempFolder backups;
  const std::string to = backups.File("dashcam") + "\\";

  const Outcome run = RunQorExport("export --to " + backups.File("dashcam"));
  ASSERT_EQ(run.status, 0u) << Describe(run);
  EXPECT_EQ(ReadAll(to + "EVA1.avi"), std::string(6000, 'e'));
  EXPECT_FALSE(ReadAll(to + "PA1.jpg").empty());
  EXPECT_TRUE(Contains(ReadAll(to + "manifest.sha256"), "  EVA1.avi\n"));
  EXPECT_TRUE(Contains(ReadAll(to + "manifest.sha256"), "  PA1.jpg\n"));
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi"});
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi")), "the viewer's earlier export");
  EXPECT_TRUE(ScratchOutputFolder::Manifest().empty());

  const Outcome verify = RunQorExport("verify --to " + to);
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
  EXPECT_TRUE(Contains(verify.out, "2 files: 2 matching")) << verify.out;
  const Outcome nowhere = RunQorExport("verify --to " + backups.File("none"));
  EXPECT_EQ(nowhere.status, 5u) << Describe(nowhere);
  EXPECT_FALSE(qortest::FileExists(backups.File("none"))) << "verify makes no folder";
}

// A library that writes into C:\DizodOda\ whatever it was told: the first
// such make stops the run, the viewer's earlier file there is back under its
// name and the library's file is kept beside it as .incomplete; nothing of
// it is listed in the folder the run was for.
TEST(OtherFolder, ALibraryThatIgnoresTheFolderStopsTheRunAndHarmsNothing) {
  ScratchOutputFolder output(true);
  ASSERT_TRUE(qortest::WriteFile(ScratchOutputFolder::File("EVA1.avi"), "the viewer's earlier export"));
  qortest::TempCard card("Event EVA1 E 1000 10\nEvent EVB2 E 1000 10\npcfolder ignored\n");
  ASSERT_TRUE(qortest::WriteFile(card.File("EVA1.bin"), std::string(6000, 'e')));
  qortest::TempFolder backups;

  const Outcome run = RunQorExport("export --to " + backups.Path());
  EXPECT_EQ(run.status, 5u) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "QORLib.dll wrote its file into C:\\DizodOda\\ and not into " + backups.Path()))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "not exported: EVA1: the library wrote its file into C:\\DizodOda\\")) << run.err;
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi")), "the viewer's earlier export");
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EVA1.avi.incomplete")), std::string(6000, 'e'));
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVA1.avi.incomplete"}));
  EXPECT_FALSE(Contains(ReadAll(backups.File("manifest.sha256")), "EVA1")) << "nothing listed";
  EXPECT_FALSE(qortest::FileExists(backups.File("EVA1.avi")));
}

}  // namespace
