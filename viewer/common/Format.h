// printf-style formatting into a std::string, for the viewer's plain logic.
#pragma once

#include <string>

namespace qor {

// The text that printf would write for format and its arguments; empty when
// the format fails.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qor
