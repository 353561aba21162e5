// The seam between portable code and the operating system.
//
// Everything the extraction engine, the payload store and the component model need from the OS goes
// through this header; portable code never includes <windows.h>. There are two implementations:
// platform/win32 (the real Win32 calls) and platform/posix (a faithful stand-in so the portable code
// and its tests run natively).
//
// Conventions shared by both sides:
//  - Paths are 8-bit ANSI strings in Windows syntax: "\" separators, optional drive prefix ("C:\x"),
//    UNC prefix ("\\server\share\x") allowed on win32. posix maps them to POSIX paths, see
//    posix/volumes.h for the drive mapping.
//  - Error codes are Win32 error codes on both sides (2 file not found, 3 path not found, 5 access
//    denied, 21 device not ready, 80 file exists, 112 disk full, 183 already exists, ...): posix
//    translates errno, so portable code compares one set of numbers.
//  - Functions that report success with a bool or an empty result leave the reason in LastError();
//    nothing here throws except File's Read, Write and Close (EInOutError).
//  - Names avoid the Win32 A/W macros (DeleteFile, CopyFile, MessageBox, ...), so this header can
//    sit next to <windows.h> in Windows-only code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The Win16-era alias in <winuser.h> would rename the declaration below when <windows.h> comes
// first; see OemToCharA further down for the other order.
#ifdef OemToAnsi
#undef OemToAnsi
#endif

namespace plat {

// ---------------------------------------------------------------------------------------------
// Errors

// Win32 error codes the portable code names.
inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorHandleEof = 38;
inline constexpr std::uint32_t kErrorHandleDiskFull = 39;
inline constexpr std::uint32_t kErrorFileExists = 80;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorAlreadyExists = 183;
inline constexpr std::uint32_t kErrorNegativeSeek = 131;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;
inline constexpr std::uint32_t kErrorDirectoryName = 267;
inline constexpr std::uint32_t kErrorResourceDataNotFound = 1812;
inline constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;
inline constexpr std::uint32_t kErrorResourceNameNotFound = 1814;
inline constexpr std::uint32_t kErrorBadExeFormat = 193;

// Win32 error code of the last failed call of this interface on this thread (GetLastError on win32).
std::uint32_t LastError();
void SetLastError(std::uint32_t code);

// The system's message text for an error code, without the trailing line break (FormatMessage on
// win32; on posix the English Win32 texts of the codes posix produces, empty for any other code,
// as FormatMessage gives nothing for a code it does not know).
std::string SystemErrorMessage(std::uint32_t code);

// The run-time library's input/output error: a failure the OS reported on a file operation.
// Code() is a Win32 error code; what() is the library's text for it: 2 "File not found",
// 3 "Invalid filename", 4 "Too many open files", 5 "File access denied", 100 "Read beyond end of
// file", 101 "Disk full", 106 "Invalid numeric input", anything else "I/O error %d".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(std::uint32_t code);
  EInOutError(std::uint32_t code, const std::string& text);
  std::uint32_t Code() const noexcept { return code_; }

  static std::string TextFor(std::uint32_t code);

 private:
  std::uint32_t code_;
};

// ---------------------------------------------------------------------------------------------
// Files

enum class SeekOrigin { Begin, Current, End };

// A binary file handle. Move-only; the destructor closes without reporting.
// Open failures do not throw: the returned File is not open and LastError() says why.
// Read/Write/Close throw EInOutError when the OS reports a failure; a short count is not a failure.
class File {
 public:
  File() noexcept = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Existing file, read only; others may read it too. Only a regular file: a folder, a pipe or a
  // device is refused at once (access denied), never waited for.
  static File OpenRead(const std::string& path);
  // Existing file, read and write, no truncation.
  static File OpenReadWrite(const std::string& path);
  // Creates the file, or truncates an existing one; read and write, shared with no one, normal
  // attributes (an existing read-only file is not replaced: access denied).
  static File CreateWrite(const std::string& path);

  bool IsOpen() const noexcept;
  explicit operator bool() const noexcept { return IsOpen(); }

