#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace wmglyphcheck {

constexpr int kPictures = 83;
// Where the recorder's default configuration puts the live text.
constexpr int kDefaultX = 32;

// Picture numbers with consecutive runs as ranges: "0-9, 19, 22-47".
std::string number_ranges(const std::vector<int>& ns);

// What in a BMP file makes the library read it wrongly without any error:
// it takes the pixels from byte 54, top row first, 32 bits each, and looks
// at nothing but the width and height fields. Empty when it reads right.
std::vector<std::string> misreadings(const std::vector<uint8_t>& file);

// How to make a misread picture right.
std::string repair_hint();

// Decodes a 32-bit BMP as image tools mean it (pixel offset, row order by
// the height's sign, blue-green-red-alpha bit fields); false with the reason
// for any other kind, which only rendering it again can fix.
bool decode_bmp32(const std::vector<uint8_t>& file, glyphgen::BgraImage* out, std::string* why);

struct PictureFacts {
  int width = 0;
  int height = 0;
  bool ink = false;  // any pixel with alpha above 0
};

// A glyph set as loaded, with what the files' headers said.
struct SetFacts {
  int frame_height = 0;
  int frame_width = 0;
  int loaded = 0;
  std::string stop_file;    // when fewer than 83 loaded: the file that stopped loading
  std::string stop_reason;  // and why
  std::array<PictureFacts, kPictures> pictures{};
  std::vector<std::string> misread;  // one line per picture read wrongly
};

struct Assessment {
  std::vector<std::string> report;    // what the set is
  std::vector<std::string> warnings;  // inconsistencies it still works with
  std::vector<std::string> problems;  // why it cannot serve the frame height
};

Assessment assess(const SetFacts& set);

}  // namespace wmglyphcheck
