// QorExport.exe started as a script would start it, with the stand-in
// library and its sample card or throw-away cards: what it lists, exports
// and verifies, what it writes into C:\DizodOda\ and its exit statuses.
#include "ExportKit.h"
#include "QorExportRun.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qorui::ScratchOutputFolder;
using namespace qorexport;

const char kManifest[] = "manifest.sha256";

// The sample card, named to the stand-in, and a scratch export folder.
class SampleCard : public ::testing::Test {
 protected:
  SampleCard() : m_card("QOR_CARD_DIR", qortest::WinPath(QOR_SAMPLE_CARD_DIR).c_str()), m_output(false) {}
  qortest::ScopedEnv m_card;
  ScratchOutputFolder m_output;
};

TEST_F(SampleCard, ListShowsTheRecordingsAsTheViewerLoadsThem) {
  const Outcome run = RunQorExport("list --wait 2");
  ASSERT_EQ(run.status, 0u) << Describe(run);
  const std::vector<std::string> expected = {
      "Event   EV0501_0915           E        60M  60Sec",  "Event   EV0501_1102           E        30M  30Sec",
      "Event   ev0502_0744           e         1M  02Sec",  "Normal  NO0501_0900           I       100M  120Sec",
      "Normal  NO0501_0902           I       100M  120Sec", "Normal  NO0501_0904           I        50M  61Sec",
      "Normal  NO0501_0906           I         1M  45Sec",  "Park    PK0430_2210           M        20M  20Sec",
      "Park    PK0430_2347           P        10M  10Sec",
  };
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 13u) << run.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  EXPECT_EQ(lines[9], "Photo   PH0501_0920.jpg       J         1K");
  EXPECT_EQ(lines[11], "Photo   ph0502_0805.jpg       j         1K");
  EXPECT_EQ(lines[12], "12 recordings");
  EXPECT_FALSE(ScratchOutputFolder::Exists()) << "a list writes nothing";

  const Outcome csv = RunQorExport("list --category park --csv --details");
  ASSERT_EQ(csv.status, 0u) << Describe(csv);
  EXPECT_EQ(Lines(csv.out), (std::vector<std::string>{
                                "category,name,kind,bytes,seconds,fps,front_frames,rear_frames,front_size,rear_size,"
                                "front_width,front_height,rear_width,rear_height,g_sensor",
                                "Park,PK0430_2210,M,20971520,20,15,300,300,16777216,4194304,1920,1080,1280,720,12",
                                "Park,PK0430_2347,P,10485760,10,15,150,150,8388608,2097152,1920,1080,1280,720,-9"}));

  const Outcome details = RunQorExport("list --category event --details");
  ASSERT_EQ(details.status, 0u) << Describe(details);
  EXPECT_TRUE(Contains(details.out, "EV0501_0915           E        60M  60Sec\n        Filename : EV0501_0915\n"))
      << details.out;
  EXPECT_TRUE(Contains(details.out, "        G-Sen : -152\n")) << details.out;
}

