// Files, attributes, times, folders and temporary files on posix.
//
// Windows behaviour that POSIX lacks is reproduced where the portable code can observe it: a
// read-only file cannot be opened for writing, replaced or deleted (even by root); opening a folder
// as a file is "access denied"; a missing file and a missing folder give different codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <random>

#include "common/dos_time.h"
#include "platform.h"
#include "posix/internal.h"
#include "posix/volumes.h"

namespace plat {

using posix::ToNativePath;
using posix::detail::Fail;
using posix::detail::FailWith;
using posix::detail::IsReadOnlyMode;

namespace {

int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// The C library keeps the time zone in process-wide state and takes its own
// lock around every local-time conversion; taking one of ours around them
// costs no more and lets a thread checker see the order.
std::mutex zoneLock;

bool LocalTime(time_t t, std::tm& out) {
  std::lock_guard lock(zoneLock);
  return ::localtime_r(&t, &out) != nullptr;
}

time_t MakeLocalTime(const detail::DosFields& f) {
  std::lock_guard lock(zoneLock);
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  tm.tm_isdst = -1;  // whatever daylight saving the zone had on that date
  return std::mktime(&tm);
}

// Days from 1 January 1970 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// DOS date-time (local time) to seconds since the epoch; false for an invalid value.
//
// mktime reads the zone's data afresh on every call (a stat of /etc/localtime), which is felt
// when every entry of a large archive is dated. So the offset of the last conversion is kept:
// the fields as if they were UTC, less that offset, give the answer whenever localtime_r (which
// does not reload the zone) turns it back into exactly the fields asked for. A time with
// another offset (the other side of a daylight-saving change) still goes through mktime.
bool DosToTime(std::uint32_t dos, time_t& out) {
  if (!IsValidDosDateTime(dos)) return false;
  const detail::DosFields f = detail::SplitDosDateTime(dos);
  const std::int64_t asUtc =
      DaysFromCivil(f.year, static_cast<unsigned>(f.month), static_cast<unsigned>(f.day)) * 86400 +
      f.hour * 3600 + f.minute * 60 + f.second;
  struct OffsetCache {
    bool valid = false;
    std::int64_t offset = 0;  // local time minus UTC, in seconds
  };
  thread_local OffsetCache cache;
  if (cache.valid) {
    const time_t t = static_cast<time_t>(asUtc - cache.offset);
    std::tm back{};
    if (LocalTime(t, back) && back.tm_year == f.year - 1900 && back.tm_mon == f.month - 1 &&
        back.tm_mday == f.day && back.tm_hour == f.hour && back.tm_min == f.minute &&
        back.tm_sec == f.second) {
      out = t;
      return true;
    }
  }
  out = MakeLocalTime(f);
  if (out == static_cast<time_t>(-1)) return false;
  cache.valid = true;
  cache.offset = asUtc - static_cast<std::int64_t>(out);
  return true;
}

std::optional<std::uint32_t> TimeToDos(time_t t) {
  std::tm tm{};
  if (!LocalTime(t, tm)) return std::nullopt;
  std::uint32_t dos;
  if (!detail::PackDosDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                tm.tm_sec > 59 ? 59 : tm.tm_sec},
                               dos))
    return std::nullopt;
  return dos;
}

bool SetModifiedTime(int fd, const char* native, time_t t) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = t;
  times[1].tv_nsec = 0;
  const int rc = native ? ::utimensat(AT_FDCWD, native, times, 0) : ::futimens(fd, times);
  return rc == 0 || Fail(errno, native ? native : "");
}

// Opens with Windows' refusals: folders and (for writing) read-only files are "access denied".
std::intptr_t OpenNative(const std::string& path, int flags, bool writing) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode) || (writing && IsReadOnlyMode(st.st_mode))) {
      FailWith(kErrorAccessDenied);
      return -1;
    }
  }
  const int fd = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail(errno, native);
    return -1;
  }
  return fd;
}

}  // namespace

// ------------------------------------------------------------------------------------------------
// File

File::~File() {
  if (handle_ >= 0) ::close(Fd(handle_));
  DropReadAhead();
}

