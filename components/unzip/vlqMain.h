// The archive-independent base of the extraction component.
//
// TvlqMain holds what an extraction needs before any archive format is read:
// the archive's name and what detection learnt about it, the candidate
// passwords, the stored-folder switch, the comment window of the end-record
// search, the abort flag, the disk manager and the elapsed-time timer. The
// classes below it (vlqBase.h, vlqUnZIP.h) add the byte layer, the events and
// the ZIP reader.
//
// The class tree derives from the component model's TComponent, so the
// component can be created and filled from a form stream. Properties are
// getter/setter pairs; a setter is where a rule applies (ArchiveFile
// classifies the file at once, ZipCmntBufSize clamps). List properties are
// TStrings objects the component owns.
//
// No state is shared between component instances: two components may extract
// on two threads at the same time. ActiveExtractor is per thread for that
// reason; on one thread it behaves as the single reference it stands for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "StringList.h"
#include "vlqTypes.h"

namespace vlq {

class TDiskManager;

// Wall-clock seconds of an extraction with the host's own time taken out.
// Pauses nest: only the outermost Pause/Resume pair moves the start, so an
// interval covered by several pauses is excluded once. Tick arithmetic is
// unsigned, so a wrap of the millisecond counter does no harm.
class TvlqTimer {
 public:
  void Start();
  void Pause();
  void Resume();
  void Stop();

  bool Started() const { return started_; }
  bool Paused() const { return pauseDepth_ > 0; }
  float ElapsedTime() const { return elapsed_; }

 private:
  bool started_ = false;
  int pauseDepth_ = 0;
  uint32_t startTick_ = 0;
  uint32_t pauseTick_ = 0;
  float elapsed_ = 0.0f;
};

// Keeps a timer paused for a scope (a host handler, a scan, a password prompt).
class TvlqTimerPause {
 public:
  explicit TvlqTimerPause(TvlqTimer& timer) : timer_(timer) { timer_.Pause(); }
  ~TvlqTimerPause() { timer_.Resume(); }
  TvlqTimerPause(const TvlqTimerPause&) = delete;
  TvlqTimerPause& operator=(const TvlqTimerPause&) = delete;

 private:
  TvlqTimer& timer_;
};

// The selected entries of one pass, in archive order. Its storage exists only
// while an extraction runs (Allocate at the start of Extract, Release at the end).
class TvlqFileList {
 public:
  void Allocate() { items_.clear(); }
  void Release() { std::vector<TArchiveEntry>().swap(items_); }
  void Clear() { items_.clear(); }
  void Add(const TArchiveEntry& item) { items_.push_back(item); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const TArchiveEntry& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }

 private:
  std::vector<TArchiveEntry> items_;
};

// What detection learnt about the archive file (ArcType, where reading starts,
// how long it is, which ZIP records were found, and the last records read).
// It stays as it is until ArchiveFile or ArcType is assigned again.
// Positions and sizes are 64-bit: archives of 4 GiB and more are read
// through their Zip64 records.
struct TArchiveInfo {
  TArcType ArcType = atNA;
  int64_t ArchiveStart = 0;
  int64_t ArchiveSize = 0;
  uint8_t HeadFlag = 0;
  TEndRecord EndRecord;
  // Read when the end record holds a marker and a locator points at it;
  // its Signature is 0 otherwise.
  TZip64EndRecord Zip64EndRecord;
  // Where the central directory starts: the end record's offset, or the
  // Zip64 end record's when the end record holds the marker.
  int64_t CentralDirOffset = 0;
  TCentralHeader CentralHeader;
  TLocalHeader LocalHeader;
};

class TvlqMain : public TComponent {
 public:
  // The comment window of the end-record search, as its setter keeps it.
  static constexpr int32_t kMinCommentWindow = 2000;
  static constexpr int32_t kMaxCommentWindow = 32767;

  explicit TvlqMain(TComponent* owner = nullptr);
  ~TvlqMain() override;

  // Setting a non-empty name resets the count of entries begun, turns "/"
  // into "\" and classifies the file; an empty name clears the detection
  // result (atNA) and ActiveExtractor without touching the disk.
  const std::string& ArchiveFile() const { return archiveFile_; }
  virtual void SetArchiveFile(const std::string& value);

  // Takes the archive's name and what detection learnt of it from another
  // component, without reading the file again: components that share one
  // archive's entries detect it once.
  void AdoptDetection(const TvlqMain& other);

  // The detected type; assigning any value re-runs detection.
  TArcType ArcType() const { return info_.ArcType; }
  virtual void SetArcType(TArcType value);

  // 0 until set; the setter keeps values between 2000 and 32767.
  int32_t ZipCmntBufSize() const { return zipCmntBufSize_; }
  void SetZipCmntBufSize(int32_t value);

  // Candidate passwords, tried in order; the setter copies the lines.
  TStrings* Passwords() { return &passwords_; }
  const TStrings* Passwords() const { return &passwords_; }
  void SetPasswords(const TStrings& value) { passwords_.Assign(value); }

  int32_t PasswordAttempts() const { return passwordAttempts_; }
  void SetPasswordAttempts(int32_t value) { passwordAttempts_ = value; }

  bool UseStoredDirs() const { return useStoredDirs_; }
  void SetUseStoredDirs(bool value) { useStoredDirs_ = value; }

  // The abort flag. Setting it lets pending window messages be processed.
  bool Aborted() const { return aborted_; }
  void SetAborted(bool value);

  // Detection results.
  const TArchiveInfo& ArchiveInfo() const { return info_; }
  int64_t ArchiveStart() const { return info_.ArchiveStart; }
  int64_t ArchiveSize() const { return info_.ArchiveSize; }
  uint8_t HeadFlag() const { return info_.HeadFlag; }

  // The number of entries begun by the last Extract.
  int32_t Count() const { return entriesBegun_; }

  TDiskManager& DiskManager() { return *diskManager_; }
  TvlqTimer& Timer() { return timer_; }

 protected:
  // Classifies ArchiveFile into info_. An I/O failure while reading the file
  // leaves as the platform's exception, after the file was closed.
  void DetectArchiveType();
  // Called after every change of the abort flag (before pending messages are
  // processed), so that a part that keeps its own copy of it can follow.
  virtual void AbortedChanged() {}
  // Puts the name back as it was, without detection (Extract's closing guard).
  void RestoreArchiveFileName(const std::string& name) { archiveFile_ = name; }

  TArchiveInfo info_;
  int32_t entriesBegun_ = 0;

 private:
  std::string archiveFile_;
  int32_t zipCmntBufSize_ = 0;
  TStringList passwords_;
  int32_t passwordAttempts_ = 3;
  bool useStoredDirs_ = true;
  bool aborted_ = false;
  std::unique_ptr<TDiskManager> diskManager_;
  TvlqTimer timer_;
};

// The component whose Extract call is running or ran last on this thread.
// Assigning an empty ArchiveFile clears it, and so does destroying that
// component, so it never outlives its target.
TvlqMain* ActiveExtractor();
void SetActiveExtractor(TvlqMain* component);

}  // namespace vlq
