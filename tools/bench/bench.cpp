// wm_bench: the watermark blending kernel against libyuv's plane blend and a
// plain per-row copy of the same bytes, plus the whole per-frame entry.
#include <benchmark/benchmark.h>
#include <libyuv/cpu_id.h>
#include <libyuv/planar_functions.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "water_mark.h"

namespace {

constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kGlyphs = 23;
constexpr int kGlyphWidth = 32;
constexpr int kGlyphHeight = 48;
constexpr int kRunWidth = kGlyphs * kGlyphWidth;  // 736
constexpr int kRunX = 64;
constexpr int kRunY = 64;
constexpr int64_t kRunBytes = int64_t{kRunWidth} * kGlyphHeight + int64_t{kRunWidth} * (kGlyphHeight / 2);

// Deterministic pseudo-random bytes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint8_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state_ >> 24);
  }

 private:
  uint32_t state_;
};

// Alpha as text pictures have it: mostly clear, a solid part and soft edges.
uint8_t text_like_alpha(Lcg& rng) {
  const uint8_t r = rng.next();
  if (r < 150) return 0;
  if (r < 215) return 255;
  return rng.next();
}

struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(size_t{kFrameWidth} * kFrameHeight);
  std::vector<uint8_t> uv = std::vector<uint8_t>(size_t{kFrameWidth} * (kFrameHeight / 2));
  Frame() {
    Lcg rng(7);
    for (auto& b : y) b = rng.next();
    for (auto& b : uv) b = rng.next();
  }
};

// One run of 23 glyphs, both as the library's pictures and as contiguous
// 736-byte-wide planes for libyuv and the copy.
struct Run {
  std::vector<uint8_t> storage;  // planes of all pictures
  wm_pictures pictures{};
  wm_layout layout{};
  std::vector<uint8_t> luma = std::vector<uint8_t>(size_t{kRunWidth} * kGlyphHeight);
  std::vector<uint8_t> alpha = std::vector<uint8_t>(size_t{kRunWidth} * kGlyphHeight);
  std::vector<uint8_t> chroma = std::vector<uint8_t>(size_t{kRunWidth} * (kGlyphHeight / 2));
  std::vector<uint8_t> chroma_alpha = std::vector<uint8_t>(size_t{kRunWidth} * (kGlyphHeight / 2));

  Run() {
    constexpr size_t plane = size_t{kGlyphWidth} * kGlyphHeight;
    constexpr size_t per_picture = 2 * plane + size_t{kGlyphWidth} * (kGlyphHeight / 2);
    storage.resize(per_picture * kGlyphs);
    Lcg rng(42);
    pictures.picture_number = kGlyphs;
    for (int g = 0; g < kGlyphs; ++g) {
      wm_picture& p = pictures.picture[g];
      p.index = g;
      p.width = kGlyphWidth;
      p.height = kGlyphHeight;
      p.luma = storage.data() + per_picture * g;
      p.alpha = p.luma + plane;
      p.chroma = p.alpha + plane;
      for (int r = 0; r < kGlyphHeight; ++r) {
        for (int c = 0; c < kGlyphWidth; ++c) {
          const size_t at = size_t{kRunWidth} * r + g * kGlyphWidth + c;
          p.alpha[r * kGlyphWidth + c] = alpha[at] = text_like_alpha(rng);
          p.luma[r * kGlyphWidth + c] = luma[at] = rng.next() < 128 ? 235 : 16;
          if (r % 2 == 0) {
            const size_t chroma_at = size_t{kRunWidth} * (r / 2) + g * kGlyphWidth + c;
            p.chroma[(r / 2) * kGlyphWidth + c] = chroma[chroma_at] = 128;
            chroma_alpha[chroma_at] = alpha[at];
          }
        }
      }
      layout.index[g] = g;
    }
    layout.x = kRunX;
    layout.y = kRunY;
    layout.count = kGlyphs;
  }
};

