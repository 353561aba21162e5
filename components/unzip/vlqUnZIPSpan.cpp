// TUnZIP over spanned sets: one archive written across several disks.
//
// Two kinds of set are read the same way:
//
//   floppy sets   every disk holds one file of the archive's own name; the
//                 disk in the drive is changed by the host through the three
//                 disk events, and told apart by its label ("PKBACK# 002")
//                 or, on unlabelled disks, by its serial number;
//   split sets    the disks are files side by side: name.z01, name.z02, ...
//                 and name.zip, the last one, which holds the end record
//                 (Info-ZIP's zip -s, WinZip, WinRAR). The next disk is the
//                 next file name; nobody is asked. A set is read this way
//                 when its first part is next to the archive, or when the
//                 archive is not on a removable drive (where no disk can be
//                 changed, so a missing part is reported by name).
//
// Start of a run. The end record (on the last disk) gives the number of
// disks; the first disk must then be in the drive, and it begins with the
// spanning marker or a local header (anything else: 25108). Detection has
// read one of the two disks already; the disk events bring the other.
//
// Passes. A pass walks the local headers of the disk in the drive, from its
// start offset to the end of that disk's file, and extracts what it listed.
// The walk steps over every entry's data by its compressed size, so where it
// stops tells where the next disk's first header is:
//
//   walk end < disk size   the walk met a record that is not a local header
//                          (the central directory on the last disk, or a
//                          single selected name found): no pass follows;
//   walk end >= disk size  the last entry's data runs (walk end - disk size)
//                          bytes into the following disks; the next pass
//                          starts there, on the disk that holds that offset.
//
// Two questions that the plain pass scheme leaves open are decided so:
//
//  1. An entry whose data crosses a disk end goes on on the next disk,
//     whatever its method. The crossing is done by ReadEntryData, the one
//     place every read of entry data goes through (the decoders' input
//     blocks, the stored copy, the encryption header), so no decoder ever
//     sees the disk change and none can stop short at a disk end. Only the
//     last entry of a pass whose data the walk saw run past the disk end may
//     cross; any other read that reaches a disk end is cut there, as in a
//     single-file archive, and the disks stay strictly in ascending order.
//  2. The next pass does not depend on the crossing entry being extracted.
//     When the entry was not selected by FileSpec, was skipped, failed, or
//     its data ended exactly at the disk end, the offset above still names
//     the next header: NextPassStart asks for the next disk (or opens the
//     next part) itself, steps over data that fills a whole disk, and starts
//     at offset 0 when the data ended exactly at a disk end. A pass whose
//     entry was extracted across the disks already has the right disk in
//     the drive and only computes the offset.
//
// Unnumbered floppies are asked for by their position in the set ('2', '3',
// ...), so the host always hears which disk is wanted.
//
// A refused disk change (Cancel, an unassigned event, a missing part) leaves
// Aborted set: the entry being read ends short, its CRC check fails, and the
// run stops before the next entry.
#include <string>

#include "Err_Msgs.h"
#include "platform.h"
#include "vlqDiskMan.h"
#include "vlqGbls.h"
#include "vlqUnZIP.h"

