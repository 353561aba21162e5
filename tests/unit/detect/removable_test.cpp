// Detection on removable drives: spanned sets and their disks. The drives are
// injected volumes of the posix platform, so this runs natively only.
#include <gtest/gtest.h>

#include <filesystem>

#include "posix/volumes.h"
#include "temp_folder.h"
#include "vlqDetect.h"
#include "vlqDiskMan.h"
#include "vlqTypes.h"
#include "zip_writer.h"

namespace vlq::test {
namespace {

class RemovableDetection : public ::testing::Test {
 protected:
  void SetUp() override { Insert(""); }
  void TearDown() override { plat::posix::ClearVolumes(); }

  void Insert(const std::string& label) {
    plat::posix::InjectedVolume v;
    v.folder = plat::posix::ToNativePath(tmp_.path());
    v.label = label;
    v.serial = 0x1234ABCD;
    v.type = plat::kDriveRemovable;
    plat::posix::InjectVolume('R', v);
  }
  TArchiveInfo Detect(const std::string& name, const std::string& bytes) {
    tmp_.Write(name, bytes);
    TArchiveInfo info;
    DetectArchiveType("R:\\" + name, 32767, disk_, info);
    return info;
  }

  TempFolder tmp_;
  TDiskManager disk_;
};

std::string Zip() {
  return BuildZip({{{"a.txt", "abc"}, {"b.txt", std::string(100, 'b')}}});
}

// The last disk of a set: the tail of some entry, then a central directory
// whose first entry starts on an earlier disk, then the end record.
std::string LastDisk() {
  ZipLayout layout;
  const std::string zip = BuildZip({{{"a.txt", "abc"}}}, &layout);
  std::string central = zip.substr(layout.centralDirectory);
  const std::string tail(500, 'd');
  auto* p = reinterpret_cast<uint8_t*>(central.data());
  PutU32(p + 42, 900000);  // the entry's local header lies on an earlier disk
  PutU32(p + central.rfind("PK\5\6") + 16, static_cast<uint32_t>(tail.size()));
  return tail + central;
}

TEST_F(RemovableDetection, WholeArchiveIsPlainZip) {
  const TArchiveInfo info = Detect("whole.zip", Zip());
  EXPECT_EQ(info.ArcType, atZip);
  EXPECT_EQ(info.HeadFlag, hfFullChain);
  EXPECT_EQ(disk_.DriveType(), plat::kDriveRemovable);
}

TEST_F(RemovableDetection, FirstDisksOfASpannedSet) {
  const std::string zip = Zip();
  EXPECT_EQ(Detect("first.zip", zip.substr(0, 120)).ArcType, atZipMV);
  const TArchiveInfo marked = Detect("marked.zip", std::string("PK\x07\x08") + zip.substr(0, 120));
  EXPECT_EQ(marked.ArcType, atZipMV);
  EXPECT_EQ(marked.HeadFlag, hfLocalHeader);
  EXPECT_EQ(Detect("central.zip", zip.substr(zip.find("PK\1\2"))).ArcType, atZipMV);
}

TEST_F(RemovableDetection, LastDiskIsFoundByItsEndRecord) {
  const std::string disk = LastDisk();
  Insert("PKBACK# 003");
  TArchiveInfo info = Detect("set.zip", disk);
  EXPECT_EQ(info.ArcType, atZipMV);
  EXPECT_EQ(info.HeadFlag, hfEndRecord | hfCentralHeader);
  EXPECT_EQ(disk_.DiskNumber(), 3);
  Insert("");
  EXPECT_EQ(Detect("set.zip", disk).ArcType, atZipMV);
}

TEST_F(RemovableDetection, NumberedDiskWithoutEndRecord) {
  const std::string middle(3000, 'm');
  Insert("PKBACK# 002");
  EXPECT_EQ(Detect("mid.zip", middle).ArcType, atZipMV);
  Insert("");
  EXPECT_EQ(Detect("mid.zip", middle).ArcType, atUnknown);
}

TEST(LargeFiles, SizesOfTwoAndFourGibibytesAndMoreAreKeptWhole) {
  TempFolder tmp;
  const std::string name = tmp.Write("big.zip", Zip());
  const std::string native = plat::posix::ToNativePath(name);
  TDiskManager disk;
  // Sparse: only the archive at the start takes space. The end record is
  // gone behind the zeros, so the archive is found by its first local header.
  for (int64_t size : {int64_t{0x7FFFFFFF}, int64_t{0x80000000}, int64_t{0x100000010}}) {
    std::filesystem::resize_file(native, static_cast<uintmax_t>(size));
    TArchiveInfo info;
    DetectArchiveType(name, 32767, disk, info);
    EXPECT_EQ(info.ArcType, atZip) << size;
    EXPECT_EQ(info.ArchiveSize, size);
  }
}

}  // namespace
}  // namespace vlq::test
