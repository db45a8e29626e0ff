// Unsigned little-endian fields of the records that the system and the
// recorder library fill.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// The width bytes (1 to 4) from bytes[0], least significant first.
inline std::uint32_t ReadLittleEndian(const unsigned char* bytes, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

inline std::uint32_t ReadLe32(const unsigned char* bytes) { return ReadLittleEndian(bytes, 4); }

}  // namespace qor
