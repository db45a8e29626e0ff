// The export's plain logic: command table, job list, bar positions, picture
// paths and the names that must not become files.
#include "ExportPlan.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace ExportPlan {
// The comparison and the printer stand in ExportPlan, the namespace of BarPositions, because
// EXPECT_EQ finds them by argument-dependent lookup from inside the test library's templates. In
// the unnamed namespace below they would not be found there.
bool operator==(const BarPositions& a, const BarPositions& b) { return a.total == b.total && a.step == b.step; }
// A failed bar check prints as {4, 2}, total before step, the order in which the expected values
// are written.
std::ostream& operator<<(std::ostream& os, const BarPositions& p) {
  return os << "{" << p.total << ", " << p.step << "}";
}
}  // namespace ExportPlan

namespace {

using ExportPlan::BarPositions;
using ExportPlan::Command;
using ExportPlan::JobKind;

// EXPECT_STREQ compares this text byte for byte, so this file and the one that holds the command
// table must be compiled with the same encoding for Korean literals.
const char kBackupMessage[] = "QOR파일로 변환할 QOR영상을 선택하세요!!";

// One expected row of the command table. In rows that do not convert, trace is null and mode is
// only a filler that is never compared.
struct CommandRow {
  int button;
  int list;
  int category;
  bool convert;
  int mode;
  int backup;
  const char* trace;
  const char* message;
  JobKind kind;
};

// Category and mode are separate numberings: Event is category 0 but mode 1, Normal is category 1
// but mode 0, and only 2 and 3 agree. A backup button shares list and category with its conversion
// button, as 1018 does with 1000, and differs in convert and backup. The last test reads the pairs
// from here too, so a changed row affects both tests.
const CommandRow kTable[] = {
    {1000, 1001, 0, true, 1, 0, "event \n", "Check a file in the Event list!!", JobKind::Avi},
    {1005, 1002, 1, true, 0, 0, "normal \n", "Check a file in the Normal list!!", JobKind::Avi},
    {1006, 1003, 2, true, 2, 0, "park \n", "Check a file in the Park list!!", JobKind::Avi},
    {1007, 1004, 3, true, 3, 0, "manual \n", "Check a file in the Photo list!!", JobKind::Picture},
    {1018, 1001, 0, false, 0, 1, nullptr, kBackupMessage, JobKind::RawBackup},
    {1019, 1002, 1, false, 0, 1, nullptr, kBackupMessage, JobKind::RawBackup},
    {1020, 1003, 2, false, 0, 1, nullptr, kBackupMessage, JobKind::RawBackup},
    {1021, 1004, 3, false, 0, 1, nullptr, kBackupMessage, JobKind::RawBackup},
};

TEST(ExportCommands, EveryButtonHasItsRowOfTheTable) {
  for (const CommandRow& row : kTable) {
    SCOPED_TRACE(row.button);
    // A missing row ends the test here, since the lines below read through the pointer.
    const Command* c = ExportPlan::FindCommand(row.button);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->list, row.list);
    EXPECT_EQ(c->category, row.category);
    EXPECT_EQ(c->convert, row.convert);
    // Mode is compared for conversions only, because KindOf ignores it once backup is set.
    if (row.convert) {
      EXPECT_EQ(c->mode, row.mode);
      ASSERT_NE(c->trace, nullptr);
      EXPECT_STREQ(c->trace, row.trace);
    } else {
      EXPECT_EQ(c->trace, nullptr);
    }
    EXPECT_EQ(c->backup, row.backup);
    EXPECT_STREQ(c->emptyMessage, row.message);
    // The kind comes from the command's own backup and mode, not from the expected row, so this
    // also ties the table to KindOf's rule: button 1007 has backup 0 and mode 3 and gives Picture,
    // button 1021 has backup 1 and gives RawBackup.
    EXPECT_EQ(ExportPlan::KindOf(c->backup, c->mode), row.kind);
  }
}

TEST(ExportCommands, TableHoldsEachButtonOnceAndNothingElse) {
  std::set<int> buttons;
  // The ids are gathered from the table itself, so a row with a new button makes the sets differ
  // even though no lookup asks for it.
  for (std::size_t i = 0; i < ExportPlan::kCommandCount; ++i) buttons.insert(ExportPlan::Commands()[i].button);
  EXPECT_EQ(buttons, (std::set<int>{1000, 1005, 1006, 1007, 1018, 1019, 1020, 1021}));
  // An id without a row gives null, not a neighbouring row. 1001 is the id of a list, which must
  // not be taken for a button, and 1008 and 1022 lie just past the ids in use.
  for (int other : {0, 1001, 1008, 1015, 1022, -1}) EXPECT_EQ(ExportPlan::FindCommand(other), nullptr) << other;
}

