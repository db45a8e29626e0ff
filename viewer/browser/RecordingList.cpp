/*
 * Turns the recorder library's raw answers into list rows and summary figures. Load drives it:
 * counts from the Source become capacities, one WorkingSet is sized to their sum, and the four
 * list calls fill it back to back. Only then is the set walked once, so the Sink gets no row
 * before the last library call has returned, and the summaries follow the last row. An entry's
 * kind letter, not the call that returned it, decides its list. The Sink can end the load at each
 * step by returning false.
 */
#include "RecordingList.h"

#include "Format.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace RecordingList {

using qor::Format;

namespace {

const std::uint32_t kKiB = 1024;
const std::uint32_t kMiB = 1048576;
const std::uint64_t kGiB = 1073741824;

// Single precision, as the summary shows it.
double Scaled(std::uint64_t bytes, double unit) {
  return static_cast<double>(static_cast<float>(static_cast<double>(bytes) / unit));
}

template <typename T>
std::unique_ptr<T[]> ZeroedArray(std::size_t n) {
  // The empty parentheses zero the elements; nothrow turns a failed allocation into a null that
  // Allocate tests.
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

}  // namespace

std::int32_t ClampSeconds(std::uint64_t seconds) {
  const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(seconds > most ? most : seconds);
}

int CategoryOfKind(unsigned char kind, int current) {
  const int named = QorCategoryOfKind(kind);
  return named >= 0 ? named : current;
}

std::string SizeText(std::uint32_t bytes) {
  // Both limits are strict: exactly 1,048,576 bytes shows as "1024K" and exactly 1,024 as "1024B".
  if (bytes > kMiB) return Format("%uM", bytes >> 20);
  if (bytes > kKiB) return Format("%uK", bytes >> 10);
  return Format("%uB", bytes);
}

std::string DurationText(std::uint32_t seconds) { return Format("%02uSec", seconds); }

void SummaryTime(std::int32_t seconds, int* hours, int* minutes) {
  if (seconds <= 0) {
    *hours = 0;
    *minutes = 0;
    return;
  }
  // Adding 15 carries a remainder of 45 seconds or more into the next minute: 3585 gives 60
  // minutes, shown as 01:00, while 3584 gives 59. The sum is 64-bit because ClampSeconds can
  // deliver the largest 32-bit value, which + 15 would overflow.
  const std::int64_t totalMinutes = (static_cast<std::int64_t>(seconds) + 15) / 60;
  *hours = static_cast<int>(totalMinutes / 60);
  *minutes = static_cast<int>(totalMinutes % 60);
}

std::string SummaryText(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) {
  if (category < 0 || category >= QOR_CATEGORY_COUNT) return std::string();
  int hours = 0;
  int minutes = 0;
  SummaryTime(totalSeconds, &hours, &minutes);
  // Photos have no time and no K step, so 500,000 bytes shows as "500000B".
  if (category == QorCategoryPhoto) {
    if (totalSize > kGiB) return Format("file: %04d, size: %0.2fG", count, Scaled(totalSize, 1073741824.0));
    if (totalSize > kMiB) return Format("file: %04d, size: %0.2fM", count, Scaled(totalSize, 1048576.0));
    return Format("file: %04d, size: %dB", count, static_cast<int>(totalSize));
  }
  if (totalSize > kGiB)
    return Format("file: %04d, size: %0.2fG, time %02d:%02d", count, Scaled(totalSize, 1073741824.0), hours, minutes);
  if (totalSize > kMiB)
    return Format("file: %04d, size: %0.2fM, time %02d:%02d", count, Scaled(totalSize, 1048576.0), hours, minutes);
  if (totalSize > kKiB)
    return Format("file: %04d, size: %0.2fK, time %02d:%02d", count, Scaled(totalSize, 1024.0), hours, minutes);
  return Format("file: %04d, size: %dB, %02d:%02d", count, static_cast<int>(totalSize), hours, minutes);
}

std::string EntryName(const unsigned char* entry) {
  const void* nul = std::memchr(entry, 0, kEntrySize);
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - entry) : kEntrySize;
  return std::string(reinterpret_cast<const char*>(entry), length);
}

