// Drive letters, the folders they map to, and the Windows <-> POSIX path mapping (see volumes.h).
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform.h"
#include "posix/internal.h"
#include "posix/volumes.h"

namespace plat::posix {
namespace {

// Each of the 26 slots keeps its folder in canonical form for matching, while an injected volume's
// own folder field keeps the text exactly as it was given.
struct Drive {
  std::string folder;  // empty: "/"
  std::optional<InjectedVolume> volume;
};

// Guards g_drives: every function here that reads or writes a slot takes this lock first.
std::mutex g_mutex;
// Index 0 is drive A and 25 is Z; a default slot has an empty folder, so an unmapped drive maps to
// "/".
std::array<Drive, 26> g_drives;

// 'c' and 'C' both give 2; anything outside A..Z gives -1, which every caller checks before
// indexing. The cast to unsigned char keeps toupper defined for negative char values.
int IndexOf(char drive) {
  const int c = std::toupper(static_cast<unsigned char>(drive));
  return (c >= 'A' && c <= 'Z') ? c - 'A' : -1;
}

// The folder as getcwd would report it (symbolic links resolved, when it exists), so the current
// folder is found under it.
std::string Canonical(const std::string& folder) {
  if (folder.empty()) return folder;
  // realpath with a null buffer allocates the result with malloc, hence the free below; a folder
  // that cannot be resolved, such as one that does not exist yet, is kept as given.
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return folder;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// "/a/b/" -> "/a/b"; "" and "/" -> "/".
std::string NormaliseFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Only an empty string can remain empty here, since the loop never removes the last character.
  return folder.empty() ? "/" : folder;
}

// The caller must already hold g_mutex.
std::string FolderLocked(int index) {
  return NormaliseFolder(g_drives[index].folder);
}

// Appends a Windows-style tail (separators "\" or "/") to a POSIX folder.
std::string Join(const std::string& folder, std::string tail) {
  // Separators are converted first, so "\x" and "/x" are treated alike by the checks below.
  for (char& c : tail) {
    if (c == '\\') c = '/';
  }
  if (tail.empty()) return folder;
  // Avoids a doubled separator at the root: Join("/", "a\b") gives "/a/b".
  if (folder == "/") return tail.front() == '/' ? tail : "/" + tail;
  // Join("/mnt/c", "\x") gives "/mnt/c/x", and Join("/mnt/c", "x") gives the same.
  return tail.front() == '/' ? folder + tail : folder + "/" + tail;
}

std::string NativeCurrentDir() {
  std::string buffer(PATH_MAX, '\0');
  // A getcwd failure, for example a path longer than PATH_MAX, is reported as the root rather than
  // as an error.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  // Trims the buffer to the string getcwd wrote, dropping the padding NULs.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// Preference among drives whose folders hold a path equally well: C..Z, then A, B.
int Rank(int index) {
  // C (2) gives 0, Z (25) gives 23, A gives 24 and B gives 25; the lower rank wins a tie.
  return index >= 2 ? index - 2 : index + 24;
}

}  // namespace

// An invalid drive letter is ignored without any error.
void InjectVolume(char drive, const InjectedVolume& volume) {
  const int i = IndexOf(drive);
  if (i < 0) return;
  std::lock_guard lock(g_mutex);
  g_drives[i].folder = Canonical(volume.folder);
  g_drives[i].volume = volume;
}

namespace {
// Returns false for an invalid letter or for a drive with no injected volume; the change runs
// while the lock is held.
template <typename Change>
bool ChangeVolume(char drive, Change change) {
  const int i = IndexOf(drive);
  if (i < 0) return false;
  std::lock_guard lock(g_mutex);
  if (!g_drives[i].volume) return false;
  change(g_drives[i]);
  return true;
}
}  // namespace

bool SetVolumeLabel(char drive, const std::string& label) {
  return ChangeVolume(drive, [&](Drive& d) { d.volume->label = label; });
}
bool SetVolumeSerial(char drive, std::uint32_t serial) {
  return ChangeVolume(drive, [&](Drive& d) { d.volume->serial = serial; });
}
// Both copies of the folder are updated, raw in the volume and canonical in the slot.
bool SetVolumeFolder(char drive, const std::string& folder) {
  return ChangeVolume(drive, [&](Drive& d) {
    d.volume->folder = folder;
    d.folder = Canonical(folder);
  });
}
bool SetVolumeFreeBytes(char drive, std::optional<std::int64_t> free_bytes) {
  return ChangeVolume(drive, [&](Drive& d) { d.volume->free_bytes = free_bytes; });
}
bool SetMediaPresent(char drive, bool present) {
  return ChangeVolume(drive, [&](Drive& d) { d.volume->media_present = present; });
}

void RemoveVolume(char drive) {
  const int i = IndexOf(drive);
  if (i < 0) return;
  std::lock_guard lock(g_mutex);
  // The slot goes back to the default: mapped to "/" and with no volume.
  g_drives[i] = Drive{};
}

void ClearVolumes() {
  std::lock_guard lock(g_mutex);
  g_drives.fill(Drive{});
}

void MapDrive(char drive, const std::string& folder) {
  const int i = IndexOf(drive);
  if (i < 0) return;
  std::lock_guard lock(g_mutex);
  g_drives[i].folder = Canonical(folder);
  // Keeps the volume's label, serial and other data; only its folder follows the new mapping.
  if (g_drives[i].volume) g_drives[i].volume->folder = folder;
}

std::string FromNativePath(const std::string& native_path) {
  // A relative path keeps no drive letter; only its separators are flipped.
  if (native_path.empty() || native_path.front() != '/') {
    std::string relative = native_path;
    for (char& c : relative) {
      if (c == '/') c = '\\';
    }
    return relative;
  }
  int best = -1;
  std::size_t best_length = 0;
  {
    std::lock_guard lock(g_mutex);
    for (int i = 0; i < 26; ++i) {
      const std::string folder = FolderLocked(i);
      // The folder must end at a separator in the path: "/mnt/c" holds "/mnt/c" and "/mnt/c/x" but
      // not "/mnt/cd".
      const bool holds =
          folder == "/" || (native_path.compare(0, folder.size(), folder) == 0 &&
                            (native_path.size() == folder.size() || native_path[folder.size()] == '/'));
      if (!holds) continue;
      // The root counts as length 0, so the whole path becomes the tail.
      const std::size_t length = folder == "/" ? 0 : folder.size();
      // The longest folder wins, and ties go by Rank: with no drive mapped, "/home" becomes
      // "C:\home".
      if (best < 0 || length > best_length || (length == best_length && Rank(i) < Rank(best))) {
        best = i;
        best_length = length;
      }
    }
  }
  // A path equal to the chosen folder gets the tail "/": "/mnt/c" becomes "C:\".
  std::string tail = best_length < native_path.size() ? native_path.substr(best_length) : std::string(1, '/');
  for (char& c : tail) {
    if (c == '/') c = '\\';
  }
  return std::string(1, static_cast<char>('A' + best)) + ":" + tail;
}

std::string ToNativePath(const std::string& path) {
  // Two leading separators of either kind mark a UNC path.
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    return Join("/", path);  // UNC: "\\srv\share" -> "//srv/share"
  }
  // A letter followed by ':' marks a path with a drive.
  if (path.size() >= 2 && path[1] == ':' && IndexOf(path[0]) >= 0) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    const std::string tail = path.substr(2);
    if (!tail.empty() && (tail.front() == '\\' || tail.front() == '/'))
      return Join(detail::DriveFolder(drive), tail);
    // Drive-relative: the current folder when it lies on that drive, else the drive's root.
    if (detail::CurrentDrive() == drive) return Join(NativeCurrentDir(), tail);
    return Join(detail::DriveFolder(drive), tail);
  }
  // A path rooted without a drive goes under the current drive's folder: "\dir" becomes its folder
  // plus "/dir".
  if (!path.empty() && path.front() == '\\') return Join(detail::DriveFolder(detail::CurrentDrive()), path);
  // Any other relative path is left for the system to resolve against its own current folder.
  std::string relative = path;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return relative;
}

