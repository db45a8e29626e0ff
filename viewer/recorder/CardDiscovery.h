// Finding the drive letter of the recorder's card from the physical disk
// number that the recorder library reports: a walk over the logical drives
// that asks, for each letter, which disk holds the letter's volume and what
// that disk's geometry is. Plain C++; the few device requests go through
// DeviceAccess, which the program implements with the system's calls (see
// CardDevices.h) and tests with a table of drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace CardDiscovery {

// The disk geometry record as the system lays it out: 24 bytes,
// little-endian, cylinders first.
const std::size_t kGeometrySize = 24;
struct DiskGeometry {
  std::int64_t cylinders = 0;
  std::uint32_t mediaType = 0;
  std::uint32_t tracksPerCylinder = 0;
  std::uint32_t sectorsPerTrack = 0;
  std::uint32_t bytesPerSector = 0;
};
const std::uint32_t kRemovableMedia = 11;
const std::uint32_t kFixedMedia = 12;

// Room for the volume's disk extents: the count, then 24-byte extents from
// byte 8 (the first extent's disk number there), so at most three.
const std::uint32_t kExtentsBufferSize = 100;

class DeviceAccess {
 public:
  virtual ~DeviceAccess() = default;
  // Bit i stands for the drive letter 'A' + i.
  virtual std::uint32_t LogicalDrives() = 0;
  // Opens the volume ("\\?\X:") for reading, shared for reading and
  // writing, asks for its disk extents into buffer (size bytes) and closes
  // it again. False when it cannot be opened or the request fails.
  virtual bool VolumeDiskExtents(const std::string& volumePath, unsigned char* buffer, std::uint32_t size) = 0;
  // Opens the physical drive ("\\.\PhysicalDriveN") with no access rights,
  // shared, asks for its geometry (kGeometrySize bytes) and closes it again.
  // False when it cannot be opened or the request fails.
  virtual bool DriveGeometry(const std::u16string& drivePath, unsigned char* geometry) = 0;
  // The system's error code of the request that failed last.
  virtual std::uint32_t LastError() = 0;
  // Writes a trace text to standard output.
  virtual void Trace(const std::string& text) = 0;
};

// The disk number of the first extent of the letter's volume, or -1 when the
// volume cannot be opened, the request fails or it reports no extent.
int GetVolumeDiskNumber(DeviceAccess& devices, char letter);

// Non-zero when the drive's geometry was read into *geometry.
int GetDriveGeometry(DeviceAccess& devices, const std::u16string& drivePath, DiskGeometry* geometry);

// The drive's size in bytes (cylinders x tracks x sectors x bytes per
// sector), its geometry copied to *geometry and traced; 0, with *geometry
// left alone and the failure traced, when the geometry cannot be read.
double GetDiskSize(DeviceAccess& devices, const std::u16string& drivePath, DiskGeometry* geometry);

// The root ("F:\") of the first drive, in alphabetical order, that lies on a
// removable disk whose number is the card's; the card byte is read as signed,
// so only disks 1 to 127 can match. Empty when none does.
std::string FindCardDrive(DeviceAccess& devices, unsigned char cardDisk);

// Pieces of the walk, for its tests.
DiskGeometry ParseGeometry(const unsigned char* bytes);
std::u16string PhysicalDrivePath(int diskNumber);
std::string Narrow(const std::u16string& text);

}  // namespace CardDiscovery