// Each category alone: the files the viewer's command would make, and the
// manifest naming each with its size and recording.
TEST_F(SampleCard, ExportOfEachCategoryWritesItsFilesAndTheirEntries) {
  struct Case {
    const char* category;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"event", {"EV0501_0915.avi", "EV0501_1102.avi", "ev0502_0744.avi"}},
      {"normal", {"NO0501_0900.avi", "NO0501_0902.avi", "NO0501_0904.avi", "NO0501_0906.avi"}},
      {"park", {"PK0430_2210.avi", "PK0430_2347.avi"}},
      {"photo", {"PH0501_0920.jpg", "PH0501_0931.jpg", "ph0502_0805.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    ScratchOutputFolder fresh(false);
    const Outcome run = RunQorExport(std::string("export --category ") + c.category);
    ASSERT_EQ(run.status, 0u) << Describe(run);
    std::vector<std::string> expected = c.files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ScratchOutputFolder::Files(), expected);
    const std::string manifest = ScratchOutputFolder::Manifest();
    for (const std::string& file : c.files) {
      const std::string bytes = ReadAll(ScratchOutputFolder::File(file));
      EXPECT_FALSE(bytes.empty()) << file;
      const std::string recording = c.files == cases[3].files ? file : file.substr(0, file.size() - 4);
      EXPECT_TRUE(Contains(manifest, std::to_string(bytes.size()) + " bytes, recording ")) << manifest;
      EXPECT_TRUE(Contains(manifest, " " + recording + "\n")) << manifest;
      EXPECT_TRUE(Contains(manifest, "  " + file + "\n")) << manifest;
      EXPECT_TRUE(Contains(run.out, "exported " + recording + " -> " + file + " (")) << run.out;
      EXPECT_TRUE(Contains(run.err, "] " + recording + "  ")) << "progress line\n" << run.err;
    }
    EXPECT_TRUE(Contains(run.out, std::to_string(c.files.size()) + " exported, 0 already exported, 0 not exported"));
    if (c.files == cases[3].files) {
      // The pictures are the card's bytes, written by the program itself.
      const std::string card = qortest::WinPath(QOR_SAMPLE_CARD_DIR) + "\\";
      for (const std::string& file : {"PH0501_0920.jpg", "PH0501_0931.jpg"})
        EXPECT_EQ(ReadAll(ScratchOutputFolder::File(file)), ReadAll(card + file)) << file;
    }
  }
}

TEST_F(SampleCard, RawBackupAndDryRun) {
  const Outcome dry = RunQorExport("export --dry-run --category photo");
  ASSERT_EQ(dry.status, 0u) << Describe(dry);
  EXPECT_TRUE(Contains(dry.out, "would export: PH0501_0920.jpg (Photo, as jpg)")) << dry.out;
  EXPECT_FALSE(ScratchOutputFolder::Exists()) << "a dry run writes nothing";

  const Outcome raw = RunQorExport("export --raw --category photo");
  ASSERT_EQ(raw.status, 0u) << Describe(raw);
  EXPECT_EQ(ScratchOutputFolder::Files(),
            (std::vector<std::string>{"PH0501_0920.jpg.qor", "PH0501_0931.jpg.qor", "ph0502_0805.jpg.qor"}));
  EXPECT_FALSE(ScratchOutputFolder::Manifest().empty());
  // A raw backup is not the picture: --new still exports the pictures.
  const Outcome pictures = RunQorExport("export --new --category photo");
  EXPECT_TRUE(Contains(pictures.out, "3 exported, 0 already exported")) << Describe(pictures);
}

TEST_F(SampleCard, NewAfterAPartialExportExportsExactlyTheRest) {
  const Outcome first = RunQorExport("export --category event,park");
  ASSERT_EQ(first.status, 0u) << Describe(first);

  const Outcome rest = RunQorExport("export --new");
  ASSERT_EQ(rest.status, 0u) << Describe(rest);
  std::vector<std::string> exported, skipped;
  for (const std::string& line : Lines(rest.out)) {
    if (line.rfind("exported ", 0) == 0) exported.push_back(line.substr(9, line.find(' ', 9) - 9));
    if (line.rfind("already exported: ", 0) == 0) skipped.push_back(line.substr(18));
  }
  EXPECT_EQ(exported, (std::vector<std::string>{"NO0501_0900", "NO0501_0902", "NO0501_0904", "NO0501_0906",
                                                "PH0501_0920.jpg", "PH0501_0931.jpg", "ph0502_0805.jpg"}));
  EXPECT_EQ(skipped,
            (std::vector<std::string>{"EV0501_0915", "EV0501_1102", "ev0502_0744", "PK0430_2210", "PK0430_2347"}));

  // A file changed since, one removed: only their recordings go again.
  std::ofstream(ScratchOutputFolder::File("EV0501_1102.avi"), std::ios::app) << "x";
  ::DeleteFileA(ScratchOutputFolder::File("PH0501_0931.jpg").c_str());
  const Outcome again = RunQorExport("export --new");
  ASSERT_EQ(again.status, 0u) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "2 exported, 10 already exported, 0 not exported")) << again.out;
  EXPECT_TRUE(Contains(again.out, "exported EV0501_1102 -> EV0501_1102.avi")) << again.out;
  EXPECT_TRUE(Contains(again.out, "exported PH0501_0931.jpg -> PH0501_0931.jpg")) << again.out;

  const Outcome verify = RunQorExport("verify");
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
  EXPECT_TRUE(Contains(verify.out, "12 files: 12 matching, 0 changed, 0 missing")) << verify.out;
}

