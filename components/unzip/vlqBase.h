// The byte layer, the common extraction logic and the extraction driver.
//
//   TReadWriteObj  every byte between the archive, memory and an output file
//                  passes ReadBlock or WriteBlock; they carry the decipher hook
//                  and the CRC-32 of what is written.
//   TZipCommon     output folder, file patterns, overwrite rules, dates, the
//                  events, and the two ways an error reaches the host
//                  (ReportError tells, RaiseError tells and throws E_RAISE).
//   TUnBase        Extract with its guards and catch levels, the per-entry
//                  steps around the decoders (BeginEntry, FinishEntry), the
//                  stored copy and progress.
//
// Events are std::function members called with the component as Sender; an
// unassigned event is an empty function and is skipped. Answers come back
// through reference parameters, preset as each event documents.
//
// The decoders never see this class tree: they work on a TEntryDecoder (the
// TDecoderState of vlqState.h) that the component owns and wires to its
// archive file, its output file and its progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform.h"
#include "vlqCrc.h"
#include "vlqMain.h"
#include "vlqState.h"
#include "vlqTypes.h"

namespace vlq {

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;
// 1 January 1980, 00:00: the date of a DOS date-time that says nothing.
inline constexpr TDateTime kDosEpoch = 29221.0;

// Event types. Sender is the component (the form library's TNotifyEvent
// serves OnActivate and OnDeactivate).
using TOnBegin = std::function<void(TObject* Sender, const std::string& FN, int32_t Count, bool& Extract)>;
using TOnRenameCompressedFile = std::function<void(TObject* Sender, std::string& Filename)>;
using TOnEnd = std::function<void(TObject* Sender, const std::string& FN, bool CRC_PASS)>;
using TOnFileExists = std::function<void(TObject* Sender, const std::string& FN, TDateTime FileDate,
                                         TOverwriteMode& OverwriteMode)>;
using TOnProgress = std::function<void(TObject* Sender, uint8_t ProgressByFile, uint8_t ProgressByArchive)>;
using TOnError = std::function<void(TObject* Sender, const std::string& FN, const std::string& MsgEx,
                                    const std::string& VolumeID, int32_t ECode)>;
using TOnGetPassword =
    std::function<void(TObject* Sender, const std::string& FN, std::string& Password, bool& TryAgain)>;
using TOnGetZipFirstDisk = std::function<void(TObject* Sender, bool& Cancel)>;
using TOnGetZipLastDisk = std::function<void(TObject* Sender, bool& Cancel)>;
using TOnGetZipNextDisk = std::function<void(TObject* Sender, const std::string& VolumeName, bool& Cancel)>;
using TOnCorruptZipHeader = std::function<void(TObject* Sender, uint8_t HeadFlag, bool& Cancel)>;
using TOnElapsedTime = std::function<void(TObject* Sender, float ElapsedTime)>;

// CRC kinds of ReadBlock and WriteBlock.
inline constexpr uint8_t kCrcNone = 0;
inline constexpr uint8_t kCrc32Kind = 32;

class TReadWriteObj : public TvlqMain {
 public:
  using TvlqMain::TvlqMain;

  // Reads up to count bytes at the file's position; fewer only at its end.
  // With decipher (ZIP family only) the bytes are deciphered in place; with
  // kCrc32Kind they enter RunningCrc. An OS failure throws plat::EInOutError.
  virtual int32_t ReadBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind, int32_t count);
  // Writes count bytes (deciphering them in place first when asked). A short
  // write (a full disk) throws E_RAISE "Error writing to file", an OS failure
  // plat::EInOutError; either marks the output as failed, and every later
  // write of the entry throws at once, so nothing lands after a gap. With
  // kCrc32Kind the plain bytes enter RunningCrc.
  virtual int32_t WriteBlock(plat::File& file, uint8_t* buffer, bool decipher, uint8_t crcKind,
                             int32_t count);

