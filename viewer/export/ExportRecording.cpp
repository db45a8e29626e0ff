#include "ExportRecording.h"

#include "ExportFolder.h"
#include "MakeCallClock.h"
#include "Manifest.h"

#include <memory>
#include <new>
#include <string>

namespace ExportPlan {

bool ExportRecording(const CQorLib* lib, std::string_view folder, std::string_view name, JobKind kind, int mode,
                     std::FILE* trace, NotExported* why) {
  // The library names its own files after the recording and the picture
  // path is the folder followed by the name: a name that is no plain file
  // name in the folder is skipped, and reported.
  if (!IsSafeFileName(name)) {
    *why = NotExported::kUnsafeName;
    return false;
  }
  // Safe names hold no NUL, so the copy ends where the name does.
  const std::string strName(name);

  if (kind == JobKind::RawBackup) {
    if (lib != nullptr) {
      const MakeCallClock::Scope timed(MakeCallClock::Process(), kind, strName);
      lib->Make_Qor_File(strName.c_str());
    }
    return true;
  }

  if (trace != nullptr) std::fprintf(trace, "%d \n", mode);
  if (kind != JobKind::Picture) {
    if (lib != nullptr) {
      const MakeCallClock::Scope timed(MakeCallClock::Process(), kind, strName);
      lib->Make_Avi_File(strName.c_str());
    }
    return true;
  }

  // Zeroed, so a library that reports more bytes than it wrote cannot put
  // leftover memory of this process into the file.
  std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[QOR_PICTURE_BUFFER_SIZE]());
  if (!pBuffer) {
    *why = NotExported::kNoMemory;
    return false;
  }
  DWORD dwLength = 0;
  if (lib != nullptr) {
    const MakeCallClock::Scope timed(MakeCallClock::Process(), kind, strName);
    lib->Make_Picture_File(strName.c_str(), &dwLength, pBuffer.get());
  }
  if (trace != nullptr) std::fprintf(trace, "%s \n", strName.c_str());

  // ".jpg" added to a name that had another extension can make it too long.
  std::string strPath;
  if (!PicturePath(folder, name, &strPath)) {
    *why = NotExported::kUnsafeName;
    return false;
  }
  if (trace != nullptr) std::fprintf(trace, "%s \n", strPath.c_str());
  // A count beyond the buffer cannot be trusted: nothing is written.
  if (!PictureFits(dwLength)) {
    *why = NotExported::kPictureCountRefused;
    return false;
  }
  // No bytes is no picture: an empty file would stand for one.
  if (dwLength == 0) {
    *why = NotExported::kNoPicture;
    return false;
  }
  // A file that could not be made (a folder or link of that name, a full
  // disk) or was cut short is reported, not counted as saved, and removed.
  // Made new, never opened over what is there.
  const std::string strPart = strPath + kPartSuffix;
  bool made = false, written = false;
  {
    UniqueHandle file = CreateNewFile(strPart, GENERIC_WRITE, 0);
    made = file != nullptr;
    DWORD dwWritten = 0;
    written = made && ::WriteFile(file.get(), pBuffer.get(), dwLength, &dwWritten, nullptr) && dwWritten == dwLength &&
              ::FlushFileBuffers(file.get());
  }
  if (made && !written) RemovePlainFile(strPart);
  if (!written) *why = NotExported::kPictureNotWritten;
  return written;
}

}  // namespace ExportPlan
