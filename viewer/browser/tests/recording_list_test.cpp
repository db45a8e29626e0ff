// The list loader's plain logic: kind letters, row and summary texts, a
// whole load against a scripted recorder library, including libraries that
// answer out of bounds, and the rows' way in batches into the lists.
#include "RecordingList.h"

#include "LoadFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using RecordingList::LoadResult;
using RecordingList::Row;

struct SizeCase {
  std::uint32_t bytes;
  const char* text;
};

class SizeTextTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTextTest, StepsAtOneKibibyteAndOneMebibyte) {
  EXPECT_EQ(RecordingList::SizeText(GetParam().bytes), GetParam().text);
}

// Both steps are taken above the boundary, not at it: 1024 stays in bytes and 1025 is the first
// kilobyte text. Quotients are cut, not rounded, so 1572864, which is one and a half mebibytes,
// reads 1M, and the largest 32-bit size, just short of 4096 mebibytes, reads 4095M. There is no
// gigabyte step here, unlike in the summary line.
INSTANTIATE_TEST_SUITE_P(Boundaries, SizeTextTest,
                         ::testing::Values(SizeCase{0, "0B"}, SizeCase{1024, "1024B"}, SizeCase{1025, "1K"},
                                           SizeCase{1048576, "1024K"}, SizeCase{1048577, "1M"}, SizeCase{1572864, "1M"},
                                           SizeCase{62914560, "60M"}, SizeCase{0xFFFFFFFFu, "4095M"}));

TEST(DurationText, SecondsWithAtLeastTwoDigitsAndNoMinutes) {
  EXPECT_EQ(RecordingList::DurationText(0), "00Sec");
  EXPECT_EQ(RecordingList::DurationText(7), "07Sec");
  EXPECT_EQ(RecordingList::DurationText(60), "60Sec");
  EXPECT_EQ(RecordingList::DurationText(125), "125Sec");
  // The top of the unsigned range has to be printed as unsigned; formatted as a signed number it
  // would come out as -1.
  EXPECT_EQ(RecordingList::DurationText(0xFFFFFFFFu), "4294967295Sec");
}

TEST(CategoryOfKind, NamedLettersChooseTheirListOthersKeepTheCurrentOne) {
  struct Case {
    unsigned char kind;
    int list;
  };
  const Case named[] = {{'E', 0}, {'e', 0}, {'I', 1}, {'M', 2}, {'P', 2}, {'J', 3}, {'j', 3}};
  for (const Case& c : named) {
    // Each named letter is tried from all four current lists, to show that the result does not
    // depend on where the entry before it went.
    for (int current = 0; current < 4; ++current)
      EXPECT_EQ(RecordingList::CategoryOfKind(c.kind, current), c.list) << c.kind << " after " << current;
  }
  // The loop variable is unsigned char on purpose: where plain char is signed, '\xFF' is -1 and
  // becomes 255 here, the value a byte of an entry would have. The lower-case i, m and p are in
  // the list because case counts for them, while e and j are accepted in both cases.
  for (unsigned char other : {'i', 'm', 'p', 'N', 'X', '0', '\0', '\xFF', '\xB0'}) {
    for (int current = 0; current < 4; ++current)
      EXPECT_EQ(RecordingList::CategoryOfKind(other, current), current) << int(other);
  }
}

struct SummaryCase {
  int category;
  int count;
  std::uint64_t size;
  std::int32_t seconds;
  const char* text;
};

class SummaryTextTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTextTest, FormatsByCategoryAndThreshold) {
  const SummaryCase& c = GetParam();
  EXPECT_EQ(RecordingList::SummaryText(c.category, c.count, c.size, c.seconds), c.text);
}

