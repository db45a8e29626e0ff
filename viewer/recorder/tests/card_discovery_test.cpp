// The card discovery's walk through a table of drives standing in for the
// system's volumes and physical disks.
#include "CardDiscovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using CardDiscovery::DiskGeometry;

// What LastError reports after a refused request: 2 for a path, letter or disk the table does not
// hold, 21 for a disk marked unreadable, 234 when the extent list outgrows the caller's buffer.
const std::uint32_t kErrorFileNotFound = 2;
const std::uint32_t kErrorNotReady = 21;
const std::uint32_t kErrorMoreData = 234;

// The defaults give a volume that opens and lies on one disk, so a test sets just what differs.
// Further extents count up from disk: disk 6 with 3 extents yields 6, 7 and 8.
struct Volume {
  bool opens = true;
  std::uint32_t extents = 1;
  std::uint32_t disk = 0;
};

// The defaults make a removable disk of 1023 * 255 * 63 * 512 = 8414461440 bytes. A bare
// table.disks[5]; in a test inserts such an entry, and that is enough for a valid candidate.
struct Disk {
  bool readable = true;
  std::int64_t cylinders = 1023;
  std::uint32_t media = CardDiscovery::kRemovableMedia;
  std::uint32_t tracks = 255;
  std::uint32_t sectors = 63;
  std::uint32_t bytes = 512;
};

// Lowest byte first, whatever the host's byte order: 0x0C0B0A09 is stored as 09 0A 0B 0C.
void Put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Answers the discovery's requests from two maps: volumes leads from a letter to a disk number,
// disks from that number to a geometry. Requests are recorded before they are judged, so the
// refused ones count too and tests can check order and extent of the walk.
class DriveTable : public CardDiscovery::DeviceAccess {
 public:
  std::uint32_t mask = 0;
  std::map<char, Volume> volumes;
  std::map<int, Disk> disks;
  std::vector<std::string> volumeRequests;
  std::vector<std::string> driveRequests;
  std::string trace;

  // Sets the letter's mask bit and its volume, but adds no disk. Until the test fills disks[disk],
  // the geometry request for that number fails with error 2. The letter must be 'A' to 'Z', or the
  // shift misses the mask.
  void AddDrive(char letter, std::uint32_t disk) {
    mask |= 1u << (letter - 'A');
    volumes[letter].disk = disk;
  }

  std::uint32_t LogicalDrives() override { return mask; }

  bool VolumeDiskExtents(const std::string& path, unsigned char* buffer, std::uint32_t size) override {
    volumeRequests.push_back(path);
    EXPECT_EQ(size, 100u);
    // The path must be exactly \\?\E: in form, six characters with no trailing backslash; the
    // letter sits at index 4 and the colon at index 5.
    if (path.size() != 6 || path.compare(0, 4, "\\\\?\\") != 0 || path[5] != ':') return Fail(kErrorFileNotFound);
    auto v = volumes.find(path[4]);
    if (v == volumes.end() || !v->second.opens) return Fail(kErrorFileNotFound);
    // An 8-byte head and 24 bytes per extent: 3 extents need 80 bytes and fit into 100, 4 need 104
    // and fail with error 234.
    const std::uint32_t needed = 8 + 24 * v->second.extents;
    if (needed > size && v->second.extents > 0) return Fail(kErrorMoreData);
    Put32(buffer, v->second.extents);
    // The disk number is the first field of an extent. The rest of the 24 bytes keeps what the
    // caller's buffer held, so the code under test may rely on nothing but the count and the disk
    // numbers.
    for (std::uint32_t i = 0; i < v->second.extents; ++i) Put32(buffer + 8 + 24 * i, v->second.disk + i);
    return true;
  }

  bool DriveGeometry(const std::u16string& path, unsigned char* geometry) override {
    const std::string narrow = CardDiscovery::Narrow(path);
    driveRequests.push_back(narrow);
    const std::string prefix = "\\\\.\\PhysicalDrive";
    if (narrow.compare(0, prefix.size(), prefix) != 0) return Fail(kErrorFileNotFound);
    const std::string number = narrow.substr(prefix.size());
    // Digits alone get through, so PhysicalDrive-1 is refused here with error 2 and std::stoi does
    // not see an empty or signed number.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return Fail(kErrorFileNotFound);
    auto d = disks.find(std::stoi(number));
    if (d == disks.end()) return Fail(kErrorFileNotFound);
    if (!d->second.readable) return Fail(kErrorNotReady);
    // Unsigned before the split, so that -1 cylinders shifts cleanly into two halves of
    // 0xFFFFFFFF, low half first.
    const std::uint64_t cylinders = static_cast<std::uint64_t>(d->second.cylinders);
    Put32(geometry, static_cast<std::uint32_t>(cylinders));
    Put32(geometry + 4, static_cast<std::uint32_t>(cylinders >> 32));
    Put32(geometry + 8, d->second.media);
    Put32(geometry + 12, d->second.tracks);
    Put32(geometry + 16, d->second.sectors);
    Put32(geometry + 20, d->second.bytes);
    return true;
  }

