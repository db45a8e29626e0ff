// The console exporter's plain logic: its command line and the texts it
// prints.
#include "CommandLine.h"
#include "ConsoleText.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace QorExport;

// Parses arguments that must be accepted. EXPECT_TRUE does not stop the test, so after a refusal
// the caller still gets the options as they were left.
Options Parse(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  EXPECT_TRUE(ParseArguments(args, &options, &error)) << error;
  return options;
}

// Values are given both as a separate argument and after "=", since both spellings must work. The
// flags in categories stand in the order Event, Normal, Park, Photo, so "Event,photo" sets 0 and 3
// and leaves 1 and 2 clear.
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
  // The unknown option stands before --help, so the parser may not give up at the first thing it
  // refuses; Parse itself expects success here.
  EXPECT_EQ(Parse({"export", "--bogus", "--help"}).command, Command::kHelp);
  EXPECT_EQ(Parse({"-h"}).command, Command::kHelp);
}

// A category word in any letter case chooses that one list; a word that is
// only like one chooses none.
TEST(CommandLine, CategoryWordsInAnyCase) {
  // Each word with the index of the flag it must set, or -1 where it must be refused. Blanks
  // around a word are not trimmed, and an index is not taken in place of a word.
  const std::pair<const char*, int> words[] = {
      {"event", 0},  {"EVENT", 0},  {"Normal", 1}, {"nORMAL", 1}, {"park", 2},
      {"pArK", 2},   {"PHOTO", 3},  {"photo", 3},  {"even", -1},  {"eventt", -1},
      {" park", -1}, {"park ", -1}, {"0", -1},     {"phot0", -1}, {"", -1},
  };
  for (const auto& [word, category] : words) {
    Options o;
    std::string error;
    const bool parsed = ParseArguments({"list", "--category", word}, &o, &error);
    EXPECT_EQ(parsed, category >= 0) << word << ": " << error;
    if (!parsed) continue;
    // All four flags are compared, because without --category they are all set: naming one must
    // also clear the other three.
    for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) EXPECT_EQ(o.categories[k], k == category) << word << " " << k;
  }
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
  // The empty first entry is a command line without a command. "event," fails for the empty word
  // after its comma, and "--raw=yes" because a plain switch takes no value.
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
      {"list", "--to", "E:\\x"},  // list writes nowhere
      {"export", "--to"},
  };
  for (const auto& args : bad) {
    Options o;
    std::string error;
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_FALSE(ParseArguments(args, &o, &error)) << joined;
    // A refusal must also leave a text saying why.
    EXPECT_FALSE(error.empty()) << joined;
  }
}

