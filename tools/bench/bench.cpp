// wm_bench: the watermark blending kernel against libyuv's plane blend and a
// plain per-row copy of the same bytes, plus the whole per-frame entry.
#include <benchmark/benchmark.h>
#if WM_BENCH_HAS_LIBYUV
#include <libyuv/cpu_id.h>
#include <libyuv/planar_functions.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench_run.h"
#include "water_mark.h"
#include "wm_blend_rows.h"

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kGlyphs = 23;
constexpr int kGlyphWidth = 32;
constexpr int kGlyphHeight = 48;

const std::string kWithKernels = "BM_watermark_blending_with/";

using wmbench::Frame;
using wmbench::Run;

Frame make_frame() { return Frame(kFrameWidth, kFrameHeight); }
Run make_run() { return Run::synthetic(kGlyphs, kGlyphWidth, kGlyphHeight); }

void BM_watermark_blending(benchmark::State& state) {
  Frame frame = make_frame();
  Run run = make_run();
  wm_bg bg = frame.bg();
  for (auto _ : state) {
    benchmark::DoNotOptimize(watermark_blending(&bg, &run.pictures, &run.layout));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * run.bytes());
}
BENCHMARK(BM_watermark_blending);

// The same with the kernels given, one case per kernel set that this
// processor runs (registered in main).
void BM_watermark_blending_with(benchmark::State& state, const wm_blend_kernels* kernels) {
  wm_blend_use(kernels);
  BM_watermark_blending(state);
  wm_blend_use(nullptr);
}

#if WM_BENCH_HAS_LIBYUV
void BM_libyuv_BlendPlane(benchmark::State& state) {
  Frame frame = make_frame();
  Run run = make_run();
  const int stride = frame.width;
  uint8_t* y = frame.y.data() + size_t(stride) * run.y + run.x;
  uint8_t* uv = frame.uv.data() + size_t(stride) * (run.y / 2) + run.x;
  for (auto _ : state) {
    libyuv::BlendPlane(run.luma.data(), run.width, y, stride, run.alpha.data(), run.width, y, stride, run.width,
                       run.height);
    libyuv::BlendPlane(run.chroma.data(), run.width, uv, stride, run.chroma_alpha.data(), run.width, uv, stride,
                       run.width, run.chroma_rows());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * run.bytes());
}
BENCHMARK(BM_libyuv_BlendPlane);
#endif

void BM_memcpy_rows(benchmark::State& state) {
  Frame frame = make_frame();
  Run run = make_run();
  for (auto _ : state) {
    wmbench::memcpy_rows(frame, run);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * run.bytes());
}
BENCHMARK(BM_memcpy_rows);

struct CtrlReleaser {
  void operator()(wm_ctrl* ctrl) const { releaseWaterMark(ctrl); }
};

// A whole 1080-line frame: the date at region 0 and four fixed texts, drawn
// with the glyph set rendered for 1080 lines.
void BM_doWaterMarkMultiple(benchmark::State& state) {
  std::unique_ptr<wm_ctrl, CtrlReleaser> ctrl(wm_initial_from(WM_BENCH_GLYPH_DIR, kFrameHeight));
  if (!ctrl || ctrl->pictures.picture_number != WM_PICTURE_COUNT) {
    state.SkipWithError("no complete 1080-line glyph set in " WM_BENCH_GLYPH_DIR);
    return;
  }
  if (waterMarkSetMultiple(ctrl.get(), wmbench::kFiveRegions) != 0 || ctrl->region_count != 5) {
    state.SkipWithError("configuration refused");
    return;
  }
  Frame frame = make_frame();
  wm_frame record = wmbench::frame_record(frame);
  for (auto _ : state) {
    benchmark::DoNotOptimize(doWaterMarkMultiple(&record, ctrl.get(), wmbench::kLiveText));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_doWaterMarkMultiple);

// Prints the usual table, then the kernel's CPU time as a multiple of the two
// references' (CPU time, since other processes may share the machine). With
// --benchmark_repetitions the medians over the repetitions are compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        samples_[name].push_back(seconds);
      } else if (run.aggregate_name == "median") {
        medians_[name] = seconds;
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    const double ours = get("BM_watermark_blending");
    const double yuv = get("BM_libyuv_BlendPlane");
    const double copy = get("BM_memcpy_rows");
    if (ours <= 0) return;
#if WM_BENCH_HAS_LIBYUV
    const char* simd = libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)   ? "AVX2"
                       : libyuv::TestCpuFlag(libyuv::kCpuHasNEON) ? "NEON"
                                                                  : "none";
#else
    const char* simd = "not built";
#endif
    std::printf("\nrun of %d glyphs %dx%d on %dx%d (libyuv SIMD: %s), CPU time%s\n", kGlyphs, kGlyphWidth, kGlyphHeight,
                kFrameWidth, kFrameHeight, simd, medians_.empty() ? "" : ", medians of the repetitions");
    std::printf("  watermark_blending                    = %.0f ns\n", ours * 1e9);
    if (yuv > 0) std::printf("  watermark_blending / libyuv BlendPlane = %.2f\n", ours / yuv);
    if (copy > 0) std::printf("  watermark_blending / per-row memcpy    = %.2f\n", ours / copy);
    std::set<std::string> names;
    for (const auto& entry : samples_) names.insert(entry.first);
    for (const auto& entry : medians_) names.insert(entry.first);
    for (const std::string& name : names) {
      if (name.rfind(kWithKernels, 0) != 0 || yuv <= 0) continue;
      const std::string label = "with the " + name.substr(kWithKernels.size()) + " kernels / BlendPlane";
      std::printf("  %-38s = %.2f\n", label.c_str(), get(name) / yuv);
    }
    const double frame = get("BM_doWaterMarkMultiple");
    if (frame > 0) std::printf("  doWaterMarkMultiple, 5 regions        = %.1f us per frame\n", frame * 1e6);
  }

 private:
  // The median aggregate when there is one, else the median of the runs.
  double get(const std::string& name) const {
    const auto median = medians_.find(name);
    if (median != medians_.end()) return median->second;
    const auto it = samples_.find(name);
    if (it == samples_.end() || it->second.empty()) return 0.0;
    std::vector<double> sorted = it->second;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the cases run interleaved in random order, so that a slow
  // spell of a shared machine falls on all of them alike and the ratios
  // hold; a later --benchmark_enable_random_interleaving=false turns it off.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  size_t kernel_count = 0;
  const wm_blend_kernels* const* kernels = wm_blend_variants(&kernel_count);
  for (size_t k = 0; k < kernel_count; k++) {
    benchmark::RegisterBenchmark((kWithKernels + kernels[k]->name).c_str(), BM_watermark_blending_with, kernels[k]);
  }
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
