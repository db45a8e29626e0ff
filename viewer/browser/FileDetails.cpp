#include "FileDetails.h"

#include <cstdarg>
#include <cstdio>

namespace FileDetails {

namespace {

const char kRule[] = "___________________________________________________";
const char* const kTitles[] = {
    "                   Event file Info                  ",
    "                   Normal file Info                  ",
    "                   Park file Info                  ",
    "                   Photo file Info                  ",
};
const int kPhoto = 3;

std::uint32_t Read(const unsigned char* record, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | record[offset + i];
  return value;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return text;
}

}  // namespace

Details Parse(const unsigned char* record) {
  Details d;
  d.fps = static_cast<std::uint8_t>(Read(record, 52, 1));
  d.frontFrames = static_cast<std::uint16_t>(Read(record, 68, 2));
  d.rearFrames = static_cast<std::uint16_t>(Read(record, 70, 2));
  d.frontSize = Read(record, 100, 4);
  d.rearSize = Read(record, 104, 4);
  d.frontHeight = static_cast<std::uint16_t>(Read(record, 164, 2));
  d.rearHeight = static_cast<std::uint16_t>(Read(record, 166, 2));
  d.frontWidth = static_cast<std::uint16_t>(Read(record, 196, 2));
  d.rearWidth = static_cast<std::uint16_t>(Read(record, 198, 2));
  d.gSensor = static_cast<std::int32_t>(Read(record, 240, 4));
  return d;
}

std::vector<std::string> MenuItems(int category, const std::string& name, const Details& details) {
  std::vector<std::string> items;
  if (category < 0 || category > kPhoto) return items;
  items.push_back(kRule);
  items.push_back(kTitles[category]);
  items.push_back(Format("Filename : %s", name.c_str()));
  if (category == kPhoto) return items;
  items.push_back(Format("Front frame : %d", details.frontFrames));
  items.push_back(Format("Rear frame : %d", details.rearFrames));
  items.push_back(Format("Front size : %dM", static_cast<int>(details.frontSize >> 20)));
  items.push_back(Format("Rear size : %dM", static_cast<int>(details.rearSize >> 20)));
  items.push_back(Format("fps : %d", details.fps));
  items.push_back(Format("G-Sen : %d", static_cast<int>(details.gSensor)));
  items.push_back(Format("Front resolution : %d x %d", details.frontWidth, details.frontHeight));
  items.push_back(Format("Rear resolution : %d x %d", details.rearWidth, details.rearHeight));
  return items;
}

}  // namespace FileDetails
