/*
 * Feeds short card descriptions to ParseCard and compares the resulting Card with the expected
 * fields, counts and faults. A line that does not fit must raise rejectedLines and change nothing
 * else, so that the good lines beside it still count. Parsed cards then go to the helpers that the
 * library's exports call, such as FillFileList, FindRecording, FillFileInfo and MakeFaultOf, and
 * their output is checked down to single bytes where the layout matters. The exports themselves
 * are not called, and only the last test reads a card from disk.
 */
#include "card.h"
#include "QorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using qorcard::Card;
using qorcard::ParseCard;
using qorcard::Recording;

// The twelve numbers after the kind letter are told apart by position alone, so each has a value
// of its own here: two fields swapped in the parser would show. The comment line, the blank line
// and the CRLF ends must not count as rejected.
TEST(CardDescription, ReadsEveryFieldOfARecordingLine) {
  Card card = ParseCard(
      "# a comment\r\n"
      "disk 5\r\n"
      "\r\n"
      "Event EV0001 E 52428800 60 30 1800 1799 41943040 10485760 1080 720 1920 1280 -12\r\n");
  EXPECT_EQ(card.disk, 5);
  EXPECT_EQ(card.rejectedLines, 0);
  ASSERT_EQ(card.recordings.size(), 1u);
  const Recording& r = card.recordings[0];
  EXPECT_EQ(r.category, QorCategoryEvent);
  EXPECT_EQ(r.name, "EV0001");
  EXPECT_EQ(r.kind, 'E');
  EXPECT_EQ(r.size, 52428800u);
  // A size written in the line has to stand: LoadCard replaces the size of a recording that has
  // this flag set with the length of its payload file, or with 0 when there is none.
  EXPECT_FALSE(r.sizeFromPayload);
  EXPECT_EQ(r.seconds, 60u);
  EXPECT_EQ(r.fps, 30);
  EXPECT_EQ(r.frontFrames, 1800);
  EXPECT_EQ(r.rearFrames, 1799);
  EXPECT_EQ(r.frontSize, 41943040u);
  EXPECT_EQ(r.rearSize, 10485760u);
  EXPECT_EQ(r.frontHeight, 1080);
  EXPECT_EQ(r.rearHeight, 720);
  EXPECT_EQ(r.frontWidth, 1920);
  EXPECT_EQ(r.rearWidth, 1280);
  EXPECT_EQ(r.gSensor, -12);
}

// A recording line may stop after the kind letter or after any number shown here, and the fields
// left out stay 0. Category words are matched in any letter case, and a name may carry its own
// extension.
TEST(CardDescription, DefaultsWithoutDiskLineAndOptionalFields) {
  Card card = ParseCard("photo PH1.jpg J\nnormal NO1 I 4096\n");
  EXPECT_EQ(card.disk, qorcard::kDefaultDisk);
  ASSERT_EQ(card.recordings.size(), 2u);
  EXPECT_EQ(card.recordings[0].category, QorCategoryPhoto);
  EXPECT_EQ(card.recordings[0].size, 0u);
  EXPECT_EQ(card.recordings[1].category, QorCategoryNormal);
  EXPECT_EQ(card.recordings[1].size, 4096u);
  EXPECT_EQ(card.recordings[1].seconds, 0u);
  EXPECT_EQ(card.recordings[1].gSensor, 0);
}

// Tabs, vertical tabs and form feeds part words just as spaces do: the first line reads as Event,
// A, E, 5. A line of blanks alone is skipped and not rejected, and "disk 3" counts although the
// text ends without a line break.
TEST(CardDescription, WordsAreSeparatedByAnyBlanksAndTheLastLineNeedsNoEnd) {
  Card card = ParseCard("\tEvent \t A\vE  5\f\r\n\n   \r\n  disk\t3");
  EXPECT_EQ(card.rejectedLines, 0);
  EXPECT_EQ(card.disk, 3);
  ASSERT_EQ(card.recordings.size(), 1u);
  EXPECT_EQ(card.recordings[0].name, "A");
  EXPECT_EQ(card.recordings[0].kind, 'E');
  EXPECT_EQ(card.recordings[0].size, 5u);
}

// One description line, parsed alone, so that the counts of recordings and of rejected lines are
// each 0 or 1.
struct LineCase {
  const char* line;
  bool accepted;
};

class CardLine : public ::testing::TestWithParam<LineCase> {};

