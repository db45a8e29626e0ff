// Any bytes as a recording name on its way to the export folder. The name
// is accepted exactly when a plain model of a file name directly inside the
// folder accepts it; an accepted name gives the folder followed by the
// name, with ".jpg" after any other extension, and a refused one leaves the
// caller's path as it was.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ExportPlan.h"

namespace {

[[noreturn]] void Fail(int line, const char* condition) {
  std::fprintf(stderr, "path_fuzzer.cpp:%d: check failed: %s\n", line, condition);
  std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : Fail(__LINE__, #condition))

const char kFolder[] = "C:\\DizodOda\\";
// The ANSI file calls' path limit, terminator included.
const std::size_t kMostPath = 260;

// Bytes that would leave the folder, name a stream or a wildcard, or that a
// file name cannot hold.
bool Forbidden(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr; }

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return u;
}

// Windows opens a device for these, whatever follows the first dot, and
// with spaces before it; COM and LPT with a digit or a double-byte
// superscript digit.
bool Device(std::string_view name) {
  std::string base = Upper(name.substr(0, name.find('.')));
  base.erase(base.find_last_not_of(' ') + 1);
  for (const char* d : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == d) return true;
  }
  const bool port = base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0;
  if (!port || base.size() < 4 || base.size() > 5) return false;
  const unsigned char after = static_cast<unsigned char>(base[3]);
  return base.size() == 4 ? (after >= '0' && after <= '9') || after >= 0x80 : after >= 0x80;
}

bool Safe(std::string_view name) {
  if (name.empty() || std::strlen(kFolder) + name.size() >= kMostPath) return false;
  for (unsigned char c : name) {
    if (Forbidden(c)) return false;
  }
  // Windows drops trailing dots and spaces, so "." and ".." end here too.
  if (name.back() == '.' || name.back() == ' ') return false;
  return !Device(name);
}

// The picture's file name: ".jpg" added unless the name ends in .jpg or
// .jpeg in any letter case or has no dot.
std::string Picture(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  std::string extension(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".jpg" || extension == ".jpeg" ? std::string(name) : std::string(name) + ".jpg";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const bool safe = Safe(name);
  CHECK(ExportPlan::IsSafeFileName(name) == safe);

  const std::string picture = Picture(name);
  const bool pictureSafe = safe && Safe(picture);
  const std::string untouched = "untouched";
  std::string path = untouched;
  CHECK(ExportPlan::PicturePath(name, &path) == pictureSafe);
  if (!pictureSafe) {
    CHECK(path == untouched);
    return 0;
  }
  CHECK(path.size() == std::strlen(kFolder) + picture.size() && path.size() < kMostPath);
  CHECK(path.compare(0, std::strlen(kFolder), kFolder) == 0);
  const std::string_view rest = std::string_view(path).substr(std::strlen(kFolder));
  CHECK(rest == picture);
  CHECK(rest.substr(0, name.size()) == name);
  for (unsigned char c : rest) CHECK(!Forbidden(c));
  CHECK(rest != "." && rest != "..");
  return 0;
}
