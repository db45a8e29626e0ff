// The console exporter's plain logic: its command line, the manifest as text
// and the decisions made from it, and the texts it prints.
#include "CommandLine.h"
#include "ConsoleText.h"
#include "Manifest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace QorExport;

Options Parse(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  EXPECT_TRUE(ParseArguments(args, &options, &error)) << error;
  return options;
}

TEST(CommandLine, ReadsEachCommandsOptions) {
  Options o = Parse({"export", "--category", "Event,photo", "--new", "--dry-run", "--raw", "--wait=3"});
  EXPECT_EQ(o.command, Command::kExport);
  EXPECT_TRUE(o.categories[0]);
  EXPECT_FALSE(o.categories[1]);
  EXPECT_FALSE(o.categories[2]);
  EXPECT_TRUE(o.categories[3]);
  EXPECT_TRUE(o.newOnly && o.dryRun && o.raw);
  EXPECT_EQ(o.waitSeconds, 3);

  o = Parse({"list", "--csv", "--details", "--category=park", "--wait", "0"});
  EXPECT_EQ(o.command, Command::kList);
  EXPECT_TRUE(o.csv && o.details);
  EXPECT_FALSE(o.categories[0] || o.categories[1] || o.categories[3]);
  EXPECT_TRUE(o.categories[2]);
  EXPECT_EQ(o.waitSeconds, 0);

  o = Parse({"verify"});
  EXPECT_EQ(o.command, Command::kVerify);
  // Without --category every list is taken; help wins over anything else.
  o = Parse({"export"});
  EXPECT_TRUE(o.categories[0] && o.categories[1] && o.categories[2] && o.categories[3]);
  EXPECT_EQ(Parse({"export", "--bogus", "--help"}).command, Command::kHelp);
  EXPECT_EQ(Parse({"-h"}).command, Command::kHelp);
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"backup"},
      {"list", "--new"},    // an export option on list
      {"export", "--csv"},  // a list option on export
      {"verify", "--category", "event"},
      {"export", "--category"},  // value missing
      {"export", "--category", ""},
      {"export", "--category", "event,"},
      {"export", "--category", "events"},
      {"export", "--wait", "-1"},
      {"export", "--wait", "3601"},
      {"export", "--wait", "1.5"},
      {"export", "--raw=yes"},
      {"export", "extra"},
  };
  for (const auto& args : bad) {
    Options o;
    std::string error;
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_FALSE(ParseArguments(args, &o, &error)) << joined;
    EXPECT_FALSE(error.empty()) << joined;
  }
}

TEST(CommandLine, HelpNamesEveryExitStatus) {
  const std::string help = HelpText();
  for (int status :
       {kExitDone, kExitNotAll, kExitBadArguments, kExitNoCard, kExitNoLibrary, kExitFolderUnusable, kExitInterrupted})
    EXPECT_NE(help.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
}

ManifestEntry Entry(const std::string& file, const std::string& recording, const std::string& kind, std::uint64_t size,
                    char digit) {
  ManifestEntry e;
  e.sha256 = std::string(64, digit);
  e.file = file;
  e.size = size;
  e.hasDetails = true;
  e.time = "2026-12-15T21:40:03Z";
  e.kind = kind;
  e.category = "Event";
  e.recording = recording;
  return e;
}

TEST(Manifest, TextIsWhatSha256sumReadsAndReadsBack) {
  std::vector<ManifestEntry> entries = {Entry("EV 0501.avi", "EV 0501", "avi", 62914560, 'a'),
                                        Entry("PH.jpg", "PH.jpg", "jpg", 1201, 'b')};
  const std::string text = FormatManifest(entries);
  // Every line is either a comment or "<64 hex>  <name>".
  std::size_t hashLines = 0, start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the text ends with a newline";
    const std::string line = text.substr(start, end - start);
    if (line[0] != '#') {
      ++hashLines;
      EXPECT_EQ(line.substr(64, 2), "  ") << line;
    }
    start = end + 1;
  }
  EXPECT_EQ(hashLines, 2u);
  EXPECT_NE(text.find("# exported 2026-12-15T21:40:03Z as avi, 62914560 bytes, from Event EV 0501\n" +
                      std::string(64, 'a') + "  EV 0501.avi\n"),
            std::string::npos)
      << text;

  int unreadable = -1;
  const std::vector<ManifestEntry> back = ParseManifest(text, &unreadable);
  EXPECT_EQ(unreadable, 0);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].file, "EV 0501.avi");
  EXPECT_EQ(back[0].recording, "EV 0501");
  EXPECT_EQ(back[0].size, 62914560u);
  EXPECT_EQ(back[0].kind, "avi");
  EXPECT_EQ(back[1].sha256, std::string(64, 'b'));
}