// A fault in a late field must drop the recording as a whole. "Event A E 1 1 256" has a good name,
// size and seconds, yet it leaves no recording behind, only one rejected line.
TEST_P(CardLine, IsAcceptedOrRejectedWhole) {
  Card card = ParseCard(GetParam().line);
  EXPECT_EQ(card.recordings.size(), GetParam().accepted ? 1u : 0u) << GetParam().line;
  EXPECT_EQ(card.rejectedLines, GetParam().accepted ? 0 : 1) << GetParam().line;
}

// The pairs stand on both sides of each limit: 15 characters for a name, 32 bits unsigned for the
// size, 255 for the frame rate, 65535 for a frame count, 32 bits signed for the last number. Names
// with a slash, backslash or colon, and the name "..", are refused because PayloadPath joins the
// name to the card folder. The last case has all twelve numbers, so its extra word is one too
// many.
INSTANTIATE_TEST_SUITE_P(Lines, CardLine,
                         ::testing::Values(LineCase{"0 A E", true}, LineCase{"3 A j", true}, LineCase{"PARK A M", true},
                                           LineCase{"4 A E", false},                   // no such category
                                           LineCase{"Events A E", false},              // unknown word
                                           LineCase{"Event A EE", false},              // kind is one letter
                                           LineCase{"Event A", false},                 // kind missing
                                           LineCase{"Event 123456789012345 E", true},  // 15 characters fit the entry
                                           LineCase{"Event 1234567890123456 E", false},
                                           LineCase{"Event ..\\x E", false}, LineCase{"Event a/b E", false},
                                           LineCase{"Event C:x E", false}, LineCase{"Event .. E", false},
                                           LineCase{"Event A E -", true}, LineCase{"Event A E 4294967295", true},
                                           LineCase{"Event A E 4294967296", false}, LineCase{"Event A E -1", false},
                                           LineCase{"Event A E 12x", false}, LineCase{"Event A E 1 1 255", true},
                                           LineCase{"Event A E 1 1 256", false},
                                           LineCase{"Event A E 1 1 30 65535", true},
                                           LineCase{"Event A E 1 1 30 65536", false},
                                           LineCase{"Event A E 1 1 1 1 1 1 1 1 1 1 1 -2147483648", true},
                                           LineCase{"Event A E 1 1 1 1 1 1 1 1 1 1 1 2147483648", false},
                                           LineCase{"Event A E 1 1 1 1 1 1 1 1 1 1 1 1 extra", false}));

// The disk number is handed out as one byte by QOR_Check_Qor_Device, so 256 does not fit. A
// refused disk line leaves the default in place and does not stop the reading of the lines after
// it.
TEST(CardDescription, RejectsBadDiskLinesButKeepsTheRest) {
  Card card = ParseCard("disk 256\ndisk x\nEvent A E\n");
  EXPECT_EQ(card.disk, qorcard::kDefaultDisk);
  EXPECT_EQ(card.rejectedLines, 2);
  EXPECT_EQ(card.recordings.size(), 1u);
}

// "make" lines are read by every variant; letter case tells names apart.
TEST(MakeLines, NameTheirRecordingExactlyAndRejectWhatDoesNotFit) {
  // The last three lines are refused: one has no fault word, one an unknown word, one a word too
  // many. So "make EV1 short extra" must not replace the earlier "nothing" for EV1. A make line
  // may also name a recording that the card does not list, as PH.jpg here.
  const Card card = ParseCard(
      "Event EV1 E\nmake EV1 nothing\nmake ev1 short\nmake PH.jpg pull\n"
      "make EV1\nmake EV1 late\nmake EV1 short extra\n");
  EXPECT_EQ(card.rejectedLines, 3);
  EXPECT_EQ(qorcard::MakeFaultOf(card, "EV1"), qorcard::MakeFault::kNothing);
  EXPECT_EQ(qorcard::MakeFaultOf(card, "ev1"), qorcard::MakeFault::kShort);
  EXPECT_EQ(qorcard::MakeFaultOf(card, "PH.jpg"), qorcard::MakeFault::kPull);
  EXPECT_EQ(qorcard::MakeFaultOf(card, "Ev1"), qorcard::MakeFault::kNone);
  // QOR_Make_Picture_File passes its caller's name on unchecked, so a null name has to mean no
  // fault.
  EXPECT_EQ(qorcard::MakeFaultOf(card, nullptr), qorcard::MakeFault::kNone);
  EXPECT_EQ(qorcard::MadeLength(qorcard::MakeFault::kNone, 7), 7u);
  EXPECT_EQ(qorcard::MadeLength(qorcard::MakeFault::kNothing, 7), 0u);
  // Half of the bytes, rounded down: 7 / 2 gives 3. A pulled card cuts the output at the same
  // place.
  EXPECT_EQ(qorcard::MadeLength(qorcard::MakeFault::kShort, 7), 3u);
  EXPECT_EQ(qorcard::MadeLength(qorcard::MakeFault::kPull, 7), 3u);
}