TEST(ExportCommands, OnlyModeThreeOfAConversionSavesPictures) {
  // Backup is the first argument and mode the second. Both are plain integers here, so swapping
  // them would compile.
  EXPECT_EQ(ExportPlan::KindOf(0, 0), JobKind::Avi);
  EXPECT_EQ(ExportPlan::KindOf(0, 1), JobKind::Avi);
  EXPECT_EQ(ExportPlan::KindOf(0, 2), JobKind::Avi);
  EXPECT_EQ(ExportPlan::KindOf(0, 3), JobKind::Picture);
  // A raw backup ignores the mode, even the picture mode.
  EXPECT_EQ(ExportPlan::KindOf(1, 3), JobKind::RawBackup);
  EXPECT_EQ(ExportPlan::KindOf(1, 0), JobKind::RawBackup);
}

struct Row {
  bool ticked;
  std::string name;
};

// Feeds a vector to CollectTicked in place of a list control: one callback answers whether row i
// is ticked, the other takes the row. The names come from the second callback and the count from
// the return value, so a test can check one against the other.
std::vector<std::string> Ticked(const std::vector<Row>& rows, int* count) {
  std::vector<std::string> names;
  *count = ExportPlan::CollectTicked(
      static_cast<int>(rows.size()), [&](int i) { return rows[static_cast<std::size_t>(i)].ticked; },
      [&](int i) { names.push_back(rows[static_cast<std::size_t>(i)].name); });
  return names;
}

TEST(ExportJobList, TickedRowsInListOrder) {
  // Starts at -1 so that a count that was never set cannot pass for a real one.
  int count = -1;
  const std::vector<Row> rows = {{false, "A"}, {true, "B"}, {false, "C"}, {true, "D"}, {true, "E"}};
  EXPECT_EQ(Ticked(rows, &count), (std::vector<std::string>{"B", "D", "E"}));
  EXPECT_EQ(count, 3);
}

TEST(ExportJobList, EveryRowTicked) {
  std::vector<Row> rows;
  std::vector<std::string> all;
  // 300 rows go past 256, so a count kept in a byte or a list capped at that size would show.
  for (int i = 0; i < 300; ++i) {
    rows.push_back({true, "R" + std::to_string(i)});
    all.push_back(rows.back().name);
  }
  int count = -1;
  EXPECT_EQ(Ticked(rows, &count), all);
  EXPECT_EQ(count, 300);
}

TEST(ExportJobList, NothingTickedAndEmptyListAreTheSame) {
  int count = -1;
  EXPECT_TRUE(Ticked({{false, "A"}, {false, "B"}}, &count).empty());
  EXPECT_EQ(count, 0);
  // Set back to -1, or the 0 left by the call before would satisfy the check for the empty list.
  count = -1;
  EXPECT_TRUE(Ticked({}, &count).empty());
  EXPECT_EQ(count, 0);
}

TEST(ExportJobList, NamesAreTakenAsTheyStand) {
  int count = 0;
  // Collecting does not judge names: the outer spaces stay, and the empty name keeps its place.
  // Refusing it is left to IsSafeFileName, and SkippedReport shows it as "(no name)".
  const std::vector<Row> rows = {{true, " spaced name "}, {true, ""}, {true, "ev0502_0744"}};
  EXPECT_EQ(Ticked(rows, &count), (std::vector<std::string>{" spaced name ", "", "ev0502_0744"}));
}

TEST(ExportBars, LowerBarStepsOneTwoZeroAndFillsAtTheEnd) {
  EXPECT_EQ(ExportPlan::kStepRange, 3);
  // The total is the number of jobs already done and the step is (i + 1) modulo 3: before job 4
  // that is {4, 5 % 3}, so {4, 2}. These steps stay below 3, and only AfterLastJob fills the lower
  // bar.
  const BarPositions expected[] = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 2}, {5, 0}};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ExportPlan::BeforeJob(i), expected[i]) << i;
  EXPECT_EQ(ExportPlan::AfterLastJob(1), (BarPositions{1, 3}));
  EXPECT_EQ(ExportPlan::AfterLastJob(3), (BarPositions{3, 3}));
}