// The minutes follow from adding 15 seconds and dividing by 60: 44 gives 59 / 60 = 0, 45 gives 60
// / 60 = 1, and 3585 gives 3600 / 60 = 60 minutes, shown as 01:00. At INT32_MAX that addition no
// longer fits in 32 bits. In the single precision row, 16792945 lies above 2^24, so a float holds
// 16792944; divided by 1048576 that is 16.014999, which prints as 16.01.
INSTANTIATE_TEST_SUITE_P(Cases, SummaryTextTest,
                         ::testing::Values(
                             // an empty card: the byte forms with zeros
                             SummaryCase{0, 0, 0, 0, "file: 0000, size: 0B, 00:00"},
                             SummaryCase{2, 0, 0, 0, "file: 0000, size: 0B, 00:00"},
                             SummaryCase{3, 0, 0, 0, "file: 0000, size: 0B"},
                             // minutes round at 45 seconds
                             SummaryCase{1, 2, 1000, 60, "file: 0002, size: 1000B, 00:01"},
                             SummaryCase{1, 1, 1000, 44, "file: 0001, size: 1000B, 00:00"},
                             SummaryCase{1, 1, 1000, 45, "file: 0001, size: 1000B, 00:01"},
                             SummaryCase{1, 1, 1000, 3585, "file: 0001, size: 1000B, 01:00"},
                             SummaryCase{1, 1, 1000, 3584, "file: 0001, size: 1000B, 00:59"},
                             SummaryCase{0, 3, 4096, 36000, "file: 0003, size: 4.00K, time 10:00"},
                             // size steps
                             SummaryCase{0, 1, 1024, 0, "file: 0001, size: 1024B, 00:00"},
                             SummaryCase{0, 1, 1025, 0, "file: 0001, size: 1.00K, time 00:00"},
                             SummaryCase{0, 1, 1048576, 0, "file: 0001, size: 1024.00K, time 00:00"},
                             SummaryCase{0, 1, 1048577, 0, "file: 0001, size: 1.00M, time 00:00"},
                             SummaryCase{0, 9, 1073741824, 0, "file: 0009, size: 1024.00M, time 00:00"},
                             SummaryCase{0, 9, 1610612736, 0, "file: 0009, size: 1.50G, time 00:00"},
                             SummaryCase{2, 1, 10737418240ull, 61, "file: 0001, size: 10.00G, time 00:01"},
                             // single precision: in double this would read 16.02M
                             SummaryCase{0, 1, 16792945, 0, "file: 0001, size: 16.01M, time 00:00"},
                             // Photo: no kilobyte step and no time
                             SummaryCase{3, 1, 5242880, 99, "file: 0001, size: 5.00M"},
                             SummaryCase{3, 1, 500000, 0, "file: 0001, size: 500000B"},
                             SummaryCase{3, 1, 1048576, 0, "file: 0001, size: 1048576B"},
                             SummaryCase{3, 2, 1610612736, 0, "file: 0002, size: 1.50G"},
                             // the count takes more digits when it needs them
                             SummaryCase{1, 10000, 1000, 0, "file: 10000, size: 1000B, 00:00"},
                             // seconds beyond what minutes can hold, and none at all
                             SummaryCase{0, 1, 1000, INT32_MAX, "file: 0001, size: 1000B, 596523:14"},
                             SummaryCase{0, 1, 1000, -60, "file: 0001, size: 1000B, 00:00"},
                             // no such category
                             SummaryCase{4, 1, 1000, 0, ""}, SummaryCase{-1, 1, 1000, 0, ""}));

TEST(EntryName, EndsAtTheFirstNulAndNeverPastTheEntry) {
  unsigned char entry[RecordingList::kEntrySize] = {};
  // The 11 bytes are the name without its terminator; the NUL that ends it comes from the zero
  // fill of the array. The kind letter at byte 16 lies behind that NUL and so must not show up in
  // the name.
  std::memcpy(entry, "EV0501_0915", 11);
  entry[16] = 'E';
  EXPECT_EQ(RecordingList::EntryName(entry), "EV0501_0915");

  std::memcpy(entry, "\xC0\xCC\xBA\xA5\xC6\xAE.jpg", 10);  // code page 949 bytes stay as they are
  // This NUL is needed because the name before was one byte longer: its last character, the 5,
  // still stands at index 10 and would be read as part of the new name.
  entry[10] = 0;
  EXPECT_EQ(RecordingList::EntryName(entry), "\xC0\xCC\xBA\xA5\xC6\xAE.jpg");

  // No NUL anywhere: the whole entry, not a byte more. The entry lies at the
  // end of its buffer so that reading past it would be caught by sanitizers.
  std::vector<unsigned char> exact(RecordingList::kEntrySize, 'A');
  EXPECT_EQ(RecordingList::EntryName(exact.data()), std::string(RecordingList::kEntrySize, 'A'));

  // A name that runs into the kind letter takes it along up to the NUL.
  std::memset(entry, 0, sizeof entry);
  // The sixteen letters fill bytes 0 to 15, so nothing separates them from the kind letter at byte
  // 16. The first NUL is at byte 17, which makes a name of 17 characters.
  std::memcpy(entry, "ABCDEFGHIJKLMNOP", 16);
  entry[16] = 'I';
  EXPECT_EQ(RecordingList::EntryName(entry), "ABCDEFGHIJKLMNOPI");
}

TEST(PlanCapacities, SumsNonNegativeCountsUpToTheLimit) {
  int capacities[4] = {};
  // Started at -1 so that a total left unwritten cannot pass for a sum.
  int total = -1;
  const int counts[4] = {3, 0, 2, 5};
  ASSERT_TRUE(RecordingList::PlanCapacities(counts, 10, capacities, &total));
  EXPECT_EQ(total, 10);
  EXPECT_EQ(std::vector<int>(capacities, capacities + 4), (std::vector<int>{3, 0, 2, 5}));

  // The counts add up to 10, one more than this limit. A refusal also sets the total to 0, so the
  // 10 from the successful call before does not linger.
  EXPECT_FALSE(RecordingList::PlanCapacities(counts, 9, capacities, &total));
  EXPECT_EQ(total, 0);

  // A negative count is planned as 0 instead of being subtracted: 0 + 4 + 0 + 1 = 5. Added as they
  // stand, -1 and INT_MIN would pull the sum far below the room the other two lists need.
  const int negative[4] = {-1, 4, INT_MIN, 1};
  ASSERT_TRUE(RecordingList::PlanCapacities(negative, 100, capacities, &total));
  EXPECT_EQ(total, 5);
  EXPECT_EQ(std::vector<int>(capacities, capacities + 4), (std::vector<int>{0, 4, 0, 1}));

  // A sum that would overflow a 32-bit count is refused, not wrapped.
  const int huge[4] = {INT_MAX, INT_MAX, INT_MAX, INT_MAX};
  EXPECT_FALSE(RecordingList::PlanCapacities(huge, INT_MAX, capacities, &total));
  // The smallest overflow there is: INT_MAX + 1 wrapped to 32 bits is negative and would pass a
  // comparison with a limit of INT_MAX. The sum therefore has to be checked in a wider type or
  // before each addition.
  const int wraps[4] = {INT_MAX, 1, 0, 0};
  EXPECT_FALSE(RecordingList::PlanCapacities(wraps, INT_MAX, capacities, &total));
}

