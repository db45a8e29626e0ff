#pragma once
// The simulated card of the QORLib.dll stand-in: its description file parsed
// into recordings, and the answers that the library's calls give from it.
// Plain logic without file or system calls.

#include "QorLibContract.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qorcard {

const int kDefaultDisk = 2;
const size_t kMaxNameLength = sizeof(QorFileEntry::szName) - 1;

struct Recording {
  BYTE category = 0;
  std::string name;
  char kind = 0;
  DWORD size = 0;
  bool sizeFromPayload = false;  // "-" in the size field
  DWORD seconds = 0;
  BYTE fps = 0;
  WORD frontFrames = 0;
  WORD rearFrames = 0;
  DWORD frontSize = 0;
  DWORD rearSize = 0;
  WORD frontHeight = 0;
  WORD rearHeight = 0;
  WORD frontWidth = 0;
  WORD rearWidth = 0;
  int32_t gSensor = 0;
  // The list entry's 40 bytes as the library hands them out, for recordings
  // of "hostile entry" lines; empty for ordinary recordings.
  std::string rawEntry;
};

// The entries that a "delay" line holds up.
enum class Delayed {
  kCheck,  // QOR_Check_Qor_Device
  kCount,  // QOR_Get_File_Cnt
  kList,   // QOR_Get_File_List_tt
  kMake,   // the three make-file entries
};
const int kDelayedEntries = 4;

// Misbehaviours of a hostile library, from the card's "hostile" lines.
struct Hostility {
  bool counts = false;
  int32_t count[QOR_CATEGORY_COUNT] = {};  // what the count call reports
  bool claim = false;
  int32_t claimExtra = 0;  // the list call returns capacity + claimExtra
  bool pictureLength = false;
  DWORD pictureLengthValue = 0;  // what the picture call reports
  // The make calls take any name: AVI and QOR files are written where the
  // name points, a picture is delivered for a name that the card lacks.
  bool makeAnyName = false;
};

// How the make calls for one recording go wrong, from a "make NAME ..." line:
// an export cut short as a pulled card or a failing library leaves it.
enum class MakeFault {
  kNone,
  kNothing,  // nothing is written (the picture call delivers no bytes)
  kShort,    // only the first half of the bytes is written or delivered
  kPull,     // the first half, and then the card is taken out
  kHang,     // the first half, and then the call never returns (a test ends the process)
};

struct Card {
  int disk = kDefaultDisk;
  // By recording name, exactly as written (letter case counts).
  std::vector<std::pair<std::string, MakeFault>> makeFaults;
  std::vector<Recording> recordings;  // in the order of the description
  int rejectedLines = 0;              // lines that were neither blank, comment nor valid
  // How the library behaves while this description is in the card folder,
  // with the card in or out.
  bool out = false;                     // "card out": the card is taken out, its folder stays
  bool createFails = false;             // "create fails": QOR_Create returns 0
  bool pcFolderIgnored = false;         // "pcfolder ignored": makes write C:\DizodOda\ whatever it was told
  DWORD delayMs[kDelayedEntries] = {};  // "delay ENTRY MS"
  Hostility hostility;

  DWORD DelayMs(Delayed entry) const { return delayMs[static_cast<int>(entry)]; }
};

// Parses the description text (see README.md for the format).
Card ParseCard(const std::string& text);

// True when the text can serve as a recording name: 1 to 15 characters, no
// blanks, no path or device punctuation.
bool IsValidName(const std::string& name);

// The recording of that category and name, or null.
const Recording* FindRecording(const Card& card, BYTE category, const char* name);
// The first recording of that name in any category, or null.
const Recording* FindRecordingByName(const Card& card, const char* name);

int CountRecordings(const Card& card, BYTE category);

// The fault of the make calls for that name; kNone when no line names it.
MakeFault MakeFaultOf(const Card& card, const char* name);

// The bytes that a make with that fault writes or delivers.
size_t MadeLength(MakeFault fault, size_t length);

// Fills at most capacity entries of the category in description order; any of
// the three arrays may be null. Returns the number filled.
int FillFileList(const Card& card, BYTE category, int capacity, QorFileEntry* entries, DWORD* index, DWORD* size,
                 DWORD* seconds);

// What the hostile list call returns after filling `filled` entries for
// `capacity`: capacity + claimExtra, held within 32-bit signed; `filled`
// when no claim is set.
int ClaimedCount(const Hostility& hostility, int capacity, int filled);

// Zero-fills the whole record, then sets the fields the recording describes.
void FillFileInfo(const Recording& rec, QorFileInfo* info);

// Bytes of a placeholder export file when the recording has no payload: a
// RIFF container of the given form type ("AVI " or "QOR ") naming the recording.
std::vector<unsigned char> MakePlaceholder(const Recording& rec, const char formType[4]);

// A small valid JPEG picture, for photos without a payload.
const std::vector<unsigned char>& BuiltinJpeg();

}  // namespace qorcard
