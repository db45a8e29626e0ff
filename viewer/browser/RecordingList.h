// Loading of the four recording lists: what the loader asks the recorder
// library, how it sorts the returned entries into the lists by their kind
// letter, the texts of each row and the summary line of each list. Plain
// C++ over the library's raw answers (entry bytes and 32-bit arrays), free of
// window calls; the window supplies the library (Source) and the lists
// (Sink).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "QorLibValues.h"

// Lists are numbered by category (QorCategory): 0 Event, 1 Normal, 2 Park,
// 3 Photo.
namespace RecordingList {

// One entry of the library's list call: the name starts it, the kind letter
// is byte 16.
const std::size_t kEntrySize = 40;
const std::size_t kKindOffset = 16;

// Most recordings one load takes. The library's counts are not trusted: a
// larger sum is treated like memory that cannot be had. A card holds a few
// thousand recordings; this keeps the working set near 55 MB at most.
const int kMaxRecordings = 1 << 20;

// List of a kind letter, by the category table (E/e Event, I Normal, M/P
// Park, J/j Photo); any other byte keeps the current list (the one of the
// entry before).
int CategoryOfKind(unsigned char kind, int current);

// Size column: "%dM" above 1,048,576 bytes, "%dK" above 1,024, else "%dB";
// the shifts drop the remainder.
std::string SizeText(std::uint32_t bytes);

// Duration column: "%02dSec", seconds without conversion into minutes.
std::string DurationText(std::uint32_t seconds);

// Hours and minutes of a summary: minutes rounded at 45 seconds. A total of
// 0 seconds or less gives 00:00.
void SummaryTime(std::int32_t seconds, int* hours, int* minutes);

// A summary's total seconds: at most the largest 32-bit signed value.
std::int32_t ClampSeconds(std::uint64_t seconds);

// Summary line of a category from its row count, total bytes and total
// seconds; empty for a category that is none of the four.
std::string SummaryText(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds);

// The name that starts an entry: its characters up to the first NUL, and
// never past the entry's 40 bytes.
std::string EntryName(const unsigned char* entry);

// The four list calls' capacities from the counts the library reported:
// a negative count counts as 0. False when their sum exceeds maxTotal.
bool PlanCapacities(const int counts[QOR_CATEGORY_COUNT], int maxTotal, int capacities[QOR_CATEGORY_COUNT], int* total);

// Entries taken from a list call that returned `returned` for `capacity`:
// never fewer than 0 nor more than the capacity.
int AcceptedCount(int returned, int capacity);

// The arrays of one load: entries of 40 bytes and three 32-bit arrays
// (index, size, seconds), zero-filled, with one spare element each so that
// the position after the last entry still lies inside them.
class WorkingSet {
 public:
  // False when the memory cannot be had (or n is negative or too large).
  bool Allocate(int n);
  int Count() const { return m_count; }
  unsigned char* Entry(int i) { return m_entries.get() + static_cast<std::size_t>(i) * kEntrySize; }
  std::uint32_t* Index(int i) { return m_index.get() + i; }
  std::uint32_t* Size(int i) { return m_sizes.get() + i; }
  std::uint32_t* Seconds(int i) { return m_seconds.get() + i; }

 private:
  std::unique_ptr<unsigned char[]> m_entries;
  std::unique_ptr<std::uint32_t[]> m_index;
  std::unique_ptr<std::uint32_t[]> m_sizes;
  std::unique_ptr<std::uint32_t[]> m_seconds;
  int m_count = 0;
};

// The recorder library's calls as the loader makes them.
class Source {
 public:
  virtual ~Source() = default;
  // The flag call; nothing of its answer is used.
  virtual void FileFlag() {}
  virtual int Count(int category) = 0;
  // Fills at most `capacity` entries and array elements; returns how many.
  virtual int List(int category, int capacity, unsigned char* entries, std::uint32_t* index, std::uint32_t* sizes,
                   std::uint32_t* seconds) = 0;
};

// One row: list, index in that list, the texts of columns 1 to 3 (duration
// empty for the Photo list, which has no column 3), and the byte count and
// seconds that its summary line adds up.
struct Row {
  int category = 0;
  int index = 0;
  std::string name;
  std::string size;
  std::string duration;
  unsigned char kind = 0;  // the entry's kind letter, as the library gave it
  std::uint32_t bytes = 0;
  std::uint32_t seconds = 0;
};

// Where the rows and summaries go. Returning false ends the load at once.
class Sink {
 public:
  virtual ~Sink() = default;
  // Whether the load is still wanted; asked before each library call.
  virtual bool Wanted() { return true; }
  virtual bool AddRow(const Row& row) = 0;
  virtual bool Summary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) = 0;
};

enum class LoadResult {
  kDone,      // every row and the four summaries were delivered
  kNoMemory,  // the counts could not be had in memory; nothing was delivered
  kStopped,   // the sink no longer wanted the load
};

// One load: the flag call, the four counts, the exact-size working set, the
// four list calls one after another into it, then every accepted entry as
// a row of the list its kind letter names, then the four summaries.
LoadResult Load(Source& source, Sink& sink, int maxRecordings = kMaxRecordings);

}  // namespace RecordingList