TEST_F(SampleCard, VerifyNamesChangedAndMissingFiles) {
  const Outcome none = RunQorExport("verify");
  EXPECT_EQ(none.status, 5u) << "no manifest\n" << Describe(none);

  ASSERT_EQ(RunQorExport("export --category event").status, 0u);
  const Outcome good = RunQorExport("verify");
  EXPECT_EQ(good.status, 0u) << Describe(good);

  // Same size, one byte different: only the hash can tell.
  const std::string path = ScratchOutputFolder::File("EV0501_0915.avi");
  std::string bytes = ReadAll(path);
  ASSERT_FALSE(bytes.empty());
  bytes[bytes.size() / 2] ^= 1;
  ASSERT_TRUE(qortest::WriteFile(path, bytes));
  ::DeleteFileA(ScratchOutputFolder::File("ev0502_0744.avi").c_str());

  const Outcome bad = RunQorExport("verify");
  EXPECT_EQ(bad.status, 1u) << Describe(bad);
  EXPECT_EQ(Lines(bad.out), (std::vector<std::string>{
                                "CHANGED   EV0501_0915.avi", "matching  EV0501_1102.avi", "MISSING   ev0502_0744.avi",
                                "3 files: 1 matching, 1 changed, 1 missing, 0 unreadable; 0 not listed"}));

  // A line naming a file outside the folder is not followed, and fails.
  std::ofstream(ScratchOutputFolder::File(kManifest), std::ios::app) << std::string(64, '0') << "  ..\\boot.ini\n";
  const Outcome outside = RunQorExport("verify");
  EXPECT_EQ(outside.status, 1u) << Describe(outside);
  EXPECT_TRUE(Contains(outside.err, "the manifest has lines it cannot use (1)")) << outside.err;

  // A listed file that became a hard link to a file elsewhere is not the
  // exported file, even with the same bytes: it is not hashed through.
  const std::string kept = ScratchOutputFolder::File("EV0501_1102.avi");
  qortest::TempFolder elsewhere;
  ASSERT_TRUE(qortest::WriteFile(elsewhere.File("copy.avi"), ReadAll(kept)));
  ASSERT_TRUE(::DeleteFileA(kept.c_str()));
  ASSERT_TRUE(::CreateHardLinkA(kept.c_str(), elsewhere.File("copy.avi").c_str(), nullptr));
  const Outcome linked = RunQorExport("verify");
  EXPECT_EQ(linked.status, 1u) << Describe(linked);
  EXPECT_TRUE(Contains(linked.out, "CHANGED   EV0501_1102.avi")) << linked.out;
}

TEST_F(SampleCard, ExitStatusesOfArgumentsLibraryAndCard) {
  const Outcome help = RunQorExport("--help");
  EXPECT_EQ(help.status, 0u);
  EXPECT_TRUE(Contains(help.out, "Usage:")) << "help goes to standard output";

  const Outcome bad = RunQorExport("export --category cats");
  EXPECT_EQ(bad.status, 2u) << Describe(bad);
  EXPECT_TRUE(Contains(bad.err, "unknown category 'cats'")) << bad.err;

  {
    qortest::TempCard failing(qortest::kCreateFailsLine);
    const Outcome noLibrary = RunQorExport("list");
    EXPECT_EQ(noLibrary.status, 4u) << Describe(noLibrary);
  }

  qortest::TempFolder gone;
  gone.Remove();
  qortest::ScopedEnv noCard("QOR_CARD_DIR", gone.Path().c_str());
  const DWORD start = ::GetTickCount();
  const Outcome missing = RunQorExport("export --wait 2");
  const DWORD took = ::GetTickCount() - start;
  EXPECT_EQ(missing.status, 3u) << Describe(missing);
  EXPECT_TRUE(Contains(missing.err, "no card within 2 seconds")) << missing.err;
  EXPECT_GE(took, 1900u) << "it waits for the card";
  EXPECT_FALSE(ScratchOutputFolder::Exists());
}