  // Reads up to count bytes at the current position; returns the count read, 0 at end of file.
  std::size_t Read(void* buffer, std::size_t count);
  // Writes count bytes; returns the count actually written. A full disk (112 or 39) is not thrown:
  // it ends the write with a short count and LastError set, so the caller reports it its own way.
  std::size_t Write(const void* buffer, std::size_t count);
  // Moves the position; returns the new position, or -1 (LastError set) on failure. Seeking past
  // the end is allowed, as on Windows.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin = SeekOrigin::Begin);
  // Current position, -1 on failure.
  std::int64_t Tell() const;
  // Size in bytes, -1 on failure.
  std::int64_t Size() const;
  // Sets the last-write time from a DOS date-time (local time); false on an invalid date or a
  // failure. Later writes through this handle may move the time again, so call it last.
  bool SetDate(std::uint32_t dos_date_time);
  // Closes; throws EInOutError when the OS reports a failure (data may not have reached the disk).
  // Closing a closed File does nothing.
  void Close();

  // Closes, then sets the file's attributes as FileSetAttr(path, attributes) does, and returns
  // what that returned. posix reaches the same result through the open handle just before closing,
  // which spares a look-up by name; win32 sets them by name after closing. A failing close throws
  // as Close does.
  bool CloseAndSetAttributes(const std::string& path, std::uint32_t attributes);

  // A hint for a file read in many small pieces at scattered positions (an archive's records
  // and small entries): reads shorter than `bytes` are served from a block of that many bytes
  // read ahead at once, so that they cost no system call while they stay inside it. Results are
  // the same as without the hint, as long as nobody else changes the file while it is open;
  // a Write through this File drops the block. 0 turns it off. win32 takes it as a no-op.
  void SetReadAhead(std::size_t bytes);

 private:
  void DropReadAhead() noexcept;

  std::intptr_t handle_ = -1;  // HANDLE on win32, file descriptor on posix; -1 when closed
  // posix only (win32 leaves them as they are): the position the caller sees, so that reads and
  // writes go by offset and a Seek costs no system call, and the read-ahead block.
  std::int64_t pos_ = 0;
  std::uint8_t* ahead_ = nullptr;
  std::size_t aheadCapacity_ = 0;
  std::size_t aheadLength_ = 0;  // valid bytes in ahead_
  std::int64_t aheadAt_ = 0;     // file offset of ahead_[0]
  // posix only: made new by CreateWrite, so its mode is the creation mode and
  // needs no look-up before its attributes are set.
  bool created_ = false;
};

// ---------------------------------------------------------------------------------------------
// Attributes and times

// Windows attribute bits. posix: read-only maps to the write permission bits; hidden, system and
// archive are accepted and ignored; regular files report faArchive.
inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faSysFile = 0x04;
inline constexpr std::uint32_t faVolumeID = 0x08;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;
inline constexpr std::uint32_t faNormal = 0x80;
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFFu;

// Attributes of a file or folder, kInvalidAttributes when the path does not exist or cannot be read.
std::uint32_t FileGetAttr(const std::string& path);
// Sets the attributes (faDirectory is ignored); false on failure.
bool FileSetAttr(const std::string& path, std::uint32_t attributes);

// Sets the last-write time of a file by name from a DOS date-time in local time, as FileSetDate
// does; false on an invalid date, a read-only file or a failure. Local time is turned into UTC with
// the zone's bias of today on win32 (LocalFileTimeToFileTime, as the run-time library does) and
// with the bias in force on that date on posix; FileGetDate undoes the same conversion, so a round
// trip gives the value back on both.
bool FileSetDate(const std::string& path, std::uint32_t dos_date_time);
// The last-write time of a file as a DOS date-time in local time (seconds rounded down to even);
// nullopt when the file is missing or its time lies outside 1980..2107.
std::optional<std::uint32_t> FileGetDate(const std::string& path);
// The current local date and time as a DOS date-time.
std::uint32_t NowDosDateTime();
// True when the DOS date-time names a real calendar date and time (month 1-12, day valid for the
// month, hour < 24, minute < 60, seconds/2 < 30).
bool IsValidDosDateTime(std::uint32_t dos_date_time);

// ---------------------------------------------------------------------------------------------
// Files and folders by name

