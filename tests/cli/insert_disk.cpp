// insert_disk: puts a "disk" into Wine's drive A: for the spanned-set tests.
//
// usage: insert_disk FOLDER     (a POSIX folder; its .windows-label and
//                                .windows-serial become the disk's label and
//                                serial number)
//
// Wine's mount manager reads a drive's label and serial once, when the drive
// is defined, and answers every later query from that copy; re-pointing the
// dosdevices link or rewriting the two files is not seen by a running
// program. Defining the drive again, as Wine's own drive settings do, is what
// a disk change looks like to the programs: the next volume query reads the
// new folder's files. The drive is defined as removable, so it stays a floppy.
#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The mount manager's "define a drive from a Unix folder" request, as Wine
// declares it in its ddk/mountmgr.h (not part of the Windows SDK).
constexpr ULONG kMountMgrType = 'm';
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(kMountMgrType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

struct UnixDrive {
  ULONG size;  // of the whole request, strings included
  ULONG type;  // DRIVE_* of the new drive
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;
  USHORT mount_point_offset;  // the folder, a NUL-terminated Unix path
  USHORT device_offset;
  USHORT label_offset;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: insert_disk FOLDER\n");
    return 2;
  }
  const size_t length = std::strlen(argv[1]) + 1;
  std::vector<char> request(sizeof(UnixDrive) + length);
  UnixDrive drive{};
  drive.size = static_cast<ULONG>(request.size());
  drive.type = DRIVE_REMOVABLE;
  drive.letter = L'a';
  drive.mount_point_offset = sizeof(UnixDrive);
  std::memcpy(request.data(), &drive, sizeof drive);
  std::memcpy(request.data() + sizeof drive, argv[1], length);

  HANDLE manager = ::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (manager == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "insert_disk: no mount manager (error %lu)\n", ::GetLastError());
    return 1;
  }
  DWORD returned = 0;
  const BOOL ok = ::DeviceIoControl(manager, kDefineUnixDrive, request.data(), drive.size, nullptr, 0,
                                    &returned, nullptr);
  const DWORD error = ::GetLastError();
  ::CloseHandle(manager);
  if (!ok) {
    std::fprintf(stderr, "insert_disk: drive A: not defined (error %lu)\n", error);
    return 1;
  }
  return 0;
}