// Scripts run the program as administrator from any folder: a QORLib.dll
// only in its current folder or only on its PATH is neither loaded nor
// called, and the program ends with its "could not be loaded" status.
TEST(LibraryPlace, OnlyInTheCurrentFolderOrOnPathItIsNotLoaded) {
  const qortest::Installation alone(qortest::WinPath(QOR_EXPORT_EXE), nullptr);
  ASSERT_TRUE(alone.Ready());
  qortest::ScopedEnv card("QOR_CARD_DIR", qortest::WinPath(QOR_SAMPLE_CARD_DIR).c_str());
  qortest::TempFolder logFolder;
  qortest::ScopedEnv log("QOR_CALL_LOG", logFolder.File("calls.log").c_str());
  const std::string standin = qortest::VariantFolder("standard");

  const Outcome inCurrent = RunProgram(alone.Program(), "list --wait 1", standin);
  EXPECT_EQ(inCurrent.status, 4u) << Describe(inCurrent);
  EXPECT_TRUE(Contains(inCurrent.err, "QORLib.dll could not be loaded")) << inCurrent.err;

  Outcome onPath;
  {
    const qortest::PathFolder searchPath(standin);
    onPath = RunProgram(alone.Program(), "list --wait 1", "");
  }
  EXPECT_EQ(onPath.status, 4u) << Describe(onPath);

  EXPECT_EQ(ReadAll(logFolder.File("calls.log")), "") << "the library was called";
}

// The card has the library write wherever a name points: names that are no
// plain file name are refused, named with their reason, and nothing lands
// outside the folder.
TEST(HostileCard, UnsafeNamesAreRefusedAndNamed) {
  ScratchOutputFolder output(false);
  qortest::TempCard card(std::string(qortest::kMakeAnyNameLine) +
                         "Event EV0001 E 100 1\n"
                         "hostile entry Event 2E2E5C6F75747369646500000000000045\n"    // ..\outside
                         "hostile entry Event 433A5C71652D6F75740000000000000045\n"    // C:\qe-out
                         "hostile entry Normal 434F4E0000000000000000000000000049\n"   // CON
                         "hostile entry Photo 50480A6A7067000000000000000000004A\n");  // PH, a line feed, jpg
  const Outcome run = RunQorExport("export");
  EXPECT_EQ(run.status, 1u) << Describe(run);
  for (const char* name : {"..\\outside", "C:\\qe-out", "CON"})
    EXPECT_TRUE(Contains(run.err, std::string("not exported: ") + name + ": its name is not a plain file name"))
        << name << "\n"
        << run.err;
  EXPECT_TRUE(Contains(run.err, "not exported: PH?jpg: its name is not a plain file name")) << run.err;
  EXPECT_FALSE(qortest::FileExists("C:\\outside.avi"));
  EXPECT_FALSE(qortest::FileExists("C:\\qe-out.avi"));
  EXPECT_TRUE(Contains(run.out, "exported EV0001 -> EV0001.avi")) << run.out;
  EXPECT_TRUE(Contains(run.out, "1 exported, 0 already exported, 4 not exported")) << run.out;

  // A picture count beyond the buffer: refused, the reason named.
  ASSERT_TRUE(card.Describe("Photo PX.jpg J\n" + qortest::PictureLengthLine(1048577)));
  const Outcome oversize = RunQorExport("export --category photo");
  EXPECT_EQ(oversize.status, 1u) << Describe(oversize);
  EXPECT_TRUE(Contains(oversize.err, "not exported: PX.jpg: the library reported a picture larger than it can be"))
      << oversize.err;
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("PX.jpg")));

  // Counts that cannot be had in memory end the run as an unusable library.
  ASSERT_TRUE(card.Describe("Event EV0001 E\nhostile counts 2147483647 2147483647 0 0\n"));
  const Outcome counts = RunQorExport("list");
  EXPECT_EQ(counts.status, 4u) << Describe(counts);
}

