/*
 * Judges a glyph set in two separate steps. misreadings and decode_bmp32 work on the raw bytes of
 * one BMP file: the first compares its header with what the library assumes, the second decodes it
 * by what the header says. assess works on a filled SetFacts without opening files, and sorts its
 * findings into report, warnings and problems. The caller has to fill in the facts first,
 * including the misread lines, which assess passes on as problems.
 */
#include "glyph_check.h"

#include <algorithm>
#include <map>

#include "glyph_table.h"

namespace wmglyphcheck {
namespace {

constexpr int kBlank = 19;
// Provinces run from 49 to the last picture, 82. Number 48 belongs to neither range and is handled
// with the clock.
constexpr int kFirstLetter = 22, kLastLetter = 47, kFirstProvince = 49;

// Reads four bytes, lowest first, so 36 00 00 00 in hex is 54. The caller checks that they exist.
// The last byte is widened to unsigned before the shift, which would otherwise reach the sign bit
// of an int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

std::string characters(const std::vector<int>& ns) {
  std::string text;
  for (int n : ns) {
    const std::string c = glyphgen::picture_text(n);
    text += (text.empty() ? "" : " ") + (c.empty() ? "blank" : c);
  }
  return text;
}

// Width of the widest of these pictures.
int widest(const SetFacts& set, const std::vector<int>& ns) {
  int w = 0;
  for (int n : ns) w = std::max(w, set.pictures[n].width);
  return w;
}

// Whether the bit fields, when the header has them, are the bytes blue,
// green, red, alpha.
bool bgra_masks(const std::vector<uint8_t>& file) {
  // Masks are looked at only with compression 3 and an info header of 56 bytes or more, which
  // holds all four; otherwise there is nothing to object to. They start at byte 54, after the
  // 14-byte file header and the first 40 bytes of the info header.
  if (le32(file, 30) != 3 || le32(file, 14) < 56 || file.size() < 14 + 56) return true;
  // The values are little-endian: a red mask of 0x00FF0000 selects the third byte of a pixel.
  return le32(file, 54) == 0x00FF0000 && le32(file, 58) == 0x0000FF00 && le32(file, 62) == 0x000000FF &&
         le32(file, 66) == 0xFF000000;
}

// Both ends are included.
std::vector<int> range(int first, int last) {
  std::vector<int> ns;
  for (int n = first; n <= last; ++n) ns.push_back(n);
  return ns;
}

// Puts one line into exactly one list. In a 1280-pixel frame a width of 1300 is a problem, 1260 is
// a warning because 32 + 1260 passes the edge, and 600 is reported with 648 to spare.
void judge_width(const SetFacts& set, const std::string& what, int width, Assessment* out) {
  std::string line = what + ": at most " + std::to_string(width) + " pixels wide in a " +
                     std::to_string(set.frame_width) + "-pixel frame";
  if (width > set.frame_width) {
    out->problems.push_back(line + ": wider than the frame, the library refuses to draw it");
    return;
  }
  if (kDefaultX + width > set.frame_width) {
    out->warnings.push_back(line + ": from x " + std::to_string(kDefaultX) + " it reaches past the right edge");
    return;
  }
  out->report.push_back(line + ", " + std::to_string(set.frame_width - kDefaultX - width) + " to spare from x " +
                        std::to_string(kDefaultX));
}

}  // namespace

// Expects ascending numbers. For 0, 1, 2, 5 the first run grows to 2 and gives "0-2", then 5
// stands alone, so the result is "0-2, 5".
std::string number_ranges(const std::vector<int>& ns) {
  std::string text;
  for (size_t i = 0; i < ns.size();) {
    size_t j = i;
    while (j + 1 < ns.size() && ns[j + 1] == ns[j] + 1) ++j;
    text += (text.empty() ? "" : ", ") + std::to_string(ns[i]) + (j > i ? "-" + std::to_string(ns[j]) : "");
    i = j + 1;
  }
  return text;
}

// Collects every mismatch instead of stopping at the first, so one file can give several lines. An
// empty result does not prove a usable file, as a file under 54 bytes gives one too.
std::vector<std::string> misreadings(const std::vector<uint8_t>& file) {
  std::vector<std::string> found;
  if (file.size() < 54) return found;  // the library refuses it: loading stops there
  if (file[0] != 'B' || file[1] != 'M') found.push_back("it is not a BMP file");
  const uint32_t offset = le32(file, 10);
  const uint32_t info = le32(file, 14);
  // The sign carries the row order, so the field must be read as signed.
  const int32_t height = static_cast<int32_t>(le32(file, 22));
  const uint16_t bits = le16(file, 28);
  const uint32_t compression = le32(file, 30);
  if (offset != 54)
    found.push_back("its pixels start at byte " + std::to_string(offset) + " after a " + std::to_string(info) +
                    "-byte info header, but the library reads them from byte 54: drawn shifted");
  if (height > 0)
    found.push_back(
        "its rows are stored bottom row first (positive height), but the library takes the first row "
        "as the top: drawn upside down");
  if (bits != 32)
    found.push_back("it has " + std::to_string(bits) +
                    " bits per pixel, but the library reads 32 (blue, green, "
                    "red, alpha)");
  if (!bgra_masks(file)) {
    found.push_back("its channel masks are not blue, green, red, alpha in that byte order");
  } else if (compression != 0 && compression != 3) {
    // Method 3 is bit fields, which passes because the masks were accepted just above: the pixels
    // are then laid out like plain ones.
    found.push_back("it is compressed (method " + std::to_string(compression) +
                    "), but the library reads plain pixels");
  }
  return found;
}

std::string repair_hint() {
  return "wm_glyphcheck --repair rewrites it as the library reads it (pixels at byte 54, top row first), or "
         "render it again with wm_glyphgen";
}

// On failure out is left untouched and why is set; on success why is left alone. The image comes
// out top row first, whichever way the file stores it.
bool decode_bmp32(const std::vector<uint8_t>& file, glyphgen::BgraImage* out, std::string* why) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') {
    *why = "not a BMP file";
    return false;
  }
  const uint32_t offset = le32(file, 10);
  const int32_t width = static_cast<int32_t>(le32(file, 18));
  const int32_t height = static_cast<int32_t>(le32(file, 22));
  const uint32_t compression = le32(file, 30);
  if (le16(file, 28) != 32 || (compression != 0 && compression != 3) || !bgra_masks(file)) {
    *why = "not a plain 32-bit BMP with blue, green, red and alpha bytes";
    return false;
  }
  // Widened before negating, because the lowest 32-bit value has no positive counterpart.
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  // The limit of 4096 is tested before the size is computed, which keeps the image at 64 MiB or
  // less. A file may be longer than its pixels need, but not shorter.
  if (width <= 0 || rows == 0 || width > 4096 || rows > 4096 ||
      file.size() < offset + static_cast<uint64_t>(width) * rows * 4) {
    *why = "its size does not match its pixel data";
    return false;
  }
  *out = glyphgen::BgraImage(width, static_cast<int>(rows));
  // Four bytes per pixel already meet the BMP rule that rows are multiples of four, so there is no
  // padding.
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  for (int64_t r = 0; r < rows; ++r) {
    // For a bottom-up file of 3 rows, output row 0 comes from stored row 2.
    const int64_t stored = height < 0 ? r : rows - 1 - r;
    std::copy_n(&file[offset + stored * row_bytes], row_bytes, out->pixel(0, static_cast<int>(r)));
  }
  return true;
}

