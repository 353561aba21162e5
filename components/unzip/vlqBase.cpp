#include "vlqBase.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "Err_Msgs.h"
#include "vlqCrc.h"
#include "vlqDiskMan.h"
#include "vlqGbls.h"

namespace vlq {

namespace {

// Days from 1 January 1970 to a proleptic Gregorian date (H. Hinnant's
// days_from_civil); differences of two results count days exactly.
constexpr int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kDateTimeZero = DaysFromCivil(1899, 12, 30);
static_assert(DaysFromCivil(1980, 1, 1) - kDateTimeZero == 29221, "TDateTime of the DOS epoch");

bool IsZipFamilyType(TArcType t) {
  switch (t) {
    case atZip:
    case atZipExe:
    case atZipMV:
    case atJar:
    case atBh:
    case atBhExe:
      return true;
    default:
      return false;
  }
}

// The types Extract accepts; the others are outcomes of detection or formats
// it refuses outright.
bool IsExtractableType(TArcType t) {
  switch (t) {
    case atACE:
    case atArc:
    case atArcExe:
    case atArj:
    case atArjExe:
    case atBh:
    case atBhExe:
    case atCab:
    case atGZip:
    case atJar:
    case atLha:
    case atLhaExe:
    case atLzh:
    case atLzhExe:
    case atRar:
    case atRarExe:
    case atTar:
    case atUue:
    case atZip:
    case atZipExe:
    case atZipMV:
    case atZoo:
      return true;
    default:
      return false;
  }
}

// Bytes the archive file reads ahead for small reads: two blocks, so that a
// 32 KB refill and the records around it usually come from one system call.
constexpr size_t kArchiveReadAhead = 2 * kBlockSize;

// Formats whose archives Extract does not open itself.
bool IsExternalType(TArcType t) {
  return t == atACE || t == atCab || t == atRar;
}

}  // namespace

// ---------------------------------------------------------------------------
// TReadWriteObj

bool TReadWriteObj::IsZipFamily() const {
  return IsZipFamilyType(ArcType());
}

int32_t TReadWriteObj::ReadBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind,
                                 int32_t count) {
  if (count <= 0) return 0;
  if (!file.IsOpen()) throw plat::EInOutError(plat::kErrorInvalidHandle);
  const int32_t n = static_cast<int32_t>(file.Read(buffer, static_cast<size_t>(count)));
  if (decipher && IsZipFamily()) DecipherBuffer(buffer, n);
  if (crcKind == kCrc32Kind) UpdateCrc32(buffer, static_cast<size_t>(n), RunningCrc);
  return n;
}

int32_t TReadWriteObj::WriteBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind,
                                  int32_t count) {
  if (count <= 0) return 0;
  if (decipher && IsZipFamily()) DecipherBuffer(buffer, count);
  if (&file == &output_) {
    bytesWritten_.store(bytesWritten_.load(std::memory_order_relaxed) + count, std::memory_order_relaxed);
    if (testMode_) {
      if (crcKind == kCrc32Kind) UpdateCrc32(buffer, static_cast<size_t>(count), RunningCrc);
      return count;
    }
  }
  if (!file.IsOpen()) throw plat::EInOutError(plat::kErrorInvalidHandle);
  if (writeFailed_) throw E_RAISE(ecWriteError);
  size_t written = 0;
  try {
    written = file.Write(buffer, static_cast<size_t>(count));
  } catch (const plat::EInOutError&) {
    writeFailed_ = true;
    throw;
  }
  // A full disk. The entry's owner reports it once, with the entry's path.
  if (written != static_cast<size_t>(count)) {
    writeFailed_ = true;
    throw E_RAISE(ecWriteError);
  }
  if (crcKind == kCrc32Kind) UpdateCrc32(buffer, static_cast<size_t>(count), RunningCrc);
  return count;
}

// ---------------------------------------------------------------------------
// TZipCommon

