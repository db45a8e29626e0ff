// Loading the recording lists, measured under Wine: the real main window
// loads recordings spread over the four categories from the stand-in library,
// from StartLoad to the last summary line, with how long the window took at
// most to answer meanwhile and when its first rows were there; the load's
// parts are measured apart (the library's calls, sorting and row texts,
// synchronous messages, the rows going into a list control).
#include "QorFileListDlg.h"

#include "LibrarySource.h"
#include "QorTestSupport.h"
#include "RecordingList.h"
#include "WindowKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

CQorFileListDlg* g_pDlg = nullptr;
qortest::TempCard* g_pCard = nullptr;

const char kPhotoInitial[] = "file: 0000, size: 0.00G";

// No drive letters: the title stays "QorFileList []" and nothing is traced.
class NoDrives : public CardDiscovery::DeviceAccess {
 public:
  std::uint32_t LogicalDrives() override { return 0; }
  bool VolumeDiskExtents(const std::string&, unsigned char*, std::uint32_t) override { return false; }
  bool DriveGeometry(const std::u16string&, unsigned char*) override { return false; }
  std::uint32_t LastError() override { return 0; }
  void Trace(const std::string&) override {}
};

// n recordings, a quarter in each category.
std::string CardDescription(int n) {
  std::string text = "disk 2\n";
  for (int i = 0; i < n; ++i) {
    const int k = i % QOR_CATEGORY_COUNT;
    const char kind = g_QorCategories[k].kinds[0];
    text += std::string(g_QorCategories[k].name) + " " + kind + std::to_string(100000 + i) + " " + kind + " " +
            std::to_string(1000000 + 7919 * i) + " " + std::to_string(k == QorCategoryPhoto ? 0 : 30 + i % 90) + "\n";
  }
  return text;
}

void UseCard(int n) {
  static int s_current = -1;
  if (s_current != n) {
    g_pCard->Describe(CardDescription(n));
    s_current = n;
  }
}

// Serves this thread's messages until done() holds.
void PumpUntil(const std::function<bool()>& done) {
  MSG msg;
  while (!done()) {
    if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    } else {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
  }
}

std::string PhotoSummary() {
  CString text;
  g_pDlg->m_txtPhotoSum.GetWindowText(text);
  return static_cast<LPCTSTR>(text);
}

int TotalRows() {
  return g_pDlg->m_listEvent.GetItemCount() + g_pDlg->m_listNormal.GetItemCount() + g_pDlg->m_listPark.GetItemCount() +
         g_pDlg->m_listPhoto.GetItemCount();
}

