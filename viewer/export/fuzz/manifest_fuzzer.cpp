// Any bytes as a manifest's text. What is read holds at most one entry per
// file name (letter case folded as the folder folds it), every entry names
// a plain file of the folder, and writing the entries out and reading them
// again gives them back unchanged with nothing unreadable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ExportPlan.h"
#include "Manifest.h"

namespace {

[[noreturn]] void Fail(int line, const char* condition) {
  std::fprintf(stderr, "manifest_fuzzer.cpp:%d: check failed: %s\n", line, condition);
  std::abort();
}

#define CHECK(condition) ((condition) ? (void)0 : Fail(__LINE__, #condition))

std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return folded;
}

bool Same(const ExportPlan::ManifestEntry& a, const ExportPlan::ManifestEntry& b) {
  return a.sha256 == b.sha256 && a.file == b.file && a.size == b.size && a.hasDetails == b.hasDetails &&
         a.time == b.time && a.kind == b.kind && a.category == b.category && a.recording == b.recording &&
         a.hasFacts == b.hasFacts && a.recordingBytes == b.recordingBytes && a.recordingSeconds == b.recordingSeconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int unreadable = -1;
  const std::vector<ExportPlan::ManifestEntry> entries = ExportPlan::ParseManifest(text, &unreadable);
  CHECK(unreadable >= 0);
  std::set<std::string> names;
  for (const ExportPlan::ManifestEntry& e : entries) {
    CHECK(ExportPlan::IsSafeFileName(e.file));
    CHECK(names.insert(Folded(e.file)).second);
  }
  int again = -1;
  const std::vector<ExportPlan::ManifestEntry> reread =
      ExportPlan::ParseManifest(ExportPlan::FormatManifest(entries), &again);
  CHECK(again == 0);
  CHECK(reread.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) CHECK(Same(reread[i], entries[i]));
  return 0;
}