TEST(ExportBars, TotalRangeIsSixteenBits) {
  EXPECT_EQ(ExportPlan::TotalRangeUpper(1), 1);
  EXPECT_EQ(ExportPlan::TotalRangeUpper(3), 3);
  EXPECT_EQ(ExportPlan::TotalRangeUpper(65535), 65535);
  // Only the low 16 bits of the count remain: 65536 is 0x10000 and gives 0, 65537 is 0x10001 and
  // gives 1.
  EXPECT_EQ(ExportPlan::TotalRangeUpper(65536), 0);
  EXPECT_EQ(ExportPlan::TotalRangeUpper(65537), 1);
}

struct NameCase {
  std::string name;
  bool safe;
};

// Shows the bytes of a failing name, since several cases hold control characters or double-byte
// text that would be unreadable as printed.
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
  os << '"';
  // The byte must be unsigned: as a signed char, 0xBB would be negative and print as ffffffbb.
  // Going back to decimal after each byte keeps the stream's later numbers unaffected.
  for (unsigned char ch : c.name) {
    if (ch < 0x20 || ch >= 0x7F)
      os << "\\x" << std::hex << static_cast<int>(ch) << std::dec;
    else
      os << ch;
  }
  return os << '"';
}

// The four groups below supply the names, and each name runs as a test of its own.
class RecordingNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordingNames, SafeOnlyWhenTheNameStaysAFileInTheFolder) {
  const NameCase& c = GetParam();
  EXPECT_EQ(ExportPlan::IsSafeFileName(c.name), c.safe);
  // The marker shows that a refused name leaves the caller's string as it was.
  std::string path = "untouched";
  // This expects PicturePath to agree with IsSafeFileName. A safe name that grows too long once
  // ".jpg" is added breaks that agreement, so such a case belongs in LongestNameFillsThePathLimit
  // and not in these groups.
  EXPECT_EQ(ExportPlan::PicturePath(c.name, &path), c.safe);
  if (c.safe) {
    EXPECT_EQ(path, std::string("C:\\DizodOda\\") + ExportPlan::PictureFileName(c.name));
    // Strictly less, because kMaxPath also counts the terminating zero.
    EXPECT_LT(path.size(), ExportPlan::kMaxPath);
  } else {
    EXPECT_EQ(path, "untouched");
  }
}

// The length is given because a plain C string would end at the zero byte and leave "PH05", a safe
// name. The nine bytes are PH05, the zero and .jpg.
std::string WithNul() { return std::string("PH05\0.jpg", 9); }

// Many of these come close to a refused form: CONSOLE, COM10 and xCON contain a device name
// without being one, "..a" starts with dots but names a file, and the last case has exactly the
// greatest length allowed.
INSTANTIATE_TEST_SUITE_P(Ordinary, RecordingNames,
                         ::testing::Values(NameCase{"EV0501_0915", true}, NameCase{"PH0501_0920.jpg", true},
                                           NameCase{"ph0502_0805.jpg", true}, NameCase{"a", true},
                                           NameCase{"name with space", true}, NameCase{" leading", true},
                                           NameCase{"a.b.c", true}, NameCase{"..a", true}, NameCase{"~$tmp", true},
                                           NameCase{"\xBB\xE7\xC1\xF8.jpg", true},  // 사진.jpg in code page 949
                                           NameCase{"CONSOLE", true}, NameCase{"NULL.jpg", true}, NameCase{"COM", true},
                                           NameCase{"COM10", true}, NameCase{"LPTX", true}, NameCase{"xCON", true},
                                           NameCase{"AUX_0501", true},
                                           NameCase{std::string(ExportPlan::kMaxNameLength, 'n'), true}));

// Besides separators and dot names, a colon is enough for refusal: "C:evil" is relative to the
// current folder of drive C, and "photo.jpg:stream" names a second data stream of photo.jpg. The
// empty name would leave the path of the folder itself.
INSTANTIATE_TEST_SUITE_P(LeaveTheFolder, RecordingNames,
                         ::testing::Values(NameCase{"", false}, NameCase{".", false}, NameCase{"..", false},
                                           NameCase{"...", false}, NameCase{"..\\evil.jpg", false},
                                           NameCase{"../evil.jpg", false}, NameCase{"a\\b", false},
                                           NameCase{"a/b", false}, NameCase{"\\\\server\\share", false},
                                           NameCase{"C:evil", false}, NameCase{"D:\\x.jpg", false},
                                           NameCase{"photo.jpg:stream", false}, NameCase{"photo.jpg::$DATA", false}));