// A make that goes wrong, for every kind of job: what the run says, its exit
// status, the folder, the manifest and what a following --new does. Both
// recordings were exported before; the first one's make is spoilt now.
struct FaultCase {
  const char* fault;
  const char* options;  // export options
  const char* first;
  const char* firstFile;
  const char* secondFile;
};

class MakeFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(MakeFaults, AreNamedWithTheirExitStatusAndKeepTheEarlierFiles) {
  const FaultCase& c = GetParam();
  ScratchOutputFolder output(false);
  const std::string card = "Event EVA1 E 1000 10\nEvent EVB2 E 2000 20\nPhoto PA1.jpg J 1000\nPhoto PB2.jpg J 2000\n";
  qortest::TempCard temp(card);
  const std::string first = c.first, second = first == "EVA1" ? "EVB2" : "PB2.jpg";
  const std::string options = std::string("export ") + c.options;
  ASSERT_TRUE(qortest::WriteFile(temp.File("PA1.jpg"), std::string(4000, 'a')));
  ASSERT_TRUE(qortest::WriteFile(temp.File("PB2.jpg"), std::string(4000, 'b')));
  ASSERT_TRUE(qortest::WriteFile(temp.File("EVA1.bin"), std::string(6000, 'e')));
  ASSERT_EQ(RunQorExport(options).status, 0u);
  const std::string earlier = ReadAll(ScratchOutputFolder::File(c.firstFile));
  const std::string earlierSecond = ReadAll(ScratchOutputFolder::File(c.secondFile));
  ASSERT_FALSE(earlier.empty());