namespace vlq {

namespace {

constexpr const char* kDiskMarker = "PKBACK# ";
// The end-record window while a spanned set's last disk is looked for, so
// that a long archive comment does not hide the record.
constexpr int32_t kSpannedCommentWindow = 32000;

bool IsRemovable(const std::string& path) {
  return plat::DriveType(AddTrailingBackslash(DriveOfPath(path))) == plat::kDriveRemovable;
}

// Part `index` (0-based) of a split set named after `name`: its extension
// becomes .z01, .z02, ... (.Z01 when the extension is upper case).
std::string PartFileName(const std::string& name, int32_t index) {
  const size_t dot = name.rfind('.');
  const size_t separator = name.find_last_of("\\:");
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const bool upper = hasExtension && dot + 1 < name.size() && name[dot + 1] >= 'A' && name[dot + 1] <= 'Z';
  const int32_t part = index + 1;
  return stem + (upper ? ".Z" : ".z") + (part < 10 ? "0" : "") + std::to_string(part);
}

}  // namespace

std::string TUnZIP::SplitPartName(int32_t index) const {
  return index >= lastDisk_ ? ArchiveFile() : PartFileName(ArchiveFile(), index);
}

bool TUnZIP::ReopenVolume(const std::string& name) {
  try {
    archive_.Close();
  } catch (const plat::EInOutError&) {
    RaiseError(ecCloseError, currentVolume_, "", std::to_string(currentDisk_));
  }
  archive_ = plat::File::OpenRead(name);
  if (!archive_.IsOpen()) RaiseError(ecReadError, name);
  const int64_t size = archive_.Size();
  if (size < 0) RaiseError(ecReadError, name);
  info_.ArchiveSize = size;
  if (splitFiles_) {
    currentVolume_ = name;
    return true;
  }
  const bool ok = DiskManager().ReadVolume();
  currentVolume_ = DiskManager().Label();
  currentDisk_ = DiskManager().DiskNumber();
  return ok;
}

bool TUnZIP::FirstDiskInDrive() const {
  // A local header at the first entry's offset on the disk that holds the
  // end record of a larger set is a coincidence of offsets, not disk 1.
  return (HeadFlag() & hfLocalHeader) != 0 && (lastDisk_ == 0 || (HeadFlag() & hfEndRecord) == 0);
}

bool TUnZIP::AskFirstDisk() {
  bool ok = false;
  if (FirstDiskInDrive()) {
    DiskManager().SetDrive(DriveOfPath(ArchiveFile()));
    ok = ReopenVolume(ArchiveFile());
  } else {
    if (!OnGetZipFirstDisk) {
      ReportError("OnGetZipFirstDisk", "OnGetZipFirstDisk", "0", ecEventNotAssigned);
      return false;
    }
    do {
      bool cancel = true;
      OnGetZipFirstDisk(this, cancel);
      if (cancel) return false;
      // A drive the user gave up reading counts as the wrong disk: asked again.
      if (!DiskManager().SetDrive(DriveOfPath(ArchiveFile()))) continue;
      const int32_t number = DiskManager().DiskNumber();
      if (number <= 1 && plat::FileExists(ArchiveFile())) {
        SetArchiveFile(ArchiveFile());  // detection on this disk tells whether it is the first
        ok = ReopenVolume(ArchiveFile());
      }
    } while (!FirstDiskInDrive());
  }
  if (ok) {
    currentDisk_ = DiskManager().DiskNumber();
    currentVolume_ = DiskManager().Label();
  }
  return ok;
}

bool TUnZIP::AskLastDisk() {
  if (!OnGetZipLastDisk) {
    ReportError("OnGetZipLastDisk", "OnGetZipLastDisk", "0", ecEventNotAssigned);
    return false;
  }
  do {
    bool cancel = true;
    OnGetZipLastDisk(this, cancel);
    if (cancel) return false;
    SetArchiveFile(ArchiveFile());  // detection searches the inserted disk for the end record
  } while ((HeadFlag() & hfEndRecord) == 0);
  lastDisk_ = info_.EndRecord.ThisDisk;
  return AskFirstDisk();
}

bool TUnZIP::PrepareSpannedRead() {
  DiskManager().SetDrive(DriveOfPath(ArchiveFile()));
  if (DiskManager().DriveType() != plat::kDriveRemovable) return true;
  std::string rest = DiskManager().Label();
  std::string number;
  while (!rest.empty()) number = SplitAtMarker(rest, kDiskMarker);
  if (!number.empty() && AllDigits(number)) {
    currentVolume_ = number;
    currentDisk_ = TDiskManager::DiskNumberFromLabel(kDiskMarker + number);
  } else {
    currentVolume_.clear();
    currentDisk_ = 0;
  }
  SetZipCmntBufSize(kSpannedCommentWindow);
  return AskLastDisk();
}

bool TUnZIP::PrepareSpannedRun(int64_t& start) {
  lastDisk_ = info_.EndRecord.ThisDisk;
  diskIndex_ = 0;
  splitFiles_ = !IsRemovable(ArchiveFile()) || plat::FileExists(PartFileName(ArchiveFile(), 0));

  if (splitFiles_) {
    if ((HeadFlag() & hfEndRecord) == 0) {
      SetZipCmntBufSize(kSpannedCommentWindow);
      SetArchiveFile(ArchiveFile());
      if ((HeadFlag() & hfEndRecord) == 0) return false;
      lastDisk_ = info_.EndRecord.ThisDisk;
    }
    const std::string name = SplitPartName(0);
    if (!plat::FileExists(name)) {
      ReportError(name, "", "1", ecBrokenChain);
      return false;
    }
    currentDisk_ = 1;
    ReopenVolume(name);
  } else if ((HeadFlag() & hfEndRecord) != 0) {
    // The last disk was in the drive at detection.
    if (!plat::FileExists(ArchiveFile()) || !AskFirstDisk()) return false;
  } else if (!PrepareSpannedRead()) {
    return false;
  }

  uint8_t signature[4] = {};
  const int32_t got = archive_.Seek(0) == 0 ? ReadBlock(archive_, signature, false, kCrcNone, 4) : 0;
  if (got == 4 && GetU32(signature) == kSpanMarkerSig)
    start = 4;
  else if (got == 4 && GetU32(signature) == kLocalHeaderSig)
    start = 0;
  else
    RaiseError(ecBadFileHeader, ArchiveFile());
  volumeSizes_.assign(1, ArchiveSize());
  spanned_ = true;
  return true;
}

bool TUnZIP::NextDiskWanted() {
  if (!spanned_ || diskIndex_ >= lastDisk_) return false;
  const int32_t next = diskIndex_ + 1;
  bool ok = false;
  try {
    if (splitFiles_) {
      const std::string name = SplitPartName(next);
      if (plat::FileExists(name)) {
        currentDisk_ = next + 1;
        ok = ReopenVolume(name);
      } else {
        ReportError(name, "", std::to_string(next + 1), ecBrokenChain);
      }
    } else if (!OnGetZipNextDisk) {
      ReportError("OnGetZipNextDisk", "OnGetZipNextDisk", "0", ecEventNotAssigned);
    } else {
      currentDisk_ = DiskManager().DiskNumber();
      const bool numbered = currentDisk_ > 0;
      if (!numbered) currentDisk_ = next;  // the position of the disk used up
      const std::string wanted = std::to_string(currentDisk_ + 1);
      for (;;) {
        const uint32_t previousSerial = DiskManager().Serial();
        // Aborted is the event's Cancel: set while the host decides, cleared by its answer.
        bool cancel = true;
        SetAborted(true);
        OnGetZipNextDisk(this, wanted, cancel);
        SetAborted(cancel && Aborted());
        if (Aborted()) return false;
        DiskManager().ReadVolume();
        const bool present = plat::FileExists(ArchiveFile());
        if (DiskManager().DiskNumber() == currentDisk_ + 1 && present) break;
        if (numbered) continue;
        if (DiskManager().Serial() == 0 && previousSerial == 0)
          ReportError(ArchiveFile(), "", std::to_string(currentDisk_), ecNoLabelOrSerial);
        else if (DiskManager().Serial() == previousSerial)
          continue;  // the disk just used up is still in the drive
        if (present) break;
      }
      ok = ReopenVolume(ArchiveFile());
    }
  } catch (...) {
    SetAborted(true);
    throw;
  }
  if (!ok) {
    SetAborted(true);
    return false;
  }
  diskIndex_ = next;
  volumeSizes_.resize(static_cast<size_t>(next));
  volumeSizes_.push_back(ArchiveSize());
  return true;
}

bool TUnZIP::NextPassStart(int32_t walkDisk, int64_t& start) {
  if (walkFinal_) return false;
  int64_t pos = walkEnd_;
  // Disks the crossing entry has already been read across.
  for (int32_t d = walkDisk; d < diskIndex_; ++d) pos -= volumeSizes_[static_cast<size_t>(d)];
  if (pos < 0) return false;  // read further than the walk says the data goes: no header to find
  while (pos >= ArchiveSize()) {
    if (diskIndex_ >= lastDisk_) return false;
    pos -= ArchiveSize();
    if (!NextDiskWanted()) return false;
  }
  start = pos;
  return true;
}

int32_t TUnZIP::ReadEntryData(uint8_t* buffer, bool decipher, int32_t count) {
  int32_t got = ReadBlock(archive_, buffer, decipher, kCrcNone, count);
  // Each change moves one disk on, so this ends at the set's last disk.
  while (got < count && crossingAllowed_ && NextDiskWanted())
    got += ReadBlock(archive_, buffer + got, decipher, kCrcNone, count - got);
  return got;
}

}  // namespace vlq
