// The volume data of one drive: label, serial, drive type, free space, and
// the disk number that the disks of a spanned set carry in their labels
// ("PKBACK# 001" is disk 1).
//
// Free space is the system's 64-bit byte count, not a product of clusters: a
// 32-bit product wraps on drives with 4 GB or more free (and the cluster
// counts themselves stop at 32 bits), and a removable target would then be
// refused for lack of space that is really there.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

namespace vlq {

struct TFreeSpace {
  uint32_t SectorsPerCluster = 0;
  uint32_t BytesPerSector = 0;
  uint32_t FreeClusters = 0;
  uint32_t TotalClusters = 0;
  uint64_t TotalBytes = 0;  // size of the volume
  uint64_t FreeBytes = 0;   // bytes the caller may still write there
};

class TDiskManager {
 public:
  TDiskManager();

  // Stores the drive ("A:", "\\server\share", or "" for the current drive)
  // and reads its volume.
  bool SetDrive(const std::string& drive);
  // Reads every field from the disk now in the drive; false when the user
  // cancels the retry prompt of a volume that cannot be read.
  bool ReadVolume();
  // The Retry/Cancel box for a drive that cannot be read; true for Retry.
  bool DiskRetryPrompt(const std::string& drive);

  // 0 unless the label holds "PKBACK# " followed by decimal digits only.
  static int32_t DiskNumberFromLabel(const std::string& label);
  // The prompt's text: "A:\is not accessible.\r\n\r\n<system message>".
  static std::string RetryPromptText(const std::string& drive, const std::string& systemMessage);

  const std::string& Drive() const { return drive_; }
  const std::string& Label() const { return label_; }
  uint32_t Serial() const { return serial_; }
  plat::TDriveType DriveType() const { return driveType_; }
  int32_t DiskNumber() const { return diskNumber_; }
  const TFreeSpace& FreeSpace() const { return freeSpace_; }
  uint64_t FreeBytes() const { return freeSpace_.FreeBytes; }

  // The caption of the retry prompt: the application's title (the
  // executable's name without extension unless the host sets another).
  std::string Caption;

 private:
  std::string drive_;
  std::string label_;
  TFreeSpace freeSpace_;
  uint32_t serial_ = 0;
  plat::TDriveType driveType_ = plat::kDriveUnknown;
  int32_t diskNumber_ = 0;
};

}  // namespace vlq