File::File(File&& other) noexcept
    : handle_(other.handle_),
      pos_(other.pos_),
      ahead_(other.ahead_),
      aheadCapacity_(other.aheadCapacity_),
      aheadLength_(other.aheadLength_),
      aheadAt_(other.aheadAt_),
      created_(other.created_) {
  other.handle_ = -1;
  other.created_ = false;
  other.pos_ = 0;
  other.ahead_ = nullptr;
  other.aheadCapacity_ = other.aheadLength_ = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(Fd(handle_));
    DropReadAhead();
    handle_ = other.handle_;
    pos_ = other.pos_;
    ahead_ = other.ahead_;
    aheadCapacity_ = other.aheadCapacity_;
    aheadLength_ = other.aheadLength_;
    aheadAt_ = other.aheadAt_;
    created_ = other.created_;
    other.handle_ = -1;
    other.created_ = false;
    other.pos_ = 0;
    other.ahead_ = nullptr;
    other.aheadCapacity_ = other.aheadLength_ = 0;
  }
  return *this;
}

File File::OpenRead(const std::string& path) {
  File f;
  const std::string native = ToNativePath(path);
  // Opened without waiting, then looked at: opening a FIFO for reading waits
  // until someone writes to it, maybe for ever. Only a regular file is read;
  // a folder is refused as Windows refuses it, a pipe, device or socket alike.
  const int fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(errno, native);
    return f;
  }
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    FailWith(kErrorAccessDenied);
    return f;
  }
  f.handle_ = fd;
  return f;
}

File File::OpenReadWrite(const std::string& path) {
  File f;
  f.handle_ = OpenNative(path, O_RDWR, true);
  return f;
}

File File::CreateWrite(const std::string& path) {
  File f;
  // A name that is new needs none of the refusals OpenNative checks for (it is neither a folder
  // nor read-only), so the usual case of an extraction costs one system call; a name that exists
  // takes the checked way.
  const std::string native = ToNativePath(path);
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    f.handle_ = fd;
    f.created_ = true;
    return f;
  }
  if (errno != EEXIST) {
    Fail(errno, native);
    return f;
  }
  f.handle_ = OpenNative(path, O_RDWR | O_CREAT | O_TRUNC, true);
  return f;
}

bool File::IsOpen() const noexcept {
  return handle_ >= 0;
}