// Windows drops a trailing dot or space, so "photo.jpg." would land on photo.jpg under a name
// nobody checked. In "tab\there" the escape is the tab, followed by "here".
INSTANTIATE_TEST_SUITE_P(ForbiddenCharacters, RecordingNames,
                         ::testing::Values(NameCase{"a*b", false}, NameCase{"a?b", false}, NameCase{"a\"b", false},
                                           NameCase{"a<b", false}, NameCase{"a>b", false}, NameCase{"a|b", false},
                                           NameCase{"tab\there", false}, NameCase{"line\nfeed", false},
                                           NameCase{"\x01x", false}, NameCase{"x\x1f", false}, NameCase{"x\x7f", false},
                                           NameCase{WithNul(), false}, NameCase{"trailing.", false},
                                           NameCase{"trailing ", false}, NameCase{"photo.jpg.", false},
                                           NameCase{std::string(ExportPlan::kMaxNameLength + 1, 'n'), false},
                                           NameCase{std::string(5000, 'n'), false}));

// Windows takes these names as devices in whatever folder they stand, without regard to case and
// even with an extension. So the part before the first dot decides, less its trailing spaces:
// "nul.tar.gz" counts as NUL and "CON .txt" as CON.
INSTANTIATE_TEST_SUITE_P(Devices, RecordingNames,
                         ::testing::Values(NameCase{"CON", false}, NameCase{"con", false}, NameCase{"Nul", false},
                                           NameCase{"PRN", false}, NameCase{"AUX", false}, NameCase{"NUL.jpg", false},
                                           NameCase{"nul.tar.gz", false}, NameCase{"CON .txt", false},
                                           NameCase{"COM1", false}, NameCase{"com9.jpg", false},
                                           NameCase{"COM0", false}, NameCase{"LPT1", false},
                                           NameCase{"lpt5.avi", false}, NameCase{"CONIN$", false},
                                           NameCase{"conout$.x", false},
                                           NameCase{"COM\xA9\xF6", false}));  // a double-byte character after COM

TEST(PicturePath, FolderFollowedDirectlyByTheName) {
  std::string path;
  ASSERT_TRUE(ExportPlan::PicturePath("PH0501_0920.jpg", &path));
  EXPECT_EQ(path, "C:\\DizodOda\\PH0501_0920.jpg");
  // Nothing is added: a name without an extension gives a file without one.
  ASSERT_TRUE(ExportPlan::PicturePath("EV0501_0915", &path));
  EXPECT_EQ(path, "C:\\DizodOda\\EV0501_0915");
  // Without a place for the path the answer is false, even though the name itself is safe.
  EXPECT_FALSE(ExportPlan::PicturePath("x", nullptr));
}

// A card chooses its photos' names; the saved file is always a picture.
TEST(PicturePath, APictureNeverGetsAnotherExtension) {
  // The last extension decides, without regard to case: .jpg and .jpeg stay as written, no
  // extension stays none, and any other gets .jpg added. It is added, not exchanged, so x.exe and
  // x.url remain two files. In "x.jpg.exe" the inner .jpg does not count, and in "a.b c" the
  // extension is "b c".
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"PH0501_0920.jpg", "PH0501_0920.jpg"},
      {"PH0501_0920.JPG", "PH0501_0920.JPG"},
      {"ph.Jpeg", "ph.Jpeg"},
      {"PH0501_0920", "PH0501_0920"},
      {"x.exe", "x.exe.jpg"},
      {"COMCTL32.DLL", "COMCTL32.DLL.jpg"},
      {"x.url", "x.url.jpg"},
      {"EV0501_0915.avi", "EV0501_0915.avi.jpg"},
      {"x.jpg.exe", "x.jpg.exe.jpg"},
      {"x.jpgx", "x.jpgx.jpg"},
      {".exe", ".exe.jpg"},
      {"a.b c", "a.b c.jpg"},
      {"\xBB\xE7\xC1\xF8.bat", "\xBB\xE7\xC1\xF8.bat.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExportPlan::PictureFileName(c.name), c.file) << c.name;
    std::string path;
    ASSERT_TRUE(ExportPlan::PicturePath(c.name, &path)) << c.name;
    EXPECT_EQ(path, std::string("C:\\DizodOda\\") + c.file);
  }
}

