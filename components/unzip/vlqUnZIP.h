// TUnZIP: the ZIP reader of the extraction component.
//
// A host sets ArchiveFile (which classifies the file at once), ExtractDir,
// FileSpec and the switches, assigns the events it wants and calls Extract.
// Extract then runs ExtractArchive below in two passes over the archive:
//
//   scan     walk the central directory, or the chain of local headers when
//            detection could not verify one, and list every entry FileSpec
//            selects, with the totals that progress and the free-space test
//            need;
//   extract  for each listed entry: read its local header, build the output
//            path, ask the host (BeginEntry), create the file, decode the data
//            by method (stored here, deflate through DecodeDeflate), date it,
//            set its attributes and report the CRC result.
//
// Offsets and sizes are those recorded in the archive, used as they stand,
// 64-bit wide: a field holding the Zip64 marker takes its value from the
// entry's Zip64 extra field, the directory's place from the Zip64 end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlqBase.h"

namespace vlq {

class TUnZIP : public TUnBase {
  VLQ_PUBLISHED(TUnZIP)

 public:
  explicit TUnZIP(TComponent* owner = nullptr);

  // Published interface (inherited):
  //   ArchiveFile, ArcType, ExtractDir, FileSpec, ConfirmOverwrites,
  //   OverwriteMode, CpuType, ZipCmntBufSize, Passwords, PasswordAttempts,
  //   RestoreFileAttr, DateAttribute, UseStoredDirs; the events On...; Extract.

 protected:
  void ExtractArchive() override;

  // One pass of the scan: from start, in the mode headFlag selects, appends
  // the entries the patterns select to the list. Ends quietly at the first
  // record with a wrong signature or at the end of the archive.
  void ScanDirectory(uint8_t headFlag, int64_t start, const std::vector<std::string>& patterns,
                     bool keepScanning);

  // Reads the local header and stored name of a listed entry. False (after
  // reporting 25248) when the signature is wrong; otherwise dataPos is where
  // the entry's data (or its encryption header) begins.
  bool ReadEntryHeader(const TArchiveEntry& item, TLocalHeader& header, std::string& storedName,
                       int64_t& dataPos);

  // Reads a name field of `length` bytes at pos and moves pos past it. NUL
  // bytes become spaces; a name cut short by the end of the file is returned
  // as far as it was read.
  std::string ReadStoredName(int64_t& pos, int32_t length);

  // Sets up the decoder state for the item and decodes its data by method.
  // Decoder failures are reported and discarded here; the closing flush's own
  // failure leaves.
  void DecodeEntry(const TArchiveEntry& item, const std::string& outputPath);

  // The password stage of an encrypted entry, with the archive positioned at
  // its 12-byte encryption header. True when a password fits.
  virtual bool AcceptPassword(const TLocalHeader& header, const std::string& outputPath);

  // The start of a spanned set (atZipMV): gets the right disks in place and
  // gives the number of passes and where the first one starts. False ends the
  // run quietly. Reading spanned sets is not built into this reader yet.
  virtual bool PrepareSpannedRun(int32_t& passCount, int32_t& start);

 private:
  // Reads the extra field of `length` bytes at pos and takes the Zip64 values
  // of the fields that hold their marker (see ReadZip64Values).
  bool ReadZip64Extra(int64_t pos, uint16_t length, bool central, TZip64Values& values);

  // Names of the folder entries the last scan selected, made after it.
  std::vector<std::string> folders_;

  // Reads up to count bytes at pos; returns the count read (0 when pos cannot
  // be reached).
  int32_t ReadAt(int64_t pos, uint8_t* buffer, int32_t count);
};

}  // namespace vlq
