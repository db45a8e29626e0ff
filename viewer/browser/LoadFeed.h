// The window's side of a load: the rows and summary lines that a loading
// thread hands over in batches, shown in their order a slice of time at a
// time, so that the window keeps answering while a big card fills its lists.
// Summary lines count what the lists took: a row that a list refused counts
// neither in the number of files nor in the totals. Plain C++; the window
// supplies the lists and the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "RecordingList.h"

namespace RecordingList {

// Rows a loading thread gathers before handing them over: a small first
// batch, so that the first rows show at once, then larger ones, so that a
// big card takes few cross-thread messages.
std::size_t BatchRows(int batchesHandedOver);

// A loading thread's sink that gathers rows into batches of BatchRows and
// hands each over whole; the rows still gathered go before every summary
// line. Returning false from a hand-over ends the load.
class BatchingSink : public Sink {
 public:
  bool AddRow(const Row& row) override;
  bool Summary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) override;

 protected:
  // The batch may be moved from; it is emptied afterwards either way.
  virtual bool HandOverRows(std::vector<Row>& rows) = 0;
  // The window counts its summaries from the rows it shows: the category only.
  virtual bool HandOverSummary(int category) = 0;

 private:
  bool Flush();

  std::vector<Row> m_batch;
  int m_batches = 0;
};

class LoadFeed {
 public:
  class Lists {
   public:
    virtual ~Lists() = default;
    // False when the list refused the row.
    virtual bool InsertLoadedRow(const Row& row) = 0;
    virtual void ShowLoadedSummary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) = 0;
  };
  // Milliseconds from any start; may wrap.
  using Clock = std::function<std::uint32_t()>;

  // Forgets everything queued and counted: a new load, or lists cleared.
  void Clear();
  void AddRows(std::vector<Row>&& rows);
  // The summary line of a category, shown once every row before it is.
  void AddSummary(int category);
  bool Pending() const { return !m_items.empty(); }
  // Shows queued items in order until budgetMs have passed, at least one.
  void ShowSome(Lists& lists, const Clock& clock, std::uint32_t budgetMs);

 private:
  struct Item {
    int summary = -1;  // the category of a summary line, or -1 for a row
    Row row;
  };
  struct Shown {
    int count = 0;
    std::uint64_t size = 0;
    std::uint64_t seconds = 0;
  };
  void ShowItem(Lists& lists, const Item& item);

  std::deque<Item> m_items;
  Shown m_shown[QOR_CATEGORY_COUNT];
};

}  // namespace RecordingList
