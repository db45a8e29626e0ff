/*
 * Vets a clip and its stamp settings before drawing, and draws the stamp through the
 * brightness-adaptive path. The record given to check_configuration must already be configured
 * from the same text: field counts and byte lengths are judged on the raw text, glyphs and extents
 * on the record and its pictures. A configuration problem is thrown as wmtool::Failure, a clipped
 * region comes back as a warning. The checks and AdaptiveStamper::draw share placed() and the same
 * test of region 0's switch, so the positions checked are the positions drawn.
 */
#include "stamp_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "wm_internal.h"

namespace wmstamp {
namespace {

constexpr size_t kConfigLimit = 255;  // the library reads no more of a configuration
// Picture index that getWordIndex gives for a space and also for a character it has no picture
// for, which is why the space is excluded by hand below.
constexpr int kBlank = 19;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Characters of a text that the library draws as the blank although they
// are not a space.
std::string characters_without_picture(const std::string& text) {
  std::string missing;
  size_t at = 0;
  while (at < text.size()) {
    const size_t n = static_cast<size_t>(wm_char_length(static_cast<unsigned char>(text[at])));
    // A character whose lead byte announces more bytes than are left ends the scan; substr would
    // return fewer than the n bytes getWordIndex is told to read.
    if (n > text.size() - at) break;
    const std::string ch = text.substr(at, n);
    if (ch != " " && getWordIndex(ch.data(), static_cast<int32_t>(n)) == kBlank &&
        missing.find(ch) == std::string::npos)
      missing += ch;
    at += n;
  }
  return missing;
}

// Counts by lead byte, so 京A12345 is 9 bytes but 7 characters. A character cut off at the end
// still counts as one, since the step past the end stops the loop.
size_t character_count(const std::string& text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count)
    at += static_cast<size_t>(wm_char_length(static_cast<unsigned char>(text[at])));
  return count;
}

struct Run {
  int width = 0;
  int height = 0;
};

// Pictures stand side by side: widths add up and the tallest sets the height, so five pictures of
// 4 x 6 pixels give 20 x 6. A text that wm_map_text rejects gives 0 x 0.
Run run_extent(const std::string& text, const wm_ctrl& ctrl) {
  wm_layout layout{};
  int32_t bad = 0;
  Run run;
  if (wm_map_text(text.c_str(), ctrl.pictures.picture_number, &layout, &bad) != 0) return run;
  for (int i = 0; i < layout.count; ++i) {
    const wm_picture& p = ctrl.pictures.picture[layout.index[i]];
    run.width += p.width;
    run.height = std::max(run.height, static_cast<int>(p.height));
  }
  return run;
}

// Throws for a text the library would not draw as given; a warning when it
// draws it clipped.
void check_region(const std::string& name, const std::string& text, int32_t x, int32_t y, const wm_ctrl& ctrl,
                  const Placement& placement, std::vector<std::string>* warnings) {
  const std::string missing = characters_without_picture(text);
  if (!missing.empty())
    throw wmtool::Failure(name + " " + quoted(text) +
                          " has characters without a glyph picture, drawn blank: " + missing);
  const size_t characters = character_count(text);
  if (characters > WM_RUN_LENGTH)
    throw wmtool::Failure(name + " " + quoted(text) + " has " + std::to_string(characters) +
                          " characters; the library draws only the first " + std::to_string(WM_RUN_LENGTH));
  const Run run = run_extent(text, ctrl);
  // Width is compared without x because such a run fits nowhere in the frame. A run exactly as
  // wide as the frame passes here and is at most clipped.
  if (run.width > placement.width)
    throw wmtool::Failure(name + " " + quoted(text) + " is " + std::to_string(run.width) +
                          " pixels wide, more than the frame's " + std::to_string(placement.width) +
                          ": the library draws none of it");
  // The sums are made in 64 bits because a configured position near the int32_t limit plus the
  // run's width would overflow.
  if (x < 0 || y < 0 || static_cast<int64_t>(x) + run.width > placement.width ||
      static_cast<int64_t>(y) + run.height > placement.height) {
    // Six ints of at most 11 characters and about 50 of fixed text stay below 160; the region's
    // own text, of no fixed length, is joined outside the buffer.
    char where[160];
    std::snprintf(where, sizeof where, " at (%d, %d), %d x %d pixels, reaches outside the %d x %d frame", x, y,
                  run.width, run.height, placement.width, placement.height);
    warnings->push_back(name + " " + quoted(text) + where + "; the library cuts it off");
  }
}

}  // namespace

