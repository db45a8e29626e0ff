// SHA-256 of a file through Windows CNG (bcrypt).
#pragma once

#include <cstdint>
#include <string>

namespace QorExport {

// The file's SHA-256 as 64 lower-case hex digits and its size; false when
// it cannot be opened or read, or the platform cannot hash.
bool Sha256OfFile(const std::string& path, std::string* hex, std::uint64_t* size);

}  // namespace QorExport