void BM_watermark_blending(benchmark::State& state) {
  Frame frame;
  Run run;
  wm_bg bg{kFrameWidth, kFrameHeight, frame.y.data(), frame.uv.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(watermark_blending(&bg, &run.pictures, &run.layout));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRunBytes);
}
BENCHMARK(BM_watermark_blending);

void BM_libyuv_BlendPlane(benchmark::State& state) {
  Frame frame;
  Run run;
  uint8_t* y = frame.y.data() + size_t{kFrameWidth} * kRunY + kRunX;
  uint8_t* uv = frame.uv.data() + size_t{kFrameWidth} * (kRunY / 2) + kRunX;
  for (auto _ : state) {
    libyuv::BlendPlane(run.luma.data(), kRunWidth, y, kFrameWidth, run.alpha.data(), kRunWidth, y, kFrameWidth,
                       kRunWidth, kGlyphHeight);
    libyuv::BlendPlane(run.chroma.data(), kRunWidth, uv, kFrameWidth, run.chroma_alpha.data(), kRunWidth, uv,
                       kFrameWidth, kRunWidth, kGlyphHeight / 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRunBytes);
}
BENCHMARK(BM_libyuv_BlendPlane);

void BM_memcpy_rows(benchmark::State& state) {
  Frame frame;
  Run run;
  uint8_t* y = frame.y.data() + size_t{kFrameWidth} * kRunY + kRunX;
  uint8_t* uv = frame.uv.data() + size_t{kFrameWidth} * (kRunY / 2) + kRunX;
  for (auto _ : state) {
    for (int r = 0; r < kGlyphHeight; ++r)
      std::memcpy(y + size_t{kFrameWidth} * r, run.luma.data() + size_t{kRunWidth} * r, kRunWidth);
    for (int r = 0; r < kGlyphHeight / 2; ++r)
      std::memcpy(uv + size_t{kFrameWidth} * r, run.chroma.data() + size_t{kRunWidth} * r, kRunWidth);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRunBytes);
}
BENCHMARK(BM_memcpy_rows);

struct CtrlReleaser {
  void operator()(wm_ctrl* ctrl) const { releaseWaterMark(ctrl); }
};

// A whole 1080-line frame: the date at region 0 and four fixed texts, drawn
// with the glyph set rendered for 1080 lines.
void BM_doWaterMarkMultiple(benchmark::State& state) {
  std::unique_ptr<wm_ctrl, CtrlReleaser> ctrl(initialwaterMark(kFrameHeight));
  if (!ctrl || ctrl->pictures.picture_number != WM_PICTURE_COUNT) {
    state.SkipWithError("no complete 1080-line glyph set in " WM_BENCH_GLYPH_DIR);
    return;
  }
  const char* config =
      "32,32,1,"
      "32,96,\xE4\xBA\xAC" "A12345,"
      "1200,32,CAM1 FRONT,"
      "1200,96,N37:33:12 E126:58:41,"
      "32,1000,SPEED 088 KM/H";
  if (waterMarkSetMultiple(ctrl.get(), config) != 0 || ctrl->region_count != 5) {
    state.SkipWithError("configuration refused");
    return;
  }
  Frame frame;
  wm_frame record{};
  record.y_plane = frame.y.data();
  record.uv_plane = frame.uv.data();
  record.width = kFrameWidth;
  record.height = kFrameHeight;
  record.mode = 1;
  record.scale = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doWaterMarkMultiple(&record, ctrl.get(), "2026/12/15 12:34:56"));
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
    std::printf("\nrun of %d glyphs %dx%d on %dx%d (libyuv AVX2: %s), CPU time%s\n", kGlyphs,
                kGlyphWidth, kGlyphHeight, kFrameWidth, kFrameHeight,
                libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) ? "yes" : "no",
                medians_.empty() ? "" : ", medians of the repetitions");
    std::printf("  watermark_blending                    = %.0f ns\n", ours * 1e9);
    if (yuv > 0) std::printf("  watermark_blending / libyuv BlendPlane = %.2f\n", ours / yuv);
    if (copy > 0) std::printf("  watermark_blending / per-row memcpy    = %.2f\n", ours / copy);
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
