/*
 * Turns the export manifest into entries and back, and answers questions about them. ParseManifest
 * joins each details comment to the hash line after it and hands back the lines it cannot use;
 * FormatManifest writes entries and those lines out again, so the two must agree on every
 * delimiter. The remaining functions work on entries and names alone: they touch no disk, and
 * learn the state of a file or whether a name is taken from the caller's arguments or callbacks.
 * File names are matched without regard to letter case, recordings in SameRecording exactly.
 */
#include "Manifest.h"

#include <cctype>
#include <unordered_map>
#include <utility>

#include "ExportPlan.h"

namespace ExportPlan {

namespace {

// Each heading line starts with '#', so both ParseManifest and sha256sum -c pass over it.
const char kHeading[] =
    "# Exported recordings: one entry per file, its SHA-256 on the line after its comment.\n"
    "# Check it in this folder with: sha256sum -c manifest.sha256 (or QorExport verify)\n";
// The match is case-sensitive, and that matters: the heading's "# Exported " differs from this
// prefix only in its capital letter, and would otherwise be parsed as a broken entry.
const char kEntryPrefix[] = "# exported ";

// A file name with letters folded as the folder compares names.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  // Only a to z are folded, whatever the locale; bytes of other letters stay as they are.
  for (char& c : folded) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return folded;
}

bool IsHex64(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Takes the text up to `delimiter` off the front of `rest`.
bool Take(std::string_view* rest, std::string_view delimiter, std::string_view* word) {
  // The delimiter is dropped and belongs to neither part. When it is not found, both outputs stay
  // untouched.
  const std::size_t at = rest->find(delimiter);
  if (at == std::string_view::npos) return false;
  *word = rest->substr(0, at);
  rest->remove_prefix(at + delimiter.size());
  return true;
}

// Decimal digits only, at most `most`.
bool Number(std::string_view digits, std::uint64_t most, std::uint64_t* value) {
  if (digits.empty() || digits.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With a limit of 4294967295 and v at 429496729, a last
    // digit 5 passes, while 6 lowers the bound to 429496728 and is refused.
    if (v > (most - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = v;
  return true;
}

// "2026-...Z as avi, 123 bytes, recording 456 bytes 60 s, from Event NAME",
// or without the recording's part as comments had it before.
bool ParseDetails(std::string_view line, ManifestEntry* entry) {
  std::string_view rest = line, time, kind, size, category;
  std::uint64_t value = 0;
  if (!Take(&rest, " as ", &time) || !Take(&rest, ", ", &kind) || !Take(&rest, " bytes, ", &size) || time.empty() ||
      kind.empty() || !Number(size, UINT64_MAX, &value))
    return false;
  const std::string_view kRecording = "recording ";
  // An entry without this part stays valid but has hasFacts false, so SameRecording never matches
  // it.
  if (rest.substr(0, kRecording.size()) == kRecording) {
    rest.remove_prefix(kRecording.size());
    std::string_view bytes, seconds;
    std::uint64_t b = 0, s = 0;
    if (!Take(&rest, " bytes ", &bytes) || !Take(&rest, " s, ", &seconds) || !Number(bytes, UINT32_MAX, &b) ||
        !Number(seconds, UINT32_MAX, &s))
      return false;
    entry->hasFacts = true;
    entry->recordingBytes = static_cast<std::uint32_t>(b);
    entry->recordingSeconds = static_cast<std::uint32_t>(s);
  }
  const std::string_view kFrom = "from ";
  if (rest.substr(0, kFrom.size()) != kFrom) return false;
  rest.remove_prefix(kFrom.size());
  // The category ends at the first blank and the recording's name is all that remains, so the name
  // may hold blanks but the category may not.
  if (!Take(&rest, " ", &category) || category.empty() || rest.empty()) return false;
  entry->time.assign(time);
  entry->kind.assign(kind);
  entry->size = value;
  entry->category.assign(category);
  entry->recording.assign(rest);
  entry->hasDetails = true;
  return true;
}

}  // namespace

std::string FormatManifest(const std::vector<ManifestEntry>& entries, const std::vector<std::string>& kept) {
  std::string text = kHeading;
  for (const ManifestEntry& e : entries) {
    if (e.hasDetails) {
      // These words are the delimiters ParseDetails looks for; change both together, or written
      // entries come back without details.
      text += kEntryPrefix + e.time + " as " + e.kind + ", " + std::to_string(e.size) + " bytes, ";
      if (e.hasFacts)
        text +=
            "recording " + std::to_string(e.recordingBytes) + " bytes " + std::to_string(e.recordingSeconds) + " s, ";
      text += "from " + e.category + " " + e.recording + "\n";
    }
    text += e.sha256 + "  " + e.file + "\n";
  }
  // Kept lines go last, so that none comes between a details comment and its hash line, where it
  // would make the parser drop the details.
  for (const std::string& line : kept) text += line + "\n";
  return text;
}

std::vector<ManifestEntry> ParseManifest(std::string_view text, int* unreadable, std::vector<std::string>* kept) {
  // Every entry read in order; a later one for the same file (any case)
  // replaces an earlier, which is merged away once at the end: a manifest
  // of many lines reads in linear time.
  std::vector<ManifestEntry> entries;
  ManifestEntry pending;
  bool havePending = false;
  int bad = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == '#') {
      // Other comments, the heading among them, are neither counted nor kept; FormatManifest
      // writes the heading anew each time.
      if (line.compare(0, sizeof kEntryPrefix - 1, kEntryPrefix) == 0) {
        pending = ManifestEntry();
        havePending = ParseDetails(line.substr(sizeof kEntryPrefix - 1), &pending);
        // After a comment that does not parse, the hash line below it still becomes an entry, only
        // without details.
        if (!havePending) {
          ++bad;
          if (kept != nullptr) kept->emplace_back(line);
        }
      }
      continue;
    }
    // sha256sum's text form: 64 hex digits, a blank, a blank or '*', the
    // name; only plain names in the folder are taken, so that nothing
    // outside it is ever read for an entry.
    if (line.size() < 67 || !IsHex64(line.substr(0, 64)) || line[64] != ' ' || (line[65] != ' ' && line[65] != '*') ||
        !ExportPlan::IsSafeFileName(line.substr(66))) {
      ++bad;
      if (kept != nullptr) kept->emplace_back(line);
      // The waiting details belonged to this unusable line and must not pass to the next file's
      // entry.
      havePending = false;
      continue;
    }
    ManifestEntry entry = havePending ? pending : ManifestEntry();
    havePending = false;
    entry.sha256.assign(line.substr(0, 64));
    // StateOf compares hashes exactly and Hex writes lower case, so upper-case digits in the file
    // are lowered here.
    for (char& c : entry.sha256) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    entry.file.assign(line.substr(66));
    entries.push_back(std::move(entry));
  }
  if (unreadable != nullptr) *unreadable = bad;
  // The last entry of each file stays, in the order of those last entries,
  // as RecordEntry would have left them one by one.
  std::unordered_map<std::string, std::size_t> last;
  last.reserve(entries.size());
  // Later indexes overwrite earlier ones. For A.avi, B.avi, a.avi the map holds 2 for the first
  // name and 1 for the second, so the result is B.avi, a.avi.
  for (std::size_t i = 0; i < entries.size(); ++i) last[FoldedName(entries[i].file)] = i;
  std::vector<ManifestEntry> merged;
  merged.reserve(last.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (last[FoldedName(entries[i].file)] == i) merged.push_back(std::move(entries[i]));
  }
  return merged;
}

// Removes at most one entry, which is enough while the list holds one per file name, as
// ParseManifest leaves it. The new entry goes to the end even when it replaces one.
void RecordEntry(std::vector<ManifestEntry>* entries, const ManifestEntry& entry) {
  for (auto it = entries->begin(); it != entries->end(); ++it) {
    if (EqualNoCase(it->file, entry.file)) {
      entries->erase(it);
      break;
    }
  }
  entries->push_back(entry);
}

// A line feed in a name would split its entry in two, and sha256sum gives the backslash a meaning
// of its own as an escape. Bytes from 0x80 up are accepted.
bool NameFitsManifest(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '\\') return false;
  }
  return true;
}