TEST(AcceptedCount, NeverBelowZeroNorAboveTheCapacity) {
  struct Case {
    int returned;
    int capacity;
    int accepted;
  };
  // The answer is held between 0 and the capacity, and a capacity below zero counts as no room at
  // all: 4 returned for -3 gives 0, not -3.
  const Case cases[] = {{0, 5, 0},  {3, 5, 3},       {5, 5, 5}, {6, 5, 5}, {INT_MAX, 5, 5},
                        {-1, 5, 0}, {INT_MIN, 5, 0}, {4, 0, 0}, {4, -3, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(RecordingList::AcceptedCount(c.returned, c.capacity), c.accepted) << c.returned << "/" << c.capacity;
}

TEST(WorkingSet, ZeroFilledWithOneSpareElement) {
  RecordingList::WorkingSet set;
  ASSERT_TRUE(set.Allocate(3));
  EXPECT_EQ(set.Count(), 3);
  // The loop runs to 3 inclusive, one past the count, because the spare element has to be readable
  // and zeroed like the others.
  for (int i = 0; i <= 3; ++i) {
    for (std::size_t b = 0; b < RecordingList::kEntrySize; ++b) ASSERT_EQ(set.Entry(i)[b], 0);
    EXPECT_EQ(*set.Index(i), 0u);
    EXPECT_EQ(*set.Size(i), 0u);
    EXPECT_EQ(*set.Seconds(i), 0u);
  }
  // The same set is allocated again with room for nothing. Element 0 is then the spare one, so a
  // list call with capacity 0 still has valid addresses to be given.
  ASSERT_TRUE(set.Allocate(0));
  EXPECT_EQ(*set.Size(0), 0u);
  EXPECT_FALSE(set.Allocate(-1));
}

// A scripted recorder library: recordings per category, what each call
// returns, and a log of the calls.
struct Recording {
  std::string name;
  char kind;
  std::uint32_t size;
  std::uint32_t seconds;
};

// Stands in for the recorder library behind Load. The tests fill in the recordings, may make Count
// or List answer something untrue, and afterwards read from the logs which calls came, with what
// capacity and at which place in the array. An object serves one load, as neither the logs nor
// base are reset.
class ScriptedLibrary : public RecordingList::Source {
 public:
  std::vector<Recording> recordings[4];
  int counts[4] = {-1, -1, -1, -1};  // -1: the number of recordings
  int claims[4] = {-1, -1, -1, -1};  // -1: the number written
  int flagCalls = 0;
  std::vector<std::string> calls;
  std::vector<int> capacities;
  std::vector<std::ptrdiff_t> positions;  // entry position of each list call
  // The entries pointer of the first list call, which the later positions are measured from.
  // Subtracting the pointers is defined only while all list calls write into one array, which is
  // what Load is expected to give them.
  const unsigned char* base = nullptr;

  void FileFlag() override {
    ++flagCalls;
    calls.push_back("flag");
  }
  int Count(int k) override {
    calls.push_back("count" + std::to_string(k));
    // Other negative values than -1 are handed on as scripted, so a library answering with a
    // negative count can be played; -1 itself cannot, since it means that nothing was scripted.
    return counts[k] >= 0 || counts[k] < -1 ? counts[k] : static_cast<int>(recordings[k].size());
  }
  int List(int k, int capacity, unsigned char* entries, std::uint32_t* index, std::uint32_t* sizes,
           std::uint32_t* seconds) override {
    calls.push_back("list" + std::to_string(k));
    capacities.push_back(capacity);
    if (base == nullptr) base = entries;
    positions.push_back((entries - base) / static_cast<std::ptrdiff_t>(RecordingList::kEntrySize));
    int written = 0;
    for (const Recording& r : recordings[k]) {
      // Writing stops at the capacity whatever claims says. The script can lie about how much it
      // wrote, but it does not write outside the room it was given.
      if (written >= capacity) break;
      unsigned char* e = entries + written * RecordingList::kEntrySize;
      // At most 40 bytes are copied, and no terminator is added: a short name ends properly
      // because the loader hands over zeroed entries.
      std::memcpy(e, r.name.data(), r.name.size() < 40 ? r.name.size() : 40);
      // Written after the name, so a name long enough to reach this byte loses a character and the
      // kind letter survives. In the other order the name would decide the list.
      e[RecordingList::kKindOffset] = static_cast<unsigned char>(r.kind);
      // A filler unlike any real row number. The tests expect rows numbered from 0, so a loader
      // that took its row indexes from this array would be found out.
      index[written] = 0xEEEEEEEEu;
      sizes[written] = r.size;
      seconds[written] = r.seconds;
      ++written;
    }
    // The claim replaces the true number only in the answer; the entries written stay as they are.
    // That lets a test claim more than was written, or a negative number.
    return claims[k] != -1 ? claims[k] : written;
  }
};

struct SummarySeen {
  int category;
  int count;
  std::uint64_t size;
  std::int32_t seconds;
};

// Keeps what a load delivers so that tests can compare it, and can end the load in two ways: by
// saying no in Wanted after a set number of answers, or by refusing a row. It also serves further
// down as the store behind the lists that a feed fills.
class RecordingSink : public RecordingList::Sink {
 public:
  std::vector<Row> rows;
  std::vector<SummarySeen> summaries;
  std::vector<std::string> order;  // "row" and "summary" as they came
  int stopAfterRows = -1;
  int wantedAnswers = -1;  // how many times Wanted says yes; -1 always

  bool Wanted() override {
    if (wantedAnswers < 0) return true;
    // Once the yes answers are used up the counter stays at 0, so the answer remains no however
    // often it is asked.
    if (wantedAnswers == 0) return false;
    --wantedAnswers;
    return true;
  }
  bool AddRow(const Row& row) override {
    // Refused before anything is stored, so rows ends up holding exactly stopAfterRows entries.
    if (stopAfterRows >= 0 && static_cast<int>(rows.size()) >= stopAfterRows) return false;
    rows.push_back(row);
    order.push_back("row");
    return true;
  }
  bool Summary(int category, int count, std::uint64_t size, std::int32_t seconds) override {
    summaries.push_back({category, count, size, seconds});
    order.push_back("summary");
    return true;
  }

  std::vector<std::string> Names(int category) const {
    std::vector<std::string> names;
    for (const Row& r : rows) {
      if (r.category == category) names.push_back(r.name);
    }
    return names;
  }
};

TEST(Load, AsksTheLibraryInOrderAndFillsOneArrayAfterAnother) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{"EV1", 'E', 100, 10}, {"EV2", 'e', 200, 20}};
  lib.recordings[1] = {{"NO1", 'I', 300, 30}};
  lib.recordings[3] = {{"PH1.jpg", 'J', 400, 0}, {"PH2.jpg", 'j', 500, 0}, {"PH3.jpg", 'J', 600, 0}};
  RecordingSink sink;
  EXPECT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  EXPECT_EQ(lib.calls, (std::vector<std::string>{"flag", "count0", "count1", "count2", "count3", "list0", "list1",
                                                 "list2", "list3"}));
  EXPECT_EQ(lib.capacities, (std::vector<int>{2, 1, 0, 3}));
  // Each list call starts where the accepted entries of the calls before it end: two from the
  // first, one more from the second, none from the third. The third and fourth therefore share
  // position 3, and the third is made although its capacity is 0.
  EXPECT_EQ(lib.positions, (std::vector<std::ptrdiff_t>{0, 2, 3, 3}));
  ASSERT_EQ(sink.rows.size(), 6u);
  // The summaries have to wait for the last row, because a later list call can still return
  // entries whose kind letter puts them into an earlier list.
  EXPECT_EQ(sink.order, (std::vector<std::string>{"row", "row", "row", "row", "row", "row", "summary", "summary",
                                                  "summary", "summary"}));

  const Row& first = sink.rows[0];
  EXPECT_EQ(first.category, 0);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(first.name, "EV1");
  EXPECT_EQ(first.size, "100B");
  EXPECT_EQ(first.duration, "10Sec");
  EXPECT_EQ(sink.rows[1].index, 1);
  const Row& photo = sink.rows[3];
  EXPECT_EQ(photo.category, 3);
  EXPECT_EQ(photo.index, 0);
  EXPECT_EQ(photo.duration, "") << "the Photo list has no duration column";
  EXPECT_EQ(sink.rows[5].index, 2);

  ASSERT_EQ(sink.summaries.size(), 4u);
  const SummarySeen expected[] = {{0, 2, 300, 30}, {1, 1, 300, 30}, {2, 0, 0, 0}, {3, 3, 1500, 0}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sink.summaries[k].category, expected[k].category);
    EXPECT_EQ(sink.summaries[k].count, expected[k].count);
    EXPECT_EQ(sink.summaries[k].size, expected[k].size);
    EXPECT_EQ(sink.summaries[k].seconds, expected[k].seconds);
  }
}