  // The CRC-32 accumulator of the entry being written (uncomplemented).
  uint32_t RunningCrc = kCrc32Initial;

  // Test mode: entries are decoded and checked as in an extraction, but
  // nothing is written and nothing on disk is touched for them: no folder is
  // made, no file created, looked up or removed, and what the decoders
  // produce only enters the CRC. Off by default.
  bool TestMode() const { return testMode_; }
  void SetTestMode(bool value) { testMode_ = value; }

  // Bytes of entry data written (in test mode: produced) since the component
  // was made. Any thread may read it while an extraction runs on another.
  int64_t BytesWritten() const { return bytesWritten_.load(std::memory_order_relaxed); }

 protected:
  // Whether the decipher flag means anything for the detected type.
  bool IsZipFamily() const;

  // Deciphers n bytes in place with the running key state, continuing it.
  virtual void DecipherBuffer(uint8_t* buffer, int32_t n) = 0;
  // Tests one password against an entry's 12-byte encryption header (held in
  // header[12..23]; the deciphered bytes go to header[0..11]) and leaves the
  // key state ready for the entry's data when it fits (vlqCrypt.h).
  virtual bool CheckEncryptionHeader(uint8_t* header, uint16_t generalFlag, const std::string& password,
                                     uint16_t modTime, uint32_t crc) = 0;

  plat::File archive_;  // open between OnActivate and OnDeactivate
  plat::File output_;   // the entry being written; at most one at a time
  // A write to the current entry's output failed; cleared as each entry's output opens.
  bool writeFailed_ = false;
  bool testMode_ = false;

 private:
  // Written by the extracting thread only, read by any.
  std::atomic<int64_t> bytesWritten_{0};
};

class TZipCommon : public TReadWriteObj {
 public:
  explicit TZipCommon(TComponent* owner = nullptr);

  // A non-empty value gets "\" separators and a trailing "\"; an empty one
  // becomes the folder of ArchiveFile, or stays empty without one.
  const std::string& ExtractDir() const { return extractDir_; }
  void SetExtractDir(const std::string& value);

  // Patterns selecting entries. Assigning a list first rewrites that list in
  // place ("\" separators, name part only, empty lines dropped) and then
  // copies it; patterns added to FileSpec() directly are used as given.
  TStrings* FileSpec() { return &fileSpec_; }
  const TStrings* FileSpec() const { return &fileSpec_; }
  void SetFileSpec(TStrings& list);

  bool ConfirmOverwrites() const { return confirmOverwrites_; }
  void SetConfirmOverwrites(bool value) { confirmOverwrites_ = value; }
  TOverwriteMode OverwriteMode() const { return overwriteMode_; }
  void SetOverwriteMode(TOverwriteMode value) { overwriteMode_ = value; }
  bool RestoreFileAttr() const { return restoreFileAttr_; }
  void SetRestoreFileAttr(bool value) { restoreFileAttr_ = value; }
  TDateAttribute DateAttribute() const { return dateAttribute_; }
  void SetDateAttribute(TDateAttribute value) { dateAttribute_ = value; }

  // The output path of the current entry.
  const std::string& OutputPath() const { return outputPath_; }

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TOnBegin OnBegin;
  TOnRenameCompressedFile OnRenameCompressedFile;
  TOnEnd OnEnd;
  TOnFileExists OnFileExists;
  TOnProgress OnProgress;
  TOnError OnError;
  TOnGetPassword OnGetPassword;
  TOnGetZipFirstDisk OnGetZipFirstDisk;
  TOnGetZipLastDisk OnGetZipLastDisk;
  TOnGetZipNextDisk OnGetZipNextDisk;
  TOnCorruptZipHeader OnCorruptZipHeader;
  TOnElapsedTime OnElapsedTime;

  // 0, an invalid value or any failure gives 1 January 1980.
  virtual TDateTime DosDateToDateTime(uint32_t dosDateTime);