void ShowLists(int nCmdShow) {
  g_pDlg->m_listEvent.ShowWindow(nCmdShow);
  g_pDlg->m_listNormal.ShowWindow(nCmdShow);
  g_pDlg->m_listPark.ShowWindow(nCmdShow);
  g_pDlg->m_listPhoto.ShowWindow(nCmdShow);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Asks a list for its row count from another thread every 10 ms during a
// load, as other programs poke a window: the longest wait for an answer,
// and when the first rows were there.
class AnswerWatch {
 public:
  AnswerWatch(HWND hList, Clock::time_point start) : m_hList(hList), m_start(start) {
    m_thread = std::thread([this] { Run(); });
  }
  ~AnswerWatch() { Stop(); }
  AnswerWatch(const AnswerWatch&) = delete;
  AnswerWatch& operator=(const AnswerWatch&) = delete;

  // Serves the window's messages until the last question is answered.
  void Stop() {
    m_stop = true;
    PumpUntil([this] { return m_ended.load(); });
    if (m_thread.joinable()) m_thread.join();
  }
  double LongestAnswerMs() const { return m_longestMs; }
  double FirstRowsMs() const { return m_firstRowsMs; }

 private:
  void Run() {
    while (!m_stop) {
      const Clock::time_point asked = Clock::now();
      DWORD_PTR rows = 0;
      ::SendMessageTimeoutA(m_hList, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 10000, &rows);
      const Clock::time_point answered = Clock::now();
      m_longestMs = std::max(m_longestMs, 1000 * Seconds(asked, answered));
      if (rows > 0 && m_firstRowsMs < 0) m_firstRowsMs = 1000 * Seconds(m_start, answered);
      ::Sleep(10);
    }
    m_ended = true;
  }

  HWND m_hList;
  Clock::time_point m_start;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_ended{false};
  double m_longestMs = 0;
  double m_firstRowsMs = -1;
  std::thread m_thread;
};

// From StartLoad to the last summary line, with the lists on screen
// (range 1 = 0) or hidden (range 1 = 1).
void BM_WindowLoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UseCard(n);
  if (state.range(1) != 0) ShowLists(SW_HIDE);
  int rows = 0;
  double longestAnswerMs = 0;
  double firstRowsMs = -1;
  for (auto _ : state) {
    g_pDlg->m_txtPhotoSum.SetWindowText("");
    const Clock::time_point start = Clock::now();
    AnswerWatch watch(g_pDlg->m_listEvent.m_hWnd, start);
    g_pDlg->StartLoad();
    PumpUntil([] { return !PhotoSummary().empty(); });
    state.SetIterationTime(Seconds(start, Clock::now()));
    watch.Stop();
    rows = TotalRows();
    longestAnswerMs = watch.LongestAnswerMs();
    firstRowsMs = watch.FirstRowsMs();
  }
  ShowLists(SW_SHOW);
  state.counters["rows"] = rows;
  state.counters["first_rows_ms"] = firstRowsMs;
  state.counters["longest_answer_ms"] = longestAnswerMs;
  state.counters["time_per_row"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (rows != n) state.SkipWithError("the lists do not hold every recording");
}

// The library's answers kept in memory, handed out again without the library.
class RecordedSource : public RecordingList::Source {
 public:
  struct Answer {
    int count = 0;
    std::vector<unsigned char> entries;
    std::vector<std::uint32_t> sizes, seconds;
  };
  Answer answers[4];

  int Count(int category) override { return answers[category].count; }
  int List(int category, int capacity, unsigned char* entries, std::uint32_t*, std::uint32_t* sizes,
           std::uint32_t* seconds) override {
    const Answer& a = answers[category];
    const int n = capacity < a.count ? capacity : a.count;
    std::memcpy(entries, a.entries.data(), static_cast<std::size_t>(n) * RecordingList::kEntrySize);
    std::memcpy(sizes, a.sizes.data(), static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    std::memcpy(seconds, a.seconds.data(), static_cast<std::size_t>(n) * sizeof(std::uint32_t));
    return n;
  }
};

class CountingSink : public RecordingList::Sink {
 public:
  int rows = 0;
  bool AddRow(const RecordingList::Row& row) override {
    benchmark::DoNotOptimize(row.name.data());
    ++rows;
    return true;
  }
  bool Summary(int, int, std::uint64_t, std::int32_t) override { return true; }
};

// The flag call, the four counts, the working set and the four list calls.
void BM_LibraryCalls(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UseCard(n);
  LibrarySource source(g_pDlg->m_QorLib);
  int total = 0;
  for (auto _ : state) {
    source.FileFlag();
    int counts[4];
    for (int k = 0; k < 4; ++k) counts[k] = source.Count(k);
    int capacities[4];
    RecordingList::PlanCapacities(counts, RecordingList::kMaxRecordings, capacities, &total);
    RecordingList::WorkingSet set;
    set.Allocate(total);
    int filled = 0;
    for (int k = 0; k < 4; ++k)
      filled += RecordingList::AcceptedCount(
          source.List(k, capacities[k], set.Entry(filled), set.Index(filled), set.Size(filled), set.Seconds(filled)),
          capacities[k]);
    benchmark::DoNotOptimize(filled);
  }
  if (total != n) state.SkipWithError("the library does not report every recording");
}

// Sorting by kind letter, row texts and totals of a whole load, over the
// library's answers kept in memory.
void BM_SortAndTexts(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  UseCard(n);
  RecordedSource recorded;
  for (int k = 0; k < 4; ++k) {
    RecordedSource::Answer& a = recorded.answers[k];
    a.count = g_pDlg->m_QorLib.Get_File_Cnt(static_cast<BYTE>(k));
    a.entries.assign(static_cast<std::size_t>(a.count) * RecordingList::kEntrySize, 0);
    a.sizes.assign(static_cast<std::size_t>(a.count), 0);
    a.seconds.assign(static_cast<std::size_t>(a.count), 0);
    std::vector<std::uint32_t> index(static_cast<std::size_t>(a.count) + 1);
    g_pDlg->m_QorLib.Get_File_List_tt(static_cast<BYTE>(k), a.count, reinterpret_cast<QorFileEntry*>(a.entries.data()),
                                      reinterpret_cast<DWORD*>(index.data()), reinterpret_cast<DWORD*>(a.sizes.data()),
                                      reinterpret_cast<DWORD*>(a.seconds.data()));
  }
  int rows = 0;
  for (auto _ : state) {
    CountingSink sink;
    RecordingList::Load(recorded, sink);
    rows = sink.rows;
  }
  if (rows != n) state.SkipWithError("not every recording became a row");
}

struct Sender {
  HWND hWnd;
  int count;
};

DWORD WINAPI SendFromThread(LPVOID pParam) {
  const Sender* s = static_cast<const Sender*>(pParam);
  for (int i = 0; i < s->count; ++i) ::SendMessage(s->hWnd, WM_NULL, 0, 0);
  return 0;
}

// One synchronous message per row from another thread to the window, which
// does nothing with it: what handing rows over one by one would cost (loads
// hand them over in batches of RecordingList::BatchRows).
void BM_ThreadMessages(benchmark::State& state) {
  Sender sender = {g_pDlg->m_hWnd, static_cast<int>(state.range(0))};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    HANDLE hThread = ::CreateThread(nullptr, 0, &SendFromThread, &sender, 0, nullptr);
    PumpUntil([hThread] { return ::WaitForSingleObject(hThread, 0) == WAIT_OBJECT_0; });
    state.SetIterationTime(Seconds(start, Clock::now()));
    ::CloseHandle(hThread);
  }
}

// The rows going into one list control on the window's thread: a row and
// its three texts, the list on screen (range 1 = 0) or hidden (1).
void BM_ListInsert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CListCtrl& list = g_pDlg->m_listEvent;
  if (state.range(1) != 0) list.ShowWindow(SW_HIDE);
  for (auto _ : state) {
    list.DeleteAllItems();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < n; ++i) {
      const int item = list.InsertItem(i, "");
      list.SetItemText(item, 1, "E100000");
      list.SetItemText(item, 2, "45M");
      list.SetItemText(item, 3, "60Sec");
    }
    state.SetIterationTime(Seconds(start, Clock::now()));
  }
  list.DeleteAllItems();
  list.ShowWindow(SW_SHOW);
}