TEST(PicturePath, LongestNameFillsThePathLimit) {
  std::string path;
  ASSERT_TRUE(ExportPlan::PicturePath(std::string(ExportPlan::kMaxNameLength, 'n'), &path));
  // The one extra character is the terminating zero. The folder takes 12 characters, so the
  // longest name is kMaxPath less 13.
  EXPECT_EQ(path.size() + 1, ExportPlan::kMaxPath);
  // A safe name whose picture name (with ".jpg") no longer fits is refused.
  const std::string longAvi = std::string(ExportPlan::kMaxNameLength - 4, 'n') + ".avi";
  // Exactly kMaxNameLength characters, so the name passes on its own and only the added .jpg
  // carries the path four over the limit.
  EXPECT_TRUE(ExportPlan::IsSafeFileName(longAvi));
  path = "untouched";
  EXPECT_FALSE(ExportPlan::PicturePath(longAvi, &path));
  EXPECT_EQ(path, "untouched");
  // Dropping four leading characters makes just enough room for the .jpg, so this path fills the
  // limit exactly.
  EXPECT_TRUE(ExportPlan::PicturePath(longAvi.substr(4), &path));
}

TEST(PictureCount, WithinTheOneMebibyteBuffer) {
  EXPECT_EQ(QOR_PICTURE_BUFFER_SIZE, 1048576u);
  EXPECT_TRUE(ExportPlan::PictureFits(0));
  EXPECT_TRUE(ExportPlan::PictureFits(1201));
  EXPECT_TRUE(ExportPlan::PictureFits(1048576));
  EXPECT_FALSE(ExportPlan::PictureFits(1048577));
  // Counts with the top bit set would be negative as signed numbers and pass a signed comparison
  // with the buffer size, so the check must stay unsigned.
  EXPECT_FALSE(ExportPlan::PictureFits(0x80000000u));
  EXPECT_FALSE(ExportPlan::PictureFits(0xFFFFFFFFu));
}

TEST(CompletionPrompt, NamesTheFolderWithItsBackslashBeforeTheFullStop) {
  EXPECT_EQ(ExportPlan::CompletionPrompt(),
            "Save the conversion is complete.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?");
  EXPECT_STREQ(ExportPlan::kPromptTitle, "Saved");
  EXPECT_STREQ(ExportPlan::kErrorTitle, "Error");
  // The closing backslash is part of the constant: paths are made by putting the name straight
  // after it.
  EXPECT_STREQ(ExportPlan::kFolder, "C:\\DizodOda\\");
}

TEST(CompletionPrompt, SaysTheCompletionOnlyWhenEveryRecordingWasHandedOver) {
  // The first argument counts the recordings skipped, the second those in the run. With none
  // skipped the full message stands, even for a run of 0.
  EXPECT_EQ(ExportPlan::CompletionPrompt(0, 3), ExportPlan::CompletionPrompt());
  EXPECT_EQ(ExportPlan::CompletionPrompt(0, 0), ExportPlan::CompletionPrompt());
  EXPECT_EQ(ExportPlan::CompletionPrompt(1, 3),
            "The other recordings were exported.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?");
  EXPECT_EQ(ExportPlan::CompletionPrompt(3, 3),
            "No recording was exported.\nThe folder is C:\\DizodOda\\. Do you want to open the folder?");
}

TEST(SkippedReport, NamesEachRecordingWithItsReason) {
  using ExportPlan::NotExported;
  EXPECT_EQ(ExportPlan::SkippedReport({{"..\\escape.jpg", NotExported::kUnsafeName}}),
            "This recording was not exported:\n..\\escape.jpg: its name is not a plain file name");
  // More than one entry changes the heading to the plural. The entries keep the order given, and
  // the text ends without a line break.
  EXPECT_EQ(ExportPlan::SkippedReport({{"P1.jpg", NotExported::kPictureCountRefused},
                                       {"P2.jpg", NotExported::kNoMemory},
                                       {"P3.jpg", NotExported::kPictureNotWritten},
                                       {"", NotExported::kUnsafeName}}),
            "These recordings were not exported:"
            "\nP1.jpg: the library reported a picture larger than it can be; nothing was written"
            "\nP2.jpg: there was not enough memory for the picture"
            "\nP3.jpg: its picture file could not be written"
            "\n(no name): its name is not a plain file name");
}