  // Tells the host through OnError (code 25400 instead while the running
  // extraction is aborted) and throws E_RAISE with the text of the code.
  [[noreturn]] virtual void RaiseError(int32_t ECode, const std::string& FN, const std::string& MsgEx = "",
                                       const std::string& VolumeID = "0");
  // Only tells the host; without an OnError handler it does nothing.
  virtual void ReportError(const std::string& FN, const std::string& MsgEx, const std::string& VolumeID,
                           int32_t ECode);

 protected:
  // Sets the current output path from an entry's normalised name; an empty
  // name gives an empty path. Fills an empty ExtractDir on the way.
  virtual void BuildOutputName(const std::string& entryName);
  // The path of a folder entry's folder (a normalised name) below ExtractDir,
  // built by the same rules as a file's; fills an empty ExtractDir.
  std::string StoredFolderPath(const std::string& folderName);
  // Makes the folder of a folder entry (a normalised name) below ExtractDir,
  // with no event: folders carry no data, and every common extractor
  // recreates empty ones. Nothing is made without UseStoredDirs. A folder
  // that cannot be made is passed over.
  virtual void CreateStoredFolder(const std::string& folderName);
  // Creates the output path's missing folders and the file (truncating an
  // existing one; a read-only one has that attribute cleared and is tried once
  // more). Returns whether `output` is open.
  virtual bool OpenOutput(plat::File& output, const std::string& path, const std::string& entryName);

  // An empty ExtractDir becomes the archive's folder, else the current one.
  void FillExtractDir();

  std::string outputPath_;
  // The folder of the last output file that could be created: it exists, so
  // the next file in the same folder skips the look-up of its folder chain
  // (and makes it after all if that file cannot be created). Cleared by Extract.
  std::string knownFolder_;
  // What the look-up of an existing output may skip. A folder this
  // component made during the run held nothing before it, so a file there
  // exists only if this component wrote it: such a file is looked up, any
  // other file in such a folder is known to be missing. Keys are folded as
  // the platform compares paths (plat::FoldPathKey); written files are kept
  // as hashes, and a collision only costs a look-up. Cleared by Extract.
  // Hosts that share an archive among components give every entry of one
  // path to one component (see TUnZIP::Walk), so no other component writes
  // a file this one looks for.
  std::unordered_set<std::string> madeFolders_;
  std::unordered_set<size_t> writtenInMadeFolders_;
  // Makes a folder chain and notes the folders made.
  void MakeFolders(const std::string& folder);
  // Whether an output file may be there (false only when it cannot).
  bool MayExist(const std::string& path) const;
  // Whether a folder (of an output path) is one this component made during the run.
  bool InMadeFolder(const std::string& folder) const;
  std::string extractDir_;
  TStringList fileSpec_;
  bool confirmOverwrites_ = true;
  TOverwriteMode overwriteMode_ = omOverwrite;
  bool restoreFileAttr_ = true;
  TDateAttribute dateAttribute_ = daFileDate;
};

class TUnBase;

// The per-entry decoder state, wired to one component: input comes from its
// archive file (deciphered when the entry is encrypted), output goes to its
// output file with the CRC kept and progress raised once per block.
class TEntryDecoder final : public TDecoderState {
 public:
  explicit TEntryDecoder(TUnBase& owner) : owner_(owner) {}
  [[noreturn]] void RaiseDecodeError(int32_t code) override;

 protected:
  int32_t ReadInput(uint8_t* buffer, int32_t count) override;
  void WriteOutput(uint8_t* data, int32_t count) override;

 private:
  TUnBase& owner_;
};

class TUnBase : public TZipCommon {
 public:
  explicit TUnBase(TComponent* owner = nullptr);
  ~TUnBase() override;

