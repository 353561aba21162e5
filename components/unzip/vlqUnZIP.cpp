#include "vlqUnZIP.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Err_Msgs.h"
#include "vlqExplode.h"
#include "vlqGbls.h"
#include "vlqInflate.h"
#include "vlqUnreduce.h"
#include "vlqUnshrink.h"

namespace vlq {

namespace {

// Sizes and offsets beyond what a signed 64-bit position holds are refused
// (only a Zip64 field can claim one).
constexpr uint64_t kMaxEntrySize = 0x7FFFFFFFFFFFFFFFull;
constexpr int64_t kMaxTotal = INT64_MAX;

// Declared sizes may add up past any real position; such sums stop at the largest one instead of
// wrapping. Both are at least zero.
int64_t SaturatingSum(int64_t a, int64_t b) {
  return b > kMaxTotal - a ? kMaxTotal : a + b;
}

std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

}  // namespace

TUnZIP::TUnZIP(TComponent* owner) : TUnBase(owner) {}

// The published interface as a form stream sees it: defaults are the values
// the constructor leaves, so only changed settings are written; CpuType is
// always written.
const TClassInfo& TUnZIP::StaticClassInfo() {
  static const TClassInfo info =
      TPublisher<TUnZIP>("TUnZIP", &TComponent::StaticClassInfo())
          .String("ArchiveFile", &TUnZIP::ArchiveFile, &TUnZIP::SetArchiveFile)
          .Enum("ArcType", {"atNA",     "atUnsupported", "atFileOpenErr", "atUnknown", "atACE",    "atArc",
                            "atArcExe", "atArj",         "atArjExe",      "atBh",      "atBhExe",  "atCab",
                            "atGZip",   "atHa",          "atJar",         "atLha",     "atLhaExe", "atLzh",
                            "atLzhExe", "atMsGZ",        "atPak",         "atPakExe",  "atRar",    "atRarExe",
                            "atTar",    "atUue",         "atZip",         "atZipExe",  "atZipMV",  "atZoo"},
                &TUnZIP::ArcType, &TUnZIP::SetArcType)
          .String("ExtractDir", &TUnZIP::ExtractDir, &TUnZIP::SetExtractDir)
          .Object("FileSpec", [](TUnZIP& z) -> TPersistent* { return z.FileSpec(); })
          .Bool("ConfirmOverwrites", &TUnZIP::ConfirmOverwrites, &TUnZIP::SetConfirmOverwrites)
          .Default(1)
          .Enum("OverwriteMode", {"omOverwrite", "omSkip"}, &TUnZIP::OverwriteMode, &TUnZIP::SetOverwriteMode)
          .Enum("CpuType", {"cptAuto", "cpt80286", "cpt80386", "cpt80486"}, &TUnZIP::CpuType,
                &TUnZIP::SetCpuType)
          .NoDefault()
          .Int("ZipCmntBufSize", &TUnZIP::ZipCmntBufSize, &TUnZIP::SetZipCmntBufSize)
          .Object("Passwords", [](TUnZIP& z) -> TPersistent* { return z.Passwords(); })
          .Int("PasswordAttempts", &TUnZIP::PasswordAttempts, &TUnZIP::SetPasswordAttempts)
          .Default(3)
          .Bool("RestoreFileAttr", &TUnZIP::RestoreFileAttr, &TUnZIP::SetRestoreFileAttr)
          .Default(1)
          .Enum("DateAttribute", {"daFileDate", "daSysDate", "daMaxFileDate"}, &TUnZIP::DateAttribute,
                &TUnZIP::SetDateAttribute)
          .Bool("UseStoredDirs", &TUnZIP::UseStoredDirs, &TUnZIP::SetUseStoredDirs)
          .Default(1)
          .Event("OnActivate", &TUnZIP::OnActivate)
          .Event("OnBegin", &TUnZIP::OnBegin)
          .Event("OnCorruptZipHeader", &TUnZIP::OnCorruptZipHeader)
          .Event("OnDeactivate", &TUnZIP::OnDeactivate)
          .Event("OnElapsedTime", &TUnZIP::OnElapsedTime)
          .Event("OnEnd", &TUnZIP::OnEnd)
          .Event("OnError", &TUnZIP::OnError)
          .Event("OnFileExists", &TUnZIP::OnFileExists)
          .Event("OnGetPassword", &TUnZIP::OnGetPassword)
          .Event("OnGetZipFirstDisk", &TUnZIP::OnGetZipFirstDisk)
          .Event("OnGetZipLastDisk", &TUnZIP::OnGetZipLastDisk)
          .Event("OnGetZipNextDisk", &TUnZIP::OnGetZipNextDisk)
          .Event("OnProgress", &TUnZIP::OnProgress)
          .Event("OnRenameCompressedFile", &TUnZIP::OnRenameCompressedFile)
          .Build();
  return info;
}

int32_t TUnZIP::ReadAt(int64_t pos, uint8_t* buffer, int32_t count) {
  if (pos < 0 || archive_.Seek(pos) < 0) return 0;
  return ReadBlock(archive_, buffer, false, kCrcNone, count);
}

std::string TUnZIP::ReadStoredName(int64_t& pos, int32_t length) {
  std::string name(static_cast<size_t>(length), '\0');
  const int32_t n = length > 0 ? ReadAt(pos, reinterpret_cast<uint8_t*>(name.data()), length) : 0;
  name.resize(static_cast<size_t>(n));
  for (char& c : name)
    if (c == '\0') c = ' ';
  pos += length;
  return name;
}

namespace {

// A name that ends in a separator is a folder whatever its attributes say:
// JAR, ODF, Finder and most Unix-made archives never set the DOS folder bit.
bool IsFolderName(const std::string& name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The records a walk may end at without anything being wrong: what follows
// the last central header, or what follows the last local header's data.
bool EndsWalk(uint32_t signature, bool central) {
  if (central)
    return signature == kEndRecordSig || signature == kZip64EndRecordSig || signature == kDigitalSignatureSig;
  return signature == kCentralHeaderSig || signature == kEndRecordSig || signature == kArchiveExtraDataSig;
}

}  // namespace

bool TUnZIP::ReadZip64Extra(int64_t pos, uint16_t length, bool central, TZip64Values& values) {
  std::vector<uint8_t> extra(length);
  const int32_t got = length > 0 ? ReadAt(pos, extra.data(), length) : 0;
  return ReadZip64Values(extra.data(), static_cast<size_t>(got), central, values);
}

bool TClaimedSpans::Overlaps(int64_t from, int64_t to) const {
  auto next = spans_.lower_bound(from);
  if (next != spans_.end() && next->first < to) return true;
  if (next == spans_.begin()) return false;
  return std::prev(next)->second > from;
}

void TClaimedSpans::Add(int64_t from, int64_t to) {
  auto next = spans_.lower_bound(from);
  auto span = next;
  if (next != spans_.begin() && std::prev(next)->second == from) {
    span = std::prev(next);
    span->second = to;
  } else {
    span = spans_.emplace_hint(next, from, to);
  }
  const auto after = std::next(span);
  if (after != spans_.end() && after->first == span->second) {
    span->second = after->second;
    spans_.erase(after);
  }
}

void TUnZIP::ReadWalkRecord(const uint8_t* record, bool central, int64_t& pos, TWalkRecord& r) {
  if (central) {
    const TCentralHeader h = TCentralHeader::Parse(record);
    r.skipAfterName = static_cast<int64_t>(h.ExtraLength) + h.CommentLength;
    r.name = ReadStoredName(pos, h.NameLength);
    if ((h.ExternalAttr & kAttrVolumeLabel) != 0) r.name.clear();  // a volume label is no path at all
    r.folder = (h.ExternalAttr & kAttrDirectory) != 0 || IsFolderName(r.name);
    r.values = {h.UncompressedSize, h.CompressedSize, h.LocalHeaderOffset, h.DiskNumberStart};
    if (NeedsZip64Extra(h.UncompressedSize, h.CompressedSize, h.LocalHeaderOffset, h.DiskNumberStart))
      r.valuesRead = ReadZip64Extra(pos, h.ExtraLength, true, r.values);
    r.item.GeneralFlag = h.GeneralFlag;
    r.item.Method = h.Method;
    r.item.Crc32 = h.Crc32;
    r.item.ExternalAttr = h.ExternalAttr;
    r.dosDateTime = h.DosDateTime();
    return;
  }
  const TLocalHeader h = TLocalHeader::Parse(record);
  const int64_t headerPos = pos - TLocalHeader::kSize;
  r.name = ReadStoredName(pos, h.NameLength);
  r.folder = IsFolderName(r.name);
  r.values = {h.UncompressedSize, h.CompressedSize, static_cast<uint64_t>(headerPos), 0};
  if (NeedsZip64Extra(h.UncompressedSize, h.CompressedSize))
    r.valuesRead = ReadZip64Extra(pos, h.ExtraLength, false, r.values);
  r.item.GeneralFlag = h.GeneralFlag;
  r.item.Method = h.Method;
  r.item.Crc32 = h.Crc32;
  r.item.ExternalAttr = kAttrArchive;
  r.dosDateTime = h.DosDateTime();
  // The data follows the extra field; sizes of a data-descriptor entry are
  // usually 0 here, which loses step and ends the walk at its data.
  // The size comes from the archive: cap the step so the walk position cannot overflow.
  const uint64_t room = kMaxEntrySize - static_cast<uint64_t>(pos) - h.ExtraLength;
  r.skipAfterName = static_cast<int64_t>(std::min<uint64_t>(r.values.CompressedSize, room)) + h.ExtraLength;
}

bool TUnZIP::TakeWalkRecord(TWalkRecord& r, const std::vector<std::string>& patterns, bool keepScanning) {
  if (r.name.empty()) return true;
  const std::string normalised = NormalizeStoredName(r.name);
  if (!MatchesFileSpec(patterns, normalised)) return true;
  TArchiveEntry& item = r.item;
  const auto takeRecordedValues = [&] {
    item.LocalHeaderOffset = static_cast<int64_t>(r.values.LocalHeaderOffset);
    item.CompressedSize = static_cast<int64_t>(r.values.CompressedSize);
    item.UncompressedSize = static_cast<int64_t>(r.values.UncompressedSize);
    item.DosDateTime = r.dosDateTime;
    item.Name = normalised;
  };
  if (r.folder && !listSink_) {
    // Folders are never entries of the list; a selected one is only made
    // (after the scan, so a refused run leaves nothing behind).
    folders_.push_back(normalised);
    return true;
  }
  if (!r.valuesRead) {
    ReportError(normalised, "", "0", ecBadFileHeader);
    return true;
  }
  if (listSink_) {
    // A listing shows what is recorded, sizes too large to extract included.
    takeRecordedValues();
    ++listed_;
    (*listSink_)(item, r.folder);
    return keepScanning || r.folder;
  }
  if (r.values.CompressedSize > kMaxEntrySize || r.values.UncompressedSize > kMaxEntrySize ||
      r.values.LocalHeaderOffset > kMaxEntrySize) {
    ReportError(normalised, "", "0", ecMaxFileSize);
    return true;
  }
  takeRecordedValues();
  archiveTotal_ = SaturatingSum(archiveTotal_, item.UncompressedSize);
  if (static_cast<int32_t>(r.dosDateTime) > latestDate_) latestDate_ = static_cast<int32_t>(r.dosDateTime);
  const bool smallDrive = targetDriveType_ == plat::kDriveRemovable || targetDriveType_ == plat::kDriveCdRom;
  if (smallDrive && static_cast<uint64_t>(item.UncompressedSize) >= targetFreeBytes_)
    RaiseError(ecNoDiskSpace, normalised);
  fileList_.Add(item);
  return keepScanning;
}

void TUnZIP::ScanDirectory(uint8_t headFlag, int64_t start, const std::vector<std::string>& patterns,
                           bool keepScanning) {
  TvlqTimerPause pause(Timer());
  const bool central = (headFlag & hfCentralHeader) != 0;
  const int32_t recordSize = central ? TCentralHeader::kSize : TLocalHeader::kSize;
  const int64_t end = ArchiveSize();
  uint8_t record[TCentralHeader::kSize];
  folders_.clear();

  int64_t recordPos = start;
  walkEnd_ = start;
  walkFinal_ = true;
  if (!archive_.IsOpen() || archive_.Seek(recordPos) < 0) RaiseError(ecSeekError, ArchiveFile());
  int32_t got = ReadBlock(archive_, record, false, kCrcNone, recordSize);
  int64_t pos = recordPos + got;

  while (!Aborted()) {
    const uint32_t signature = got >= 4 ? GetU32(record) : 0;
    if (got < recordSize || signature != (central ? kCentralHeaderSig : kLocalHeaderSig)) {
      // The record that closes this part of the archive ends the walk
      // quietly. Anything else means entries may be missing (a cut or
      // overwritten archive), and the host must hear of it even though the
      // entries found so far are extracted. The walk never reads at the
      // detected end, so nothing read at all means the file has shrunk since.
      if (!(got >= 4 && EndsWalk(signature, central)))
        ReportError(ArchiveFile(), "offset " + std::to_string(recordPos), "0", ecBadFileHeader);
      break;
    }
    TWalkRecord r;
    ReadWalkRecord(record, central, pos, r);
    if (!TakeWalkRecord(r, patterns, keepScanning)) {
      // The one name asked for is found.
      if (!listSink_) walkEnd_ = pos + r.skipAfterName;
      break;
    }

    pos += r.skipAfterName;
    walkEnd_ = pos;
    // An entry whose data runs past the end is cut (its CRC check reports
    // it), unless the set goes on on a later disk, which holds the next record.
    if (pos >= end) {
      walkFinal_ = false;
      break;
    }
    recordPos = pos;
    got = ReadAt(pos, record, recordSize);
    pos += got;
  }
}

bool TUnZIP::ReadEntryHeader(const TArchiveEntry& item, TLocalHeader& header, std::string& storedName,
                             int64_t& dataPos) {
  uint8_t record[TLocalHeader::kSize];
  const int32_t got = ReadAt(item.LocalHeaderOffset, record, TLocalHeader::kSize);
  if (got < TLocalHeader::kSize) {
    // The recorded offset leads past the end of the file: no header to
    // compare, so the entry is named from the directory.
    ReportError(item.Name, "", "0", ecBadFileHeader);
    return false;
  }
  if (GetU32(record) != kLocalHeaderSig) {
    ReportError("", "", "0", ecInconsistentLocal);
    return false;
  }
  header = TLocalHeader::Parse(record);
  info_.LocalHeader = header;
  int64_t pos = static_cast<int64_t>(item.LocalHeaderOffset) + TLocalHeader::kSize;
  storedName = ReadStoredName(pos, header.NameLength);
  dataPos = pos + header.ExtraLength;
  return true;
}

void TUnZIP::SharePasswordsWith(TUnZIP& other) {
  if (!other.sharedPasswords_) {
    other.sharedPasswords_ = std::make_shared<TSharedPasswords>();
    other.sharedPasswords_->current = other.currentPassword_;
    other.sharedPasswords_->list = Lines(*other.Passwords());
  }
  sharedPasswords_ = other.sharedPasswords_;
}

bool TUnZIP::AcceptPassword(const TLocalHeader& header, const std::string& outputPath) {
  TvlqTimerPause pause(Timer());
  // Bytes 12..23 keep the header as read; each test deciphers them afresh into 0..11.
  uint8_t buffer[kEncryptionBufferSize] = {};
  ReadEntryData(buffer, false, kEncryptionHeaderSize);
  std::memcpy(buffer + kEncryptionHeaderSize, buffer, kEncryptionHeaderSize);
  const auto fits = [&](const std::string& password) {
    return CheckEncryptionHeader(buffer, header.GeneralFlag, password, header.ModTime, header.Crc32);
  };
  if (!sharedPasswords_) {
    std::vector<std::string> lines = Lines(*Passwords());
    const size_t before = lines.size();
    const bool accepted = FindPassword(fits, outputPath, currentPassword_, lines);
    if (lines.size() != before) Passwords()->Insert(0, lines.front());
    return accepted;
  }
  // One stage at a time, so that a password one component was given is the
  // first the next one tries, and only one question is asked at once.
  std::lock_guard<std::mutex> hold(sharedPasswords_->lock);
  return FindPassword(fits, outputPath, sharedPasswords_->current, sharedPasswords_->list);
}

bool TUnZIP::FindPassword(const std::function<bool(const std::string&)>& fits, const std::string& outputPath,
                          std::string& current, std::vector<std::string>& candidates) {
  if (fits(current)) return true;
  for (const std::string& line : candidates) {
    current = line;
    if (fits(current)) return true;
  }
  if (!OnGetPassword) {
    ReportError(outputPath, "OnGetPassword", "0", ecEventNotAssigned);
    return false;
  }
  bool tryAgain = true;
  for (int32_t attempt = 0; attempt < PasswordAttempts(); ++attempt) {
    OnGetPassword(this, outputPath, current, tryAgain);
    if (!tryAgain) return false;
    if (fits(current)) {
      candidates.insert(candidates.begin(), current);
      return true;
    }
    current.clear();
    ReportError(outputPath, "", "0", ecInvalidPassword);
  }
  return false;
}

void TUnZIP::DecodeEntry(const TArchiveEntry& item, const std::string& outputPath) {
  TEntryDecoder& d = Decoder();
  const bool encrypted = (item.GeneralFlag & gpEncrypted) != 0;
  RunningCrc = kCrc32Initial;
  TDecodeEntryInfo entry;
  entry.GeneralFlag = item.GeneralFlag;
  entry.Method = static_cast<uint16_t>(item.Method);
  entry.CompressedSize = encrypted ? item.CompressedSize - kEncryptionHeaderSize : item.CompressedSize;
  entry.UncompressedSize = item.UncompressedSize;
  d.StartEntry(entry);
  unpackedLeft_ = item.UncompressedSize;
  overrunReported_ = false;

  try {
    switch (item.Method) {
      case kMethodStored:
        CopyStored(archive_, output_, kCrc32Kind, encrypted);
        break;
      case kMethodShrunk:
        DecodeShrunk(d);
        break;
      case kMethodReduced1:
      case kMethodReduced1 + 1:
      case kMethodReduced1 + 2:
      case kMethodReduced4:
        DecodeReduced(d);
        break;
      case kMethodImploded:
        DecodeImploded(d);
        break;
      case kMethodDeflated:
        DecodeDeflate(d);
        break;
      default:
        RaiseError(ecUnsupportedMethod, outputPath);
    }
  } catch (const std::exception&) {
    // The decoder's failure has been reported; what it wrote stays.
  }
  d.FlushOutput();
}

namespace {

// Points a member at what one call of Extract works with, and clears it
// however the call ends.
template <typename T>
class TDuringRun {
 public:
  TDuringRun(T*& member, T& value) : member_(member) { member_ = &value; }
  ~TDuringRun() { member_ = nullptr; }
  TDuringRun(const TDuringRun&) = delete;
  TDuringRun& operator=(const TDuringRun&) = delete;