bool IsWorkingFile(std::string_view name) {
  return EqualNoCase(name, kManifestName) || EqualNoCase(name, kManifestTempName) || EqualNoCase(name, kLockName) ||
         EndsWithNoCase(name, kKeptSuffix) || EndsWithNoCase(name, kPartSuffix);
}

// Name, size and length must all agree, so another recording that reuses a name is not taken for
// this one.
bool SameRecording(const ManifestEntry& entry, std::string_view recording, const RecordingFacts& facts) {
  return entry.hasDetails && entry.hasFacts && entry.recording == recording && entry.recordingBytes == facts.bytes &&
         entry.recordingSeconds == facts.seconds;
}

std::vector<std::string> FilesOfNameInAnyCase(const std::vector<ManifestEntry>& entries, std::string_view recording) {
  std::vector<std::string> files;
  for (const ManifestEntry& e : entries) {
    if (e.hasDetails && EqualNoCase(e.recording, recording)) files.push_back(e.file);
  }
  return files;
}

const char* StateWord(FileState state) {
  switch (state) {
    case FileState::kMatching:
      return "matching";
    case FileState::kChanged:
      return "CHANGED";
    case FileState::kMissing:
      return "MISSING";
    case FileState::kUnreadable:
      return "UNREADABLE";
  }
  return "";
}