TEST(Load, KindLettersChooseTheListWhateverCallReturnedTheEntry) {
  ScriptedLibrary lib;
  // "?" first: no entry before it, so Event. "I" from the Event call goes
  // to Normal and takes the unnamed letters after it along; "J" from the
  // Park call goes to Photo.
  lib.recordings[0] = {{"A", '?', 1, 1}, {"B", 'I', 2, 2}, {"C", 'x', 3, 3}, {"D", 'E', 4, 4}};
  // The current list carries over from one call to the next: the unnamed letter of E follows D, an
  // Event entry from the first call, and so E lands in Event although the Park call returned it. H
  // follows G into Photo in the same way.
  lib.recordings[2] = {{"E", '\0', 5, 5}, {"F", 'P', 6, 6}, {"G", 'J', 7, 7}, {"H", 'i', 8, 8}};
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  EXPECT_EQ(sink.Names(0), (std::vector<std::string>{"A", "D", "E"}));
  EXPECT_EQ(sink.Names(1), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(sink.Names(2), (std::vector<std::string>{"F"}));
  EXPECT_EQ(sink.Names(3), (std::vector<std::string>{"G", "H"}));
  // Row indexes count per list.
  std::vector<int> photoIndexes;
  for (const Row& r : sink.rows) {
    if (r.category == 3) photoIndexes.push_back(r.index);
  }
  EXPECT_EQ(photoIndexes, (std::vector<int>{0, 1}));
  EXPECT_EQ(sink.summaries[1].count, 2);
  // The totals go by the list a row ended up in, not by the call that returned it: B and C give 2
  // + 3 = 5.
  EXPECT_EQ(sink.summaries[1].size, 5u);
  EXPECT_EQ(sink.summaries[0].seconds, 1 + 4 + 5);
}

TEST(Load, EmptyCardStillCallsEveryListAndShowsFourZeroSummaries) {
  ScriptedLibrary lib;
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  // With no recordings at all each call gets a capacity of 0 but is still made, so a library that
  // expects all four calls sees them.
  EXPECT_EQ(lib.capacities, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(sink.rows.empty());
  ASSERT_EQ(sink.summaries.size(), 4u);
  for (const SummarySeen& s : sink.summaries) {
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(s.seconds, 0);
  }
}

TEST(Load, FewerEntriesThanCountedAreFollowedDirectlyByTheNextCall) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{"EV1", 'E', 1, 1}};
  lib.counts[0] = 4;  // counted four, lists one
  lib.recordings[1] = {{"NO1", 'I', 1, 1}, {"NO2", 'I', 1, 1}};
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  EXPECT_EQ(lib.capacities, (std::vector<int>{4, 2, 0, 0}));
  // The second call starts at 1, after the one entry accepted, and not at 4, after the room
  // planned for the first. The entries stay without gaps, and no empty rows appear for the three
  // that were counted but not listed.
  EXPECT_EQ(lib.positions, (std::vector<std::ptrdiff_t>{0, 1, 3, 3}));
  EXPECT_EQ(sink.rows.size(), 3u);
  EXPECT_EQ(sink.Names(1), (std::vector<std::string>{"NO1", "NO2"}));
}