 private:
  T*& member_;
};

}  // namespace

int32_t TUnZIP::List(const TListSink& listed) {
  const TDuringRun<const TListSink> during(listSink_, listed);
  listed_ = 0;
  Extract();
  return listed_;
}

int32_t TUnZIP::Walk(const TWalkSink& walked) {
  const TDuringRun<const TWalkSink> during(walkSink_, walked);
  walked_ = 0;
  Extract();
  return walked_;
}

int32_t TUnZIP::ExtractWalked(TEntryFeed& feed) {
  const TDuringRun<TEntryFeed> during(feed_, feed);
  return Extract();
}

bool TUnZIP::StartRun(int64_t& start, uint8_t& headFlag) {
  start = ArchiveStart();
  headFlag = HeadFlag();
  if (ArcType() == atZipMV) {
    if (!PrepareSpannedRun(start)) return false;
    headFlag = hfLocalHeader;
  } else if (OnCorruptZipHeader && (headFlag & hfFullChain) != hfFullChain) {
    bool cancel = true;
    OnCorruptZipHeader(this, headFlag, cancel);
    if (cancel) return false;
  }
  if ((headFlag & hfCentralHeader) == 0) headFlag = hfLocalHeader;
  // A central header was found where the end record says the directory
  // starts; the walk starts there even when the first entry's local header
  // failed the check (detection then hands over where the local headers
  // begin, and a directory walk from there would find nothing at all).
  if ((headFlag & hfCentralHeader) != 0 && ArcType() != atZipMV) start = info_.CentralDirOffset;
  return true;
}

bool TUnZIP::WalkEntry(const TArchiveEntry& item, TClaimedSpans& claimed, TWalkedEntry& entry) {
  if (!ReadEntryHeader(item, entry.Header, entry.StoredName, entry.DataPos)) return false;
  // An entry whose header or data lies in bytes an entry of this pass took
  // is a second name for bytes already extracted (or a decompression bomb
  // built that way).
  const int64_t spanEnd = SaturatingSum(entry.DataPos, item.CompressedSize);
  if (claimed.Overlaps(item.LocalHeaderOffset, spanEnd)) {
    ReportError(item.Name, "", "0", ecBadFileHeader);
    return false;
  }
  claimed.Add(item.LocalHeaderOffset, spanEnd);
  entry.Item = item;
  BuildOutputName(entry.StoredName);
  entry.OutputPath = std::move(outputPath_);
  return true;
}

TUnZIP::TEntryStage TUnZIP::AskAboutEntry(const TWalkedEntry& entry) {
  outputPath_ = entry.OutputPath;
  return AskAboutCurrentEntry(entry);
}

TUnZIP::TEntryStage TUnZIP::AskAboutCurrentEntry(const TWalkedEntry& entry) {
  const TDateTime entryDate = DosDateToDateTime(entry.Header.DosDateTime());
  bool write = false;
  if (!BeginEntry(entry.StoredName, entryDate, write)) return TEntryStage::kStop;
  if (!write) {
    archiveLeft_ -= entry.Item.UncompressedSize;
    UpdateProgress(0, 0, archiveTotal_);
    return TEntryStage::kSkipped;
  }
  if (archive_.Seek(entry.DataPos) < 0) RaiseError(ecSeekError, ArchiveFile());
  if ((entry.Header.GeneralFlag & gpEncrypted) != 0 && !AcceptPassword(entry.Header, outputPath_))
    return TEntryStage::kRefused;
  return TEntryStage::kWrite;
}

bool TUnZIP::WriteEntry(const TWalkedEntry& entry, TEntryStage stage) {
  const TArchiveEntry& item = entry.Item;
  bool stop = false;
  bool decoded = false;
  // A short entry fails even with a CRC made for what is there, and so does
  // one whose data goes on past its size, whose CRC covers only the part
  // written.
  const auto intact = [&] {
    return (RunningCrc ^ kCrc32Initial) == item.Crc32 && unpackedLeft_ == 0 && !overrunReported_;
  };
  const auto finish = [&] {
    // A file cut by a full disk or an abort goes; one that is merely
    // damaged stays, finished like any other.
    if (!DropCutOutput(outputPath_, intact()))
      FinishEntry(output_, entry.Header.DosDateTime(), item.ExternalAttr, outputPath_);
  };
  if (stage == TEntryStage::kWrite) {
    writeFailed_ = false;
    try {
      if (!OpenOutput(output_, outputPath_, entry.StoredName)) RaiseError(ecOpenError, outputPath_);
      decoded = true;
      try {
        DecodeEntry(item, outputPath_);
      } catch (...) {
        finish();
        throw;
      }
      finish();
    } catch (const std::exception&) {
      // This entry ends here; a damaged file stays.
    }
    output_ = plat::File();
  } else if (OnGetPassword) {
    ReportError(outputPath_, "", "0", ecPasswordFailed);
    stop = true;
  }

  const bool crcPass = decoded && intact();
  if (OnEnd)
    OnEnd(this, outputPath_, crcPass);
  else if (decoded && !crcPass)
    ReportError(entry.StoredName, "", "0", ecCrcFailed);
  return !stop;
}

bool TUnZIP::ExtractEntry(TWalkedEntry& entry) {
  // The entry is this run's own: its path becomes the current one without a copy.
  outputPath_.swap(entry.OutputPath);
  const TEntryStage stage = AskAboutCurrentEntry(entry);
  if (stage == TEntryStage::kStop) return false;
  if (stage == TEntryStage::kSkipped) return true;
  return WriteEntry(entry, stage);
}

bool TUnZIP::RunPass(uint8_t headFlag, int64_t start, const std::vector<std::string>& patterns,
                     bool keepScanning) {
  fileList_.Clear();
  archiveTotal_ = 0;
  ScanDirectory(headFlag, start, patterns, keepScanning);
  if (listSink_) return true;
  archiveLeft_ = archiveTotal_;
  for (const std::string& folder : folders_) {
    if (!walkSink_) {
      CreateStoredFolder(folder);
    } else if (UseStoredDirs() && !TestMode()) {  // a walk hands on only the folders an extraction makes
      TWalkedEntry walked;
      walked.Folder = true;
      walked.StoredName = folder;
      walked.OutputPath = StoredFolderPath(folder);
      (*walkSink_)(std::move(walked));
    }
  }
  TClaimedSpans claimed;
  // Only the last record the walk stepped over can run past the disk's end.
  const bool lastRunsOver = spanned_ && walkEnd_ > ArchiveSize();
  for (int32_t i = 0; i < fileList_.Count() && !Aborted(); ++i) {
    crossingAllowed_ = lastRunsOver && i == fileList_.Count() - 1;
    TWalkedEntry entry;
    if (!WalkEntry(fileList_[i], claimed, entry)) continue;
    if (walkSink_) {
      ++walked_;
      (*walkSink_)(std::move(entry));
    } else if (!ExtractEntry(entry)) {
      crossingAllowed_ = false;
      return false;
    }
  }
  crossingAllowed_ = false;
  return true;
}

void TUnZIP::ExtractFed() {
  if (ArcType() == atZipMV) RaiseError(ecUnsupportedArcType, ArchiveFile());
  while (!Aborted()) {
    const TWalkedEntry* entry = feed_->Next();
    if (!entry) break;
    if (entry->Folder) {
      CreateStoredFolder(entry->StoredName);
      feed_->Settled(*entry, false);
      continue;
    }
    const TEntryStage stage = AskAboutEntry(*entry);
    feed_->Settled(*entry, stage == TEntryStage::kStop || (stage == TEntryStage::kRefused && OnGetPassword));
    if (stage == TEntryStage::kStop) break;
    if (stage == TEntryStage::kSkipped) continue;
    if (!WriteEntry(*entry, stage)) break;
  }
}

void TUnZIP::ExtractArchive() {
  try {
    spanned_ = false;
    crossingAllowed_ = false;
    entriesBegun_ = 0;
    if (feed_) {
      ExtractFed();
    } else {
      int64_t start = 0;
      uint8_t headFlag = 0;
      const std::vector<std::string> patterns = Lines(*FileSpec());
      const bool keepScanning = KeepScanning(patterns);
      // One pass per disk of a spanned set (see vlqUnZIPSpan.cpp), one in all for any other archive.
      for (bool more = StartRun(start, headFlag); more && !Aborted();) {
        const int32_t passDisk = diskIndex_;
        // The next pass of a spanned set starts after the disk this one scanned.
        more = RunPass(headFlag, start, patterns, keepScanning) && spanned_ && !Aborted() &&
               NextPassStart(passDisk, start);
      }
    }
  } catch (const std::exception&) {
    // Whatever ended the run was reported where it happened; Extract goes on
    // with its closing steps and returns the count reached.
  }
  spanned_ = false;
  crossingAllowed_ = false;
  info_.EndRecord.Signature = 0;
}

}  // namespace vlq
