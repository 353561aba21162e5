// Error codes on posix: errno translated to the Win32 codes the portable code compares.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform.h"
#include "posix/internal.h"

namespace plat {
namespace {
// Each thread has its own last error, set by Fail, FailWith and SetLastError; it starts at 0.
thread_local std::uint32_t t_last_error = 0;

// Separates a missing file from a missing folder after ENOENT: "/a/b/c" checks whether "/a/b" is a
// directory, and "/x" checks "/".
bool FolderOfExists(const std::string& native_path) {
  const auto slash = native_path.find_last_of('/');
  if (slash == std::string::npos) return true;  // relative to the current folder, which exists
  const std::string folder = slash == 0 ? "/" : native_path.substr(0, slash);
  struct stat st;
  // A parent that exists but is not a directory counts as missing, giving path not found.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::uint32_t LastError() {
  return t_last_error;
}
void SetLastError(std::uint32_t code) {
  t_last_error = code;
}

// The lookup is by number alone, so a kError constant gets text only when its value matches one of
// these cases.
std::string SystemErrorMessage(std::uint32_t code) {
  // The English system texts of the codes this side produces.
  switch (code) {
    case 0:
      return "The operation completed successfully.";
    case 2:
      return "The system cannot find the file specified.";
    case 3:
      return "The system cannot find the path specified.";
    case 4:
      return "The system cannot open the file.";
    case 5:
      return "Access is denied.";
    case 6:
      return "The handle is invalid.";
    case 8:
      return "Not enough memory resources are available to process this command.";
    case 17:
      return "The system cannot move the file to a different disk drive.";
    case 21:
      return "The device is not ready.";
    case 31:
      return "A device attached to the system is not functioning.";
    case 32:
      return "The process cannot access the file because it is being used by another process.";
    case 38:
      return "Reached the end of the file.";
    case 39:
      return "The disk is full.";
    case 80:
      return "The file exists.";
    case 87:
      return "The parameter is incorrect.";
    case 112:
      return "There is not enough space on the disk.";
    case 123:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case 131:
      return "An attempt was made to move the file pointer before the beginning of the file.";
    case 145:
      return "The directory is not empty.";
    case 183:
      return "Cannot create a file when that file already exists.";
    case 193:
      // The "%1" insert is returned as it stands, without being filled in.
      return "%1 is not a valid Win32 application.";
    case 206:
      return "The filename or extension is too long.";
    case 223:
      return "The file size exceeds the limit allowed and cannot be saved.";
    case 1117:
      return "The request could not be performed because of an I/O device error.";
    case 1812:
      return "The specified image file did not contain a resource section.";
    case 1813:
      return "The specified resource type cannot be found in the image file.";
    case 1814:
      return "The specified resource name cannot be found in the image file.";
    default:
      return std::string();  // as FormatMessage gives nothing for a code it does not know
  }
}

namespace posix::detail {

// native_path matters only for ENOENT; any errno not listed maps to 31.
std::uint32_t ErrorFromErrno(int error, const std::string& native_path) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      // The parent folder exists, so only the file is missing; otherwise the path itself is
      // missing.
      return FolderOfExists(native_path) ? kErrorFileNotFound : kErrorPathNotFound;
    case ENOTDIR:
    // A symbolic link loop is reported as an unreachable path.
    case ELOOP:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    // EISDIR also maps to access denied, which matches the refusal of a folder opened as a file.
    case EISDIR:
      return kErrorAccessDenied;
    case EEXIST:
      return kErrorAlreadyExists;
    // Quota exhaustion, where the system defines EDQUOT, counts as a full disk.
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return kErrorDiskFull;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return kErrorSharingViolation;
    case ENOTEMPTY:
      return kErrorDirNotEmpty;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case EXDEV:
      return 17;  // ERROR_NOT_SAME_DEVICE
    case EINVAL:
      return kErrorInvalidParameter;
    case EFBIG:
      return 223;  // ERROR_FILE_TOO_LARGE
    case EIO:
      return 1117;  // ERROR_IO_DEVICE
    default:
      return 31;  // ERROR_GEN_FAILURE
  }
}

// Always returns false, so a caller can write "return Fail(errno, path);" as its failure result.
bool Fail(int error, const std::string& native_path) {
  t_last_error = ErrorFromErrno(error, native_path);
  return false;
}

// Stores a Win32 code that needs no errno translation; it also always returns false.
bool FailWith(std::uint32_t code) {
  t_last_error = code;
  return false;
}

}  // namespace posix::detail
}  // namespace plat
