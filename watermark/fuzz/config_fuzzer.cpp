// Any configuration text. The input is one text, or two separated by a NUL
// byte that configure the same record one after the other. After each call
// the regions equal those of a plain model of the comma-separated triples,
// region_count is 0 to 5, every region text ends within its 24 bytes, the
// rest of the record and the caller's text are unchanged.

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

struct Model {
  int32_t region_count;
  wm_region regions[WM_REGION_COUNT];
};

int32_t position(const std::string& field) {
  long v = std::strtol(field.c_str(), nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The first 255 bytes, split at commas with empty fields dropped, read as
// (x, y, text) triples into regions 0 to 4; a region's x and y are stored
// even when its text is missing, but only complete triples count.
void configure(Model& m, const std::string& text) {
  std::string copy = text.substr(0, 255);
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= copy.size()) {
    size_t comma = copy.find(',', start);
    if (comma == std::string::npos) comma = copy.size();
    if (comma > start) fields.push_back(copy.substr(start, comma - start));
    start = comma + 1;
  }
  size_t next = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < WM_REGION_COUNT; i++) {
    if (next >= fields.size()) break;
    m.regions[i].x = position(fields[next++]);
    if (next >= fields.size()) break;
    m.regions[i].y = position(fields[next++]);
    if (next >= fields.size()) break;
    const std::string& t = fields[next++];
    std::memset(m.regions[i].text, 0, WM_TEXT_SIZE);
    std::memcpy(m.regions[i].text, t.data(), std::min<size_t>(t.size(), WM_TEXT_SIZE - 1));
    count++;
  }
  m.region_count = count;
}

// The record's bytes, padding included.
std::vector<uint8_t> bytes_of(const wm_ctrl* ctrl) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ctrl);
  return std::vector<uint8_t>(p, p + sizeof *ctrl);
}

void apply(wm_ctrl* ctrl, Model& model, const std::string& text) {
  const std::vector<uint8_t> before = bytes_of(ctrl);
  // An exact-size copy, so that a read past the terminator is caught.
  std::unique_ptr<char[]> config(new char[text.size() + 1]);
  std::memcpy(config.get(), text.c_str(), text.size() + 1);

  WM_FUZZ_CHECK(waterMarkSetMultiple(ctrl, config.get()) == 0);
  configure(model, text);

  WM_FUZZ_CHECK(std::memcmp(config.get(), text.c_str(), text.size() + 1) == 0);
  WM_FUZZ_CHECK(ctrl->region_count >= 0 && ctrl->region_count <= WM_REGION_COUNT);
  WM_FUZZ_CHECK(ctrl->region_count == model.region_count);
  for (int32_t i = 0; i < WM_REGION_COUNT; i++) {
    const wm_region& r = ctrl->regions[i];
    WM_FUZZ_CHECK(std::memchr(r.text, '\0', WM_TEXT_SIZE) != nullptr);
    WM_FUZZ_CHECK(r.x == model.regions[i].x && r.y == model.regions[i].y);
    WM_FUZZ_CHECK(std::memcmp(r.text, model.regions[i].text, WM_TEXT_SIZE) == 0);
    if (i < ctrl->region_count) {
      WM_FUZZ_CHECK(r.text[0] != '\0' && std::strchr(r.text, ',') == nullptr);
    }
  }
  // Everything before the regions (brightness, pictures) is left alone.
  const std::vector<uint8_t> after = bytes_of(ctrl);
  const size_t fixed = offsetof(wm_ctrl, region_count);
  WM_FUZZ_CHECK(std::memcmp(after.data(), before.data(), fixed) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wmfuzz::capture_reports();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A record as creation leaves it, with earlier texts in the fixed regions
  // and a glyph set whose slots must stay untouched.
  auto ctrl = std::make_unique<wm_ctrl>();
  std::memset(ctrl.get(), 0, sizeof *ctrl);
  ctrl->brightness.period = 30;
  ctrl->pictures.picture_number = 83;
  for (int32_t n = 0; n < WM_PICTURE_COUNT; n++) ctrl->pictures.picture[n].index = n;
  ctrl->region_count = 1;
  ctrl->regions[0].x = 32;
  ctrl->regions[0].y = 32;
  for (int32_t i = 1; i < WM_REGION_COUNT; i++) {
    ctrl->regions[i].x = -i;
    ctrl->regions[i].y = 1000 * i;
    std::memcpy(ctrl->regions[i].text, "EARLIER", 8);
  }
  Model model;
  model.region_count = ctrl->region_count;
  std::memcpy(model.regions, ctrl->regions, sizeof model.regions);

  wmfuzz::Reader in(data, size);
  apply(ctrl.get(), model, in.text());
  if (in.rest_size() > 0) apply(ctrl.get(), model, in.text());

  // Null arguments are refused and change nothing.
  const std::vector<uint8_t> before = bytes_of(ctrl.get());
  WM_FUZZ_CHECK(waterMarkSetMultiple(ctrl.get(), nullptr) == -1);
  WM_FUZZ_CHECK(waterMarkSetMultiple(nullptr, "1,2,3") == -1);
  WM_FUZZ_CHECK(bytes_of(ctrl.get()) == before);
  return 0;
}
