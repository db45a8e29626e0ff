/*
 * Asks Windows for the mounted drive letters, the disks behind a volume and a disk's geometry.
 * Each device request opens its own handle, sends one control code and closes the handle on
 * return. A failed request keeps its error code in the object, where LastError finds it until the
 * next failure replaces it.
 */
#include "CardDevices.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

// CardDiscovery picks these records apart by fixed byte offsets, so a layout that differed would
// be misread without any error; the build stops instead.
static_assert(sizeof(DISK_GEOMETRY) == CardDiscovery::kGeometrySize, "DISK_GEOMETRY is 24 bytes");
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8, "media type at 8");
static_assert(offsetof(DISK_GEOMETRY, BytesPerSector) == 20, "bytes per sector at 20");
static_assert(offsetof(VOLUME_DISK_EXTENTS, Extents) == 8, "first extent at 8");
static_assert(offsetof(DISK_EXTENT, DiskNumber) == 0, "disk number first in an extent");

namespace {

// A handle from CreateFile, closed on every path.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : m_h(h) {}
  ~FileHandle() {
    if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool Valid() const { return m_h != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return m_h; }

 private:
  HANDLE m_h;
};

}  // namespace

std::uint32_t CCardDevices::LogicalDrives() { return ::GetLogicalDrives(); }

bool CCardDevices::VolumeDiskExtents(const std::string& volumePath, unsigned char* buffer, std::uint32_t size) {
  FileHandle volume(::CreateFileA(volumePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  if (!volume.Valid()) {
    // Taken before the handle's destructor runs, because CloseHandle may change the thread's last
    // error.
    m_dwLastError = ::GetLastError();
    return false;
  }
  DWORD returned = 0;
  if (!::DeviceIoControl(volume.Get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer, size, &returned,
                         nullptr)) {
    m_dwLastError = ::GetLastError();
    return false;
  }
  return true;
}

bool CCardDevices::DriveGeometry(const std::u16string& drivePath, unsigned char* geometry) {
  const std::wstring path(drivePath.begin(), drivePath.end());
  FileHandle drive(
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!drive.Valid()) {
    m_dwLastError = ::GetLastError();
    return false;
  }
  DISK_GEOMETRY result = {};
  DWORD returned = 0;
  if (!::DeviceIoControl(drive.Get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &result, sizeof result, &returned,
                         nullptr)) {
    m_dwLastError = ::GetLastError();
    return false;
  }
  // The caller's 24 bytes are written only after success; a failed request leaves them as they
  // were.
  std::memcpy(geometry, &result, sizeof result);
  return true;
}

void CCardDevices::Trace(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // Flushed at once, so that the text is not lost in the buffer if the process is terminated.
  std::fflush(stdout);
}

// Built on the first call and shared by all callers, along with its last error: read LastError
// straight after the failure.
CardDiscovery::DeviceAccess& SystemCardDevices() {
  static CCardDevices devices;
  return devices;
}