namespace detail {

char CurrentDrive() {
  // Maps the process's current folder back through the drive table, which takes g_mutex, so this
  // must not be called with the lock held.
  const std::string current = FromNativePath(NativeCurrentDir());
  // Falls back to 'C' when the mapped result has no "X:" prefix.
  return current.size() >= 2 && current[1] == ':' ? current[0] : 'C';
}

std::string DriveFolder(char drive) {
  const int i = IndexOf(drive);
  // An invalid letter maps to the root.
  if (i < 0) return "/";
  std::lock_guard lock(g_mutex);
  return FolderLocked(i);
}

std::optional<InjectedVolume> InjectedFor(char drive) {
  const int i = IndexOf(drive);
  if (i < 0) return std::nullopt;
  std::lock_guard lock(g_mutex);
  // Returns the volume by value, so the result does not change if the slot is modified later.
  return g_drives[i].volume;
}

}  // namespace detail
}  // namespace plat::posix

namespace plat {

std::string GetCurrentDir() {
  return posix::FromNativePath(posix::NativeCurrentDir());
}

bool SetCurrentDir(const std::string& path) {
  const std::string native = posix::ToNativePath(path);
  // Fail records the Win32 code derived from errno and returns false.
  if (::chdir(native.c_str()) != 0) return posix::detail::Fail(errno, native);
  return true;
}

std::string ModulePath() {
  std::string buffer(PATH_MAX, '\0');
  // readlink does not add a terminating NUL; n is the length of the target, and the buffer is
  // trimmed to it.
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return std::string();
  buffer.resize(static_cast<std::size_t>(n));
  return posix::FromNativePath(buffer);
}

}  // namespace plat
