// The details of one recording as its right-click menu shows them: the
// fields read from the 392-byte record that the recorder library fills, and
// the menu's item texts. Plain C++, free of window calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace FileDetails {

// Bytes the caller reserves for the library's details record.
const std::size_t kRecordSize = 392;

// The fields the menu shows; front and rear are the two cameras.
struct Details {
  std::uint8_t fps = 0;
  std::uint16_t frontFrames = 0;
  std::uint16_t rearFrames = 0;
  std::uint32_t frontSize = 0;
  std::uint32_t rearSize = 0;
  std::uint16_t frontHeight = 0;
  std::uint16_t rearHeight = 0;
  std::uint16_t frontWidth = 0;
  std::uint16_t rearWidth = 0;
  std::int32_t gSensor = 0;
};

// Reads the fields (little-endian) from a record of kRecordSize bytes.
Details Parse(const unsigned char* record);

// The menu's items for a recording of a category (0 Event, 1 Normal,
// 2 Park, 3 Photo): the underscore line, the category's title item, then
// the name line alone for Photo or the nine detail lines for the others.
// Empty for any other category.
std::vector<std::string> MenuItems(int category, const std::string& name, const Details& details);

}  // namespace FileDetails