namespace {

// Reads up to count bytes at offset, looping over short reads; the count read, 0 at the end.
std::size_t ReadAt(int fd, char* bytes, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(posix::detail::ErrorFromErrno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

void File::SetReadAhead(std::size_t bytes) {
  DropReadAhead();
  if (bytes == 0) return;
  ahead_ = new (std::nothrow) std::uint8_t[bytes];
  if (ahead_ != nullptr) aheadCapacity_ = bytes;  // without memory the hint is simply not taken
}

void File::DropReadAhead() noexcept {
  delete[] ahead_;
  ahead_ = nullptr;
  aheadCapacity_ = aheadLength_ = 0;
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (handle_ < 0) throw EInOutError(kErrorInvalidHandle);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  if (ahead_ != nullptr && count > 0) {
    if (pos_ >= aheadAt_ && pos_ < aheadAt_ + static_cast<std::int64_t>(aheadLength_)) {
      const std::size_t from = static_cast<std::size_t>(pos_ - aheadAt_);
      done = std::min(count, aheadLength_ - from);
      std::memcpy(bytes, ahead_ + from, done);
      pos_ += static_cast<std::int64_t>(done);
    }
    if (done < count && count - done < aheadCapacity_) {
      aheadLength_ = 0;  // a failing read leaves no stale block behind
      aheadLength_ = ReadAt(Fd(handle_), reinterpret_cast<char*>(ahead_), aheadCapacity_, pos_);
      aheadAt_ = pos_;
      const std::size_t n = std::min(count - done, aheadLength_);
      std::memcpy(bytes + done, ahead_, n);
      done += n;
      pos_ += static_cast<std::int64_t>(n);
      return done;
    }
  }
  const std::size_t n = ReadAt(Fd(handle_), bytes + done, count - done, pos_);
  pos_ += static_cast<std::int64_t>(n);
  return done + n;
}

std::size_t File::Write(const void* buffer, std::size_t count) {
  if (handle_ < 0) throw EInOutError(kErrorInvalidHandle);
  aheadLength_ = 0;
  std::size_t done = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t n = ::pwrite(Fd(handle_), bytes + done, count - done, static_cast<off_t>(pos_));
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::uint32_t code = posix::detail::ErrorFromErrno(errno);
      // A full disk is a short count, which the caller sees and reports in its own words.
      if (code == kErrorDiskFull) {
        SetLastError(code);
        break;
      }
      throw EInOutError(code);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    pos_ += n;
  }
  return done;
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
  if (handle_ < 0) return FailWith(kErrorInvalidHandle), -1;
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) {
    base = pos_;
  } else if (origin == SeekOrigin::End) {
    struct stat st;
    if (::fstat(Fd(handle_), &st) != 0) return Fail(errno), -1;
    base = st.st_size;
  }
  // The position is kept here and used by the next read or write, so a seek is only arithmetic;
  // the refusals are those of lseek on a regular file.
  std::int64_t at = 0;
  if (__builtin_add_overflow(base, offset, &at)) return Fail(EOVERFLOW), -1;
  if (at < 0) return FailWith(kErrorNegativeSeek), -1;
  pos_ = at;
  return at;
}

std::int64_t File::Tell() const {
  if (handle_ < 0) return FailWith(kErrorInvalidHandle), -1;
  return pos_;
}

std::int64_t File::Size() const {
  if (handle_ < 0) return FailWith(kErrorInvalidHandle), -1;
  struct stat st;
  if (::fstat(Fd(handle_), &st) != 0) return Fail(errno), -1;
  return st.st_size;
}

bool File::SetDate(std::uint32_t dos_date_time) {
  if (handle_ < 0) return FailWith(kErrorInvalidHandle);
  time_t t;
  if (!DosToTime(dos_date_time, t)) return FailWith(kErrorInvalidParameter);
  return SetModifiedTime(Fd(handle_), nullptr, t);
}

void File::Close() {
  DropReadAhead();
  pos_ = 0;
  created_ = false;
  if (handle_ < 0) return;
  const int fd = Fd(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw EInOutError(posix::detail::ErrorFromErrno(errno));
}

// ------------------------------------------------------------------------------------------------
// Attributes and times

std::uint32_t FileGetAttr(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native), kInvalidAttributes;
  if (S_ISDIR(st.st_mode)) return faDirectory;
  return faArchive | (IsReadOnlyMode(st.st_mode) ? faReadOnly : 0);
}

namespace {

// The process's file-creation mask, read once; -1 where the system does not
// tell it. Read from /proc rather than by umask(), which sets the mask to
// read it and so would change the mode of a file another thread creates
// meanwhile. Nothing in this system changes the mask once it runs.
int CreationMask() {
  static const int mask = [] {
    // Read with a buffer of its own: a stdio stream's buffer on the heap
    // would move the heap's top for the rest of the run.
    char status[4096];
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (n <= 0) return -1;
    status[n] = '\0';
    const char* line = std::strstr(status, "\nUmask:");
    unsigned octal = 0;
    if (!line || std::sscanf(line + 1, "Umask: %o", &octal) != 1) return -1;
    return static_cast<int>(octal & 0777);
  }();
  return mask;
}

// The permission bits that give a file the read-only attribute or take it away.
mode_t ModeForAttributes(mode_t current, std::uint32_t attributes) {
  mode_t mode = current & 07777;
  if (attributes & faReadOnly) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else if (IsReadOnlyMode(mode)) {
    mode |= S_IWUSR;
  }
  return mode;
}

}  // namespace

bool FileSetAttr(const std::string& path, std::uint32_t attributes) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native);
  if (S_ISDIR(st.st_mode)) return true;  // read-only means nothing for a Windows folder
  const mode_t mode = ModeForAttributes(st.st_mode, attributes);
  if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0) return Fail(errno, native);
  return true;
}

bool File::CloseAndSetAttributes(const std::string& path, std::uint32_t attributes) {
  struct stat st;
  const int mask = CreationMask();
  if (created_ && handle_ >= 0 && mask >= 0) {
    st.st_mode = static_cast<mode_t>(0666 & ~mask);
  } else if (handle_ < 0 || ::fstat(Fd(handle_), &st) != 0) {
    Close();
    return FileSetAttr(path, attributes);
  }
  const mode_t mode = ModeForAttributes(st.st_mode, attributes);
  bool ok = true;
  if (mode != (st.st_mode & 07777) && ::fchmod(Fd(handle_), mode) != 0) ok = Fail(errno);
  Close();
  return ok;
}

bool FileSetDate(const std::string& path, std::uint32_t dos_date_time) {
  const std::string native = ToNativePath(path);
  time_t t;
  if (!DosToTime(dos_date_time, t)) return FailWith(kErrorInvalidParameter);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native);
  // Windows needs write access to the file to change its time.
  if (S_ISDIR(st.st_mode) || IsReadOnlyMode(st.st_mode)) return FailWith(kErrorAccessDenied);
  return SetModifiedTime(-1, native.c_str(), t);
}

