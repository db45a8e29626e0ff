/*
 * Turns the text description of a simulated card into a Card and answers queries from it.
 * ParseCard cuts the text into lines and words and picks a parser by the first word; a line that
 * does not fit only raises rejectedLines, and parsing goes on. The functions after it read the
 * finished Card, or one of its parts, without changing it, so they can be called in any order.
 * Pointers returned by the lookups point into the Card's own vector and last only as long as that
 * stays unchanged.
 */
#include "card.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace qorcard {
namespace {

// The first character must be a digit because strtoull would skip blanks and accept a sign,
// turning "-1" into a huge value. Trailing text such as "12x" fails on *end, and overflow is seen
// through errno, which must be cleared first. On failure *out is left alone.
bool ParseUnsigned(const std::string& text, unsigned long max, unsigned long* out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v > max) return false;
  *out = static_cast<unsigned long>(v);
  return true;
}

// Signs are welcome here, so "-5" passes. Parsing in 64 bits lets 2147483648 be seen as out of
// range rather than be cut down to 32 bits.
bool ParseSigned32(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || end == text.c_str() || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A category's name in any letter case, or its number.
bool ParseCategory(const std::string& text, BYTE* out) {
  const int named = QorCategoryOfName(text);
  if (named >= 0) {
    *out = static_cast<BYTE>(named);
    return true;
  }
  unsigned long v = 0;
  if (!ParseUnsigned(text, QOR_CATEGORY_COUNT - 1, &v)) return false;
  *out = static_cast<BYTE>(v);
  return true;
}

// For unsigned T only: all bits set, cast back to T, is the largest value, so a BYTE field takes
// up to 255 and a WORD field up to 65535. A larger number is refused instead of truncated.
template <typename T>
bool ParseField(const std::string& text, T* out) {
  unsigned long v = 0;
  if (!ParseUnsigned(text, static_cast<unsigned long>(static_cast<T>(~T(0))), &v)) return false;
  *out = static_cast<T>(v);
  return true;
}

// Category, name and kind are required; the twelve numbers after them can be left off only from
// the end, and those left off keep their defaults. A failure can leave *rec half filled, so the
// caller must drop it.
bool ParseRecording(const std::vector<std::string>& f, Recording* rec) {
  if (f.size() < 3 || f.size() > 15) return false;
  if (!ParseCategory(f[0], &rec->category)) return false;
  if (!IsValidName(f[1])) return false;
  rec->name = f[1];
  if (f[2].size() != 1) return false;
  rec->kind = f[2][0];
  size_t n = f.size();
  if (n > 3) {
    if (f[3] == "-")
      rec->sizeFromPayload = true;
    else if (!ParseField(f[3], &rec->size))
      return false;
  }
  // Each "n <= k" test stops the parser from touching a word that is not there. With five words,
  // f[4] sets seconds and everything from fps on stays 0.
  return (n <= 4 || ParseField(f[4], &rec->seconds)) && (n <= 5 || ParseField(f[5], &rec->fps)) &&
         (n <= 6 || ParseField(f[6], &rec->frontFrames)) && (n <= 7 || ParseField(f[7], &rec->rearFrames)) &&
         (n <= 8 || ParseField(f[8], &rec->frontSize)) && (n <= 9 || ParseField(f[9], &rec->rearSize)) &&
         (n <= 10 || ParseField(f[10], &rec->frontHeight)) && (n <= 11 || ParseField(f[11], &rec->rearHeight)) &&
         (n <= 12 || ParseField(f[12], &rec->frontWidth)) && (n <= 13 || ParseField(f[13], &rec->rearWidth)) &&
         (n <= 14 || ParseSigned32(f[14], &rec->gSensor));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte, 1 to 40 bytes.
bool ParseHexBytes(const std::string& text, std::string* out) {
  // An entry is 40 bytes, so at most 80 digits fit.
  if (text.empty() || text.size() % 2 != 0 || text.size() > 2 * sizeof(QorFileEntry)) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // "4a" gives 4 * 16 + 10 = 74.
    out->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// One "hostile" line (see README.md); false when it does not fit.
bool ParseHostile(const std::vector<std::string>& f, Card* card) {
  Hostility& h = card->hostility;
  const std::string word = f.size() > 1 ? f[1] : std::string();
  if (word == "counts" && f.size() == 2 + QOR_CATEGORY_COUNT) {
    // Filled locally first, so that a bad number in the middle of the line leaves the hostility
    // settings as they were.
    int32_t count[QOR_CATEGORY_COUNT];
    for (int k = 0; k < QOR_CATEGORY_COUNT; ++k) {
      if (!ParseSigned32(f[2 + k], &count[k])) return false;
    }
    h.counts = true;
    std::memcpy(h.count, count, sizeof count);
    return true;
  }
  if (word == "list-claim" && f.size() == 3) {
    if (!ParseSigned32(f[2], &h.claimExtra)) return false;
    h.claim = true;
    return true;
  }
  if (word == "picture-length" && f.size() == 3) {
    if (!ParseField(f[2], &h.pictureLengthValue)) return false;
    h.pictureLength = true;
    return true;
  }
  if (word == "make-any-name" && f.size() == 2) {
    h.makeAnyName = true;
    return true;
  }
  if (word == "entry" && f.size() >= 4 && f.size() <= 6) {
    Recording rec;
    std::string bytes;
    if (!ParseCategory(f[2], &rec.category) || !ParseHexBytes(f[3], &bytes)) return false;
    if ((f.size() > 4 && !ParseField(f[4], &rec.size)) || (f.size() > 5 && !ParseField(f[5], &rec.seconds)))
      return false;
    // Pads short input with zeros to the full 40 bytes; FillFileList recognises a raw entry by
    // exactly that size.
    bytes.resize(sizeof(QorFileEntry), '\0');
    rec.rawEntry = bytes;
    // Stops at the first zero byte. IsValidName is not applied, so this name can be empty or, with
    // no zero among the bytes, 40 characters long.
    rec.name = std::string(bytes.c_str());
    rec.kind = bytes[offsetof(QorFileEntry, cKind)];
    card->recordings.push_back(rec);
    return true;
  }
  return false;
}

// Ten minutes, itself still accepted.
const unsigned long kMaxDelayMs = 600000;

// One "delay ENTRY MS" line; false when it does not fit.
bool ParseDelay(const std::vector<std::string>& f, Card* card) {
  // Must stay in the order of the Delayed enum, since the position found is the delayMs slot that
  // Card::DelayMs reads: "list" is 2, as is kList.
  static const char* const kEntries[kDelayedEntries] = {"check", "count", "list", "make"};
  unsigned long ms = 0;
  if (f.size() != 3 || !ParseUnsigned(f[2], kMaxDelayMs, &ms)) return false;
  for (int i = 0; i < kDelayedEntries; ++i) {
    if (f[1] == kEntries[i]) {
      card->delayMs[i] = static_cast<DWORD>(ms);
      return true;
    }
  }
  return false;
}

// The words of one line, separated by blanks. Plain string work rather than
// the C++ streams, which the library must not use on a caller's thread that
// outlives it (see ReadFileBytes in qorlib.cpp).
std::vector<std::string> Words(const std::string& line) {
  // No '\n', because ParseCard has already cut the text there; '\r' is included so that lines
  // ending in CR LF parse alike.
  static const char kBlanks[] = " \t\r\v\f";
  std::vector<std::string> words;
  for (size_t start = line.find_first_not_of(kBlanks); start != std::string::npos;) {
    const size_t end = line.find_first_of(kBlanks, start);
    // For the last word end is npos; the length is then far too large and substr cuts it to what
    // remains.
    words.push_back(line.substr(start, end - start));
    start = end == std::string::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

// Lowest byte first, whatever the machine's byte order: 0x0102 is stored as 02 01 00 00.
void PutLE(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

bool IsValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  if (name == "." || name == "..") return false;
  for (unsigned char c : name) {
    // The unsigned char matters: as a signed char, bytes from 0x80 up would be negative and fail
    // the blank test. That test also catches a zero byte, which strchr would otherwise match at
    // its terminator.
    if (c <= ' ' || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

Card ParseCard(const std::string& text) {
  Card card;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = Words(text.substr(start, end - start));
    // Moved on before any of the branches below, since each of them may continue the loop.
    start = end + 1;
    if (f.empty() || f[0][0] == '#') continue;
    if (f[0] == "disk") {
      unsigned long disk = 0;
      // A later valid "disk" line replaces an earlier one.
      if (f.size() == 2 && ParseUnsigned(f[1], 255, &disk))
        card.disk = static_cast<int>(disk);
      else
        ++card.rejectedLines;
      continue;
    }
    if (f[0] == "make") {
      // kNone doubles as the sign of a bad line, covering both a wrong word count and an unknown
      // fault word.
      const MakeFault fault = f.size() != 3       ? MakeFault::kNone
                              : f[2] == "nothing" ? MakeFault::kNothing
                              : f[2] == "short"   ? MakeFault::kShort
                              : f[2] == "pull"    ? MakeFault::kPull
                              : f[2] == "hang"    ? MakeFault::kHang
                                                  : MakeFault::kNone;
      if (fault != MakeFault::kNone)
        card.makeFaults.emplace_back(f[1], fault);
      else
        ++card.rejectedLines;
      continue;
    }
    if (f[0] == "hostile") {
      if (!ParseHostile(f, &card)) ++card.rejectedLines;
      continue;
    }
    if (f[0] == "delay") {
      if (!ParseDelay(f, &card)) ++card.rejectedLines;
      continue;
    }
    // The fixed two-word lines must match in full. Something like "card in" falls through to
    // ParseRecording, which refuses it for having fewer than three words.
    if (f.size() == 2 && f[0] == "card" && f[1] == "out") {
      card.out = true;
      continue;
    }
    if (f.size() == 2 && f[0] == "pcfolder" && f[1] == "ignored") {
      card.pcFolderIgnored = true;
      continue;
    }
    if (f.size() == 2 && f[0] == "create" && f[1] == "fails") {
      card.createFails = true;
      continue;
    }
    Recording rec;
    if (ParseRecording(f, &rec))
      card.recordings.push_back(rec);
    else
      ++card.rejectedLines;
  }
  return card;
}

// Returns the first match in description order, comparing letter case exactly. The pointer goes
// stale when the card is destroyed or its recordings change.
const Recording* FindRecording(const Card& card, BYTE category, const char* name) {
  if (name == nullptr) return nullptr;
  for (const Recording& r : card.recordings) {
    if (r.category == category && r.name == name) return &r;
  }
  return nullptr;
}

const Recording* FindRecordingByName(const Card& card, const char* name) {
  if (name == nullptr) return nullptr;
  for (const Recording& r : card.recordings) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

MakeFault MakeFaultOf(const Card& card, const char* name) {
  if (name == nullptr) return MakeFault::kNone;
  // When several "make" lines name the same recording, the first one wins.
  for (const auto& [faultName, fault] : card.makeFaults) {
    if (faultName == name) return fault;
  }
  return MakeFault::kNone;
}

size_t MadeLength(MakeFault fault, size_t length) {
  switch (fault) {
    case MakeFault::kNothing:
      return 0;
    case MakeFault::kShort:
    case MakeFault::kPull:
    case MakeFault::kHang:
      // Rounds down: 7 bytes become 3, and a single byte becomes 0. Taking the card out or hanging
      // is left to the caller.
      return length / 2;
    case MakeFault::kNone:
      break;
  }
  return length;
}

// Counts what the card really holds; a "hostile counts" line has no influence here.
int CountRecordings(const Card& card, BYTE category) {
  int n = 0;
  for (const Recording& r : card.recordings) n += r.category == category ? 1 : 0;
  return n;
}

int FillFileList(const Card& card, BYTE category, int capacity, QorFileEntry* entries, DWORD* index, DWORD* size,
                 DWORD* seconds) {
  if (entries == nullptr || capacity <= 0) return 0;
  int filled = 0;
  for (size_t i = 0; i < card.recordings.size() && filled < capacity; ++i) {
    const Recording& r = card.recordings[i];
    if (r.category != category) continue;
    QorFileEntry& e = entries[filled];
    // Only recordings from "hostile entry" lines have raw bytes; they go out unaltered, even
    // without a terminator in the name.
    if (r.rawEntry.size() == sizeof e) {
      std::memcpy(&e, r.rawEntry.data(), sizeof e);
    } else {
      std::memset(&e, 0, sizeof e);
      // ParseRecording admitted at most 15 characters, so the name fits and the zero fill above
      // supplies its terminator.
      std::memcpy(e.szName, r.name.data(), r.name.size());
      e.cKind = r.kind;
    }
    // The position among all recordings, not within the category: with categories 0, 1, 0, asking
    // for 0 yields indexes 0 and 2.
    if (index != nullptr) index[filled] = static_cast<DWORD>(i);
    if (size != nullptr) size[filled] = r.size;
    if (seconds != nullptr) seconds[filled] = r.seconds;
    ++filled;
  }
  return filled;
}

int ClaimedCount(const Hostility& hostility, int capacity, int filled) {
  if (!hostility.claim) return filled;
  // Added in 64 bits so that the sum cannot overflow before it is clamped: capacity 10 with
  // claimExtra 5 gives 15, while 2147483647 plus 1 stays at 2147483647.
  const int64_t claimed = static_cast<int64_t>(capacity) + hostility.claimExtra;
  if (claimed > INT32_MAX) return INT32_MAX;
  if (claimed < INT32_MIN) return INT32_MIN;
  return static_cast<int>(claimed);
}

void FillFileInfo(const Recording& rec, QorFileInfo* info) {
  // Also clears the reserved bytes, so nothing left in the caller's buffer shows through.
  std::memset(info, 0, sizeof *info);
  info->byFps = rec.fps;
  info->wFrontFrames = rec.frontFrames;
  info->wRearFrames = rec.rearFrames;
  info->dwFrontSize = rec.frontSize;
  info->dwRearSize = rec.rearSize;
  info->wFrontHeight = rec.frontHeight;
  info->wRearHeight = rec.rearHeight;
  info->wFrontWidth = rec.frontWidth;
  info->wRearWidth = rec.rearWidth;
  info->nGSensor = rec.gSensor;
}

std::vector<unsigned char> MakePlaceholder(const Recording& rec, const char formType[4]) {
  std::string text = "QORLib stand-in export of " + rec.name + "\n";
  // RIFF chunks are aligned to two bytes. Making the text itself even means no separate pad byte
  // has to be written or accounted for.
  if (text.size() % 2 != 0) text.push_back('\n');
  std::vector<unsigned char> out = {'R', 'I', 'F', 'F'};
  // Counts all that follows this field: form type (4), chunk header (8) and text. For a recording
  // named "A" the text is 28 bytes, so 40 is stored and the file is 48 bytes long.
  PutLE(out, static_cast<uint32_t>(4 + 8 + text.size()));
  out.insert(out.end(), formType, formType + 4);
  // RIFF readers skip a JUNK chunk, so the text can sit there without being taken for media data.
  out.insert(out.end(), {'J', 'U', 'N', 'K'});
  PutLE(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// Built once, on the first call; the reference stays valid for later use and callers share the
// same bytes.
const std::vector<unsigned char>& BuiltinJpeg() {
  static const std::vector<unsigned char> kJpeg = {
      0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
      0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x0d, 0x09, 0x0a, 0x0b, 0x0a, 0x08, 0x0d, 0x0b, 0x0a, 0x0b, 0x0e, 0x0e, 0x0d,
      0x0f, 0x13, 0x20, 0x15, 0x13, 0x12, 0x12, 0x13, 0x27, 0x1c, 0x1e, 0x17, 0x20, 0x2e, 0x29, 0x31, 0x30, 0x2e, 0x29,
      0x2d, 0x2c, 0x33, 0x3a, 0x4a, 0x3e, 0x33, 0x36, 0x46, 0x37, 0x2c, 0x2d, 0x40, 0x57, 0x41, 0x46, 0x4c, 0x4e, 0x52,
      0x53, 0x52, 0x32, 0x3e, 0x5a, 0x61, 0x5a, 0x50, 0x60, 0x4a, 0x51, 0x52, 0x4f, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x0e,
      0x0e, 0x0e, 0x13, 0x11, 0x13, 0x26, 0x15, 0x15, 0x26, 0x4f, 0x35, 0x2d, 0x35, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
      0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
      0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f,
      0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0x4f, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00,
      0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x06, 0xff, 0xc4, 0x00, 0x16, 0x10, 0x00, 0x03, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x61, 0xff, 0xc4, 0x00,
      0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
      0x04, 0xff, 0xc4, 0x00, 0x17, 0x11, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x14, 0x15, 0x61, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00,
      0x3f, 0x00, 0x99, 0x38, 0x13, 0x86, 0x85, 0x38, 0x13, 0x84, 0xd6, 0x9a, 0x51, 0x1f, 0xff, 0xd9};
  return kJpeg;
}

}  // namespace qorcard