TEST(SkippedReport, ShowsControlBytesAsQuestionMarksAndKeepsLongListsShort) {
  using ExportPlan::NotExported;
  // The literal is split because "\x01b" would be read as the single byte 0x1B. The six bytes are
  // a, 0x01, b, the line feed, c and 0x7F, and three of them become question marks.
  const std::string withControls = std::string(
      "a\x01"
      "b\nc\x7F",
      6);
  EXPECT_EQ(ExportPlan::SkippedReport({{withControls, NotExported::kUnsafeName}}),
            "This recording was not exported:\na?b?c?: its name is not a plain file name");
  // A name of 70 characters is cut to its first 60, followed by three dots.
  const std::string longName(70, 'x');
  EXPECT_EQ(ExportPlan::SkippedReport({{longName, NotExported::kUnsafeName}}),
            "This recording was not exported:\n" + std::string(60, 'x') + "...: its name is not a plain file name");

  std::vector<ExportPlan::Skipped> many;
  // Of the 23 entries the report shows 20, N0 to N19, and counts the other 3 in its last line.
  for (int i = 0; i < 23; ++i) many.push_back({"N" + std::to_string(i), NotExported::kUnsafeName});
  const std::string report = ExportPlan::SkippedReport(many);
  EXPECT_NE(report.find("\nN19: "), std::string::npos);
  EXPECT_EQ(report.find("\nN20: "), std::string::npos);
  const std::string tail = "\n... and 3 more";
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
}

