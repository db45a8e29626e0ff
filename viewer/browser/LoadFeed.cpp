/*
 * Carries loaded rows to the lists in two stages. BatchingSink groups rows and passes them on
 * through its virtual hand-over calls; LoadFeed queues what it is given and plays it into the
 * lists in arrival order. LoadFeed takes no lock, so its calls belong on one thread.
 */
#include "LoadFeed.h"

#include <utility>

namespace RecordingList {

std::size_t BatchRows(int batchesHandedOver) { return batchesHandedOver == 0 ? 64 : 1024; }

bool BatchingSink::AddRow(const Row& row) {
  m_batch.push_back(row);
  // Flush runs only once the batch is full: at row 64 the first time, then after every 1024
  // further rows.
  return m_batch.size() < BatchRows(m_batches) || Flush();
}

bool BatchingSink::Summary(int category, int, std::uint64_t, std::int32_t) {
  return Flush() && HandOverSummary(category);
}

bool BatchingSink::Flush() {
  if (m_batch.empty()) return true;
  const bool taken = HandOverRows(m_batch);
  m_batch.clear();
  ++m_batches;
  return taken;
}

void LoadFeed::Clear() {
  m_items.clear();
  for (Shown& s : m_shown) s = Shown();
}

void LoadFeed::AddRows(std::vector<Row>&& rows) {
  for (Row& row : rows) {
    Item item;
    item.row = std::move(row);
    m_items.push_back(std::move(item));
  }
  rows.clear();
}

void LoadFeed::AddSummary(int category) {
  Item item;
  item.summary = category;
  m_items.push_back(std::move(item));
}

void LoadFeed::ShowItem(Lists& lists, const Item& item) {
  if (item.summary >= 0) {
    if (item.summary < QOR_CATEGORY_COUNT) {
      const Shown& s = m_shown[item.summary];
      // The seconds are summed in 64 bits and brought into the 32-bit range only here.
      lists.ShowLoadedSummary(item.summary, s.count, s.size, ClampSeconds(s.seconds));
    }
    return;
  }
  const Row& row = item.row;
  if (row.category < 0 || row.category >= QOR_CATEGORY_COUNT || !lists.InsertLoadedRow(row)) return;
  Shown& s = m_shown[row.category];
  ++s.count;
  s.size += row.bytes;
  s.seconds += row.seconds;
}

// Needs a non-empty queue, since the first item is taken before any test; check Pending() first.
void LoadFeed::ShowSome(Lists& lists, const Clock& clock, std::uint32_t budgetMs) {
  // Unsigned subtraction keeps the elapsed time right across a clock wrap: from 0xFFFFFFF0 to 0x10
  // is 32 ms.
  const std::uint32_t start = clock();
  do {
    // Taken off the queue first: showing a summary may run window code that
    // clears the feed.
    Item item = std::move(m_items.front());
    m_items.pop_front();
    ShowItem(lists, item);
  } while (!m_items.empty() && static_cast<std::uint32_t>(clock() - start) < budgetMs);
}

}  // namespace RecordingList
