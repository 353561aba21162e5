// Archive type detection: what a file is, where its reader starts, and which
// ZIP records were found.
//
// Detection looks at the first bytes of the file. Executables are probed for
// an appended archive (fixed self-extractor offsets, offsets stored as string
// resources, the end of the DOS image, then a search for the end record or a
// header); other files are classified by their first signature after any
// leading zero bytes, and ZIP archives are checked by following the chain end
// record -> first central header -> its local header (FindEndRecord).
//
// Every read is positioned and bounded by what was actually read, so any
// byte sequence, truncated or hostile, is classified without reading out of
// bounds. Sizes and offsets are 64-bit; an end record whose fields hold the
// Zip64 marker is followed through its locator to the Zip64 end record.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"
#include "vlqMain.h"
#include "vlqTypes.h"

namespace vlq {

class TDiskManager;

// Classifies archiveFile into info: ArcType, ArchiveStart, ArchiveSize,
// HeadFlag and the record copies. The record copies keep their previous
// contents where detection reads nothing new (the end record's signature is
// cleared before the executable ZIP search). The disk manager is asked about
// the archive's drive (removable drives and numbered disks decide atZipMV).
// An I/O failure while reading leaves as plat::EInOutError after the file was
// closed.
void DetectArchiveType(const std::string& archiveFile, int32_t zipCmntBufSize, TDiskManager& disk,
                       TArchiveInfo& info);

// Searches the last zipCmntBufSize + 23 bytes of an open file backwards for
// the end record and follows it to the first central header and its local
// header, reading the Zip64 end record and the first entry's Zip64 values
// where markers call for them. Sets info.HeadFlag to the records found, fills
// the record copies and info.CentralDirOffset; returns the central-directory
// offset when the whole chain checks out, else 0.
int64_t FindEndRecord(plat::File& file, int64_t archiveSize, int32_t zipCmntBufSize, TArchiveInfo& info);

// The steps of detection, one operation each, for the component and tests.
class TArchiveDetector {
 public:
  static constexpr int32_t kBufferSize = 32768;

  TArchiveDetector(const std::string& archiveFile, int32_t zipCmntBufSize, TDiskManager& disk,
                   TArchiveInfo& info);

  void Detect();

  // Classifies 4 signature bytes found at the start of the file (embedded =
  // false) or inside an executable (embedded = true). May query the drive,
  // add hfLocalHeader to HeadFlag, set ArchiveStart or run FindEndRecord.
  TArcType ClassifySignature(const uint8_t* sig, bool embedded);

  // Helpers below expect the file to be open (Detect opens it).
  int64_t FindEndRecord();
  int64_t ScanForLocalHeader();
  int32_t ScanForEmbeddedArchive(int32_t from);
  bool IsUuencoded();
  bool IsTar();

 private:
  void DetectOpen();
  bool DetectExecutable(const uint8_t* head, int32_t headCount);  // false: go on with the ZIP search
  bool ProbeSfxOffsets(const uint8_t* head, int32_t headCount);
  bool ProbeResourceOffsets();
  enum class ImageEnd { Finished, ZipSearch };
  ImageEnd ProbeDosImageEnd(const uint8_t* head, int32_t headCount);
  void ZipSearch();
  void DetectOther(const uint8_t* head, int32_t headCount);

  bool Removable() const;
  bool EndsSpannedSet() const;
  void QueryDrive();
  // Reads up to count bytes at offset; -1 when positioning fails.
  int32_t ReadAt(int64_t offset, uint8_t* buffer, int32_t count);

  std::string archiveFile_;
  int32_t zipCmntBufSize_;
  TDiskManager& disk_;
  TArchiveInfo& info_;
  plat::File file_;
};

// The integer in a string resource of an executable, as its "at most 5
// characters" form is read: optional sign, then decimal digits or "$"/"0x"
// and hex digits. False when the text is no integer.
bool ParseResourceInteger(const std::string& text, int32_t& value);

}  // namespace vlq