  ASSERT_TRUE(temp.Describe(card + "make " + first + " " + c.fault + "\n"));
  const Outcome run = RunQorExport(options);
  const std::string fault = c.fault;
  if (fault == "short") {
    // Nothing says how long a whole file is: with the card there and room
    // on the disk a short file counts, and replaces the earlier one.
    EXPECT_EQ(run.status, 0u) << Describe(run);
    EXPECT_EQ(ReadAll(ScratchOutputFolder::File(c.firstFile)), earlier.substr(0, earlier.size() / 2));
    EXPECT_TRUE(Contains(run.out, "2 exported, 0 already exported, 0 not exported")) << run.out;
  } else if (fault == "nothing") {
    EXPECT_EQ(run.status, 1u) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "not exported: " + first + ": the library ")) << run.err;
    EXPECT_EQ(ReadAll(ScratchOutputFolder::File(c.firstFile)), earlier);
    EXPECT_TRUE(Contains(run.out, "1 exported, 0 already exported, 1 not exported")) << run.out;
  } else {
    EXPECT_EQ(run.status, 3u) << Describe(run);
    EXPECT_TRUE(Contains(run.err, "not exported: " + first + ": the card was removed during its export")) << run.err;
    EXPECT_TRUE(Contains(run.err, "not exported: " + second + ": the card was removed before its turn")) << run.err;
    EXPECT_TRUE(Contains(run.out, "0 exported, 0 already exported, 2 not exported, the card was removed")) << run.out;
    EXPECT_EQ(ReadAll(ScratchOutputFolder::File(c.firstFile)), earlier) << "the earlier file is kept";
    EXPECT_EQ(ReadAll(ScratchOutputFolder::File(std::string(c.firstFile) + ".incomplete")),
              earlier.substr(0, earlier.size() / 2));
    EXPECT_FALSE(Contains(ScratchOutputFolder::Manifest(), ".incomplete")) << ScratchOutputFolder::Manifest();
    ASSERT_TRUE(temp.PutBack());
  }
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File(c.secondFile)), earlierSecond);
  // What the manifest lists is what is there, so --new finds both done.
  const Outcome verify = RunQorExport("verify");
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
  ASSERT_TRUE(temp.Describe(card));
  const Outcome again = RunQorExport(options + " --new");
  EXPECT_EQ(again.status, 0u) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "0 exported, 2 already exported")) << again.out;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MakeFaults,
                         ::testing::Values(FaultCase{"nothing", "--category event", "EVA1", "EVA1.avi", "EVB2.avi"},
                                           FaultCase{"short", "--category event", "EVA1", "EVA1.avi", "EVB2.avi"},
                                           FaultCase{"pull", "--category event", "EVA1", "EVA1.avi", "EVB2.avi"},
                                           FaultCase{"nothing", "--category event --raw", "EVA1", "EVA1.qor",
                                                     "EVB2.qor"},
                                           FaultCase{"short", "--category event --raw", "EVA1", "EVA1.qor", "EVB2.qor"},
                                           FaultCase{"pull", "--category event --raw", "EVA1", "EVA1.qor", "EVB2.qor"},
                                           FaultCase{"nothing", "--category photo", "PA1.jpg", "PA1.jpg", "PB2.jpg"},
                                           FaultCase{"short", "--category photo", "PA1.jpg", "PA1.jpg", "PB2.jpg"},
                                           FaultCase{"pull", "--category photo", "PA1.jpg", "PA1.jpg", "PB2.jpg"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           const std::string options = info.param.options;
                           return std::string(Contains(options, "--raw")   ? "raw_"
                                              : Contains(options, "photo") ? "photo_"
                                                                           : "avi_") +
                                  info.param.fault;
                         });

// A card pulled during a first export: its unfinished file is kept aside as
// .incomplete, out of the manifest, and --new exports the recording again.
TEST(PulledCard, ARecordingCutShortIsExportedAgainByNew) {
  ScratchOutputFolder output(false);
  const std::string recordings = "Event EVA1 E 1000 10\nEvent EVB2 E 2000 20\n";
  qortest::TempCard card(recordings + "make EVA1 pull\n");
  const Outcome pulled = RunQorExport("export");
  EXPECT_EQ(pulled.status, 3u) << Describe(pulled);
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{"EVA1.avi.incomplete"});
  ASSERT_TRUE(card.PutBack());
  ASSERT_TRUE(card.Describe(recordings));
  const Outcome again = RunQorExport("export --new");
  EXPECT_EQ(again.status, 0u) << Describe(again);
  EXPECT_TRUE(Contains(again.out, "2 exported, 0 already exported, 0 not exported")) << again.out;
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EVA1.avi", "EVA1.avi.incomplete", "EVB2.avi"}));
}

// A card pulled while its recordings are listed leaves lists shorter than
// their counts: that is no empty card, and nothing is exported.
TEST(PulledCard, AListShorterThanItsCountEndsTheRun) {
  ScratchOutputFolder output(false);
  qortest::TempCard card("Event EV0001 E 100 1\nhostile counts 3 0 0 0\n");
  const Outcome run = RunQorExport("export");
  EXPECT_EQ(run.status, 3u) << Describe(run);
  EXPECT_TRUE(Contains(run.err, "the card was removed while its recordings were listed")) << run.err;
  EXPECT_FALSE(ScratchOutputFolder::Exists());
}