// True for an existing file that is not a folder.
bool FileExists(const std::string& path);
// True for an existing folder (a drive root counts).
bool DirectoryExists(const std::string& path);
// Creates one folder; its parent must exist. False with LastError 3 when the parent is missing,
// 183 when the name exists, 5 when refused.
bool CreateDir(const std::string& path);
// Removes an empty folder.
bool RemoveDir(const std::string& path);
// Deletes a file (not a folder); a read-only file is refused (5), as on Windows.
bool RemoveFile(const std::string& path);
// Copies a file with its contents, attributes and last-write time. With fail_if_exists an existing
// target makes it fail with 80; otherwise the target is replaced (a read-only target refuses: 5).
bool CopyFileTo(const std::string& from, const std::string& to, bool fail_if_exists);
// Renames or moves a file or folder; fails when the target exists.
bool RenameFile(const std::string& from, const std::string& to);

// The current folder in Windows form without a trailing backslash (except a root: "C:\").
// posix reports "X:\..." with the drive whose mapped folder holds the current folder (see
// posix/volumes.h), so SetCurrentDir(GetCurrentDir()) is exact.
std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// The full path of the running executable (empty when unknown).
std::string ModulePath();

// ---------------------------------------------------------------------------------------------
// Temporary files

// The system's temporary folder with a trailing "\"; empty on failure. posix: $TMPDIR or /tmp.
std::string TempPath();
// Creates a new empty file named folder\PPPXXXX.tmp (the first three characters of prefix, then up
// to four hex digits) and returns its path, as GetTempFileName does; empty on failure.
std::string TempFileName(const std::string& folder, const std::string& prefix);

// ---------------------------------------------------------------------------------------------
// Volumes. A root is a drive with a trailing backslash ("A:\") or a UNC share ("\\srv\share\").
// An empty root means the current folder's drive, except for DriveType, which answers 1 (no root
// directory) as GetDriveType("") does. posix looks only at the drive part of a root.

struct VolumeData {
  bool ok = false;           // false: the volume could not be read (LastError says why)
  std::string label;         // up to 256 bytes
  std::uint32_t serial = 0;  // volume serial number
};
VolumeData VolumeInfo(const std::string& root);

// The system's drive type codes (GetDriveType's values): the one list every layer uses.
enum TDriveType : std::uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};
TDriveType DriveType(const std::string& root);

// Free bytes available to the caller on the volume; -1 on failure.
std::int64_t FreeBytes(const std::string& root);

// The cluster geometry of GetDiskFreeSpace and the byte counts of GetDiskFreeSpaceEx: ok false
// when the counts cannot be read. Cluster counts are clamped to 32 bits (and are 0 where the system
// gives no geometry); the byte counts are exact, so drives of 4 GB and more do not wrap.
struct DiskSpace {
  bool ok = false;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t free_clusters = 0;
  std::uint32_t total_clusters = 0;
  std::uint64_t free_bytes = 0;   // available to the caller
  std::uint64_t total_bytes = 0;  // size of the volume
};
DiskSpace DiskFreeSpace(const std::string& root);

// Error-mode bits (SetErrorMode): critical-error boxes off, and friends.
inline constexpr std::uint32_t kSemFailCriticalErrors = 0x0001;
inline constexpr std::uint32_t kSemNoGpFaultErrorBox = 0x0002;
inline constexpr std::uint32_t kSemNoOpenFileErrorBox = 0x8000;
// Sets the process error mode and returns the previous one. posix only remembers the value.
std::uint32_t SetErrorMode(std::uint32_t mode);

// ---------------------------------------------------------------------------------------------
// Text, time, messages

// Converts a string from the OEM code page to the ANSI code page byte for byte (OemToCharBuff).
// posix: CP437 -> CP1252 by a fixed table; characters CP1252 lacks become what Windows' own
// conversion gives (best fit, else "?"); see posix/oem.cpp.
std::string OemToAnsi(const std::string& oem);
// <winuser.h> defines OemToAnsi as a macro for OemToCharA. When it is included after this header,
// a call plat::OemToAnsi(s) becomes plat::OemToCharA(s); this forwarder keeps such a call working.
inline std::string OemToCharA(const std::string& oem) {
  return OemToAnsi(oem);
}

// Milliseconds since some fixed point; wraps at 2^32 (GetTickCount).
std::uint32_t TickCount();

