#pragma once
// The simulated card of the QORLib.dll stand-in: its description file parsed
// into recordings, and the answers that the library's calls give from it.
// Plain logic without file or system calls.

#include "QorLibContract.h"

#include <cstdint>
#include <string>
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
};

struct Card {
  int disk = kDefaultDisk;
  std::vector<Recording> recordings;  // in the order of the description
  int rejectedLines = 0;              // lines that were neither blank, comment nor valid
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

// Fills at most capacity entries of the category in description order; any of
// the three arrays may be null. Returns the number filled.
int FillFileList(const Card& card, BYTE category, int capacity, QorFileEntry* entries, DWORD* index,
                 DWORD* size, DWORD* seconds);

// Zero-fills the whole record, then sets the fields the recording describes.
void FillFileInfo(const Recording& rec, QorFileInfo* info);

// Bytes of a placeholder export file when the recording has no payload: a
// RIFF container of the given form type ("AVI " or "QOR ") naming the recording.
std::vector<unsigned char> MakePlaceholder(const Recording& rec, const char formType[4]);

// A small valid JPEG picture, for photos without a payload.
const std::vector<unsigned char>& BuiltinJpeg();

}  // namespace qorcard