bool PlanCapacities(const int counts[QOR_CATEGORY_COUNT], int maxTotal, int capacities[QOR_CATEGORY_COUNT],
                    int* total) {
  // Summed in 64 bits, since four large counts could overflow an int before the limit is tested.
  std::int64_t sum = 0;
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    capacities[k] = counts[k] > 0 ? counts[k] : 0;
    sum += capacities[k];
  }
  if (sum > maxTotal) {
    *total = 0;
    return false;
  }
  *total = static_cast<int>(sum);
  return true;
}

int AcceptedCount(int returned, int capacity) {
  if (returned <= 0 || capacity <= 0) return 0;
  return returned < capacity ? returned : capacity;
}

bool WorkingSet::Allocate(int n) {
  m_count = 0;
  m_entries.reset();
  m_index.reset();
  m_sizes.reset();
  m_seconds.reset();
  if (n < 0) return false;
  const std::size_t elements = static_cast<std::size_t>(n) + 1;
  // Keeps the byte count of the entries from wrapping into a small allocation.
  if (elements > std::numeric_limits<std::size_t>::max() / kEntrySize) return false;
  m_entries = ZeroedArray<unsigned char>(elements * kEntrySize);
  m_index = ZeroedArray<std::uint32_t>(elements);
  m_sizes = ZeroedArray<std::uint32_t>(elements);
  m_seconds = ZeroedArray<std::uint32_t>(elements);
  // All four arrays or none: a partial failure leaves the set empty with a count of 0.
  if (!m_entries || !m_index || !m_sizes || !m_seconds) {
    m_entries.reset();
    m_index.reset();
    m_sizes.reset();
    m_seconds.reset();
    return false;
  }
  m_count = n;
  return true;
}

LoadResult Load(Source& source, Sink& sink, int maxRecordings) {
  if (!sink.Wanted()) return LoadResult::kStopped;
  source.FileFlag();

  int counts[QOR_CATEGORY_COUNT] = {};
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    if (!sink.Wanted()) return LoadResult::kStopped;
    counts[k] = source.Count(k);
  }

  int capacities[QOR_CATEGORY_COUNT] = {};
  int total = 0;
  if (!PlanCapacities(counts, maxRecordings, capacities, &total)) return LoadResult::kNoMemory;
  WorkingSet set;
  if (!set.Allocate(total)) return LoadResult::kNoMemory;

  int filled = 0;
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    if (!sink.Wanted()) return LoadResult::kStopped;
    const int returned =
        source.List(k, capacities[k], set.Entry(filled), set.Index(filled), set.Size(filled), set.Seconds(filled));
    // Advances by what was accepted, not by the capacity, so the entries stay gapless: with
    // capacities 3 and 2 and 2 entries returned first, the second call writes from position 2. It
    // never passes the sum of the capacities so far, which leaves every later call its full room.
    filled += AcceptedCount(returned, capacities[k]);
  }

  int rows[QOR_CATEGORY_COUNT] = {};
  std::uint64_t sizes[QOR_CATEGORY_COUNT] = {};
  std::uint64_t seconds[QOR_CATEGORY_COUNT] = {};
  int current = QorCategoryEvent;
  for (int i = 0; i < filled; ++i) {
    const unsigned char* entry = set.Entry(i);
    // An unknown letter follows the entry before it, even across the border between two list
    // calls; at the very start that means Event.
    current = CategoryOfKind(entry[kKindOffset], current);
    Row row;
    row.category = current;
    row.index = rows[current];
    row.name = EntryName(entry);
    row.size = SizeText(*set.Size(i));
    if (current != QorCategoryPhoto) row.duration = DurationText(*set.Seconds(i));
    row.kind = entry[kKindOffset];
    row.bytes = *set.Size(i);
    row.seconds = *set.Seconds(i);
    if (!sink.AddRow(row)) return LoadResult::kStopped;
    // Counted only after the sink took the row, so indexes in each list run from 0 without gaps.
    ++rows[current];
    sizes[current] += *set.Size(i);
    seconds[current] += *set.Seconds(i);
  }

  // Empty lists get their summary too, with zeros.
  for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
    if (!sink.Summary(k, rows[k], sizes[k], ClampSeconds(seconds[k]))) return LoadResult::kStopped;
  }
  return LoadResult::kDone;
}

}  // namespace RecordingList