TEST(Manifest, ReadsHandWrittenAndDamagedText) {
  const std::string hash(64, 'C');
  const std::string text = "# a remark\r\n" + hash + " *binary.avi\r\n" +  // sha256sum's binary mark, CRLF
                           "# exported broken line\n" + hash + "  after-broken.avi\n" + "not a hash line\n" +
                           std::string(63, 'c') + "  short.avi\n" + hash + "  ..\\..\\boot.ini\n" + hash +
                           "  C:\\x.avi\n" + "\n";
  int unreadable = 0;
  const std::vector<ManifestEntry> entries = ParseManifest(text, &unreadable);
  // The broken comment, the plain text, the short hash, two names outside the folder.
  EXPECT_EQ(unreadable, 5);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "binary.avi");
  EXPECT_EQ(entries[0].sha256, std::string(64, 'c')) << "hex is kept in lower case";
  EXPECT_FALSE(entries[0].hasDetails);
  EXPECT_FALSE(entries[1].hasDetails) << "a broken comment gives its hash line no details";
}

TEST(Manifest, ALaterEntryReplacesTheSameFileInAnyCase) {
  std::vector<ManifestEntry> entries;
  RecordEntry(&entries, Entry("A.avi", "A", "avi", 1, 'a'));
  RecordEntry(&entries, Entry("B.avi", "B", "avi", 1, 'b'));
  RecordEntry(&entries, Entry("a.AVI", "A", "avi", 2, 'c'));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].file, "B.avi");
  EXPECT_EQ(entries[1].file, "a.AVI");
  EXPECT_EQ(entries[1].size, 2u);
  // The same holds when a manifest written by hand repeats a name.
  const std::string text = FormatManifest({Entry("x", "x", "jpg", 1, 'a')}) + std::string(64, 'd') + "  X\n";
  const std::vector<ManifestEntry> parsed = ParseManifest(text, nullptr);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].sha256, std::string(64, 'd'));
}

TEST(Manifest, NewSkipsOnlyRecordingsWhoseEveryFileIsUnchanged) {
  const std::vector<ManifestEntry> entries = {
      Entry("A.avi", "A", "avi", 10, 'a'), Entry("A.idx", "A", "avi", 10, 'a'),  // two files of one recording
      Entry("B.avi", "B", "avi", 10, 'b'), Entry("C.qor", "C", "qor", 10, 'c'), Entry("D.avi", "D", "avi", 10, 'd')};
  std::map<std::string, FileState> now = {{"A.avi", FileState::kMatching},
                                          {"A.idx", FileState::kMatching},
                                          {"B.avi", FileState::kChanged},
                                          {"C.qor", FileState::kMatching},
                                          {"D.avi", FileState::kMissing}};
  auto state = [&](const ManifestEntry& e) { return now.at(e.file); };
  EXPECT_TRUE(AlreadyExported(entries, "A", "avi", state));
  EXPECT_FALSE(AlreadyExported(entries, "B", "avi", state)) << "changed";
  EXPECT_FALSE(AlreadyExported(entries, "D", "avi", state)) << "missing";
  EXPECT_FALSE(AlreadyExported(entries, "C", "avi", state)) << "a raw backup is not the AVI";
  EXPECT_TRUE(AlreadyExported(entries, "C", "qor", state));
  EXPECT_FALSE(AlreadyExported(entries, "E", "avi", state)) << "not listed";
  EXPECT_FALSE(AlreadyExported(entries, "a", "avi", state)) << "recording names are exact";
  now["A.idx"] = FileState::kChanged;
  EXPECT_FALSE(AlreadyExported(entries, "A", "avi", state)) << "one of its files changed";
}

