#pragma once

#include <string>

namespace glyphgen {

constexpr int kPictureCount = 83;
constexpr int kFirstWidePicture = 49;

// The UTF-8 character that picture n shows; empty for a blank picture
// (19 and the unused 10 to 18) and for numbers outside 0..82.
std::string picture_text(int n);

// Wide pictures hold CJK characters; the others hold ASCII symbols or blanks.
inline bool is_wide_picture(int n) { return n >= kFirstWidePicture; }

// The first code point of a UTF-8 text, or 0 for an empty or malformed one.
char32_t first_code_point(const std::string& utf8);

}  // namespace glyphgen