const int kLoad = 10000;

BENCHMARK(BM_LibraryCalls)->Arg(kLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortAndTexts)->Arg(kLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadMessages)->Arg(kLoad)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListInsert)
    ->Args({kLoad, 1})
    ->Args({kLoad, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLoad)
    ->Args({200, 0})
    ->Args({kLoad, 1})
    ->Args({kLoad, 0})
    ->Args({10 * kLoad, 1})
    ->Args({10 * kLoad, 0})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Runs the benchmarks once the window has loaded its first (empty) card,
// from inside the window's modal loop, then closes it.
void CALLBACK RunWhenLoaded(HWND, UINT, UINT_PTR nTimer, DWORD) {
  HWND hDlg = g_pDlg->m_hWnd;
  if (hDlg == nullptr || !::IsWindowVisible(hDlg)) return;
  const std::string photo = PhotoSummary();
  if (photo.empty() || photo == kPhotoInitial) return;
  ::KillTimer(nullptr, nTimer);
  benchmark::RunSpecifiedBenchmarks();
  ::PostMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qorui::PrepareWindows();
  const qorui::WindowLibraryFolder library(qortest::VariantFolder("standard"));

  qortest::TempCard card("disk 2\n");
  g_pCard = &card;
  NoDrives drives;
  CQorFileListDlg dlg;
  dlg.m_pCardDevices = &drives;
  g_pDlg = &dlg;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &RunWhenLoaded);
  dlg.DoModal();
  ::KillTimer(nullptr, timer);
  g_pDlg = nullptr;
  benchmark::Shutdown();
  return 0;
}
