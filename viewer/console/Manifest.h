// The export folder's manifest: one entry per file that an export wrote or
// changed there. Each entry is a comment line that sha256sum skips, with
// the time, the job kind, the size and the recording it came from, then
// the hash line in sha256sum's own form:
//
//   # exported 2026-12-15T21:40:03Z as avi, 62914560 bytes, from Event EV0501_0915
//   3f1c...e9  EV0501_0915.avi
//
// A file exported again replaces its earlier entry, so `sha256sum -c`
// checks every file as it should be now. Plain C++, tested on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace QorExport {

inline constexpr char kManifestName[] = "manifest.sha256";
// Written whole and then moved over the manifest.
inline constexpr char kManifestTempName[] = "manifest.sha256.new";

struct ManifestEntry {
  std::string sha256;  // 64 lower-case hex digits
  std::string file;    // file name inside the export folder
  std::uint64_t size = 0;
  bool hasDetails = false;  // the comment line was there (size, kind, origin, time)
  std::string time;         // UTC, 2026-12-15T21:40:03Z
  std::string kind;         // avi, jpg or qor
  std::string category;     // Event, Normal, Park, Photo
  std::string recording;    // the recording's name as the library gave it
};

// The manifest's text: a heading comment and every entry.
std::string FormatManifest(const std::vector<ManifestEntry>& entries);

// The entries of a manifest's text. Lines that are neither an entry's
// comment nor a hash line, and hash lines whose name is no plain file name
// in the folder, are counted in `unreadable` and left out.
std::vector<ManifestEntry> ParseManifest(std::string_view text, int* unreadable);

// Adds an entry; one for the same file name (any case, as the folder's
// names) is replaced and the new one goes to the end.
void RecordEntry(std::vector<ManifestEntry>* entries, const ManifestEntry& entry);

// Whether a name can stand in a hash line that sha256sum reads back
// unchanged: no control bytes, no backslash.
bool NameFitsManifest(std::string_view name);

// Whether a name is the manifest's or its temporary file's (any case).
bool IsManifestFile(std::string_view name);

enum class FileState { kMatching, kChanged, kMissing };
const char* StateWord(FileState state);

// Whether `--new` may skip a recording exported as `kind`: the manifest
// lists files of it and every one of them is still there unchanged.
bool AlreadyExported(const std::vector<ManifestEntry>& entries, std::string_view recording, std::string_view kind,
                     const std::function<FileState(const ManifestEntry&)>& state);

// The state of a listed file from what is found now: missing, else changed
// unless size (when the manifest has it) and hash agree.
FileState StateOf(const ManifestEntry& entry, bool present, std::uint64_t size, const std::string& sha256);

// Lower-case hex of bytes.
std::string Hex(const unsigned char* bytes, std::size_t count);

}  // namespace QorExport