TEST(Load, AListCallClaimingMoreThanItsCapacityIsHeldToIt) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{"EV1", 'E', 1, 1}, {"EV2", 'E', 1, 1}};
  lib.claims[0] = 1000;  // wrote two, claims a thousand
  lib.recordings[1] = {{"NO1", 'I', 7, 7}};
  lib.claims[1] = -5;  // wrote one, claims a negative number
  lib.recordings[2] = {{"PK1", 'M', 1, 1}};
  lib.claims[3] = INT_MAX;
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  // The claim of 1000 is cut to the capacity of 2, so the second call starts at 2. Its -5 counts
  // as 0, which leaves the third call at 2 as well, where PK1 overwrites the NO1 just written. The
  // fourth has capacity 0, so its INT_MAX adds nothing.
  EXPECT_EQ(lib.positions, (std::vector<std::ptrdiff_t>{0, 2, 2, 3}));
  EXPECT_EQ(sink.Names(0), (std::vector<std::string>{"EV1", "EV2"}));
  EXPECT_TRUE(sink.Names(1).empty()) << "a negative answer adds nothing";
  EXPECT_EQ(sink.Names(2), (std::vector<std::string>{"PK1"}));
  EXPECT_EQ(sink.rows.size(), 3u) << "no rows from the spare element or beyond";
}

TEST(Load, NamesWithoutNulStayInsideTheirEntry) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{std::string(40, 'N'), 'E', 1, 1}, {"B", 'E', 1, 1}};
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  ASSERT_EQ(sink.rows.size(), 2u);
  // The scripted library's kind letter overwrote byte 16 of the long name.
  std::string expected(40, 'N');
  expected[16] = 'E';
  EXPECT_EQ(sink.rows[0].name, expected);
  EXPECT_EQ(sink.rows[1].name, "B");
}

TEST(Load, CountsThatCannotBeHadInMemoryEndTheLoadBeforeAnyList) {
  struct Case {
    int counts[4];
    int limit;
  };
  // The second case passes the limit only by overflowing 32 bits; the third and fourth are exactly
  // one recording over, the last with 3 + 3 + 3 + 3 = 12 against 11.
  const Case cases[] = {
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, RecordingList::kMaxRecordings},
      {{INT_MAX, 1, 0, 0}, INT_MAX},
      {{RecordingList::kMaxRecordings, 1, 0, 0}, RecordingList::kMaxRecordings},
      {{3, 3, 3, 3}, 11},
  };
  for (const Case& c : cases) {
    ScriptedLibrary lib;
    std::copy(c.counts, c.counts + 4, lib.counts);
    RecordingSink sink;
    // Going over the limit is reported with the same result as memory that could not be had, so
    // callers see one kind of failure for both.
    EXPECT_EQ(RecordingList::Load(lib, sink, c.limit), LoadResult::kNoMemory);
    EXPECT_TRUE(lib.capacities.empty()) << "no list call";
    EXPECT_TRUE(sink.order.empty()) << "neither rows nor summaries";
  }
}