// Waits ms milliseconds. alertable lets queued APCs run on win32 (SleepEx); posix just sleeps.
void SleepMs(std::uint32_t ms, bool alertable = false);

// Lets the application process the window messages that are pending, once. Calls the hook when
// one is set; otherwise win32 runs one PeekMessage/TranslateMessage/DispatchMessage loop until the
// queue is empty (a WM_QUIT seen there is posted again), posix does nothing.
void ProcessMessages();
// Sets the hook (an empty function restores the default) and returns the previous one.
std::function<void()> SetProcessMessagesHook(std::function<void()> hook);

enum class MessageKind {
  RetryCancel,  // error icon, Retry and Cancel; true for Retry
  ErrorOk,      // error icon, OK; always true
  InfoOk,       // information icon, OK; always true
  YesNo,        // question icon, Yes and No; true for Yes
};
// Shows a modal message box. Without a hook: win32 MessageBoxA (owned by the active window);
// posix writes "caption: text" to stderr and answers Cancel / No / OK (false, false, true).
bool ShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind);
using MessageBoxHook =
    std::function<bool(const std::string& text, const std::string& caption, MessageKind kind)>;
// Sets the hook (an empty function restores the default) and returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// ---------------------------------------------------------------------------------------------
// Programs and paths as people write them (the command-line tools)

// How many processors this process may run on (its affinity), at least 1.
int UsableProcessors();

// Runs a program (win32: also a batch file, through the command interpreter) with arguments,
// waits for it and returns its exit status; -1 when it could not be started or did not end
// normally. Its output goes where the caller's goes. posix: a wait that a signal interrupts goes
// on unless give_up (when given) says otherwise, and then -1 is returned.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::function<bool()>& give_up = nullptr);

// A path as a person wrote it (this platform's syntax, absolute or relative to the current
// folder) in the form the portable code uses: "\" separators and absolute.
std::string EnginePathOf(const std::string& native_path);
// A path of the portable code as this platform writes paths, for people to read.
std::string NativePathOf(const std::string& engine_path);
// A relative path of the portable code with this platform's separators.
std::string NativeSeparators(std::string relative);

// A path with this platform's own equivalences applied, so that two paths of one file give one
// string: win32 ignores letter case and the dots and spaces that end a name; posix changes nothing.
std::string FoldPathKey(std::string path);

// What a path in this platform's syntax names.
enum class PathKind { kMissing, kRegularFile, kFolder, kOther };
PathKind KindOfPath(const std::string& native_path);
// Why a file (this platform's syntax) cannot be opened for reading, in the C library's words
// ("No such file or directory"); empty when it can. Only call it for a regular file or a
// missing one: opening a FIFO waits for a writer.
std::string WhyCannotOpen(const std::string& native_path);

// ---------------------------------------------------------------------------------------------
// String resources

// Loads string id from the string table of the executable at module_path, loaded as a data file
// (never run). nullopt when the file cannot be loaded or holds no such string; an empty string
// resource also gives nullopt, as LoadString's 0 does. posix reads the PE file itself, with every
// offset checked: the file is untrusted.
std::optional<std::string> LoadStringResource(const std::string& module_path, std::uint32_t id);
// The same for the running program's own string table (posix: nullopt, a native program has none).
std::optional<std::string> LoadOwnStringResource(std::uint32_t id);

// ---------------------------------------------------------------------------------------------
// Global memory

// A movable, zero-initialised block of global memory, locked for as long as it is held
// (GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT) + GlobalLock on win32; a zeroed heap block on posix).
// Move-only. Allocate never throws: a failure gives an empty block with ok() false and LastError 8.
// A zero-byte request succeeds with data() nullptr.
class GlobalBlock {
 public:
  GlobalBlock() noexcept = default;
  ~GlobalBlock();
  GlobalBlock(GlobalBlock&& other) noexcept;
  GlobalBlock& operator=(GlobalBlock&& other) noexcept;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  static GlobalBlock Allocate(std::size_t size);

  bool ok() const noexcept { return ok_; }
  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  // Unlocks and frees the block now; the block is empty afterwards.
  void Reset() noexcept;

 private:
  void* handle_ = nullptr;  // HGLOBAL on win32; the heap block on posix
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace plat