// Takes long so that a side can be judged before it is narrowed to int. The width is reported
// before the height, and the limit before the parity: 8193 is called too large, not odd.
std::string frame_size_problem(long width, long height) {
  for (const auto& [side, value] : {std::pair<const char*, long>{"width", width}, {"height", height}}) {
    if (value <= 0) return std::string("the frame ") + side + " must be positive, not " + std::to_string(value);
    if (value > kMaxSide)
      return std::string("the frame ") + side + " " + std::to_string(value) + " is more than " +
             std::to_string(kMaxSide);
    if (value % 2 != 0)
      return std::string("the frame ") + side + " " + std::to_string(value) +
             " is odd; YUV420SP needs even sides (one chroma pair per 2x2 block)";
  }
  return {};
}

// Needs sides that passed frame_size_problem, since a zero side would make the divisor zero. An
// empty file has its own test because it leaves no remainder and would count as 0 whole frames.
long whole_frames(const std::string& name, uint64_t file_size, int width, int height) {
  const uint64_t size = frame_bytes(width, height);
  if (file_size == 0) throw wmtool::Failure(name + " is empty");
  const uint64_t left = file_size % size;
  if (left != 0)
    throw wmtool::Failure(name + " is not a whole number of " + std::to_string(width) + "x" + std::to_string(height) +
                          " frames: " + std::to_string(file_size / size) + " frames of " + std::to_string(size) +
                          " bytes and " + std::to_string(left) + " bytes left over");
  return static_cast<long>(file_size / size);
}

bool parse_clock(const std::string& text, std::time_t* out) {
  std::tm tm{};
  char tail = 0;
  // The length test refuses short forms such as 2026/1/2 3:4:5, which the pattern alone would
  // take. The final %c would raise the count to 7 if text followed the seconds.
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                                       &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail) != 6)
    return false;
  // Kept as typed, because tm is shifted to the 1900 and zero-based month conventions next and
  // timegm then rewrites its fields.
  const std::tm asked = tm;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  const std::time_t t = timegm(&tm);
  // timegm normalises 2026/02/30 to March; such a date is refused.
  std::tm back{};
  // Converting back and comparing field by field also catches 24:00:00, which timegm turns into
  // midnight of the next day.
  if (t == static_cast<std::time_t>(-1) || !gmtime_r(&t, &back) || back.tm_year + 1900 != asked.tm_year ||
      back.tm_mon + 1 != asked.tm_mon || back.tm_mday != asked.tm_mday || back.tm_hour != asked.tm_hour ||
      back.tm_min != asked.tm_min || back.tm_sec != asked.tm_sec)
    return false;
  *out = t;
  return true;
}

