// Any bytes as the recorder library's answers to one list load, then as the
// details record of one loaded row. A fake library answers the loader from
// the input; a sink checks every row and summary against a plain model of
// what the library wrote, and the details menu against the record's bytes.
//
// Input, read in order (bytes past the end read as zero):
//   bound    u8: the most recordings one load takes (small, so that counts
//            past it are met often and cost nothing)
//   stop     u8: 0 never, else the sink stops the load at its stop-th call;
//            it also stops it at its 4096th row
//   counts   4 x (u8 c: c < 0xE0 gives c - 16, else the next i32 as it is)
//   per list call, in category order, when the loader makes it:
//            u8 how: bits 0-1 0 fill the capacity, 1 (u8 d) return
//            capacity - d, 2 (u8 d) claim capacity + 1 + d having filled it,
//            3 (i32) return any number; bit 2 fill the whole capacity
//            whatever is returned; bit 3 write only half of that (at most
//            512 entries are written per call); then per entry written: 40 entry bytes, u32 size, u32 seconds,
//            u32 first-array element
//   details  u8 row selector, i8 category, the rest as the 392-byte record
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FileDetails.h"
#include "RecordingList.h"

namespace {

[[noreturn]] void Fail(int line, const char* condition) {
  std::fprintf(stderr, "load_fuzzer.cpp:%d: check failed: %s\n", line, condition);
  std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : Fail(__LINE__, #condition))

using RecordingList::kEntrySize;

const int kCategories = QOR_CATEGORY_COUNT;
// What the fake library writes per call at most, and the rows the sink
// takes before it stops the load, so that huge claims stay quick.
const int kMostWritten = 512;
const std::size_t kMostRows = 4096;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t U8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(U8()) << (8 * i);
    return v;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  void Bytes(std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = U8();
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// One recording as the fake library wrote it: entry bytes and the three
// array elements, in the order the loader's arrays hold them.
struct Written {
  std::array<std::uint8_t, kEntrySize> entry{};
  std::uint32_t index = 0;
  std::uint32_t size = 0;
  std::uint32_t seconds = 0;
};

struct Model {
  int counts[kCategories] = {};
  bool refused = false;
  int total = 0;            // sum of capacities
  int filled = 0;           // entries taken so far
  std::vector<Written> at;  // what lies at each position of the arrays
};

// Stops the run when the loader calls anyone after the sink said no.
struct Stop {
  bool said = false;
};

class FakeLibrary : public RecordingList::Source {
 public:
  FakeLibrary(Reader& in, Model& model, const Stop& stop) : m_in(in), m_model(model), m_stop(stop) {}

  void FileFlag() override {
    CHECK(!m_stop.said);
    CHECK(!m_flagged && m_counted == 0);
    m_flagged = true;
  }

  int Count(int category) override {
    CHECK(!m_stop.said);
    CHECK(m_flagged && category == m_counted && m_listed == 0);
    const std::uint8_t c = m_in.U8();
    const int count = c < 0xE0 ? c - 16 : m_in.I32();
    m_model.counts[m_counted++] = count;
    return count;
  }

  int List(int category, int capacity, unsigned char* entries, std::uint32_t* index, std::uint32_t* sizes,
           std::uint32_t* seconds) override {
    CHECK(!m_stop.said);
    CHECK(m_counted == kCategories && !m_model.refused);
    CHECK(category == m_listed);
    CHECK(capacity == std::max(m_model.counts[category], 0));
    if (m_listed == 0) {
      m_entries = entries;
      m_index = index;
      m_sizes = sizes;
      m_seconds = seconds;
    }
    const int p = m_model.filled;
    // The calls write one after another into the same arrays.
    CHECK(entries == m_entries + static_cast<std::size_t>(p) * kEntrySize);
    CHECK(index == m_index + p && sizes == m_sizes + p && seconds == m_seconds + p);
    CHECK(p + capacity <= m_model.total);
    // The area is zero-filled, or holds what an earlier call wrote past
    // what it returned.
    for (int j = 0; j < capacity; ++j) {
      const Written& w = m_model.at[p + j];
      CHECK(std::memcmp(entries + static_cast<std::size_t>(j) * kEntrySize, w.entry.data(), kEntrySize) == 0);
      CHECK(index[j] == w.index && sizes[j] == w.size && seconds[j] == w.seconds);
    }

    const std::uint8_t how = m_in.U8();
    std::int64_t returned = capacity;
    std::int64_t writes = capacity;
    switch (how & 3) {
      case 1:
        returned = static_cast<std::int64_t>(capacity) - m_in.U8();
        writes = std::max<std::int64_t>(returned, 0);
        break;
      case 2:
        returned = std::min<std::int64_t>(static_cast<std::int64_t>(capacity) + 1 + m_in.U8(),
                                          std::numeric_limits<int>::max());
        break;
      case 3:
        returned = m_in.I32();
        writes = std::clamp<std::int64_t>(returned, 0, capacity);
        break;
      default:
        break;
    }
    if (how & 4) writes = capacity;
    if (how & 8) writes /= 2;
    writes = std::min<std::int64_t>(writes, kMostWritten);
    for (int j = 0; j < writes; ++j) {
      Written& w = m_model.at[p + j];
      m_in.Bytes(w.entry.data(), kEntrySize);
      w.size = m_in.U32();
      w.seconds = m_in.U32();
      w.index = m_in.U32();
      std::memcpy(entries + static_cast<std::size_t>(j) * kEntrySize, w.entry.data(), kEntrySize);
      index[j] = w.index;
      sizes[j] = w.size;
      seconds[j] = w.seconds;
    }
    m_model.filled += static_cast<int>(std::clamp<std::int64_t>(returned, 0, capacity));
    ++m_listed;
    return static_cast<int>(returned);
  }

  int Listed() const { return m_listed; }

 private:
  Reader& m_in;
  Model& m_model;
  const Stop& m_stop;
  bool m_flagged = false;
  int m_counted = 0;
  int m_listed = 0;
  unsigned char* m_entries = nullptr;
  std::uint32_t* m_index = nullptr;
  std::uint32_t* m_sizes = nullptr;
  std::uint32_t* m_seconds = nullptr;
};

struct SummaryCall {
  int category;
  int count;
  std::uint64_t size;
  std::int32_t seconds;
};

class CheckingSink : public RecordingList::Sink {
 public:
  CheckingSink(int stopAt, Stop& stop) : m_stopAt(stopAt), m_stop(stop) {}

  bool Wanted() override { return Answer(); }

  bool AddRow(const RecordingList::Row& row) override {
    CHECK(summaries.empty());
    CHECK(row.category >= 0 && row.category < kCategories);
    CHECK(row.name.size() <= kEntrySize && row.name.find('\0') == std::string::npos);
    CHECK(row.duration.empty() == (row.category == QorCategoryPhoto));
    rows.push_back(row);
    if (!Answer()) return false;
    if (rows.size() >= kMostRows) m_stop.said = true;
    return !m_stop.said;
  }

  bool Summary(int category, int count, std::uint64_t totalSize, std::int32_t totalSeconds) override {
    summaries.push_back({category, count, totalSize, totalSeconds});
    return Answer();
  }

  std::vector<RecordingList::Row> rows;
  std::vector<SummaryCall> summaries;

 private:
  bool Answer() {
    CHECK(!m_stop.said);
    if (++m_calls == m_stopAt) m_stop.said = true;
    return !m_stop.said;
  }

  int m_stopAt;
  int m_calls = 0;
  Stop& m_stop;
};

// The model's side of the row and summary texts.
std::string Padded(std::uint64_t value, std::size_t digits) {
  std::string text = std::to_string(value);
  return text.size() < digits ? std::string(digits - text.size(), '0') + text : text;
}

std::string ExpectedSize(std::uint32_t bytes) {
  if (bytes > (1u << 20)) return std::to_string(bytes / (1u << 20)) + "M";
  if (bytes > (1u << 10)) return std::to_string(bytes / (1u << 10)) + "K";
  return std::to_string(bytes) + "B";
}

std::string ExpectedSummary(int category, int count, std::uint64_t size, std::int32_t seconds) {
  const std::int64_t minutes = seconds > 0 ? (static_cast<std::int64_t>(seconds) + 15) / 60 : 0;
  const std::string time =
      Padded(static_cast<std::uint64_t>(minutes / 60), 2) + ":" + Padded(static_cast<std::uint64_t>(minutes % 60), 2);
  const bool photo = category == QorCategoryPhoto;
  struct Unit {
    std::uint64_t bytes;
    char letter;
  };
  const Unit units[] = {{1ull << 30, 'G'}, {1ull << 20, 'M'}, {1ull << 10, 'K'}};
  std::string text = "file: " + Padded(static_cast<std::uint64_t>(count), 4) + ", size: ";
  for (const Unit& unit : units) {
    if (photo && unit.letter == 'K') break;
    if (size > unit.bytes) {
      char value[64];
      std::snprintf(value, sizeof value, "%.2f",
                    static_cast<double>(static_cast<float>(static_cast<double>(size) / unit.bytes)));
      text += value;
      text += unit.letter;
      return photo ? text : text + ", time " + time;
    }
  }
  text += std::to_string(size) + "B";
  return photo ? text : text + ", " + time;
}

std::string Name(const std::array<std::uint8_t, kEntrySize>& entry) {
  std::size_t n = 0;
  while (n < kEntrySize && entry[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(entry.data()), n);
}

int ListOf(std::uint8_t kind, int current) {
  static const char* const kLetters[kCategories] = {"Ee", "I", "MP", "Jj"};
  for (int k = 0; k < kCategories; ++k) {
    if (kind != 0 && std::strchr(kLetters[k], kind) != nullptr) return k;
  }
  return current;
}

std::uint32_t Little(const std::uint8_t* record, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value += static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

void CheckDetails(Reader& in, const std::vector<RecordingList::Row>& rows) {
  const std::uint8_t pick = in.U8();
  const int other = static_cast<std::int8_t>(in.U8());
  // Exactly the reserved size on the heap, so that a read past it is caught.
  std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[FileDetails::kRecordSize]);
  in.Bytes(record.get(), FileDetails::kRecordSize);
  const FileDetails::Details details = FileDetails::Parse(record.get());

  const bool otherShown = other >= 0 && other < kCategories;
  CHECK(FileDetails::MenuItems(other, "x", details).empty() != otherShown);
  if (rows.empty()) return;

  const RecordingList::Row& row = rows[pick % rows.size()];
  const std::vector<std::string> items = FileDetails::MenuItems(row.category, row.name, details);
  static const char* const kWords[kCategories] = {"Event", "Normal", "Park", "Photo"};
  const bool photo = row.category == QorCategoryPhoto;
  CHECK(items.size() == (photo ? 3u : 11u));
  CHECK(items[0] == std::string(51, '_'));
  CHECK(items[1] == std::string(19, ' ') + kWords[row.category] + " file Info" + std::string(18, ' '));
  CHECK(items[2] == "Filename : " + row.name);
  if (photo) return;

  const std::uint8_t* r = record.get();
  const std::string resolution = std::to_string(Little(r, 196, 2)) + " x " + std::to_string(Little(r, 164, 2));
  const std::string rearResolution = std::to_string(Little(r, 198, 2)) + " x " + std::to_string(Little(r, 166, 2));
  const std::string expected[] = {
      "Front frame : " + std::to_string(Little(r, 68, 2)),
      "Rear frame : " + std::to_string(Little(r, 70, 2)),
      "Front size : " + std::to_string(Little(r, 100, 4) >> 20) + "M",
      "Rear size : " + std::to_string(Little(r, 104, 4) >> 20) + "M",
      "fps : " + std::to_string(r[52]),
      "G-Sen : " + std::to_string(static_cast<std::int32_t>(Little(r, 240, 4))),
      "Front resolution : " + resolution,
      "Rear resolution : " + rearResolution,
  };
  for (std::size_t i = 0; i < 8; ++i) CHECK(items[3 + i] == expected[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const int most = in.U8();
  const int stopAt = in.U8();

  Model model;
  Stop stop;
  FakeLibrary library(in, model, stop);
  CheckingSink sink(stopAt, stop);

  // The model's plan is made once the four counts are known, before the
  // first list call; a load that stops earlier needs none.
  struct PlanningLibrary : RecordingList::Source {
    FakeLibrary& fake;
    Model& m;
    int most;
    int counted = 0;
    PlanningLibrary(FakeLibrary& f, Model& model, int limit) : fake(f), m(model), most(limit) {}
    void FileFlag() override { fake.FileFlag(); }
    int Count(int category) override {
      const int count = fake.Count(category);
      if (++counted == kCategories) {
        std::int64_t sum = 0;
        for (int c : m.counts) sum += std::max(c, 0);
        m.refused = sum > most;
        m.total = m.refused ? 0 : static_cast<int>(sum);
        if (!m.refused) m.at.assign(static_cast<std::size_t>(m.total) + 1, Written{});
      }
      return count;
    }
    int List(int category, int capacity, unsigned char* e, std::uint32_t* i, std::uint32_t* s,
             std::uint32_t* sec) override {
      return fake.List(category, capacity, e, i, s, sec);
    }
  } source(library, model, most);

  const RecordingList::LoadResult result = RecordingList::Load(source, sink, most);

  if (stop.said) {
    CHECK(result == RecordingList::LoadResult::kStopped);
  } else if (source.counted == kCategories && model.refused) {
    CHECK(result == RecordingList::LoadResult::kNoMemory);
    CHECK(library.Listed() == 0 && sink.rows.empty() && sink.summaries.empty());
  } else {
    CHECK(result == RecordingList::LoadResult::kDone);
    CHECK(library.Listed() == kCategories);
    CHECK(sink.summaries.size() == static_cast<std::size_t>(kCategories));
  }

  // Every row delivered is the model's row at its place, in order.
  CHECK(sink.rows.size() <= static_cast<std::size_t>(model.filled));
  int current = QorCategoryEvent;
  int listRows[kCategories] = {};
  std::uint64_t sizes[kCategories] = {};
  std::uint64_t seconds[kCategories] = {};
  for (std::size_t i = 0; i < sink.rows.size(); ++i) {
    const Written& w = model.at[i];
    const RecordingList::Row& row = sink.rows[i];
    current = ListOf(w.entry[RecordingList::kKindOffset], current);
    CHECK(row.category == current);
    CHECK(row.index == listRows[current]);
    CHECK(row.name == Name(w.entry));
    CHECK(row.size == ExpectedSize(w.size));
    if (current != QorCategoryPhoto) CHECK(row.duration == Padded(w.seconds, 2) + "Sec");
    ++listRows[current];
    sizes[current] += w.size;
    seconds[current] += w.seconds;
  }

  if (result == RecordingList::LoadResult::kDone) {
    CHECK(sink.rows.size() == static_cast<std::size_t>(model.filled));
    for (int k = 0; k < kCategories; ++k) {
      const SummaryCall& s = sink.summaries[k];
      const std::int32_t held = static_cast<std::int32_t>(
          std::min<std::uint64_t>(seconds[k], static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
      CHECK(s.category == k && s.count == listRows[k] && s.size == sizes[k] && s.seconds == held);
      CHECK(RecordingList::SummaryText(k, s.count, s.size, s.seconds) ==
            ExpectedSummary(k, s.count, s.size, s.seconds));
    }
  }

  CheckDetails(in, sink.rows);
  return 0;
}