TEST(Load, TenThousandRecordingsInOneCategory) {
  ScriptedLibrary lib;
  for (int i = 0; i < 10000; ++i) lib.recordings[1].push_back({"NO" + std::to_string(i), 'I', 1048576, 60});
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  ASSERT_EQ(sink.rows.size(), 10000u);
  EXPECT_EQ(sink.rows.back().index, 9999);
  EXPECT_EQ(sink.rows.back().name, "NO9999");
  const SummarySeen& s = sink.summaries[1];
  // 10000 times 1048576 bytes is 10485760000, more than 32 bits hold, so this also needs the
  // 64-bit total; divided by 1073741824 it is 9.7656, shown as 9.77G. The 600000 seconds are 10000
  // minutes, or 166 hours and 40 minutes.
  EXPECT_EQ(RecordingList::SummaryText(s.category, s.count, s.size, s.seconds),
            "file: 10000, size: 9.77G, time 166:40");
}

TEST(Load, TotalSecondsBeyondTheSummaryRangeAreHeldAtItsMost) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{"A", 'E', 1, 0xFFFFFFFFu}, {"B", 'E', 1, 0xFFFFFFFFu}};
  RecordingSink sink;
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  // The true sum is 8589934590 seconds. Added in 32 bits it would wrap to 4294967294, and as a
  // signed number that would be -2; the total has to be summed wider and cut to the range
  // afterwards.
  EXPECT_EQ(sink.summaries[0].seconds, INT32_MAX);
}

TEST(Load, AnUnwantedLoadEndsAtOnce) {
  {
    ScriptedLibrary lib;
    lib.recordings[0] = {{"A", 'E', 1, 1}, {"B", 'E', 1, 1}, {"C", 'E', 1, 1}};
    RecordingSink sink;
    // The second row is refused. Load must take that as the end and skip the summaries too, as
    // they would describe lists that were filled halfway.
    sink.stopAfterRows = 1;
    EXPECT_EQ(RecordingList::Load(lib, sink), LoadResult::kStopped);
    EXPECT_EQ(sink.rows.size(), 1u);
    EXPECT_TRUE(sink.summaries.empty());
  }
  {
    // Unwanted after the counts: no list call is made.
    ScriptedLibrary lib;
    lib.recordings[0] = {{"A", 'E', 1, 1}};
    RecordingSink sink;
    // Five questions get a yes and the sixth a no, which has to come before the first list call.
    // The number fits one question ahead of the flag call and one ahead of each count, so it
    // depends on how often Load asks.
    sink.wantedAnswers = 5;
    EXPECT_EQ(RecordingList::Load(lib, sink), LoadResult::kStopped);
    EXPECT_TRUE(lib.capacities.empty());
    EXPECT_TRUE(sink.order.empty());
  }
  {
    ScriptedLibrary lib;
    RecordingSink sink;
    sink.wantedAnswers = 0;
    EXPECT_EQ(RecordingList::Load(lib, sink), LoadResult::kStopped);
    EXPECT_EQ(lib.flagCalls, 0);
  }
}

// The loading thread's side handing batches straight to a feed, as the
// window's messages do; it counts the hand-overs.
class FeedingSink : public RecordingList::BatchingSink {
 public:
  explicit FeedingSink(RecordingList::LoadFeed& feed) : m_feed(feed) {}
  std::vector<std::size_t> batchSizes;
  int refuseAfterBatches = -1;

 protected:
  bool HandOverRows(std::vector<Row>& rows) override {
    if (refuseAfterBatches >= 0 && static_cast<int>(batchSizes.size()) >= refuseAfterBatches) return false;
    // The size is noted before the rows are moved into the feed, since afterwards the vector may
    // be empty. A refused batch does not reach this line, so batchSizes holds accepted batches
    // alone.
    batchSizes.push_back(rows.size());
    m_feed.AddRows(std::move(rows));
    return true;
  }
  // Just the category goes across. The feed works out number and totals itself from the rows its
  // lists accepted, which the loading side cannot know.
  bool HandOverSummary(int category) override {
    m_feed.AddSummary(category);
    return true;
  }

 private:
  RecordingList::LoadFeed& m_feed;
};

// Lists that record what they were shown, refusing the rows named in refuse;
// onSummary runs inside ShowSummary, as window code would.
class RecordedLists : public RecordingList::LoadFeed::Lists {
 public:
  RecordingSink shown;
  std::vector<std::string> refuse;
  std::function<void()> onSummary;

  bool InsertLoadedRow(const Row& row) override {
    if (std::find(refuse.begin(), refuse.end(), row.name) != refuse.end()) return false;
    // The answer goes back to the feed, which leaves a refused row out of the summary numbers.
    return shown.AddRow(row);
  }
  void ShowLoadedSummary(int category, int count, std::uint64_t size, std::int32_t seconds) override {
    shown.Summary(category, count, size, seconds);
    // Called after the summary is recorded, so a callback that clears the feed still leaves the
    // line that triggered it in shown.
    if (onSummary) onSummary();
  }
};

