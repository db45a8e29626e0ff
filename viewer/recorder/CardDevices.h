#pragma once
// The card discovery's device requests made with the system's calls:
// logical drives, volumes and physical drives opened with CreateFile, their
// disk extents and geometry asked for with DeviceIoControl, traces written to
// standard output.

#include "CardDiscovery.h"

class CCardDevices : public CardDiscovery::DeviceAccess {
 public:
  std::uint32_t LogicalDrives() override;
  bool VolumeDiskExtents(const std::string& volumePath, unsigned char* buffer, std::uint32_t size) override;
  bool DriveGeometry(const std::u16string& drivePath, unsigned char* geometry) override;
  std::uint32_t LastError() override { return m_dwLastError; }
  void Trace(const std::string& text) override;

 private:
  std::uint32_t m_dwLastError = 0;
};

// The program's one set of system device requests.
CardDiscovery::DeviceAccess& SystemCardDevices();