// --to takes a drive's folder or a share's, as the programs use it: one
// trailing backslash, forward slashes turned.
TEST(CommandLine, ToTakesAFullFolderPathOnly) {
  const struct {
    const char* text;
    const char* folder;  // null: refused
  } cases[] = {
      {"E:\\dashcam", "E:\\dashcam\\"},
      {"e:/backup/dashcam/", "e:\\backup\\dashcam\\"},
      {"E:\\", "E:\\"},
      {"\\\\server\\share\\dashcam", "\\\\server\\share\\dashcam\\"},
      {"//nas/video", "\\\\nas\\video\\"},
      {"\xB1\xE8:\\x", nullptr},  // no drive letter
      {"dashcam", nullptr},
      {"E:dashcam", nullptr},  // relative to the drive's current folder
      {"\\dashcam", nullptr},  // relative to the current drive
      {"\\\\server", nullptr},
      {"\\\\server\\", nullptr},
      {"\\\\?\\C:\\x", nullptr},
      {"\\\\.\\C:", nullptr},
      {"E:\\a*b", nullptr},
      {"E:\\a:b", nullptr},
      {"E:\\a\nb", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string folder, error;
    // One comparison serves both kinds of row: the result must be true exactly where a folder is
    // given.
    EXPECT_EQ(ParseFolder(c.text, &folder, &error), c.folder != nullptr) << c.text << ": " << error;
    if (c.folder != nullptr) EXPECT_EQ(folder, c.folder) << c.text;
    if (c.folder == nullptr) EXPECT_FALSE(error.empty()) << c.text;
  }
  std::string folder, error;
  // The limit counts the backslash that is added. "E:\" is 3 characters and the name
  // kMaxFolderLength - 4, which with the added one makes exactly kMaxFolderLength; one more letter
  // is refused.
  EXPECT_TRUE(ParseFolder("E:\\" + std::string(kMaxFolderLength - 4, 'd'), &folder, &error)) << error;
  EXPECT_EQ(folder.size(), kMaxFolderLength);
  EXPECT_FALSE(ParseFolder("E:\\" + std::string(kMaxFolderLength - 3, 'd'), &folder, &error));

  Options o;
  ASSERT_TRUE(ParseArguments({"verify", "--to=F:/x"}, &o, &error)) << error;
  EXPECT_EQ(o.folder, "F:\\x\\");
  ASSERT_TRUE(ParseArguments({"export", "--new", "--to", "F:\\x"}, &o, &error)) << error;
  EXPECT_EQ(o.folder, "F:\\x\\");
  // o still holds "F:\x\" from the call before, so an empty folder here also shows that parsing
  // starts from fresh options.
  ASSERT_TRUE(ParseArguments({"export"}, &o, &error));
  EXPECT_TRUE(o.folder.empty()) << "the viewer's folder";
}

// Each status must begin a line of the help, after two spaces and with two behind it, so that the
// same digit elsewhere in the text does not count.
TEST(CommandLine, HelpNamesEveryExitStatus) {
  const std::string help = HelpText();
  for (int status :
       {kExitDone, kExitNotAll, kExitBadArguments, kExitNoCard, kExitNoLibrary, kExitFolderUnusable, kExitInterrupted})
    EXPECT_NE(help.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
}

TEST(ConsoleText, TimeLeftFromTheShareDone) {
  EXPECT_FALSE(TimeLeft(5000, 0, 100)) << "nothing done yet";
  EXPECT_FALSE(TimeLeft(5000, 100, 100)) << "all done";
  // The time left is the time spent times what remains over what is done: 10000 ms * 75 / 25 is
  // 30000 ms, given as 30 seconds.
  EXPECT_EQ(TimeLeft(10000, 25, 100), 30u);
  EXPECT_EQ(TimeLeft(1000, 3, 4), 0u) << "a third of a second rounds to 0";
  // Bytes of a large card times milliseconds pass 64 bits.
  EXPECT_EQ(TimeLeft(3600000, 1ull << 40, 1ull << 42), 10800u);
}

TEST(ConsoleText, ProgressLineNamesRecordingNumberBytesAndTime) {
  // 100663296 bytes / 1048576 is 96.0 MiB. In the next line the control byte in the name comes out
  // as "?", and a missing estimate is put in words.
  EXPECT_EQ(ProgressLine(3, 12, "EV0501_1102", 100663296, 42), "[3/12] EV0501_1102  96.0 MiB written  about 0:42 left");
  EXPECT_EQ(ProgressLine(1, 1, "a\x01", 0, std::nullopt), "[1/1] a?  0 B written  time left unknown");
  // 3723 is 3600 + 2 * 60 + 3. The hours are left out when there are none, but the minutes stay,
  // as in "0:59".
  EXPECT_EQ(ClockText(3723), "1:02:03");
  EXPECT_EQ(ClockText(59), "0:59");
  // Units change at 1024: 1023 is still in bytes, and 1536 / 1024 gives 1.5 KiB.
  EXPECT_EQ(BytesText(1023), "1023 B");
  EXPECT_EQ(BytesText(1536), "1.5 KiB");
  EXPECT_EQ(BytesText(3ull << 30), "3.0 GiB");
}

// The list line shows the row's size and duration texts, the CSV line its numbers, so both are set
// here.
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
  // Without a duration the line must end at the size, with no blanks after it.
  photo.duration.clear();
  EXPECT_EQ(ListLine(photo), "Photo   PH?.jpg               E         1K");

  // The comma forces quotes around the field, and each quote inside it is doubled. A kind that is
  // no printable character is written as its hex value.
  row.name = "a,\"b\" c";
  row.kind = 0x01;
  EXPECT_EQ(CsvLine(row, nullptr), "Event,\"a,\"\"b\"\" c\",0x01,62914560,60");
  // Details add ten columns after the seconds, while a null pointer adds none. Fields not set here
  // print as 0, and -152 must keep its sign.
  FileDetails::Details d;
  d.fps = 30;
  d.gSensor = -152;
  d.frontWidth = 1920;
  EXPECT_EQ(CsvLine(row, &d), "Event,\"a,\"\"b\"\" c\",0x01,62914560,60,30,0,0,0,0,1920,0,0,0,-152");
  // The first 37 characters reach through "fps,", the first detail column, which must follow the
  // seconds as it does in CsvLine.
  EXPECT_EQ(CsvHeading(true).substr(0, 37), "category,name,kind,bytes,seconds,fps,");
}

}  // namespace