// How the library behaves is said by the card's lines, read by the one
// build: a card without them gets a plain, safe library.
struct BehaviourCase {
  // May hold several lines. A text that is not accepted has to be a single line, since the test
  // expects exactly one rejection for it.
  const char* text;
  bool accepted;
  bool out;
  bool createFails;
  bool makeAnyName;
  DWORD delayMs[qorcard::kDelayedEntries];  // check, count, list, make
};

class BehaviourLine : public ::testing::TestWithParam<BehaviourCase> {};

TEST_P(BehaviourLine, SetsWhatItSaysAndNothingElse) {
  const BehaviourCase& c = GetParam();
  // The recording added after the text shows that neither a refused line nor "card out" costs the
  // lines that follow. A card that is out is still parsed in full; it is LoadCard that then
  // reports it as absent.
  const Card card = ParseCard(std::string(c.text) + "\nEvent A E\n");
  EXPECT_EQ(card.rejectedLines, c.accepted ? 0 : 1);
  EXPECT_EQ(card.recordings.size(), 1u) << "the recording beside it is read";
  EXPECT_EQ(card.out, c.out);
  EXPECT_EQ(card.createFails, c.createFails);
  EXPECT_EQ(card.hostility.makeAnyName, c.makeAnyName);
  // The order must match the columns of delayMs, because the loop pairs the two arrays by index.
  const qorcard::Delayed entries[] = {qorcard::Delayed::kCheck, qorcard::Delayed::kCount, qorcard::Delayed::kList,
                                      qorcard::Delayed::kMake};
  for (int i = 0; i < qorcard::kDelayedEntries; ++i) EXPECT_EQ(card.DelayMs(entries[i]), c.delayMs[i]) << i;
}