// Names carry no year: a later recording named like one exported before is
// exported again, beside the earlier file, which stays; letter-case twins
// both land. --new then knows each of them.
TEST(SameNames, ALaterRecordingAndALetterCaseTwinEachKeepTheirFile) {
  ScratchOutputFolder output(false);
  qortest::TempCard card("Event EV1 E 1000 10\nEvent ev1 e 3000 30\n");
  const Outcome first = RunQorExport("export");
  ASSERT_EQ(first.status, 0u) << Describe(first);
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EV1.avi", "ev1 (2).avi"}));
  const std::string upper = ReadAll(ScratchOutputFolder::File("EV1.avi"));
  const std::string lower = ReadAll(ScratchOutputFolder::File("ev1 (2).avi"));
  EXPECT_TRUE(Contains(upper, "EV1") && Contains(lower, "ev1")) << "each file is of its own recording";

  const Outcome same = RunQorExport("export --new");
  EXPECT_EQ(same.status, 0u) << Describe(same);
  EXPECT_TRUE(Contains(same.out, "0 exported, 2 already exported")) << same.out;

  // The recorder wrote over its card: EV1 is another recording now.
  ASSERT_TRUE(card.Describe("Event EV1 E 2000 20\nEvent ev1 e 3000 30\n"));
  const Outcome later = RunQorExport("export --new");
  EXPECT_EQ(later.status, 0u) << Describe(later);
  EXPECT_TRUE(Contains(later.out, "1 exported, 1 already exported")) << later.out;
  EXPECT_EQ(ScratchOutputFolder::Files(), (std::vector<std::string>{"EV1 (3).avi", "EV1.avi", "ev1 (2).avi"}));
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("EV1.avi")), upper) << "the earlier recording's file is kept";
  EXPECT_EQ(ReadAll(ScratchOutputFolder::File("ev1 (2).avi")), lower);
  const Outcome verify = RunQorExport("verify");
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
  EXPECT_TRUE(Contains(verify.out, "3 files: 3 matching")) << verify.out;
}

// One export at a time writes the folder: a second run while the first is
// inside its slow make calls is told so, and writes nothing.
TEST(TwoRuns, TheSecondIsToldThatAnotherExportIsRunning) {
  ScratchOutputFolder output(true);
  qortest::TempCard card("Event EVA1 E 100 1\nEvent EVB2 E 100 1\n" + qortest::DelayLine("make", 3000));
  Outcome slow;
  std::thread first([&] { slow = RunQorExport("export"); });
  // The first holds the lock once its lock file is there.
  const DWORD start = ::GetTickCount();
  while (!qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock")) && ::GetTickCount() - start < 60000)
    ::Sleep(50);
  const Outcome second = RunQorExport("export");
  first.join();
  EXPECT_EQ(second.status, 5u) << Describe(second);
  EXPECT_TRUE(Contains(second.err, "Another export into C:\\DizodOda\\ is running")) << second.err;
  EXPECT_EQ(slow.status, 0u) << Describe(slow);
  EXPECT_TRUE(Contains(slow.out, "2 exported")) << slow.out;
  EXPECT_FALSE(qortest::FileExists(ScratchOutputFolder::File("manifest.sha256.lock"))) << "the lock goes with its run";
  const Outcome verify = RunQorExport("verify");
  EXPECT_EQ(verify.status, 0u) << Describe(verify);
}

// A manifest of hundreds of megabytes: export, dry run and verify each say
// so at once with status 5, write nothing and leave no lock.
TEST_F(SampleCard, AManifestFarTooLargeIsRefusedWithStatusFive) {
  ASSERT_TRUE(::CreateDirectoryA("C:\\DizodOda", nullptr));
  ASSERT_TRUE(qorui::MakeLargeFile(ScratchOutputFolder::File(kManifest), 400ll << 20));
  for (const char* arguments : {"export --wait 2", "export --dry-run --wait 2", "verify"}) {
    const Outcome run = RunQorExport(arguments);
    EXPECT_EQ(run.status, 5u) << arguments << "\n" << Describe(run);
    EXPECT_TRUE(Contains(run.err, "larger than 64 MB")) << arguments << "\n" << run.err;
    EXPECT_FALSE(Contains(run.out, "exported ")) << run.out;
  }
  EXPECT_EQ(ScratchOutputFolder::Files(), std::vector<std::string>{}) << "nothing written, the lock released";
}

}  // namespace