// A clock that moves on by step milliseconds at every reading.
struct SteppingClock {
  // Elapsed time survives the wrap if taken as an unsigned 32-bit difference. With a step of 7 the
  // 36th reading is 0xFFFFFFFC and the 37th is 3, and 3 - 0xFFFFFFFC is 7 again. A comparison of
  // the readings themselves would fail there.
  std::uint32_t now = 0xFFFFFF00u;  // wraps during the test
  std::uint32_t step = 1;
  std::uint32_t operator()() { return now += step; }
};

ScriptedLibrary BigCard(int perCategory) {
  ScriptedLibrary lib;
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    // The first kind letter of the category keeps each recording in the list of the call that
    // returns it, so every list gets exactly perCategory rows.
    const char kind = g_QorCategories[k].kinds[0];
    for (int i = 0; i < perCategory; ++i) {
      // Adding k to the size makes the totals differ between categories, so rows or summaries
      // mixed up between lists are noticed. At 2500 per category the sizes reach 2499003, which
      // takes the size texts through bytes, kilobytes and megabytes.
      lib.recordings[k].push_back({std::string(1, kind) + std::to_string(i), kind,
                                   static_cast<std::uint32_t>(1000 * i + k), static_cast<std::uint32_t>(i % 90)});
    }
  }
  return lib;
}

void ExpectSameLoad(const RecordingSink& direct, const RecordingSink& fed) {
  EXPECT_EQ(fed.order, direct.order);
  // Stops here when the numbers differ, because the loop below would index past the shorter
  // vector. A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(fed.rows.size(), direct.rows.size());
  for (std::size_t i = 0; i < direct.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fed.rows[i].category, direct.rows[i].category);
    EXPECT_EQ(fed.rows[i].index, direct.rows[i].index);
    EXPECT_EQ(fed.rows[i].name, direct.rows[i].name);
    EXPECT_EQ(fed.rows[i].size, direct.rows[i].size);
    EXPECT_EQ(fed.rows[i].duration, direct.rows[i].duration);
  }
  ASSERT_EQ(fed.summaries.size(), direct.summaries.size());
  for (std::size_t k = 0; k < direct.summaries.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(fed.summaries[k].category, direct.summaries[k].category);
    EXPECT_EQ(fed.summaries[k].count, direct.summaries[k].count);
    EXPECT_EQ(fed.summaries[k].size, direct.summaries[k].size);
    EXPECT_EQ(fed.summaries[k].seconds, direct.summaries[k].seconds);
  }
}

TEST(LoadFeed, BatchesAndSlicesShowTheSameRowsAndSummariesAsADirectLoad) {
  // From the empty card, where just the summaries pass through the feed, to 10000 rows, which need
  // several large batches.
  for (int perCategory : {0, 1, 15, 16, 17, 300, 2500}) {
    SCOPED_TRACE(perCategory);
    ScriptedLibrary direct = BigCard(perCategory);
    RecordingSink expected;
    ASSERT_EQ(RecordingList::Load(direct, expected), LoadResult::kDone);

    ScriptedLibrary lib = BigCard(perCategory);
    RecordingList::LoadFeed feed;
    FeedingSink sink(feed);
    ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
    // Few hand-overs: a small first batch, then large ones, the rest before
    // the summaries.
    const std::size_t rows = 4 * static_cast<std::size_t>(perCategory);
    std::size_t handed = 0;
    for (std::size_t i = 0; i < sink.batchSizes.size(); ++i) {
      EXPECT_GT(sink.batchSizes[i], 0u);
      // Every batch but the last has to be full for its place in the sequence; the last may be a
      // remainder.
      if (i + 1 < sink.batchSizes.size()) EXPECT_EQ(sink.batchSizes[i], RecordingList::BatchRows(int(i)));
      handed += sink.batchSizes[i];
    }
    EXPECT_EQ(handed, rows);
    // Allows for the small first batch, one batch per full 1024 rows and one remainder: 10000 rows
    // may take at most 1 + 9 + 1 = 11 hand-overs.
    EXPECT_LE(sink.batchSizes.size(), 1 + rows / 1024 + 1);

    RecordedLists lists;
    SteppingClock clock;
    // The first reading starts the slice and one follows each item. After seven items 49 ms have
    // passed and an eighth is shown; then 56 is over the budget of 50. The smallest number of
    // slices is thus the items, rows plus four summaries, divided by 8 and rounded up.
    clock.step = 7;
    int slices = 0;
    while (feed.Pending()) {
      // Passed by reference so that the time goes on from slice to slice; a copy would start each
      // slice at the same reading and would not get to the wrap. The loop ends because each slice
      // takes at least one item.
      feed.ShowSome(lists, std::ref(clock), 50);
      ++slices;
    }
    ExpectSameLoad(expected, lists.shown);
    // Items of a slice: readings of 7 ms within 50 ms, so at most 8 each.
    EXPECT_GE(slices, static_cast<int>((rows + 4 + 7) / 8));
  }
}

