// The details menu's texts from the library's 392-byte record.
#include "FileDetails.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes the low width bytes of value into the record, lowest byte first. For example, 1800 is
// 0x0708, so offset 68 gets 0x08 and offset 69 gets 0x07. Nothing checks the bounds, so offset
// plus width must stay within the record.
void Put(std::vector<unsigned char>& record, std::size_t offset, std::uint32_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) record[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Every byte the menu does not read is 0xFF, so a field read from a wrong
// offset shows.
std::vector<unsigned char> Record() {
  std::vector<unsigned char> record(FileDetails::kRecordSize, 0xFF);
  Put(record, 52, 30, 1);
  Put(record, 68, 1800, 2);
  Put(record, 70, 900, 2);
  // One and a half times 1048576: the menu shows it as 1M, which pins that sizes are cut down to
  // whole megabytes and not rounded.
  Put(record, 100, 1572864, 4);
  Put(record, 104, 10485760, 4);
  Put(record, 164, 1080, 2);
  Put(record, 166, 720, 2);
  Put(record, 196, 1920, 2);
  Put(record, 198, 1280, 2);
  // Stored as 0xFFFFFF68, so the parser has to read all four bytes as a signed number to get -152
  // back.
  Put(record, 240, static_cast<std::uint32_t>(-152), 4);
  return record;
}

TEST(FileDetails, ReadsItsTenFieldsLittleEndian) {
  const std::vector<unsigned char> record = Record();
  const FileDetails::Details d = FileDetails::Parse(record.data());
  EXPECT_EQ(d.fps, 30);
  EXPECT_EQ(d.frontFrames, 1800);
  EXPECT_EQ(d.rearFrames, 900);
  EXPECT_EQ(d.frontSize, 1572864u);
  EXPECT_EQ(d.rearSize, 10485760u);
  EXPECT_EQ(d.frontHeight, 1080);
  EXPECT_EQ(d.rearHeight, 720);
  EXPECT_EQ(d.frontWidth, 1920);
  EXPECT_EQ(d.rearWidth, 1280);
  EXPECT_EQ(d.gSensor, -152);
}

TEST(FileDetails, VideoMenusHaveElevenItems) {
  // The temporary record is gone after this statement, so the parsed details must hold values of
  // their own and not point into it.
  const FileDetails::Details d = FileDetails::Parse(Record().data());
  const std::vector<std::string> expected = {
      "___________________________________________________",
      "                   Park file Info                  ",
      "Filename : PK0430_2210",
      "Front frame : 1800",
      "Rear frame : 900",
      "Front size : 1M",
      "Rear size : 10M",
      "fps : 30",
      "G-Sen : -152",
      "Front resolution : 1920 x 1080",
      "Rear resolution : 1280 x 720",
  };
  EXPECT_EQ(FileDetails::MenuItems(2, "PK0430_2210", d), expected);
}

TEST(FileDetails, EachCategoryHasItsTitle) {
  // Only the titles and the item counts are checked here, so details that no record has filled are
  // enough.
  const FileDetails::Details d;
  const char* const titles[] = {
      "                   Event file Info                  ",
      "                   Normal file Info                  ",
      "                   Park file Info                  ",
      "                   Photo file Info                  ",
  };
  for (int k = 0; k < 4; ++k) {
    const std::vector<std::string> items = FileDetails::MenuItems(k, "X", d);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[1], titles[k]);
    // A photo menu ends after the rule, the title and the file name; the other categories add
    // eight lines from the record.
    EXPECT_EQ(items.size(), k == 3 ? 3u : 11u);
  }
  // An index just past either end of the four categories gives an empty menu.
  EXPECT_TRUE(FileDetails::MenuItems(4, "X", d).empty());
  EXPECT_TRUE(FileDetails::MenuItems(-1, "X", d).empty());
}

TEST(FileDetails, PhotoMenuShowsTheNameOnly) {
  // The record is fully filled in, so the three items show that a photo menu leaves its values
  // out.
  const FileDetails::Details d = FileDetails::Parse(Record().data());
  const std::vector<std::string> expected = {
      "___________________________________________________",
      "                   Photo file Info                  ",
      "Filename : PH0501_0920.jpg",
  };
  EXPECT_EQ(FileDetails::MenuItems(3, "PH0501_0920.jpg", d), expected);
}

TEST(FileDetails, ZeroRecordShowsZerosAndTheName) {
  const std::vector<unsigned char> record(FileDetails::kRecordSize, 0);
  const std::vector<std::string> items = FileDetails::MenuItems(0, "EV1", FileDetails::Parse(record.data()));
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[2], "Filename : EV1");
  EXPECT_EQ(items[3], "Front frame : 0");
  EXPECT_EQ(items[5], "Front size : 0M");
  EXPECT_EQ(items[8], "G-Sen : 0");
  EXPECT_EQ(items[9], "Front resolution : 0 x 0");
}

// With every bit set, the signedness of each field shows: the sizes are unsigned, 4294967295 /
// 1048576 cut down to 4095, while the same four bytes read as the signed G-Sen give -1.
TEST(FileDetails, LargestValuesOfEachField) {
  const std::vector<unsigned char> record(FileDetails::kRecordSize, 0xFF);
  const std::vector<std::string> items = FileDetails::MenuItems(1, "N", FileDetails::Parse(record.data()));
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[3], "Front frame : 65535");
  EXPECT_EQ(items[5], "Front size : 4095M");
  EXPECT_EQ(items[7], "fps : 255");
  EXPECT_EQ(items[8], "G-Sen : -1");
  EXPECT_EQ(items[10], "Rear resolution : 65535 x 65535");
}

}  // namespace