  // Extracts every selected entry of ArchiveFile and returns how many were
  // begun. Only a missing name (25172), a type that is no archive (25242) or
  // an archive that cannot be opened (25235) leave as E_RAISE; every failure
  // while the archive is processed is reported through the events and ends
  // that entry or the run. Archives and entries of any size are read (Zip64);
  // the count is of entries, so it cannot come near its 32-bit limit.
  int32_t Extract();

  // Every Extract turns cpt80486 into cptAuto; nothing else reads it.
  TCpuType CpuType() const { return cpuType_; }
  void SetCpuType(TCpuType value) { cpuType_ = value; }

  uint8_t ProgressByFile() const { return progressByFile_; }
  uint8_t ProgressByArchive() const { return progressByArchive_; }

  // a * 100 / b rounded half to even, within 0..100; 0 when b <= 0.
  static uint8_t Percent(int64_t a, int64_t b);

 protected:
  friend class TEntryDecoder;

  // The format's reader; runs with the archive open. Never lets an exception out.
  virtual void ExtractArchive() {}

  // Mirrors the abort flag into the decoder state.
  void AbortedChanged() override;

  // The cipher's key state is the decoder state's.
  void DecipherBuffer(uint8_t* buffer, int32_t n) override;
  bool CheckEncryptionHeader(uint8_t* header, uint16_t generalFlag, const std::string& password,
                             uint16_t modTime, uint32_t crc) override;

  // Asks the host about the entry whose output path is current (progress,
  // existing file, OnBegin, renaming). `write` comes back false for an
  // existing file that is kept. False when the run is aborted.
  bool BeginEntry(const std::string& entryName, TDateTime entryDate, bool& write);
  // Dates, closes and sets the attributes of the output file.
  void FinishEntry(plat::File& output, uint32_t entryDosDateTime, uint32_t attributes,
                   const std::string& path);
  // Ends the output of an entry whose data is not all there: when a write
  // failed (reported here as 25136 "Error writing to file") or the run was
  // aborted inside it, the file is closed and removed, so no cut file passes
  // for the entry, and true is returned. Otherwise it does nothing.
  bool DropCutOutput(const std::string& path, bool complete);
  // Computes both percentages and raises OnProgress (after letting pending
  // window messages be processed).
  virtual void UpdateProgress(int64_t entryDone, int64_t entrySize, int64_t archiveTotal);
  // Copies the current entry's stored data from the archive to the output.
  void CopyStored(plat::File& archive, plat::File& output, uint8_t crcKind, bool decipher);
  // Reads up to count bytes of the current entry's data from the archive's
  // position (deciphered when asked); fewer only where the data ends. Every
  // read of entry data (decoders, the stored copy, the encryption header)
  // comes here, so a reader whose data can continue on another disk goes on
  // there in this one place.
  virtual int32_t ReadEntryData(uint8_t* buffer, bool decipher, int32_t count);

  TEntryDecoder& Decoder() { return *decoder_; }

  TvlqFileList fileList_;
  // Progress bases. 64-bit so that the sum of many declared sizes cannot wrap.
  int64_t archiveTotal_ = 0;
  int64_t archiveLeft_ = 0;
  int64_t unpackedLeft_ = 0;
  // Whether the current entry has been reported for decoding past its size.
  bool overrunReported_ = false;
  int32_t latestDate_ = 0;  // newest DOS date-time of the selection (signed compare)
  // ExtractDir's drive, read at the start of Extract.
  plat::TDriveType targetDriveType_ = plat::kDriveUnknown;
  uint64_t targetFreeBytes_ = 0;
  std::string currentPassword_;
  std::string currentVolume_;

 private:
  std::unique_ptr<TEntryDecoder> decoder_;
  // CopyStored's block: a stored entry moves through here, not through the decoder's buffers.
  std::unique_ptr<uint8_t[]> copyBuffer_;
  TCpuType cpuType_ = cptAuto;
  uint8_t progressByFile_ = 0;
  uint8_t progressByArchive_ = 0;
};

}  // namespace vlq
