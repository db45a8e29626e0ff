/*
 * Formats in two vsnprintf passes: the first, on a copied argument list, only measures; the second
 * writes into a string of that size.
 */
#include "Format.h"

#include <cstdarg>
#include <cstdio>

namespace qor {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // One extra byte for the terminating null, cut off again below.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  return text;
}

}  // namespace qor