TZipCommon::TZipCommon(TComponent* owner) : TReadWriteObj(owner) {}

void TZipCommon::SetExtractDir(const std::string& value) {
  if (!value.empty())
    extractDir_ = AddTrailingBackslash(ToBackslashes(value));
  else
    extractDir_ = ArchiveFile().empty() ? std::string() : AddTrailingBackslash(DirPart(ArchiveFile()));
}

void TZipCommon::SetFileSpec(TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  lines = NormalizeFileSpecList(lines);
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
  fileSpec_.Assign(list);
}

TDateTime TZipCommon::DosDateToDateTime(uint32_t dosDateTime) {
  if (dosDateTime == 0 || !plat::IsValidDosDateTime(dosDateTime)) return kDosEpoch;
  const uint32_t date = dosDateTime >> 16;
  const uint32_t time = dosDateTime & 0xFFFF;
  const int64_t days = DaysFromCivil(1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F) - kDateTimeZero;
  const uint32_t seconds = (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
  return static_cast<double>(days) + seconds / 86400.0;
}

void TZipCommon::RaiseError(int32_t ECode, const std::string& FN, const std::string& MsgEx,
                            const std::string& VolumeID) {
  const TvlqMain* active = ActiveExtractor();
  const int32_t code = EffectiveErrorCode(ECode, active != nullptr && active->Aborted());
  {
    TvlqTimerPause pause(Timer());
    if (OnError) OnError(this, FN, MsgEx, VolumeID, code);
  }
  throw E_RAISE(code);
}

void TZipCommon::ReportError(const std::string& FN, const std::string& MsgEx, const std::string& VolumeID,
                             int32_t ECode) {
  const TvlqMain* active = ActiveExtractor();
  const int32_t code = EffectiveErrorCode(ECode, active != nullptr && active->Aborted());
  TvlqTimerPause pause(Timer());
  if (OnError) OnError(this, FN, MsgEx, VolumeID, code);
}

void TZipCommon::BuildOutputName(const std::string& entryName) {
  if (entryName.empty()) {
    outputPath_.clear();
    return;
  }
  const std::string name = NormalizeStoredName(entryName);
  FillExtractDir();
  outputPath_ = BuildEntryPath(extractDir_, name, UseStoredDirs());
}

void TZipCommon::FillExtractDir() {
  if (extractDir_.empty()) {
    SetExtractDir(std::string());
    if (extractDir_.empty()) SetExtractDir(plat::GetCurrentDir());
  }
}

std::string TZipCommon::StoredFolderPath(const std::string& folderName) {
  FillExtractDir();
  // The folder name with its trailing separator has an empty name part, so
  // the path is the folder alone, built by the same rules as a file's.
  return BuildEntryPath(extractDir_, AddTrailingBackslash(folderName), true);
}

void TZipCommon::CreateStoredFolder(const std::string& folderName) {
  if (!UseStoredDirs() || testMode_) return;
  MakeFolders(StoredFolderPath(folderName));
}

namespace {

// A folder path as a key of the folders made: no trailing separator, folded
// as this platform compares paths.
std::string FolderKey(std::string folder) {
  if (folder.size() > 1 && folder.back() == '\\') folder.pop_back();
  return plat::FoldPathKey(std::move(folder));
}

// A written file as a key of the files written in made folders.
size_t WrittenKey(const std::string& path) {
  return std::hash<std::string>()(plat::FoldPathKey(path));
}

}  // namespace

void TZipCommon::MakeFolders(const std::string& folder) {
  // A run that replaces every file unasked looks none up: nothing to note.
  if (!ConfirmOverwrites() && overwriteMode_ == omOverwrite) {
    CreateDirChain(folder);
    return;
  }
  std::vector<std::string> made;
  CreateDirChain(folder, &made);
  for (std::string& f : made) madeFolders_.insert(FolderKey(std::move(f)));
}

bool TZipCommon::InMadeFolder(const std::string& folder) const {
  return !madeFolders_.empty() && madeFolders_.count(FolderKey(folder)) != 0;
}

bool TZipCommon::MayExist(const std::string& path) const {
  return !InMadeFolder(DirPart(path)) || writtenInMadeFolders_.count(WrittenKey(path)) != 0;
}

bool TZipCommon::OpenOutput(plat::File& output, const std::string& path, const std::string&) {
  if (testMode_) return true;  // the writes go to the CRC alone
  const std::string folder = DirPart(path);
  // Entries of one folder usually follow each other. A folder that held the
  // previous output file is taken as still there; if the file cannot be
  // created, the chain is looked up (and made) as for any other folder, so the
  // outcome is the same when someone removed it in between.
  const bool known = !folder.empty() && folder == knownFolder_;
  knownFolder_.clear();
  if (!folder.empty() && !known) MakeFolders(folder);
  output = plat::File::CreateWrite(path);
  if (!output.IsOpen() && known) {
    MakeFolders(folder);
    output = plat::File::CreateWrite(path);
  }
  if (!output.IsOpen()) {
    const uint32_t attr = plat::FileGetAttr(path);
    if (attr != plat::kInvalidAttributes && (attr & plat::faReadOnly) != 0) {
      plat::FileSetAttr(path, attr & ~plat::faReadOnly);
      output = plat::File::CreateWrite(path);
    }
  }
  if (output.IsOpen()) {
    knownFolder_ = folder;
    if (InMadeFolder(folder)) writtenInMadeFolders_.insert(WrittenKey(path));
  }
  return output.IsOpen();
}

// ---------------------------------------------------------------------------
// TEntryDecoder

int32_t TEntryDecoder::ReadInput(uint8_t* buffer, int32_t count) {
  return owner_.ReadEntryData(buffer, (Entry().GeneralFlag & gpEncrypted) != 0, count);
}

void TEntryDecoder::WriteOutput(uint8_t* data, int32_t count) {
  // The declared size is a hard cap: data that decodes to more than it is
  // cut there and the entry fails, so a few hundred bytes of archive cannot
  // fill a disk, and a CRC made for the longer data cannot pass it off.
  const int64_t room = owner_.unpackedLeft_ > 0 ? owner_.unpackedLeft_ : 0;
  const int32_t n = count <= room ? count : static_cast<int32_t>(room);
  if (n > 0) {
    owner_.WriteBlock(owner_.output_, data, false, kCrc32Kind, n);
    owner_.archiveLeft_ -= n;
    owner_.unpackedLeft_ -= n;
    owner_.UpdateProgress(Entry().UncompressedSize - owner_.unpackedLeft_, Entry().UncompressedSize,
                          owner_.archiveTotal_);
  }
  // Reported once; the closing flush then drops what is still pending.
  if (n < count && !owner_.overrunReported_) {
    owner_.overrunReported_ = true;
    RaiseDecodeError(ecBadBlock);
  }
}

void TEntryDecoder::RaiseDecodeError(int32_t code) {
  owner_.RaiseError(code, owner_.outputPath_);
  throw E_RAISE(code);  // an override of RaiseError must not return; if one does, the decoder still stops
}

// ---------------------------------------------------------------------------
// TUnBase

TUnBase::TUnBase(TComponent* owner)
    : TZipCommon(owner),
      decoder_(std::make_unique<TEntryDecoder>(*this)),
      copyBuffer_(std::make_unique<uint8_t[]>(kBlockSize)) {}

TUnBase::~TUnBase() = default;

void TUnBase::AbortedChanged() {
  if (decoder_) decoder_->SetAborted(Aborted());
}

void TUnBase::DecipherBuffer(uint8_t* buffer, int32_t n) {
  if (n > 0) decoder_->Cipher().DecipherBuffer(buffer, static_cast<size_t>(n));
}

bool TUnBase::CheckEncryptionHeader(uint8_t* header, uint16_t generalFlag, const std::string& password,
                                    uint16_t modTime, uint32_t crc) {
  return vlq::CheckEncryptionHeader(decoder_->Cipher(), header, generalFlag, password, modTime, crc);
}

uint8_t TUnBase::Percent(int64_t a, int64_t b) {
  if (b <= 0) return 0;
  const double p = static_cast<double>(a) * 100.0 / static_cast<double>(b);
  if (p < 0) return 0;
  // nearbyint rounds halves to the even neighbour in the default rounding mode.
  const double r = std::nearbyint(p);
  return r >= 100.0 ? 100 : static_cast<uint8_t>(r);
}

int32_t TUnBase::Extract() {
  SetActiveExtractor(this);
  entriesBegun_ = 0;
  latestDate_ = 0;
  archiveLeft_ = 0;
  progressByArchive_ = 0;
  archiveTotal_ = 0;
  SetAborted(false);
  if (cpuType_ == cpt80486) cpuType_ = cptAuto;

  currentVolume_ = ArchiveFile();
  // Spanned reading assigns ArchiveFile again on the way; the caller gets its
  // name back however the call ends, without a second detection.
  struct TRestoreName {
    TUnBase& self;
    std::string name;
    ~TRestoreName() { self.RestoreArchiveFileName(name); }
  } restoreName{*this, ArchiveFile()};

  if (ArchiveFile().empty()) RaiseError(ecFileNotFound, ArchiveFile());
  if (!IsExtractableType(ArcType())) RaiseError(ecUnsupportedArcType, ArchiveFile());
  if (!IsExternalType(ArcType())) {
    archive_ = plat::File::OpenRead(ArchiveFile());
    if (!archive_.IsOpen()) RaiseError(ecOpenError, ArchiveFile());
    // Records, names and small entries are read in small pieces at scattered offsets; a block
    // read ahead serves most of them without a system call each.
    archive_.SetReadAhead(kArchiveReadAhead);
  }

  try {
    if (OnActivate) OnActivate(this);
  } catch (...) {
    archive_ = plat::File();  // the host's failure leaves no open archive behind
    throw;
  }

  std::exception_ptr failure;
  try {
    currentPassword_.clear();
    outputPath_.clear();
    knownFolder_.clear();
    madeFolders_.clear();
    writtenInMadeFolders_.clear();
    DiskManager().SetDrive(DriveOfPath(ExtractDir()));
    targetDriveType_ = DiskManager().DriveType();
    targetFreeBytes_ = DiskManager().FreeBytes();
    const bool timed = static_cast<bool>(OnElapsedTime);
    if (timed) Timer().Start();
    fileList_.Allocate();
    try {
      ExtractArchive();
    } catch (...) {
      fileList_.Release();
      if (timed) Timer().Stop();
      throw;
    }
    fileList_.Release();
    if (timed) {
      Timer().Stop();
      OnElapsedTime(this, Timer().ElapsedTime());
    }
  } catch (...) {
    failure = std::current_exception();
  }

  try {
    if (OnDeactivate) OnDeactivate(this);
  } catch (...) {
    archive_ = plat::File();
    throw;
  }
  output_ = plat::File();
  archive_.Close();
  if (failure) std::rethrow_exception(failure);
  return entriesBegun_;
}

bool TUnBase::BeginEntry(const std::string&, TDateTime entryDate, bool& write) {
  TvlqTimerPause pause(Timer());
  write = false;
  if (OnProgress) {
    plat::ProcessMessages();
    OnProgress(this, 0, progressByArchive_);
  }
  // When every existing file is replaced unasked, whether one is there
  // changes nothing but an aborted run's last step: the look-up is spared.
  const bool replaceUnasked = !ConfirmOverwrites() && overwriteMode_ == omOverwrite;
  const bool exists =
      !testMode_ && (!replaceUnasked || Aborted()) && MayExist(outputPath_) && plat::FileExists(outputPath_);
  if (ConfirmOverwrites() && exists) {
    if (OnFileExists)
      OnFileExists(this, outputPath_, entryDate, overwriteMode_);
    else
      overwriteMode_ = omSkip;
  }
  if (!exists || (overwriteMode_ == omOverwrite && !Aborted())) {
    ++entriesBegun_;
    bool extract = true;
    if (OnBegin) OnBegin(this, outputPath_, entriesBegun_, extract);
    if (extract && OnRenameCompressedFile) {
      std::string filename = outputPath_;
      OnRenameCompressedFile(this, filename);
      if (extract) outputPath_ = filename;
    }
    // Declining here only keeps the computed path: the entry is written all
    // the same (hosts that share an archive's entries among components hand
    // each component its own, walked once: see TUnZIP::Walk).
    write = true;
  }
  return !Aborted();
}

void TUnBase::FinishEntry(plat::File& output, uint32_t entryDosDateTime, uint32_t attributes,
                          const std::string& path) {
  if (testMode_) return;
  uint32_t date = entryDosDateTime;
  if (DateAttribute() == daSysDate)
    date = plat::NowDosDateTime();
  else if (DateAttribute() == daMaxFileDate)
    date = static_cast<uint32_t>(latestDate_);
  output.SetDate(date);  // a date the file system refuses is left as it is
  if (RestoreFileAttr() && attributes != kAttrArchive)
    output.CloseAndSetAttributes(path, attributes);  // close, then the attributes
  else
    output.Close();
}

bool TUnBase::DropCutOutput(const std::string& path, bool complete) {
  // A test has no file of its own to drop: what is at the path is somebody else's.
  if (testMode_ || (!writeFailed_ && (complete || !Aborted()))) return false;
  if (writeFailed_) ReportError(path, "", "0", ecWriteError);
  try {
    output_.Close();
  } catch (const std::exception&) {
    // Closing a file that is about to go may fail as its writes did.
  }
  plat::RemoveFile(path);
  return true;
}

void TUnBase::UpdateProgress(int64_t entryDone, int64_t entrySize, int64_t archiveTotal) {
  progressByFile_ = Percent(entryDone, entrySize);
  progressByArchive_ = Percent(archiveTotal - archiveLeft_, archiveTotal);
  plat::ProcessMessages();
  if (OnProgress) OnProgress(this, progressByFile_, progressByArchive_);
}

int32_t TUnBase::ReadEntryData(uint8_t* buffer, bool decipher, int32_t count) {
  return ReadBlock(archive_, buffer, decipher, kCrcNone, count);
}

void TUnBase::CopyStored(plat::File& archive, plat::File& output, uint8_t crcKind, bool decipher) {
  const int64_t total = unpackedLeft_;
  uint8_t* const buffer = copyBuffer_.get();
  // Stored data ends where its compressed size says, whatever the other size
  // claims: the bytes after it belong to the next record, not to this file.
  int64_t dataLeft = std::min<int64_t>(unpackedLeft_, decoder_->Entry().CompressedSize);
  while (dataLeft > 0) {
    const int32_t chunk = dataLeft < kBlockSize ? static_cast<int32_t>(dataLeft) : kBlockSize;
    const int32_t n = &archive == &archive_ ? ReadEntryData(buffer, false, chunk)
                                            : ReadBlock(archive, buffer, false, kCrcNone, chunk);
    if (n == 0) break;  // the archive ended inside the entry; the CRC check reports it
    WriteBlock(output, buffer, decipher, crcKind, n);
    dataLeft -= n;
    unpackedLeft_ -= n;
    archiveLeft_ -= n;
    UpdateProgress(total - unpackedLeft_, total, archiveTotal_);
    if (Aborted()) break;
  }
}

}  // namespace vlq
