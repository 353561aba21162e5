// Files, attributes, times, folders and temporary files on Win32: thin wrappers over the API, with
// the error conventions of platform.h.
#include <windows.h>

#include "WinHandles.h"
#include "common/dos_time.h"
#include "platform.h"

namespace plat {
namespace {

// Turns the stored integer back into a HANDLE. The stored value -1 yields INVALID_HANDLE_VALUE.
HANDLE H(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}
// Maps CreateFile's INVALID_HANDLE_VALUE to -1, the value every File member tests for "not open".
std::intptr_t FromHandle(HANDLE h) {
  return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(h);
}

// Local DOS date-time to the UTC file time, as FileSetDate converts (the zone's current bias).
bool DosToFileTime(std::uint32_t dos, FILETIME& utc) {
  if (!IsValidDosDateTime(dos)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The high word is the date and the low word the time, the same packing FileTimeToDos produces.
  FILETIME local;
  return ::DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xFFFF), &local) &&
         ::LocalFileTimeToFileTime(&local, &utc);
}

// Windows refuses to write a read-only file; Wine running as root lets the host's permission check
// pass, so the attribute is checked here as well to keep one behaviour everywhere.
bool RefuseReadOnly(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  // Only an existing, read-only path that is not a folder is refused. A missing path falls
  // through, so the later API call reports its own error.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  ::SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

std::optional<std::uint32_t> FileTimeToDos(const FILETIME& utc) {
  FILETIME local;
  WORD date, time;
  // Converted to local time before packing. Gives nullopt when either conversion fails, such as
  // for a time outside the range DOS stamps can hold.
  if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToDosDateTime(&local, &date, &time))
    return std::nullopt;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

// A full-path query that grows its buffer until the answer fits.
template <typename Query>
std::string QueryString(Query query) {
  std::string buffer(MAX_PATH, '\0');
  for (;;) {
    // Both queries return the length without the terminator when it fits, or the size needed with
    // it when it doesn't. For example, a 300-character path in 260 bytes returns 301; the buffer
    // grows to 302 and the retry returns 300.
    const DWORD n = query(buffer.data(), static_cast<DWORD>(buffer.size()));
    // Zero means the call failed; the empty string signals it, and the call's error stays readable
    // through GetLastError.
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(static_cast<std::size_t>(n) + 1);
  }
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// File

File::~File() {
  // The destructor ignores a failing close. Only Close() reports one.
  if (handle_ != -1) ::CloseHandle(H(handle_));
}

File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before taking over the other's, so nothing leaks.
    if (handle_ != -1) ::CloseHandle(H(handle_));
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

File File::OpenRead(const std::string& path) {
  File f;
  // Other readers may open the file meanwhile; writers are refused while it is open.
  f.handle_ = FromHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  // Only a file on a disk is read: a pipe or a device (CON, NUL) could keep a
  // read waiting for ever, or end it with nothing.
  if (f.handle_ != -1 && ::GetFileType(H(f.handle_)) != FILE_TYPE_DISK) {
    // Assigning an empty File closes the handle through move assignment. The error is set
    // afterwards so the close can't overwrite it.
    f = File();
    ::SetLastError(ERROR_ACCESS_DENIED);
  }
  return f;
}

File File::OpenReadWrite(const std::string& path) {
  File f;
  // Refused before CreateFile, leaving ERROR_ACCESS_DENIED and a closed File.
  if (RefuseReadOnly(path)) return f;
  f.handle_ = FromHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return f;
}

File File::CreateWrite(const std::string& path) {
  File f;
  if (RefuseReadOnly(path)) return f;
  // No sharing: nobody else may open the file while it is written. CREATE_ALWAYS truncates an
  // existing file to zero length.
  f.handle_ = FromHandle(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  return f;
}

bool File::IsOpen() const noexcept {
  return handle_ != -1;
}

std::size_t File::Read(void* buffer, std::size_t count) {
  // Read and Write throw on a closed File, while Seek, Tell and Size set an error and return -1.
  if (handle_ == -1) throw EInOutError(kErrorInvalidHandle);
  std::size_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    // Each request is capped at 1 GiB so the count fits the DWORD that ReadFile takes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 0x40000000u));
    DWORD n = 0;
    if (!::ReadFile(H(handle_), bytes + done, chunk, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // End of file ends the loop with a short count rather than an error, as does a read of zero
      // bytes.
      if (error == ERROR_HANDLE_EOF) break;
      throw EInOutError(error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  if (handle_ == -1) throw EInOutError(kErrorInvalidHandle);
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 0x40000000u));
    DWORD n = 0;
    if (!::WriteFile(H(handle_), bytes + done, chunk, &n, nullptr)) {
      const DWORD error = ::GetLastError();
      // Bytes written before the failure are counted, so the short count returned is exact.
      done += n;
      // A full disk is a short count, which the caller sees and reports in its own words.
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) {
        ::SetLastError(error);
        break;
      }
      throw EInOutError(error);
    }
    // A success that wrote nothing ends the loop instead of retrying for ever.
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
  if (handle_ == -1) return ::SetLastError(ERROR_INVALID_HANDLE), -1;
  // Any origin other than Begin or Current is taken as the end of the file.
  const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                       : origin == SeekOrigin::Current ? FILE_CURRENT
                                                       : FILE_END;
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  // On failure the API's error stays set and -1 is returned, for instance for a position before
  // the start.
  if (!::SetFilePointerEx(H(handle_), distance, &at, method)) return -1;
  return at.QuadPart;
}

std::int64_t File::Tell() const {
  if (handle_ == -1) return ::SetLastError(ERROR_INVALID_HANDLE), -1;
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  // Moving by zero from the current position reports where the pointer is without changing it.
  if (!::SetFilePointerEx(H(handle_), zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

std::int64_t File::Size() const {
  if (handle_ == -1) return ::SetLastError(ERROR_INVALID_HANDLE), -1;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

bool File::SetDate(std::uint32_t dos_date_time) {
  if (handle_ == -1) return ::SetLastError(ERROR_INVALID_HANDLE), false;
  FILETIME utc;
  // Only the last-write time is set; creation and access times are passed as null and stay as they
  // are.
  return DosToFileTime(dos_date_time, utc) && ::SetFileTime(H(handle_), nullptr, nullptr, &utc);
}

void File::Close() {
  if (handle_ == -1) return;
  const HANDLE h = H(handle_);
  // The member is cleared before closing, so a throwing close leaves nothing for the destructor to
  // close again.
  handle_ = -1;
  if (!::CloseHandle(h)) throw EInOutError(::GetLastError());
}

bool File::CloseAndSetAttributes(const std::string& path, std::uint32_t attributes) {
  // If Close throws, the attributes are not set.
  Close();
  return FileSetAttr(path, attributes);
}

// The system's own cache serves small reads well enough here; the hint changes nothing.
void File::SetReadAhead(std::size_t) {}
void File::DropReadAhead() noexcept {}

// ------------------------------------------------------------------------------------------------
// Attributes and times

std::uint32_t FileGetAttr(const std::string& path) {
  return ::GetFileAttributesA(path.c_str());
}

bool FileSetAttr(const std::string& path, std::uint32_t attributes) {
  // The folder bit can't be set on a file. A value left at zero is sent as FILE_ATTRIBUTE_NORMAL,
  // the code for "no attributes"; for example, passing only faDirectory gives NORMAL.
  attributes &= ~faDirectory;
  return ::SetFileAttributesA(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL) != 0;
}

bool FileSetDate(const std::string& path, std::uint32_t dos_date_time) {
  FILETIME utc;
  // The stamp is checked and a read-only file refused before anything is opened.
  if (!DosToFileTime(dos_date_time, utc) || RefuseReadOnly(path)) return false;
  // Opened for writing, as the run-time library does: a read-only file keeps its time.
  vlq::KernelHandle file =
      vlq::OwnFile(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const bool ok = ::SetFileTime(file.get(), nullptr, nullptr, &utc) != 0;
  // The error is saved before the handle closes, since closing may overwrite it. It is put back
  // only on failure.
  const DWORD error = ::GetLastError();
  file.reset();
  if (!ok) ::SetLastError(error);
  return ok;
}

std::optional<std::uint32_t> FileGetDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return FileTimeToDos(data.ftLastWriteTime);
}

std::uint32_t NowDosDateTime() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  std::uint32_t dos;
  if (!detail::PackDosDateTime({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, dos))
    return 0x00210000u;  // a clock before 1980: 1 January 1980
  return dos;
}

// ------------------------------------------------------------------------------------------------
// Files and folders by name

bool FileExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A folder found where a file was asked for reports the same error as a missing file.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ::SetLastError(ERROR_FILE_NOT_FOUND), false;
  return true;
}

bool DirectoryExists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A file found where a folder was asked for reports ERROR_DIRECTORY.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ::SetLastError(ERROR_DIRECTORY), false;
  return true;
}

bool CreateDir(const std::string& path) {
  return ::CreateDirectoryA(path.c_str(), nullptr) != 0;
}
bool RemoveDir(const std::string& path) {
  return ::RemoveDirectoryA(path.c_str()) != 0;
}
bool RemoveFile(const std::string& path) {
  return ::DeleteFileA(path.c_str()) != 0;
}

bool CopyFileTo(const std::string& from, const std::string& to, bool fail_if_exists) {
  // With fail_if_exists set, an existing target is kept and the call fails.
  return ::CopyFileA(from.c_str(), to.c_str(), fail_if_exists) != 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  // MoveFileA fails when the target already exists; nothing is replaced.
  return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

std::string GetCurrentDir() {
  return QueryString([](char* buffer, DWORD size) { return ::GetCurrentDirectoryA(size, buffer); });
}

bool SetCurrentDir(const std::string& path) {
  return ::SetCurrentDirectoryA(path.c_str()) != 0;
}

std::string ModulePath() {
  std::string buffer(MAX_PATH, '\0');
  // The buffer doubles, 260 to 520 to 1040 bytes, until the name fits.
  for (;;) {
    const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);  // truncated: the call gives the buffer size, not the need
  }
}

// ------------------------------------------------------------------------------------------------
// Temporary files

std::string TempPath() {
  return QueryString([](char* buffer, DWORD size) { return ::GetTempPathA(size, buffer); });
}

std::string TempFileName(const std::string& folder, const std::string& prefix) {
  char name[MAX_PATH];
  // A unique value of 0 lets the system pick a free name and create the empty file. The buffer is
  // MAX_PATH bytes, as the call requires.
  if (!::GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, name)) return std::string();
  return name;
}

}  // namespace plat