// A delay runs from 0 to 600000 milliseconds, ten minutes, both ends included. Of two delay lines
// for the same entry the later one wins, so 10 and then 20 gives 20. A refused line leaves every
// setting at its default, which the zeros and false values in those rows check.
INSTANTIATE_TEST_SUITE_P(
    Lines, BehaviourLine,
    ::testing::Values(BehaviourCase{"# none", true, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay check 300", true, false, false, false, {300, 0, 0, 0}},
                      BehaviourCase{"delay count 1", true, false, false, false, {0, 1, 0, 0}},
                      BehaviourCase{"delay list 1500", true, false, false, false, {0, 0, 1500, 0}},
                      BehaviourCase{"delay make 600000", true, false, false, false, {0, 0, 0, 600000}},
                      BehaviourCase{"delay make 0", true, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay check 10\ndelay check 20", true, false, false, false, {20, 0, 0, 0}},
                      BehaviourCase{"delay make 600001", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay open 10", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay check", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay check -1", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"delay check 1 2", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"hostile block check 10", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"card out", true, true, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"card in", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"card out now", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"create fails", true, false, true, false, {0, 0, 0, 0}},
                      BehaviourCase{"create works", false, false, false, false, {0, 0, 0, 0}},
                      BehaviourCase{"hostile make-any-name", true, false, false, true, {0, 0, 0, 0}},
                      BehaviourCase{"hostile make-any-name yes", false, false, false, false, {0, 0, 0, 0}}));

TEST(HostileLines, NoneMakeAPlainLibrary) {
  // Binding the reference to a member of the returned Card keeps that whole temporary alive until
  // the test ends. A make line is not a hostile line, so it must leave all of these switches off.
  const qorcard::Hostility& plain = ParseCard("Event A E\nmake A short\n").hostility;
  EXPECT_FALSE(plain.counts);
  EXPECT_FALSE(plain.claim);
  EXPECT_FALSE(plain.pictureLength);
  EXPECT_FALSE(plain.makeAnyName);
  Card hostile = ParseCard("hostile counts 1 2 3 4\nhostile list-claim 5\nEvent A E\n");
  EXPECT_EQ(hostile.rejectedLines, 0);
  EXPECT_TRUE(hostile.hostility.counts);
  // The four counts are stored by category number, so index 3 is Photo's.
  EXPECT_EQ(hostile.hostility.count[3], 4);
  EXPECT_EQ(hostile.hostility.claimExtra, 5);
  EXPECT_EQ(hostile.recordings.size(), 1u);
}

// Counts and the claim are signed 32-bit numbers, while the picture length is unsigned. Both
// extremes must come through unchanged, since QOR_Get_File_Cnt returns such a count as it stands.
TEST(HostileLines, ReadEveryMisbehaviour) {
  Card card = ParseCard(
      "hostile counts 2147483647 -2147483648 0 -1\n"
      "hostile list-claim -7\n"
      "hostile picture-length 4294967295\n"
      "hostile make-any-name\n");
  EXPECT_EQ(card.rejectedLines, 0);
  const qorcard::Hostility& h = card.hostility;
  EXPECT_EQ(h.count[0], INT32_MAX);
  EXPECT_EQ(h.count[1], INT32_MIN);
  EXPECT_EQ(h.count[3], -1);
  EXPECT_EQ(h.claimExtra, -7);
  EXPECT_TRUE(h.pictureLength);
  EXPECT_EQ(h.pictureLengthValue, 0xFFFFFFFFu);
  EXPECT_TRUE(h.makeAnyName);
}

TEST(HostileLines, RejectWhatDoesNotFitAndKeepTheRest) {
  Card card = ParseCard(
      "hostile counts 1 2 3\n"             // one count missing
      "hostile counts 1 2 3 2147483648\n"  // beyond 32-bit signed
      "hostile list-claim\n"
      "hostile picture-length -1\n"
      "hostile block list 10\n"  // the delay line's earlier form
      "hostile make-any-name 1\n"
      "hostile entry Event 4\n"  // odd number of hex digits
      "hostile entry Event 4G\n"
      "hostile entry Event " +
      std::string(82, '4') +
      "\n"  // 41 bytes
      "hostile entry Eventful 41\n"
      "hostile entry Event 41 1 2 3\n"
      "hostile nonsense\n");
  // One for each line above, none of them accepted. The entry lines fail on a half byte, on a
  // digit that is not hexadecimal, on 41 bytes where 40 is the most, on an unknown category, and
  // on a third number after size and seconds.
  EXPECT_EQ(card.rejectedLines, 12);
  EXPECT_FALSE(card.hostility.counts);
  EXPECT_FALSE(card.hostility.claim);
  EXPECT_FALSE(card.hostility.pictureLength);
  EXPECT_FALSE(card.hostility.makeAnyName);
  EXPECT_TRUE(card.recordings.empty());
}

// Unlike a recording line, an entry line may give bytes that no proper name has, such as "..\x".
// Entries and recordings share one list in the order of their lines, so E1 stays second.
TEST(HostileLines, EntriesAreListedWithTheirBytesAsGiven) {
  std::string full;  // 40 bytes of 'A', none of them a terminator
  for (int i = 0; i < 40; ++i) full += "41";
  Card card = ParseCard(
      "hostile entry Event 2E2E5C7800000000000000000000000045 7 8\n"
      "Event E1 E 1 1\n"
      "hostile entry Event " +
      full + "\n");
  ASSERT_EQ(card.recordings.size(), 3u);
  EXPECT_EQ(card.recordings[0].name, "..\\x");
  EXPECT_EQ(card.recordings[0].kind, 'E');
  // The name ends at the first zero byte or, as here, with the last byte given.
  EXPECT_EQ(card.recordings[2].name, std::string(40, 'A'));
  QorFileEntry entries[3];
  DWORD size[3], seconds[3];
  // The fill makes bytes left unwritten visible: the first entry gives fewer than 40 bytes, and
  // the rest must come out as zero rather than 0x5A.
  std::memset(entries, 0x5A, sizeof entries);
  // The index array is null here, as a caller may leave it out.
  ASSERT_EQ(FillFileList(card, QorCategoryEvent, 3, entries, nullptr, size, seconds), 3);
  EXPECT_EQ(std::memcmp(entries[0].szName, "..\\x\0", 5), 0);
  EXPECT_EQ(entries[0].reserved[22], 0);
  EXPECT_EQ(size[0], 7u);
  EXPECT_EQ(seconds[0], 8u);
  EXPECT_STREQ(entries[1].szName, "E1");
  const unsigned char* last = reinterpret_cast<const unsigned char*>(&entries[2]);
  // All 40 bytes must arrive as given. A terminator forced into the name would lower the count to
  // 39.
  EXPECT_EQ(std::count(last, last + sizeof(QorFileEntry), 'A'), 40);
}

// With a claim set, the number filled no longer matters: capacity 10 and extra 7 give 17, although
// only 3 were filled. A sum outside 32 bits stops at the nearest limit, so 10 + INT32_MAX stays
// INT32_MAX instead of wrapping to a negative number.
TEST(HostileLines, ListClaimIsCapacityPlusTheExtraWithinThirtyTwoBits) {
  qorcard::Hostility h;
  EXPECT_EQ(qorcard::ClaimedCount(h, 10, 3), 3) << "no claim: what was filled";
  h.claim = true;
  h.claimExtra = 7;
  EXPECT_EQ(qorcard::ClaimedCount(h, 10, 3), 17);
  h.claimExtra = INT32_MAX;
  EXPECT_EQ(qorcard::ClaimedCount(h, 10, 3), INT32_MAX);
  h.claimExtra = INT32_MIN;
  EXPECT_EQ(qorcard::ClaimedCount(h, -10, 0), INT32_MIN);
  h.claimExtra = -1;
  EXPECT_EQ(qorcard::ClaimedCount(h, 0, 0), -1);
}

class CardAnswers : public ::testing::Test {
 protected:
  Card card = ParseCard(
      "Event E1 E 100 10\n"
      "Normal N1 I 200 20\n"
      "Event E2 e 300 30\n"
      "Event E3 I 400 40\n"
      "Photo P1 J 500\n");
};

TEST_F(CardAnswers, CountsPerCategory) {
  EXPECT_EQ(CountRecordings(card, QorCategoryEvent), 3);
  EXPECT_EQ(CountRecordings(card, QorCategoryNormal), 1);
  EXPECT_EQ(CountRecordings(card, QorCategoryPark), 0);
  EXPECT_EQ(CountRecordings(card, QorCategoryPhoto), 1);
  // One past the last category: the answer is 0, not an error.
  EXPECT_EQ(CountRecordings(card, 4), 0);
}

TEST_F(CardAnswers, ListFillsAtMostCapacityInDescriptionOrder) {
  QorFileEntry entries[4];
  DWORD index[4], size[4], seconds[4];
  // Both fills are marks: whatever still holds them after the call was not written.
  std::memset(entries, 0x5A, sizeof entries);
  std::fill(std::begin(size), std::end(size), 0xDEADBEEF);
  EXPECT_EQ(FillFileList(card, QorCategoryEvent, 2, entries, index, size, seconds), 2);
  EXPECT_STREQ(entries[0].szName, "E1");
  EXPECT_EQ(entries[0].cKind, 'E');
  EXPECT_STREQ(entries[1].szName, "E2");
  EXPECT_EQ(entries[1].cKind, 'e');
  EXPECT_EQ(index[1], 2u);
  EXPECT_EQ(size[1], 300u);
  EXPECT_EQ(seconds[1], 30u);
  // The third element lies beyond the capacity and stays untouched.
  EXPECT_EQ(static_cast<unsigned char>(entries[2].szName[0]), 0x5A);
  EXPECT_EQ(size[2], 0xDEADBEEF);
  // The whole entry is cleared: name padding and the rest are zero.
  EXPECT_EQ(entries[0].szName[15], 0);
  EXPECT_EQ(entries[0].reserved[22], 0);

  // A capacity above the number of matches is not used up: 8 are allowed, 3 are returned. The
  // three number arrays may be null.
  EXPECT_EQ(FillFileList(card, QorCategoryEvent, 8, entries, nullptr, nullptr, nullptr), 3);
  EXPECT_STREQ(entries[2].szName, "E3");
  EXPECT_EQ(entries[2].cKind, 'I');
  // Zero or negative capacity, or no entry array, fills nothing and returns 0.
  EXPECT_EQ(FillFileList(card, QorCategoryEvent, 0, entries, index, size, seconds), 0);
  EXPECT_EQ(FillFileList(card, QorCategoryEvent, -1, entries, index, size, seconds), 0);
  EXPECT_EQ(FillFileList(card, QorCategoryEvent, 3, nullptr, index, size, seconds), 0);
}

TEST_F(CardAnswers, FindsByCategoryAndName) {
  EXPECT_NE(FindRecording(card, QorCategoryEvent, "E3"), nullptr);
  // The name exists on the card, but under Event, so the search within Normal must miss it.
  // FindRecordingByName has no category to go by, as the make calls pass only a name.
  EXPECT_EQ(FindRecording(card, QorCategoryNormal, "E3"), nullptr);
  EXPECT_EQ(FindRecording(card, QorCategoryEvent, nullptr), nullptr);
  ASSERT_NE(FindRecordingByName(card, "P1"), nullptr);
  EXPECT_EQ(FindRecordingByName(card, "P1")->category, QorCategoryPhoto);
  EXPECT_EQ(FindRecordingByName(card, "P2"), nullptr);
}

// Reads a value at a byte offset instead of through a field, so that the test fixes the record's
// layout itself. Copying the bytes also works at offsets that are not aligned for T.
template <typename T>
T At(const QorFileInfo& info, size_t offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(&info) + offset, sizeof v);
  return v;
}

TEST(CardInfo, FillsTheRecordAtItsOffsetsAndClearsTheRest) {
  Card card = ParseCard("Event A E 1 1 29 1801 1802 300000 400000 1080 720 1920 1280 -7\n");
  QorFileInfo info;
  // Starting from 0xFF shows that bytes without a value of their own are set to 0, as checked at
  // offsets 0 and 391.
  std::memset(&info, 0xFF, sizeof info);
  FillFileInfo(card.recordings[0], &info);
  EXPECT_EQ(At<uint8_t>(info, 52), 29);
  EXPECT_EQ(At<uint16_t>(info, 68), 1801);
  EXPECT_EQ(At<uint16_t>(info, 70), 1802);
  // 300000 does not fit in 16 bits, so this also shows that the size takes four bytes.
  EXPECT_EQ(At<uint32_t>(info, 100), 300000u);
  EXPECT_EQ(At<uint32_t>(info, 104), 400000u);
  EXPECT_EQ(At<uint16_t>(info, 164), 1080);
  EXPECT_EQ(At<uint16_t>(info, 166), 720);
  EXPECT_EQ(At<uint16_t>(info, 196), 1920);
  EXPECT_EQ(At<uint16_t>(info, 198), 1280);
  EXPECT_EQ(At<int32_t>(info, 240), -7);
  EXPECT_EQ(At<uint8_t>(info, 0), 0);
  EXPECT_EQ(At<uint8_t>(info, 391), 0);
}

// A JPEG begins with the marker FF D8 and ends with FF D9. QOR_Make_Picture_File delivers this
// picture for a recording that has no payload file.
TEST(CardPictures, BuiltinPictureIsACompleteJpeg) {
  const auto& jpeg = qorcard::BuiltinJpeg();
  ASSERT_GT(jpeg.size(), 100u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
  EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);
}

TEST(CardPlaceholder, IsARiffContainerOfTheFormNamingTheRecording) {
  Recording rec;
  rec.name = "EV0001";
  auto bytes = qorcard::MakePlaceholder(rec, "AVI ");
  std::string s(bytes.begin(), bytes.end());
  // Keeps the fixed offsets read below inside the data.
  ASSERT_GE(s.size(), 20u);
  EXPECT_EQ(s.substr(0, 4), "RIFF");
  uint32_t riffSize = 0;
  std::memcpy(&riffSize, s.data() + 4, 4);
  // The RIFF length leaves out the tag and the length field themselves, 8 bytes together: a file
  // of 100 bytes says 92.
  EXPECT_EQ(riffSize, s.size() - 8);
  EXPECT_EQ(s.substr(8, 4), "AVI ");
  EXPECT_NE(s.find("EV0001"), std::string::npos);
}

TEST(CardDescription, SampleCardHasNoRejectedLines) {
  std::ifstream in(qortest::WinPath(QOR_SAMPLE_CARD_DIR "/card.txt"), std::ios::binary);
  // Without this stop a missing file would be parsed as an empty card.
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  Card card = ParseCard(text.str());
  EXPECT_EQ(card.rejectedLines, 0);
  // Has to be changed together with the sample card when recordings are added or removed.
  EXPECT_EQ(card.recordings.size(), 12u);
}

}  // namespace
