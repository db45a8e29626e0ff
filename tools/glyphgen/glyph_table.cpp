/*
 * Maps picture numbers to their UTF-8 characters through fixed ranges and one array, and decodes
 * the first character of a text to its code point. Numbers without a character give an empty
 * string, which the decoder turns into 0.
 */
#include "glyph_table.h"

namespace glyphgen {
namespace {

// Province abbreviations in the order of pictures 49 to 82.
const char* const kProvinces[] = {"京", "湘", "津", "鄂", "沪", "粤", "渝", "琼", "冀", "川", "晋", "黔",
                                  "辽", "云", "吉", "陕", "黑", "甘", "苏", "青", "浙", "台", "皖", "藏",
                                  "闽", "蒙", "赣", "桂", "鲁", "宁", "豫", "新", "港", "澳"};
static_assert(sizeof(kProvinces) / sizeof(kProvinces[0]) == kPictureCount - kFirstWidePicture,
              "one province character per wide picture");

}  // namespace

std::string picture_text(int n) {
  if (n >= 0 && n <= 9) return std::string(1, static_cast<char>('0' + n));
  if (n == 20) return "-";
  if (n == 21) return ":";
  if (n >= 22 && n <= 47) return std::string(1, static_cast<char>('A' + (n - 22)));
  if (n == 48) return "/";
  // Picture 62 is entry 62 - 49 = 13, the character U+4E91.
  if (n >= kFirstWidePicture && n < kPictureCount) return kProvinces[n - kFirstWidePicture];
  return std::string();
}

char32_t first_code_point(const std::string& utf8) {
  if (utf8.empty()) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  int length;
  char32_t cp;
  if (s[0] < 0x80) return s[0];
  if ((s[0] & 0xE0) == 0xC0) {
    length = 2;
    cp = s[0] & 0x1F;
  } else if ((s[0] & 0xF0) == 0xE0) {
    length = 3;
    cp = s[0] & 0x0F;
  } else if ((s[0] & 0xF8) == 0xF0) {
    length = 4;
    cp = s[0] & 0x07;
  } else
    return 0;
  // Checked first, so that the loop does not read past a cut-off sequence.
  if (utf8.size() < static_cast<size_t>(length)) return 0;
  for (int i = 1; i < length; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    // E4 BA AC grows from 4 to 0x13A and then to 0x4EAC.
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  return cp;
}

}  // namespace glyphgen