// Relies on the loaded pictures being numbers 0 to loaded - 1 without gaps, so one count tells
// which are present.
Assessment assess(const SetFacts& set) {
  Assessment out;
  // With no pictures the remaining checks would have nothing to measure.
  if (set.loaded == 0) {
    out.problems.push_back("no picture loaded: " + set.stop_file + ": " + set.stop_reason);
    return out;
  }
  std::string loaded = "pictures loaded: " + std::to_string(set.loaded) + " of " + std::to_string(kPictures);
  if (set.loaded < kPictures) loaded += "; loading stopped at " + set.stop_file + ": " + set.stop_reason;
  out.report.push_back(loaded);

  // Sizes, as runs of pictures of one size.
  for (int n = 0; n < set.loaded;) {
    int m = n;
    const PictureFacts& p = set.pictures[n];
    while (m + 1 < set.loaded && set.pictures[m + 1].width == p.width && set.pictures[m + 1].height == p.height) ++m;
    out.report.push_back("  pictures " + number_ranges(range(n, m)) + ": " + std::to_string(p.width) + " x " +
                         std::to_string(p.height));
    n = m + 1;
  }

  std::map<int, int> heights;
  int tallest = 0;
  for (int n = 0; n < set.loaded; ++n) {
    ++heights[set.pictures[n].height];
    tallest = std::max(tallest, set.pictures[n].height);
  }
  if (heights.size() > 1) {
    // The most frequent height is the usual one. On a tie the smaller wins, because the map is in
    // ascending order and max_element keeps the first maximum.
    const int usual = std::max_element(heights.begin(), heights.end(), [](const auto& a, const auto& b) {
                        return a.second < b.second;
                      })->first;
    std::vector<int> odd;
    for (int n = 0; n < set.loaded; ++n)
      if (set.pictures[n].height != usual) odd.push_back(n);
    out.warnings.push_back("heights differ: pictures " + number_ranges(odd) + " are not " + std::to_string(usual) +
                           " rows high like the others; a run's glyphs hang from one top line, so its "
                           "bottom edge is ragged");
  }
  if (tallest > set.frame_height)
    out.problems.push_back("pictures are up to " + std::to_string(tallest) + " rows high, more than the " +
                           std::to_string(set.frame_height) + "-row frame");

  const std::vector<int> digits = range(0, 9);
  // Having picture 19 implies having the digits, so the comparison is with real widths.
  if (set.loaded > kBlank && set.pictures[kBlank].width > widest(set, digits))
    out.warnings.push_back("the blank (picture 19) is " + std::to_string(set.pictures[kBlank].width) +
                           " pixels wide, wider than a digit (" + std::to_string(widest(set, digits)) +
                           "): the space in the clock and every character without a picture leave a wide gap");

  // The recorder's live text, YYYY/MM/DD HH:MM:SS, and the longest plate: a
  // province, a letter and six letters or digits.
  if (set.loaded > 48) {
    const int digit = widest(set, digits);
    // The 19 characters are 14 digits, two each of pictures 48 and 21, and one blank. If all are
    // 16 wide, that makes 304 pixels.
    judge_width(set, "the live text (YYYY/MM/DD HH:MM:SS)",
                14 * digit + 2 * set.pictures[48].width + set.pictures[kBlank].width + 2 * set.pictures[21].width,
                &out);
  }
  // The widest province is known only when the whole set is loaded.
  if (set.loaded == kPictures) {
    std::vector<int> alnum = digits;
    for (int n = kFirstLetter; n <= kLastLetter; ++n) alnum.push_back(n);
    // Adds the widest picture of each kind, so no plate of this form comes out wider.
    judge_width(set, "the longest plate (province, letter, six letters or digits)",
                widest(set, range(kFirstProvince, kPictures - 1)) + widest(set, range(kFirstLetter, kLastLetter)) +
                    6 * widest(set, alnum),
                &out);
  }

  std::vector<int> missing_clock, missing_letters, missing_provinces, empty;
  // Sorts the missing numbers by use. If loading stopped at 45, then 45 to 47 are letters, 48
  // belongs to the clock and 49 to 82 are provinces. Numbers 10 to 18 and 20 go into no list.
  for (int n = set.loaded; n < kPictures; ++n) {
    if (n <= 9 || n == kBlank || n == 21 || n == 48)
      missing_clock.push_back(n);
    else if (n >= kFirstLetter && n <= kLastLetter)
      missing_letters.push_back(n);
    else if (n >= kFirstProvince)
      missing_provinces.push_back(n);
  }
  for (int n = 0; n < set.loaded; ++n)
    if (!glyphgen::picture_text(n).empty() && !set.pictures[n].ink) empty.push_back(n);
  // The entries refer to the vectors above, so these must outlive the loop below.
  const struct {
    const char* what;
    const std::vector<int>& ns;
  } lists[] = {{"characters of the clock without a picture", missing_clock},
               {"letters without a picture", missing_letters},
               {"province characters without a picture", missing_provinces},
               {"pictures of a character that show nothing", empty}};
  for (const auto& l : lists)
    if (!l.ns.empty())
      out.problems.push_back(std::string(l.what) + ": " + characters(l.ns) + " (pictures " + number_ranges(l.ns) + ")");
  for (const std::string& m : set.misread) out.problems.push_back(m);
  return out;
}

}  // namespace wmglyphcheck
