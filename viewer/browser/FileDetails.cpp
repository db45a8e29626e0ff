/*
 * Decodes a details record and words it as menu text, in two separate steps that share no state.
 * Parse picks values out of the record at fixed byte offsets into a Details, and MenuItems turns
 * that struct into strings in display order. The offsets mirror the library's record layout, so a
 * change there must be matched here.
 */
#include "FileDetails.h"

#include "Format.h"
#include "LittleEndian.h"
#include "QorLibValues.h"

namespace FileDetails {

using qor::Format;

namespace {

const char kRule[] = "___________________________________________________";
// Indexed directly by category, so the order must stay Event, Normal, Park, Photo, with one entry
// for every value below QOR_CATEGORY_COUNT.
const char* const kTitles[] = {
    "                   Event file Info                  ",
    "                   Normal file Info                  ",
    "                   Park file Info                  ",
    "                   Photo file Info                  ",
};

}  // namespace

// The pointer is not tested and no length is passed: the furthest field ends at byte 243, so the
// buffer must reach at least that far.
Details Parse(const unsigned char* record) {
  Details d;
  d.fps = static_cast<std::uint8_t>(qor::ReadLittleEndian(record + 52, 1));
  d.frontFrames = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 68, 2));
  d.rearFrames = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 70, 2));
  d.frontSize = qor::ReadLittleEndian(record + 100, 4);
  d.rearSize = qor::ReadLittleEndian(record + 104, 4);
  d.frontHeight = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 164, 2));
  d.rearHeight = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 166, 2));
  d.frontWidth = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 196, 2));
  d.rearWidth = static_cast<std::uint16_t>(qor::ReadLittleEndian(record + 198, 2));
  d.gSensor = static_cast<std::int32_t>(qor::ReadLittleEndian(record + 240, 4));
  return d;
}

std::vector<std::string> MenuItems(int category, const std::string& name, const Details& details) {
  std::vector<std::string> items;
  if (category < 0 || category >= QOR_CATEGORY_COUNT) return items;
  items.push_back(kRule);
  items.push_back(kTitles[category]);
  items.push_back(Format("Filename : %s", name.c_str()));
  if (category == QorCategoryPhoto) return items;
  items.push_back(Format("Front frame : %d", details.frontFrames));
  items.push_back(Format("Rear frame : %d", details.rearFrames));
  // Shifting by 20 divides by 1048576 and drops the rest: 1572864 shows as 1M, a smaller value
  // than 1048576 as 0M.
  items.push_back(Format("Front size : %dM", static_cast<int>(details.frontSize >> 20)));
  items.push_back(Format("Rear size : %dM", static_cast<int>(details.rearSize >> 20)));
  items.push_back(Format("fps : %d", details.fps));
  items.push_back(Format("G-Sen : %d", static_cast<int>(details.gSensor)));
  items.push_back(Format("Front resolution : %d x %d", details.frontWidth, details.frontHeight));
  items.push_back(Format("Rear resolution : %d x %d", details.rearWidth, details.rearHeight));
  return items;
}

}  // namespace FileDetails