TEST(LoadFeed, RefusedRowsCountNeitherInTheNumberNorInTheTotals) {
  ScriptedLibrary lib;
  lib.recordings[0] = {{"EV1", 'E', 100, 10}, {"EV2", 'E', 200, 20}, {"EV3", 'E', 400, 40}};
  lib.recordings[3] = {{"PH1.jpg", 'J', 5000, 0}, {"PH2.jpg", 'J', 7000, 0}};
  RecordingList::LoadFeed feed;
  FeedingSink sink(feed);
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  RecordedLists lists;
  lists.refuse = {"EV2", "PH1.jpg", "PH2.jpg"};
  SteppingClock clock;
  while (feed.Pending()) feed.ShowSome(lists, std::ref(clock), 1000);
  EXPECT_EQ(lists.shown.Names(0), (std::vector<std::string>{"EV1", "EV3"}));
  ASSERT_EQ(lists.shown.summaries.size(), 4u);
  // EV2 was refused, so two rows remain with 100 + 400 bytes and 10 + 40 seconds. Photo lost both
  // of its rows and still gets its summary, with zeros.
  EXPECT_EQ(lists.shown.summaries[0].count, 2);
  EXPECT_EQ(lists.shown.summaries[0].size, 500u);
  EXPECT_EQ(lists.shown.summaries[0].seconds, 50);
  EXPECT_EQ(lists.shown.summaries[3].count, 0);
  EXPECT_EQ(lists.shown.summaries[3].size, 0u);
}

TEST(LoadFeed, EachSliceShowsAtLeastOneItemAndStopsAtItsBudget) {
  std::vector<Row> rows(10);
  for (int i = 0; i < 10; ++i) rows[i].name = "R" + std::to_string(i);
  RecordingList::LoadFeed feed;
  feed.AddRows(std::move(rows));
  RecordedLists lists;
  SteppingClock clock;
  clock.step = 100;  // every reading past a 50 ms budget
  // The first check of the time already finds 100 ms gone, but it comes after an item. Checking
  // before the first item would leave the queue unmoved on a slow machine, and a loop on Pending
  // would not end.
  feed.ShowSome(lists, std::ref(clock), 50);
  EXPECT_EQ(lists.shown.rows.size(), 1u);
  clock.step = 10;  // 10, 20, 30, 40 within budget, 50 not
  // The fifth item is shown while 40 ms have passed, and the reading after it gives 50, which ends
  // the slice: reaching the budget is enough. Five rows join the one from before, making six.
  feed.ShowSome(lists, std::ref(clock), 50);
  EXPECT_EQ(lists.shown.rows.size(), 6u);
  // With the clock standing still the budget is not used up, and the slice ends because the queue
  // is empty.
  clock.step = 0;
  feed.ShowSome(lists, std::ref(clock), 50);
  EXPECT_EQ(lists.shown.rows.size(), 10u);
  EXPECT_FALSE(feed.Pending());
}

TEST(LoadFeed, ClearingDropsWhatIsQueuedAndCountedEvenFromInsideASummary) {
  ScriptedLibrary lib = BigCard(3);
  RecordingList::LoadFeed feed;
  FeedingSink sink(feed);
  ASSERT_EQ(RecordingList::Load(lib, sink), LoadResult::kDone);
  RecordedLists lists;
  // The first summary line clears the feed, as a card taken out would.
  lists.onSummary = [&feed] { feed.Clear(); };
  SteppingClock clock;
  while (feed.Pending()) feed.ShowSome(lists, std::ref(clock), 1000);
  // All twelve rows were queued ahead of the first summary and so were shown. The clear then drops
  // the other three summaries while ShowSome is still running, so ShowSome must not hold on to a
  // queue element across a call into the lists.
  EXPECT_EQ(lists.shown.rows.size(), 12u);
  EXPECT_EQ(lists.shown.summaries.size(), 1u);

  // What comes after a clear counts from zero.
  std::vector<Row> rows(1);
  rows[0].category = 0;
  rows[0].name = "AFTER";
  // The size text of this row stays empty: the total is added up from this number, not read back
  // from the text.
  rows[0].bytes = 9;
  feed.AddRows(std::move(rows));
  feed.AddSummary(0);
  lists.onSummary = nullptr;
  while (feed.Pending()) feed.ShowSome(lists, std::ref(clock), 1000);
  ASSERT_EQ(lists.shown.summaries.size(), 2u);
  // One, not four: the three Event rows counted before the clear must not be carried into the next
  // load.
  EXPECT_EQ(lists.shown.summaries[1].count, 1);
  EXPECT_EQ(lists.shown.summaries[1].size, 9u);
}

TEST(LoadFeed, AHandOverRefusedEndsTheLoad) {
  ScriptedLibrary lib = BigCard(100);
  RecordingList::LoadFeed feed;
  FeedingSink sink(feed);
  // The card has 400 rows, more than the first batch takes, so a second hand-over is tried and
  // refused. Load must report that as stopped and must not go on to the summaries.
  sink.refuseAfterBatches = 1;
  EXPECT_EQ(RecordingList::Load(lib, sink), LoadResult::kStopped);
  EXPECT_EQ(sink.batchSizes, (std::vector<std::size_t>{RecordingList::BatchRows(0)}));
}

}  // namespace
