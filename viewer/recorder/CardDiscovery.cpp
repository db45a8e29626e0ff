/*
 * Turns a physical disk number into a drive letter by testing the mounted letters one by one. For
 * each letter the volume gives a disk number, the number gives a drive path, and the path gives
 * the geometry from which size and media type come. Failures travel as plain values, -1 for a disk
 * number and 0 for a size, so one unreadable drive does not stop the walk.
 */
#include "CardDiscovery.h"

#include "Format.h"
#include "LittleEndian.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace CardDiscovery {

using qor::Format;

namespace {

// The trace prints 32-bit values as the system's signed long.
long AsLong(std::uint32_t value) { return static_cast<long>(static_cast<std::int32_t>(value)); }

}  // namespace

DiskGeometry ParseGeometry(const unsigned char* bytes) {
  DiskGeometry g;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // Low half 5 and high half 1 give 4294967301.
  const std::uint64_t cylinders = static_cast<std::uint64_t>(qor::ReadLe32(bytes + 4)) << 32 | qor::ReadLe32(bytes);
  g.cylinders = static_cast<std::int64_t>(cylinders);
  g.mediaType = qor::ReadLe32(bytes + 8);
  g.tracksPerCylinder = qor::ReadLe32(bytes + 12);
  g.sectorsPerTrack = qor::ReadLe32(bytes + 16);
  g.bytesPerSector = qor::ReadLe32(bytes + 20);
  return g;
}

std::u16string PhysicalDrivePath(int diskNumber) {
  const std::string path = Format("\\\\.\\PhysicalDrive%d", diskNumber);
  return std::u16string(path.begin(), path.end());
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  // Used for the trace text; a character outside ASCII becomes one question mark.
  for (char16_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

int GetVolumeDiskNumber(DeviceAccess& devices, char letter) {
  // No backslash after the colon: the path then names the volume itself, not its root folder.
  const std::string volumePath = Format("\\\\?\\%c:", letter);
  unsigned char extents[kExtentsBufferSize] = {};
  if (!devices.VolumeDiskExtents(volumePath, extents, sizeof extents)) return -1;
  if (qor::ReadLe32(extents) < 1) return -1;
  // Bytes 0 to 3 hold the extent count and bytes 8 to 11 the first extent's disk number. A volume
  // spread over several disks is known by its first one.
  return static_cast<int>(qor::ReadLe32(extents + 8));
}

int GetDriveGeometry(DeviceAccess& devices, const std::u16string& drivePath, DiskGeometry* geometry) {
  unsigned char bytes[kGeometrySize] = {};
  if (!devices.DriveGeometry(drivePath, bytes)) return 0;
  *geometry = ParseGeometry(bytes);
  return 1;
}

double GetDiskSize(DeviceAccess& devices, const std::u16string& drivePath, DiskGeometry* geometry) {
  DiskGeometry local;
  if (!GetDriveGeometry(devices, drivePath, &local)) {
    devices.Trace(Format("GetDriveGeometry failed. Error %ld.\n", AsLong(devices.LastError())));
    return 0;
  }
  *geometry = local;
  // 64-bit arithmetic that wraps rather than overflows on absurd answers.
  const std::int64_t size =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(local.cylinders) * local.tracksPerCylinder *
                                local.sectorsPerTrack * local.bytesPerSector);
  devices.Trace(Format("Drive path      = %s\n", Narrow(drivePath).c_str()));
  devices.Trace(Format("Cylinders       = %" PRId64 "\n", local.cylinders));
  devices.Trace(Format("Tracks/cylinder = %ld\n", AsLong(local.tracksPerCylinder)));
  devices.Trace(Format("Sectors/track   = %ld\n", AsLong(local.sectorsPerTrack)));
  devices.Trace(Format("Bytes/sector    = %ld\n", AsLong(local.bytesPerSector)));
  // With 1000 cylinders, 255 tracks, 63 sectors and 512 bytes the size is 8225280000, printed as
  // 7.66. A geometry with a zero in it yields 0, which callers cannot tell from a failed read.
  devices.Trace(Format("Disk size       = %" PRId64 " (Bytes)\n                = %.2f (Gb)\n", size,
                       static_cast<double>(size) / 1073741824.0));
  return static_cast<double>(size);
}

std::string FindCardDrive(DeviceAccess& devices, unsigned char cardDisk) {
  std::string result;
  std::string root = "?:\\";
  // A byte of 5 stays 5, but 200 becomes -56.
  const int card = static_cast<signed char>(cardDisk);
  char letter = 'A';
  // Bit 0 is A, so a mask of 0x24 visits C and F; the loop ends once no higher bit is left.
  for (std::uint32_t mask = devices.LogicalDrives(); mask != 0; mask >>= 1, ++letter) {
    if ((mask & 1) == 0) continue;
    root[0] = letter;
    const int n = GetVolumeDiskNumber(devices, letter);
    DiskGeometry geometry;
    const double size = GetDiskSize(devices, PhysicalDrivePath(n), &geometry);
    // A letter whose volume gave -1 still reaches this test, so the size must be non-zero before
    // the number counts as a match.
    if (size != 0 && geometry.mediaType == kRemovableMedia && n == card) {
      result = root;
      break;
    }
  }
  return result;
}

}  // namespace CardDiscovery
