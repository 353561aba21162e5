// Volume data on posix: injected volumes first, otherwise the mount that holds the drive's folder.
#include "posix/volumes.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include "platform.h"
#include "posix/internal.h"

namespace plat {

using posix::detail::Fail;
using posix::detail::FailWith;

namespace {

// Cluster geometry reported for every volume: 512-byte sectors, 4 KB clusters.
constexpr std::uint32_t kBytesPerSector = 512;
constexpr std::uint32_t kSectorsPerCluster = 8;
constexpr std::uint64_t kClusterSize = kBytesPerSector * kSectorsPerCluster;

// The drive a root names: 'A'..'Z', 0 for a UNC root or one that names no drive.
// An empty root means the current folder's drive.
char DriveOfRoot(const std::string& root) {
  if (root.empty()) return posix::detail::CurrentDrive();
  if (root.size() >= 2 && root[1] == ':' && std::isalpha(static_cast<unsigned char>(root[0])))
    return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  if (root.front() == '\\' && !(root.size() >= 2 && root[1] == '\\')) return posix::detail::CurrentDrive();
  return 0;
}

std::string NativeRoot(const std::string& root, char drive) {
  return drive ? posix::detail::DriveFolder(drive) : posix::ToNativePath(root);
}

struct MountSpace {
  bool ok;
  std::uint64_t free_bytes, total_bytes;
};

MountSpace SpaceOf(const std::string& native) {
  struct statvfs vfs;
  if (::statvfs(native.c_str(), &vfs) != 0) return Fail(errno, native), MountSpace{false, 0, 0};
  return MountSpace{true, static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize,
                    static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize};
}

// Free and total bytes of the volume behind a root, injected values first.
MountSpace VolumeSpace(const std::string& root) {
  const char drive = DriveOfRoot(root);
  const auto injected = drive ? posix::detail::InjectedFor(drive) : std::nullopt;
  if (injected && !injected->media_present) return FailWith(kErrorNotReady), MountSpace{false, 0, 0};
  MountSpace space{true, 0, 0};
  if (!injected || !injected->free_bytes || !injected->total_bytes) {
    space = SpaceOf(NativeRoot(root, drive));
    if (!space.ok) return space;
  }
  if (injected && injected->free_bytes)
    space.free_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *injected->free_bytes));
  if (injected && injected->total_bytes)
    space.total_bytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *injected->total_bytes));
  return space;
}

std::uint32_t Clamp32(std::uint64_t v) {
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

VolumeData VolumeInfo(const std::string& root) {
  VolumeData data;
  const char drive = DriveOfRoot(root);
  if (const auto injected = drive ? posix::detail::InjectedFor(drive) : std::nullopt) {
    if (!injected->media_present) return FailWith(kErrorNotReady), data;
    data.ok = true;
    data.label = injected->label.substr(0, 256);
    data.serial = injected->serial;
    return data;
  }
  const std::string native = NativeRoot(root, drive);
  struct statvfs vfs;
  if (::statvfs(native.c_str(), &vfs) != 0) return Fail(errno, native), data;
  // One volume per mount: the file system id stands in for the serial number.
  const std::uint64_t fsid = vfs.f_fsid;
  data.ok = true;
  data.serial = static_cast<std::uint32_t>(fsid ^ (fsid >> 32));
  return data;
}

TDriveType DriveType(const std::string& root) {
  if (root.empty()) return kDriveNoRootDir;  // as GetDriveType("") answers
  const char drive = DriveOfRoot(root);
  if (drive == 0) return kDriveRemote;  // a UNC share
  if (const auto injected = posix::detail::InjectedFor(drive)) return injected->type;
  return DirectoryExists(std::string(1, drive) + ":\\") ? kDriveFixed : kDriveNoRootDir;
}

std::int64_t FreeBytes(const std::string& root) {
  const MountSpace space = VolumeSpace(root);
  if (!space.ok) return -1;
  return space.free_bytes > static_cast<std::uint64_t>(INT64_MAX)
             ? INT64_MAX
             : static_cast<std::int64_t>(space.free_bytes);
}

DiskSpace DiskFreeSpace(const std::string& root) {
  DiskSpace result;
  const MountSpace space = VolumeSpace(root);
  if (!space.ok) return result;
  result.ok = true;
  result.bytes_per_sector = kBytesPerSector;
  result.sectors_per_cluster = kSectorsPerCluster;
  result.free_clusters = Clamp32(space.free_bytes / kClusterSize);
  result.total_clusters = Clamp32(space.total_bytes / kClusterSize);
  result.free_bytes = space.free_bytes;
  result.total_bytes = space.total_bytes;
  return result;
}

}  // namespace plat