TEST(Manifest, StateComparesSizeAndHash) {
  const ManifestEntry e = Entry("A.avi", "A", "avi", 10, 'a');
  const std::string same(64, 'a'), other(64, 'f');
  EXPECT_EQ(StateOf(e, true, 10, same), FileState::kMatching);
  EXPECT_EQ(StateOf(e, true, 11, same), FileState::kChanged);
  EXPECT_EQ(StateOf(e, true, 10, other), FileState::kChanged);
  EXPECT_EQ(StateOf(e, false, 0, ""), FileState::kMissing);
  ManifestEntry bare = e;
  bare.hasDetails = false;  // no size known: the hash decides
  EXPECT_EQ(StateOf(bare, true, 11, same), FileState::kMatching);
}

TEST(Manifest, NamesThatSha256sumWouldEscapeAndTheManifestsOwnFiles) {
  EXPECT_TRUE(NameFitsManifest("EV 0501.avi"));
  EXPECT_TRUE(NameFitsManifest("\xB1\xE8.jpg"));  // code page 949 bytes
  EXPECT_FALSE(NameFitsManifest(""));
  EXPECT_FALSE(NameFitsManifest("a\nb"));
  EXPECT_FALSE(NameFitsManifest("a\\b"));
  EXPECT_TRUE(IsManifestFile("MANIFEST.sha256"));
  EXPECT_TRUE(IsManifestFile("manifest.sha256.new"));
  EXPECT_FALSE(IsManifestFile("manifest.sha256.jpg"));
}

TEST(Manifest, HexOfBytes) {
  const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(Hex(bytes, sizeof bytes), "000fa0ff");
}

TEST(ConsoleText, TimeLeftFromTheShareDone) {
  EXPECT_FALSE(TimeLeft(5000, 0, 100)) << "nothing done yet";
  EXPECT_FALSE(TimeLeft(5000, 100, 100)) << "all done";
  EXPECT_EQ(TimeLeft(10000, 25, 100), 30u);
  EXPECT_EQ(TimeLeft(1000, 3, 4), 0u) << "a third of a second rounds to 0";
  // Bytes of a large card times milliseconds pass 64 bits.
  EXPECT_EQ(TimeLeft(3600000, 1ull << 40, 1ull << 42), 10800u);
}

TEST(ConsoleText, ProgressLineNamesRecordingNumberBytesAndTime) {
  EXPECT_EQ(ProgressLine(3, 12, "EV0501_1102", 100663296, 42), "[3/12] EV0501_1102  96.0 MiB written  about 0:42 left");
  EXPECT_EQ(ProgressLine(1, 1, "a\x01", 0, std::nullopt), "[1/1] a?  0 B written  time left unknown");
  EXPECT_EQ(ClockText(3723), "1:02:03");
  EXPECT_EQ(ClockText(59), "0:59");
  EXPECT_EQ(BytesText(1023), "1023 B");
  EXPECT_EQ(BytesText(1536), "1.5 KiB");
  EXPECT_EQ(BytesText(3ull << 30), "3.0 GiB");
}

TEST(ConsoleText, ListAndCsvLinesCarryTheRowsTexts) {
  RecordingList::Row row;
  row.category = 0;
  row.name = "EV0501_0915";
  row.size = "60M";
  row.duration = "60Sec";
  row.kind = 'E';
  row.bytes = 62914560;
  row.seconds = 60;
  EXPECT_EQ(ListLine(row), "Event   EV0501_0915           E        60M  60Sec");
  EXPECT_EQ(CsvLine(row, nullptr), "Event,EV0501_0915,E,62914560,60");
  RecordingList::Row photo = row;
  photo.category = 3;
  photo.name = "PH\x01.jpg";
  photo.size = "1K";
  photo.duration.clear();
  EXPECT_EQ(ListLine(photo), "Photo   PH?.jpg               E         1K");

  row.name = "a,\"b\" c";
  row.kind = 0x01;
  EXPECT_EQ(CsvLine(row, nullptr), "Event,\"a,\"\"b\"\" c\",0x01,62914560,60");
  FileDetails::Details d;
  d.fps = 30;
  d.gSensor = -152;
  d.frontWidth = 1920;
  EXPECT_EQ(CsvLine(row, &d), "Event,\"a,\"\"b\"\" c\",0x01,62914560,60,30,0,0,0,0,1920,0,0,0,-152");
  EXPECT_EQ(CsvHeading(true).substr(0, 37), "category,name,kind,bytes,seconds,fps,");
}

}  // namespace
