// Drives and volumes of the posix stand-in, and the way tests shape them.
//
// Windows paths name drives; a POSIX system has one tree. Every drive letter maps to a folder of that
// tree: "/" by default, or a folder a test chose (like Wine's dosdevices links). A path is mapped by
// replacing "X:" with the drive's folder and every "\" with "/":
//   "C:\work\a.txt"  -> "/work/a.txt"            (C: unmapped)
//   "A:\disk1.zip"   -> "<folder of A:>/disk1.zip"
//   "\work\a.txt"    -> rooted at the current folder's drive
//   "work\a.txt"     -> relative to the current folder
//   "A:work"         -> relative to the current folder when it lies on A:, else to A:'s folder
//   "\\srv\share\x"  -> "//srv/share/x" (POSIX treats it as "/srv/share/x")
// The current folder is reported back as "X:\..." with the drive whose folder is the longest prefix
// of it; among drives with equal folders C: wins, then D: to Z:, then A: and B:.
//
// Volumes: by default every drive is one fixed drive (type 3) backed by the mount its folder lives
// on: an empty label, the file system id folded to 32 bits as serial, the mount's free space.
// A test can inject a volume for a drive letter; the injected values then answer VolumeInfo,
// DriveType, FreeBytes and DiskFreeSpace for that drive, and replacing the label or the folder
// simulates a disk change. Injection is process-wide; tests call ClearVolumes() when done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform.h"

namespace plat::posix {

struct InjectedVolume {
  std::string folder;                       // POSIX folder the drive maps to ("" keeps "/")
  std::string label;                        // volume label
  std::uint32_t serial = 0;                 // volume serial number
  TDriveType type = kDriveRemovable;        // drive type
  std::optional<std::int64_t> free_bytes;   // nullopt: the free space of the folder's mount
  std::optional<std::int64_t> total_bytes;  // nullopt: the size of the folder's mount
  bool media_present = true;                // false: the drive is empty (error 21, device not ready)
};

// Injects (or replaces) the volume of drive letter 'A'..'Z' (either case).
void InjectVolume(char drive, const InjectedVolume& volume);
// Changes parts of an injected volume; false when the drive has no injected volume.
bool SetVolumeLabel(char drive, const std::string& label);
bool SetVolumeSerial(char drive, std::uint32_t serial);
bool SetVolumeFolder(char drive, const std::string& folder);
bool SetVolumeFreeBytes(char drive, std::optional<std::int64_t> free_bytes);
bool SetMediaPresent(char drive, bool present);
// Removes the injected volume of one drive, or of all drives.
void RemoveVolume(char drive);
void ClearVolumes();

// Maps a drive letter to a folder without injecting a volume (the drive stays a fixed drive backed
// by that folder's mount); an empty folder restores "/".
void MapDrive(char drive, const std::string& folder);

// The mapping itself, for tests and tools that need to cross the seam by hand.
std::string ToNativePath(const std::string& windows_path);
std::string FromNativePath(const std::string& native_path);

}  // namespace plat::posix
