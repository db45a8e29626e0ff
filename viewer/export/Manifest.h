// The export folder's manifest: one entry per file that an export wrote or
// changed there. Each entry is a comment line that sha256sum skips, with
// the time, the job kind, the size, the recording's own size and duration
// as the card listed them, and the recording it came from, then the hash
// line in sha256sum's own form:
//
//   # exported 2026-12-15T21:40:03Z as avi, 62914560 bytes, recording 62914560 bytes 60 s, from Event EV0501_0915
//   3f1c...e9  EV0501_0915.avi
//
// The recording's size and duration tell a later recording of the same
// name (names carry no year) from the one exported. Comments written
// before they were recorded ("..., 62914560 bytes, from Event EV0501_0915")
// still read. A file exported again replaces its earlier entry, so
// `sha256sum -c` checks every file as it should be now. Plain C++, tested
// on the host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ExportPlan {

inline constexpr char kManifestName[] = "manifest.sha256";
// Written whole and then moved over the manifest.
inline constexpr char kManifestTempName[] = "manifest.sha256.new";
// Held open, unshared, by the one export that writes the folder.
inline constexpr char kLockName[] = "manifest.sha256.lock";
// An earlier file set aside while a make runs, and a picture being written.
inline constexpr char kKeptSuffix[] = ".qorkeep";
inline constexpr char kPartSuffix[] = ".qorpart";
// A file that an export left and that cannot be trusted.
inline constexpr char kIncompleteSuffix[] = ".incomplete";

// Largest manifest read, in bytes and lines: far beyond what years of
// exports write (an entry is two lines of about 200 bytes), and small enough
// to read and merge in a moment.
inline constexpr std::uint64_t kManifestMaxBytes = 64ull << 20;
inline constexpr std::size_t kManifestMaxLines = 1000000;

// What the card's list said of one recording.
struct RecordingFacts {
  int category = 0;  // QorCategory
  std::uint32_t bytes = 0;
  std::uint32_t seconds = 0;
};

struct ManifestEntry {
  std::string sha256;  // 64 lower-case hex digits
  std::string file;    // file name inside the export folder
  std::uint64_t size = 0;
  bool hasDetails = false;  // the comment line was there (size, kind, origin, time)
  std::string time;         // UTC, 2026-12-15T21:40:03Z
  std::string kind;         // avi, jpg or qor
  std::string category;     // the category's name: Event, Normal, Park, Photo
  std::string recording;    // the recording's name as the library gave it
  bool hasFacts = false;    // the comment has the recording's size and duration
  std::uint32_t recordingBytes = 0;
  std::uint32_t recordingSeconds = 0;
};

// The manifest's text: a heading comment, every entry, and then the lines
// an earlier read could not use, as they were.
std::string FormatManifest(const std::vector<ManifestEntry>& entries, const std::vector<std::string>& kept = {});

// The entries of a manifest's text. Lines that are neither an entry's
// comment nor a hash line, and hash lines whose name is no plain file name
// in the folder, are counted in `unreadable`, left out of the entries and,
// when `kept` is given, appended there: nobody's lines are lost by a write.
std::vector<ManifestEntry> ParseManifest(std::string_view text, int* unreadable,
                                         std::vector<std::string>* kept = nullptr);

// Adds an entry; one for the same file name (any case, as the folder's
// names) is replaced and the new one goes to the end.
void RecordEntry(std::vector<ManifestEntry>* entries, const ManifestEntry& entry);

// Whether a name can stand in a hash line that sha256sum reads back
// unchanged: no control bytes, no backslash.
bool NameFitsManifest(std::string_view name);

// Whether a file of the folder is the exports' own: the manifest, its
// temporary file and lock, a file set aside or a picture being written.
bool IsWorkingFile(std::string_view name);

// Whether the entry is of this very recording: the same name, exactly, and
// the same size and duration on the card.
bool SameRecording(const ManifestEntry& entry, std::string_view recording, const RecordingFacts& facts);

// The files of entries whose recording has this name in any letter case:
// the files that a make of it may land on.
std::vector<std::string> FilesOfNameInAnyCase(const std::vector<ManifestEntry>& entries, std::string_view recording);

// kUnreadable: there, but it could not be read (another program holds it
// without sharing reading, or no access).
enum class FileState { kMatching, kChanged, kMissing, kUnreadable };
const char* StateWord(FileState state);

// Whether `--new` may skip a recording exported as `kind`: the manifest
// lists files of this very recording (name, size and duration) and every
// one of them is still there unchanged.
bool AlreadyExported(const std::vector<ManifestEntry>& entries, std::string_view recording, const RecordingFacts& facts,
                     std::string_view kind, const std::function<FileState(const ManifestEntry&)>& state);

// The state of a listed file from what is found now: missing, else changed
// unless size (when the manifest has it) and hash agree.
FileState StateOf(const ManifestEntry& entry, bool present, std::uint64_t size, const std::string& sha256);

// A name for `file` that `taken` does not refuse: "EV0501.avi" becomes
// "EV0501 (2).avi", "EV0501 (3).avi", ... (a name without an extension
// gets the number at its end).
std::string DistinctName(const std::string& file, const std::function<bool(const std::string&)>& taken);

// Where an untrusted file goes: "EV0501.avi.incomplete", else
// "EV0501.avi (2).incomplete", ...
std::string IncompleteName(const std::string& file, const std::function<bool(const std::string&)>& taken);

// Lower-case hex of bytes.
std::string Hex(const unsigned char* bytes, std::size_t count);

}  // namespace ExportPlan