  std::uint32_t LastError() override { return m_lastError; }
  void Trace(const std::string& text) override { trace += text; }

 private:
  // Returns false so that a refusal is a single return statement. A later success does not reset
  // the error, just as with the system's last error.
  bool Fail(std::uint32_t error) {
    m_lastError = error;
    return false;
  }
  std::uint32_t m_lastError = 0;
};

TEST(FindCardDrive, RemovableDiskWithTheCardsNumberPassingOverAFixedDisk) {
  DriveTable table;
  table.AddDrive('D', 0);
  table.disks[0].media = CardDiscovery::kFixedMedia;
  table.AddDrive('F', 5);
  table.disks[5];
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 5), "F:\\");
  // D was asked about first and its disk's geometry read, yet the walk went on: a fixed disk ends
  // the look at one letter, not the search.
  EXPECT_EQ(table.volumeRequests, (std::vector<std::string>{"\\\\?\\D:", "\\\\?\\F:"}));
  EXPECT_EQ(table.driveRequests, (std::vector<std::string>{"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive5"}));
}

TEST(FindCardDrive, FirstLetterInAlphabeticalOrderWinsAndTheWalkStops) {
  DriveTable table;
  table.AddDrive('C', 0);
  table.disks[0].media = CardDiscovery::kFixedMedia;
  table.AddDrive('G', 3);
  // Added after G on purpose: the mask bits decide the order, not the order of insertion. The
  // request list ends at E, so G and K were not even asked about.
  table.AddDrive('E', 3);
  table.AddDrive('K', 3);
  table.disks[3];
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 3), "E:\\");
  EXPECT_EQ(table.volumeRequests, (std::vector<std::string>{"\\\\?\\C:", "\\\\?\\E:"}));
}

TEST(FindCardDrive, DisksThatAreNoCandidates) {
  struct Case {
    const char* what;
    Disk disk;
  };
  Disk fixed;
  fixed.media = CardDiscovery::kFixedMedia;
  Disk unreadable;
  unreadable.readable = false;
  Disk empty;
  // The geometry request succeeds here, but 0 cylinders make the product 0, which must count as no
  // disk just like a failed read.
  empty.cylinders = 0;
  Disk unknownMedia;
  unknownMedia.media = 0;
  const Case cases[] = {
      {"fixed media", fixed}, {"geometry unreadable", unreadable}, {"size 0", empty}, {"unknown media", unknownMedia}};
  for (const Case& c : cases) {
    DriveTable table;
    table.AddDrive('E', 4);
    // The disk number equals the card's in each case, so a rejection can come from nothing but the
    // disk's own properties.
    table.disks[4] = c.disk;
    EXPECT_EQ(CardDiscovery::FindCardDrive(table, 4), "") << c.what;
  }
}

TEST(FindCardDrive, NumbersDoNotMatchAcrossTheSignedByte) {
  // A removable disk numbered 133 is not the card byte 133, which reads as -123.
  DriveTable table;
  table.AddDrive('E', 133);
  table.disks[133];
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 133), "");
  DriveTable other;
  // 127 is the largest value a signed byte holds, so this number still matches itself.
  other.AddDrive('E', 127);
  other.disks[127];
  EXPECT_EQ(CardDiscovery::FindCardDrive(other, 127), "E:\\");
  EXPECT_EQ(CardDiscovery::FindCardDrive(other, 7), "") << "another disk's number";
}

TEST(FindCardDrive, LetterWithoutDiskNumberIsPassedOverWithItsTrace) {
  DriveTable table;
  table.AddDrive('D', 0);
  table.volumes['D'].opens = false;
  table.AddDrive('E', 2);
  table.disks[2];
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 2), "E:\\");
  ASSERT_GE(table.driveRequests.size(), 1u);
  // The failed volume request gives disk number -1, and the walk still asks for that drive's
  // geometry. The path names no disk, which is where the error 2 in the trace comes from.
  EXPECT_EQ(table.driveRequests[0], "\\\\.\\PhysicalDrive-1");
  // rfind with position 0 tests for a prefix. The drive path after the error line already belongs
  // to E's disk.
  EXPECT_EQ(table.trace.rfind("GetDriveGeometry failed. Error 2.\nDrive path      = ", 0), 0u) << table.trace;
}

TEST(FindCardDrive, NoDriveLettersInUse) {
  DriveTable table;
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 2), "");
  EXPECT_TRUE(table.volumeRequests.empty());
  EXPECT_TRUE(table.trace.empty());
}

TEST(FindCardDrive, LettersFollowTheMaskBits) {
  DriveTable table;
  // Bit 0 is A and bit 25 is Z, the two ends of the range. A has a bit but no volume, so it is
  // asked about and then passed over.
  table.mask = (1u << 0) | (1u << 25);  // A and Z
  table.volumes['Z'].disk = 9;
  table.disks[9];
  EXPECT_EQ(CardDiscovery::FindCardDrive(table, 9), "Z:\\");
  EXPECT_EQ(table.volumeRequests, (std::vector<std::string>{"\\\\?\\A:", "\\\\?\\Z:"}));
}

