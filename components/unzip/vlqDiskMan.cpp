#include "vlqDiskMan.h"

#include <cstdint>
#include <mutex>

#include "Err_Msgs.h"
#include "platform.h"
#include "vlqGbls.h"

namespace vlq {
namespace {

constexpr const char* kDiskMarker = "PKBACK# ";

// Switches the system's critical-error boxes off for one query, so an empty
// floppy drive answers with an error instead of a "no disk" dialog. The mode
// is the process's: components querying on several threads at once take
// turns, or one could put back the quiet mode another had set.
std::mutex errorModeTurn;

class QuietErrorMode {
 public:
  QuietErrorMode() : turn_(errorModeTurn), previous_(plat::SetErrorMode(plat::kSemFailCriticalErrors)) {}
  ~QuietErrorMode() { plat::SetErrorMode(previous_); }
  QuietErrorMode(const QuietErrorMode&) = delete;
  QuietErrorMode& operator=(const QuietErrorMode&) = delete;

 private:
  std::lock_guard<std::mutex> turn_;
  uint32_t previous_;
};

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string ApplicationTitle() {
  std::string name = NamePart(plat::ModulePath());
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

TDiskManager::TDiskManager() : Caption(ApplicationTitle()) {}

bool TDiskManager::SetDrive(const std::string& drive) {
  drive_ = drive;
  return ReadVolume();
}

int32_t TDiskManager::DiskNumberFromLabel(const std::string& label) {
  if (label.find(kDiskMarker) == std::string::npos) return 0;
  std::string rest = label;
  std::string after_last;
  while (!rest.empty()) after_last = SplitAtMarker(rest, kDiskMarker);
  if (after_last.empty() || !AllDigits(after_last)) return 0;
  // A label has at most a few dozen characters; digits beyond int32 give 0 rather than wrap.
  int64_t value = 0;
  for (char c : after_last) {
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return static_cast<int32_t>(value);
}

std::string TDiskManager::RetryPromptText(const std::string& drive, const std::string& systemMessage) {
  return AddTrailingBackslash(UpperAscii(drive)) + ErrorText(ecNotAccessible) + "\r\n\r\n" + systemMessage;
}

bool TDiskManager::DiskRetryPrompt(const std::string& drive) {
  const std::string text = RetryPromptText(drive, plat::SystemErrorMessage(plat::LastError()));
  return plat::ShowMessageBox(text, Caption, plat::MessageKind::RetryCancel);
}

bool TDiskManager::ReadVolume() {
  const std::string root = AddTrailingBackslash(drive_);
  for (;;) {
    plat::VolumeData volume;
    uint32_t error = 0;
    {
      QuietErrorMode quiet;
      volume = plat::VolumeInfo(root);
      error = plat::LastError();
    }
    if (!volume.ok) {
      plat::SetLastError(error);  // the prompt shows why the query failed
      if (DiskRetryPrompt(drive_)) continue;
      return false;
    }
    label_ = volume.label;
    diskNumber_ = DiskNumberFromLabel(label_);
    serial_ = volume.serial;
    driveType_ = drive_.empty() ? plat::kDriveNoRootDir : plat::DriveType(root);

    if (driveType_ != plat::kDriveRemote) {
      freeSpace_ = TFreeSpace{};
      for (;;) {
        plat::DiskSpace space;
        uint32_t spaceError = 0;
        {
          QuietErrorMode quiet;
          space = plat::DiskFreeSpace(root);
          spaceError = plat::LastError();
        }
        if (space.ok) {
          freeSpace_.SectorsPerCluster = space.sectors_per_cluster;
          freeSpace_.BytesPerSector = space.bytes_per_sector;
          freeSpace_.FreeClusters = space.free_clusters;
          freeSpace_.TotalClusters = space.total_clusters;
          freeSpace_.TotalBytes = space.total_bytes;
          freeSpace_.FreeBytes = space.free_bytes;
          break;
        }
        plat::SetLastError(spaceError);
        if (!DiskRetryPrompt(drive_)) break;
      }
    }
    return true;
  }
}

}  // namespace vlq