std::optional<std::uint32_t> FileGetDate(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native), std::nullopt;
  return TimeToDos(st.st_mtim.tv_sec);
}

std::uint32_t NowDosDateTime() {
  const auto dos = TimeToDos(std::time(nullptr));
  return dos ? *dos : 0x00210000u;  // a clock before 1980: 1 January 1980
}

// ------------------------------------------------------------------------------------------------
// Files and folders by name

bool FileExists(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native);
  return !S_ISDIR(st.st_mode) || FailWith(kErrorFileNotFound);
}

bool DirectoryExists(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return Fail(errno, native);
  return S_ISDIR(st.st_mode) || FailWith(kErrorDirectoryName);
}

bool CreateDir(const std::string& path) {
  const std::string native = ToNativePath(path);
  if (::mkdir(native.c_str(), 0777) != 0) {
    // mkdir names the missing parent ENOENT; Windows says "path not found" whatever the file part.
    return errno == ENOENT ? FailWith(kErrorPathNotFound) : Fail(errno, native);
  }
  return true;
}

bool RemoveDir(const std::string& path) {
  const std::string native = ToNativePath(path);
  if (::rmdir(native.c_str()) != 0) {
    return errno == ENOTDIR ? FailWith(kErrorDirectoryName) : Fail(errno, native);
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  const std::string native = ToNativePath(path);
  struct stat st;
  if (::lstat(native.c_str(), &st) != 0) return Fail(errno, native);
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)))
    return FailWith(kErrorAccessDenied);
  if (::unlink(native.c_str()) != 0) return Fail(errno, native);
  return true;
}

bool CopyFileTo(const std::string& from, const std::string& to, bool fail_if_exists) {
  const std::string native_to = ToNativePath(to);
  File source = File::OpenRead(from);
  if (!source) return false;
  const std::string native_from = ToNativePath(from);
  struct stat st_from;
  if (::stat(native_from.c_str(), &st_from) != 0) return Fail(errno, native_from);
  struct stat st_to;
  if (::stat(native_to.c_str(), &st_to) == 0) {
    if (fail_if_exists) return FailWith(kErrorFileExists);
    if (st_to.st_dev == st_from.st_dev && st_to.st_ino == st_from.st_ino)
      return FailWith(kErrorSharingViolation);
  }
  File target = File::CreateWrite(to);
  if (!target) return false;
  try {
    std::string buffer(1 << 16, '\0');
    for (;;) {
      const std::size_t n = source.Read(buffer.data(), buffer.size());
      if (n == 0) break;
      if (target.Write(buffer.data(), n) != n) {
        target.Close();
        ::unlink(native_to.c_str());
        return FailWith(kErrorDiskFull);
      }
    }
    target.Close();
    ::chmod(native_to.c_str(), st_from.st_mode & 07777);
    SetModifiedTime(-1, native_to.c_str(), st_from.st_mtim.tv_sec);
  } catch (const EInOutError& e) {
    return FailWith(e.Code());
  }
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  const std::string native_from = ToNativePath(from);
  const std::string native_to = ToNativePath(to);
  struct stat st;
  if (::lstat(native_from.c_str(), &st) != 0) return Fail(errno, native_from);
  if (::lstat(native_to.c_str(), &st) == 0) return FailWith(kErrorAlreadyExists);
  if (::rename(native_from.c_str(), native_to.c_str()) != 0) return Fail(errno, native_to);
  return true;
}

// ------------------------------------------------------------------------------------------------
// Temporary files

std::string TempPath() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env && *env) ? env : "/tmp";
  std::string path = posix::FromNativePath(folder);
  if (path.empty()) return path;
  if (path.back() != '\\') path += '\\';
  return path;
}

std::string TempFileName(const std::string& folder, const std::string& prefix) {
  // As GetTempFileName: start at a number derived from the clock and count up through the 65535
  // four-hex-digit names until one can be created new.
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += prefix.substr(0, 3);
  std::uint32_t number = static_cast<std::uint32_t>(std::random_device{}()) & 0xFFFF;
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    if (number == 0) number = 1;  // 0 asks for a unique number; it is never a name
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    const std::string name = base + hex + ".tmp";
    const std::string native = ToNativePath(name);
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) return Fail(errno, native), std::string();
    number = (number + 1) & 0xFFFF;
  }
  FailWith(kErrorFileExists);
  return std::string();
}

}  // namespace plat
