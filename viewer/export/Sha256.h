// SHA-256 of a file through the system's CryptoAPI (advapi32), which every
// Windows the programs run on has.
#pragma once

#include <cstdint>
#include <string>

namespace ExportPlan {

// The file's SHA-256 as 64 lower-case hex digits and its size; false when
// it is no plain file of one name, cannot be opened or read, or the
// platform cannot hash.
bool Sha256OfFile(const std::string& path, std::string* hex, std::uint64_t* size);

}  // namespace ExportPlan