TEST(GetVolumeDiskNumber, FirstExtentOrMinusOne) {
  DriveTable table;
  table.AddDrive('E', 6);
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'E'), 6);
  // The table numbers these extents 6, 7 and 8, so the answer 6 shows that the first one is taken.
  table.volumes['E'].extents = 3;  // three extents still fit into 100 bytes
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'E'), 6);
  table.volumes['E'].extents = 4;  // four do not: the request fails
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'E'), -1);
  // The request succeeds here with a count of 0, so success alone must not be taken as proof that
  // a disk number is present.
  table.volumes['E'].extents = 0;
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'E'), -1);
  table.volumes['E'].extents = 1;
  table.volumes['E'].opens = false;
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'E'), -1);
  // Q has neither a mask bit nor a volume; the request is made all the same, as the last recorded
  // path shows.
  EXPECT_EQ(CardDiscovery::GetVolumeDiskNumber(table, 'Q'), -1);
  EXPECT_EQ(table.volumeRequests.back(), "\\\\?\\Q:");
}

TEST(GetDiskSize, TracesTheGeometryAndReturnsTheProduct) {
  DriveTable table;
  table.disks[5];
  DiskGeometry geometry;
  const double size = CardDiscovery::GetDiskSize(table, CardDiscovery::PhysicalDrivePath(5), &geometry);
  // 1023 * 255 * 63 * 512. Divided by 2^30 this is 7.836..., hence the 7.84 in the trace.
  EXPECT_EQ(size, 8414461440.0);
  EXPECT_EQ(geometry.cylinders, 1023);
  EXPECT_EQ(geometry.mediaType, CardDiscovery::kRemovableMedia);
  EXPECT_EQ(geometry.tracksPerCylinder, 255u);
  EXPECT_EQ(geometry.sectorsPerTrack, 63u);
  EXPECT_EQ(geometry.bytesPerSector, 512u);
  EXPECT_EQ(table.trace,
            "Drive path      = \\\\.\\PhysicalDrive5\n"
            "Cylinders       = 1023\n"
            "Tracks/cylinder = 255\n"
            "Sectors/track   = 63\n"
            "Bytes/sector    = 512\n"
            "Disk size       = 8414461440 (Bytes)\n"
            "                = 7.84 (Gb)\n");
}

TEST(GetDiskSize, FailureTracesTheErrorAndLeavesTheRecordAlone) {
  DriveTable table;
  table.disks[1].readable = false;
  DiskGeometry geometry;
  // A mark that no parse of this table would produce: if it survives, the failed request did not
  // touch the caller's record.
  geometry.mediaType = 77;
  EXPECT_EQ(CardDiscovery::GetDiskSize(table, CardDiscovery::PhysicalDrivePath(1), &geometry), 0.0);
  EXPECT_EQ(geometry.mediaType, 77u);
  EXPECT_EQ(table.trace, "GetDriveGeometry failed. Error 21.\n");
}

TEST(GetDiskSize, AbsurdGeometryWrapsInsteadOfOverflowing) {
  DriveTable table;
  Disk& d = table.disks[1];
  // Modulo 2^64 the product of these fields is -(2^32 - 1) * 63 * 512, which is not 0, so the
  // wrapped size still reads as nonzero. The trace prints both extreme fields as signed numbers.
  d.cylinders = -1;
  d.tracks = 0xFFFFFFFFu;
  DiskGeometry geometry;
  const double size = CardDiscovery::GetDiskSize(table, CardDiscovery::PhysicalDrivePath(1), &geometry);
  EXPECT_NE(size, 0.0);
  EXPECT_NE(table.trace.find("Cylinders       = -1\n"), std::string::npos);
  EXPECT_NE(table.trace.find("Tracks/cylinder = -1\n"), std::string::npos);
}

TEST(ParseGeometry, LittleEndianFieldsInTheSystemsOrder) {
  unsigned char bytes[24];
  // The bytes 1 to 24 are all different, so a swapped field or a wrong byte order changes at least
  // one expected value. Cylinders take the first eight bytes, the other fields four each.
  for (int i = 0; i < 24; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  const DiskGeometry g = CardDiscovery::ParseGeometry(bytes);
  EXPECT_EQ(static_cast<std::uint64_t>(g.cylinders), 0x0807060504030201ull);
  EXPECT_EQ(g.mediaType, 0x0C0B0A09u);
  EXPECT_EQ(g.tracksPerCylinder, 0x100F0E0Du);
  EXPECT_EQ(g.sectorsPerTrack, 0x14131211u);
  EXPECT_EQ(g.bytesPerSector, 0x18171615u);
}

TEST(PhysicalDrivePath, NumberInDecimal) {
  EXPECT_EQ(CardDiscovery::Narrow(CardDiscovery::PhysicalDrivePath(0)), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(CardDiscovery::Narrow(CardDiscovery::PhysicalDrivePath(127)), "\\\\.\\PhysicalDrive127");
  // The failure value of the volume lookup is formatted like any other number; the resulting path
  // names no disk, so the geometry request fails.
  EXPECT_EQ(CardDiscovery::PhysicalDrivePath(-1), u"\\\\.\\PhysicalDrive-1");
}

}  // namespace