// One recording may have several files of a kind, and every listed one must still match: a single
// changed or missing file makes the answer false, as does having none listed.
bool AlreadyExported(const std::vector<ManifestEntry>& entries, std::string_view recording, const RecordingFacts& facts,
                     std::string_view kind, const std::function<FileState(const ManifestEntry&)>& state) {
  bool listed = false;
  for (const ManifestEntry& e : entries) {
    if (!SameRecording(e, recording, facts) || e.kind != kind) continue;
    if (state(e) != FileState::kMatching) return false;
    listed = true;
  }
  return listed;
}

FileState StateOf(const ManifestEntry& entry, bool present, std::uint64_t size, const std::string& sha256) {
  if (!present) return FileState::kMissing;
  // A different size settles it without the hash. Entries without details hold no size and are
  // judged by the hash alone.
  if (entry.hasDetails && entry.size != size) return FileState::kChanged;
  return sha256 == entry.sha256 ? FileState::kMatching : FileState::kChanged;
}

std::string DistinctName(const std::string& file, const std::function<bool(const std::string&)>& taken) {
  const std::size_t dot = file.rfind('.');
  // The number goes before the last dot, so "a.b.avi" gives "a.b (2).avi". With no dot, or only a
  // leading one, it goes at the end.
  const std::size_t at = dot == std::string::npos || dot == 0 ? file.size() : dot;
  // Ends only when `taken` answers false, so the callback must not refuse every name.
  for (int n = 2;; ++n) {
    std::string name = file.substr(0, at) + " (" + std::to_string(n) + ")" + file.substr(at);
    if (!taken(name)) return name;
  }
}

std::string IncompleteName(const std::string& file, const std::function<bool(const std::string&)>& taken) {
  std::string name = file + kIncompleteSuffix;
  // The plain suffixed name is tried first; after that the number follows the whole file name,
  // extension included, and the suffix stays last.
  for (int n = 2; taken(name); ++n) name = file + " (" + std::to_string(n) + ")" + kIncompleteSuffix;
  return name;
}

std::string Hex(const unsigned char* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // The high half comes first: byte 0x3A gives "3a".
    s += kDigits[bytes[i] >> 4];
    s += kDigits[bytes[i] & 15];
  }
  return s;
}

}  // namespace ExportPlan