// The run's room: the recordings' sizes and a mebibyte besides, with no
// wrap-around near the top of 64 bits.
TEST(ExportRun, RoomForTheRecordingsAndAMebibyte) {
  const std::uint64_t kMiB = 1 << 20;
  struct Case {
    std::uint64_t needed, free;
    bool room;
  };
  // Needed plus one mebibyte must be at most what is free, and equality is enough. With both at
  // the 64-bit maximum, a plain sum would wrap to 1048575 and seem to fit. In the last row the sum
  // is exactly the maximum, which does fit.
  const Case cases[] = {
      {0, kMiB, true},
      {0, kMiB - 1, false},
      {10 * kMiB, 11 * kMiB, true},
      {10 * kMiB + 1, 11 * kMiB, false},
      {UINT64_MAX, UINT64_MAX, false},
      {UINT64_MAX - kMiB, UINT64_MAX, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportPlan::RoomFor(c.needed, c.free), c.room) << c.needed << " " << c.free;
}

TEST(ExportRun, FailuresAreSaidInWordsThatNameTheFolderAndTheSizes) {
  using ExportPlan::RunFailure;
  // The arguments are needed, then free, while the sentence names the free space first. The size
  // shown is the one passed in, without the extra mebibyte that RoomFor asks for.
  EXPECT_EQ(ExportPlan::RunFailureText(RunFailure::kNoRoom, 150u << 20, 100u << 20),
            "The disk of C:\\DizodOda\\ has 100 MB free, and the ticked recordings need 150 MB, so nothing was "
            "saved. Please make room or tick fewer.");
  EXPECT_NE(ExportPlan::RunFailureText(RunFailure::kNoRoom, 1, 0).find("need 1 MB"), std::string::npos)
      << "a part of a megabyte counts as one";
  for (RunFailure f :
       {RunFailure::kNoFolder, RunFailure::kBusy, RunFailure::kManifestUnreadable, RunFailure::kManifestNotWritten}) {
    const std::string text = ExportPlan::RunFailureText(f);
    EXPECT_NE(text.find("C:\\DizodOda\\"), std::string::npos) << text;
  }
  // No failure gives no text.
  EXPECT_TRUE(ExportPlan::RunFailureText(RunFailure::kNone).empty());
}

TEST(ExportRun, EveryReasonIsSaid) {
  using ExportPlan::NotExported;
  // The reasons are listed by hand, so a new value of NotExported is checked only once it is added
  // here. More than ten characters is a low bar that an empty or token text fails.
  for (NotExported why :
       {NotExported::kUnsafeName, NotExported::kPictureCountRefused, NotExported::kNoMemory,
        NotExported::kPictureNotWritten, NotExported::kNoPicture, NotExported::kNoFile, NotExported::kEmptyFile,
        NotExported::kCardRemoved, NotExported::kDiskFull, NotExported::kCardGone, NotExported::kNotReadBack,
        NotExported::kNotSetAside, NotExported::kStopped, NotExported::kLinkInTheWay, NotExported::kReservedName,
        NotExported::kNoWorkingFile, NotExported::kManifestNotWritten, NotExported::kNotRenamed})
    EXPECT_GT(std::string(ExportPlan::Reason(why)).size(), 10u) << static_cast<int>(why);
}

// The names an export keeps for its own files are never a recording's
// file, whatever the card calls it.
TEST(ExportRun, ReservedNamesAreTheExportsOwn) {
  // Upper and lower case count as the same. The manifest's names are matched whole, the working
  // files by their ending.
  for (const char* own : {"manifest.sha256", "MANIFEST.SHA256.LOCK", "manifest.sha256.new", "EV1.avi.qorkeep",
                          "P1.jpg.QorPart", "EV1.avi.incomplete"})
    EXPECT_TRUE(ExportPlan::IsReservedFileName(own)) << own;
  // A reserved word elsewhere in the name does no harm: "EV1.qorkeep.avi" ends in .avi, and
  // "manifest.sha256.jpg" is not the manifest.
  for (const char* file : {"manifest.sha256.jpg", "EV1.qorkeep.avi", "manifest", "EV1.avi"})
    EXPECT_FALSE(ExportPlan::IsReservedFileName(file)) << file;
  // Whatever the card's name, what an export writes is no reserved name.
  for (const char* name : {"manifest.sha256", "manifest.sha256.lock", "X.avi.qorkeep", "X.qorpart", "Y.incomplete"})
    for (ExportPlan::JobKind kind :
         {ExportPlan::JobKind::Avi, ExportPlan::JobKind::Picture, ExportPlan::JobKind::RawBackup})
      for (const std::string& file : ExportPlan::TargetFileNames(name, kind))
        EXPECT_FALSE(ExportPlan::IsReservedFileName(file)) << name << " -> " << file;
}

TEST(ExportRun, WhatAMendDidIsSaidWithTheFilesNames) {
  using W = ExportPlan::Mended::What;
  // The first name is the file as it was found, the second the name it was to get. That order
  // holds even when the renaming failed.
  EXPECT_EQ(ExportPlan::MendedText({W::kPutBack, "EV1.avi.qorkeep", "EV1.avi"}),
            "EV1.avi.qorkeep: an earlier file, put back as EV1.avi");
  EXPECT_EQ(ExportPlan::MendedText({W::kIncomplete, "EV1.avi", "EV1.avi.incomplete"}),
            "EV1.avi: unfinished, kept as EV1.avi.incomplete");
  EXPECT_EQ(ExportPlan::MendedText({W::kNotMoved, "EV1.avi", "EV1.avi.incomplete"}),
            "EV1.avi: could not be renamed to EV1.avi.incomplete (another program may hold it); the next export "
            "tries again");
  const std::vector<ExportPlan::Mended> many(25, {W::kRetired, "EV1.avi.qorkeep", "EV1.avi"});
  const std::string report = ExportPlan::MendedReport(many);
  // Twenty entries and the closing line bring one line break each, 21 in all, and 25 less 20
  // leaves the 5 of the last line.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 21);
  EXPECT_NE(report.find("... and 5 more"), std::string::npos) << report;
}

// The progress dialog finds a mode's category and the console a category's
// mode: both ways as the buttons' table pairs them; a number that is none
// counts as Event's list and Normal's mode.
TEST(ExportRun, ModesAndCategoriesMapBothWays) {
  for (const CommandRow& row : kTable) {
    // Backup rows hold a filler mode of 0, which would wrongly pair the Event category with
    // Normal's mode.
    if (!row.convert) continue;
    EXPECT_EQ(ExportPlan::CategoryOfMode(row.mode), row.category) << "mode " << row.mode;
    EXPECT_EQ(ExportPlan::ModeOfCategory(row.category), row.mode) << "category " << row.category;
  }
  // The two fallbacks do not undo each other: an unknown number gives Event's category one way and
  // Normal's mode the other, so a round trip through both holds only for the table's own values.
  for (int none : {-1, 4, 255}) {
    EXPECT_EQ(ExportPlan::CategoryOfMode(none), 0) << none;
    EXPECT_EQ(ExportPlan::ModeOfCategory(none), ExportPlan::ModeNormal) << none;
  }
}

}  // namespace