// The fps must be above zero. Rounding down keeps a second on show until it is over: frame 49 at
// 25 fps is 1.96 s and shows second 1, frame 50 shows second 2. gmtime_r matches the timegm in
// parse_clock, so no time zone shifts the text.
std::string clock_text(std::time_t start, long frame, double fps) {
  const std::time_t t = start + static_cast<std::time_t>(std::floor(frame / fps));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

std::vector<std::string> config_fields(const std::string& config) {
  std::vector<std::string> fields;
  size_t at = 0;
  // The bound includes config.size() so that the last field, which has no comma after it, goes
  // through the same steps; there at becomes size + 1 and the loop ends. Because empty fields are
  // dropped, later ones move up: 10,,A gives two fields, not three.
  while (at <= config.size()) {
    const size_t comma = std::min(config.find(',', at), config.size());
    if (comma > at) fields.push_back(config.substr(at, comma - at));
    at = comma + 1;
  }
  return fields;
}

// The cast drops the fraction toward zero: 33 at scale 0.5 is 16.5 and lands at 16.
int32_t placed(int32_t position, const Placement& placement) {
  if (placement.mode == 1) return position;
  return static_cast<int32_t>(static_cast<float>(position) * placement.scale);
}

std::vector<std::string> check_configuration(const std::string& config, const wm_ctrl& ctrl, const Placement& placement,
                                             const std::string& live_text) {
  const std::string shown = quoted(config);
  if (config.size() > kConfigLimit)
    throw wmtool::Failure("the configuration is " + std::to_string(config.size()) +
                          " bytes; the library reads only the first " + std::to_string(kConfigLimit));
  const std::vector<std::string> fields = config_fields(config);
  if (fields.size() < 3) throw wmtool::Failure("the configuration " + shown + " has no whole region (x,y,text)");
  // Tested before the remainder, so 16 fields are reported as too many and not as one left over.
  if (fields.size() > 3 * WM_REGION_COUNT)
    throw wmtool::Failure("the configuration " + shown + " has " + std::to_string(fields.size()) +
                          " fields, more than the 15 of five regions; the library ignores the rest");
  if (fields.size() % 3 != 0)
    throw wmtool::Failure("the configuration " + shown + " ends with " + std::to_string(fields.size() % 3) +
                          " field(s) that make no whole region (x,y,text); the library ignores them");
  // Every third field is a text: index 2 belongs to region 0, 5 to region 1. The raw field is
  // measured because the record holds texts already cut to size.
  for (size_t i = 2; i < fields.size(); i += 3) {
    if (fields[i].size() >= WM_TEXT_SIZE)
      throw wmtool::Failure("region " + std::to_string(i / 3) + "'s text " + quoted(fields[i]) + " is " +
                            std::to_string(fields[i].size()) + " bytes; the library keeps only the first " +
                            std::to_string(WM_TEXT_SIZE - 1));
  }

  // Region 0's text is a switch and is not drawn itself; when it starts with 1, the live text is
  // drawn at region 0's position. When it is off, an empty live text is accepted.
  const bool live = ctrl.regions[0].text[0] == '1';
  if (!live && ctrl.region_count <= 1)
    throw wmtool::Failure("the configuration " + shown +
                          " draws nothing: region 0's switch is not 1 and there is no fixed-text region");
  std::vector<std::string> warnings;
  if (live) {
    if (live_text.empty()) throw wmtool::Failure("the live text is empty; the library refuses to draw it");
    check_region("the live text", live_text, placed(ctrl.regions[0].x, placement), placed(ctrl.regions[0].y, placement),
                 ctrl, placement, &warnings);
  }
  for (int i = 1; i < ctrl.region_count; ++i) {
    const wm_region& r = ctrl.regions[i];
    check_region("region " + std::to_string(i) + "'s text", r.text, placed(r.x, placement), placed(r.y, placement),
                 ctrl, placement, &warnings);
  }
  return warnings;
}

AdaptiveStamper::AdaptiveStamper() {
  // A state as initialwaterMark sets up the record's own.
  for (wm_brightness& s : states_) s = wm_brightness{30, 0, 0, {}};
}

// Draws into the frame in place. The states carry over from one call to the next, so one stamper
// has to serve the whole clip; a new one per frame would start its brightness tracking over each
// time.
void AdaptiveStamper::draw(wmtool::Yuv420spFrame& frame, wm_ctrl& ctrl, const Placement& placement,
                           const char* live_text) {
  wm_bg bg{frame.width, frame.height, frame.y.data(), frame.uv.data()};
  auto draw_region = [&](int i, const char* text) {
    wm_layout layout{};
    int32_t bad = 0;
    // A text that cannot be mapped skips this region and leaves its state as it was; the other
    // regions are still drawn.
    if (wm_map_text(text, ctrl.pictures.picture_number, &layout, &bad) != 0) return;
    layout.x = placed(ctrl.regions[i].x, placement);
    layout.y = placed(ctrl.regions[i].y, placement);
    watermark_blending_ajust_brightness(&bg, &ctrl.pictures, &layout, &states_[i]);
  };
  if (ctrl.regions[0].text[0] == '1') draw_region(0, live_text);
  // The upper bound also keeps i inside states_, which has WM_REGION_COUNT entries.
  for (int i = 1; i < std::min<int>(ctrl.region_count, WM_REGION_COUNT); ++i) draw_region(i, ctrl.regions[i].text);
}

}  // namespace wmstamp
