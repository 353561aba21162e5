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
//   extract  make the selected folder entries' folders (no events), then for
//            each listed entry: read its local header, build the output
//            path, ask the host (BeginEntry), create the file, decode the data
//            by method (stored here, deflate through DecodeDeflate), date it,
//            set its attributes and report the CRC result.
//
// What a trusted extractor must not take on faith is checked on the way: an
// entry whose header or data lies in bytes another entry of the pass already
// took is reported (25108) and not extracted again; no entry writes more than
// its declared size (25109 when its data decodes to more); an entry whose
// output falls short of its declared size fails its CRC check.
//
// Offsets and sizes are those recorded in the archive, used as they stand,
// 64-bit wide: a field holding the Zip64 marker takes its value from the
// entry's Zip64 extra field, the directory's place from the Zip64 end record.
#pragma once

#include <cstdint>
#include <functional>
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

  // Receives each entry of a listing; folder entries come with folder set.
  using TListSink = std::function<void(const TArchiveEntry& item, bool folder)>;

  // Walks the archive exactly as Extract does (same detection, selection,
  // events and errors) but makes no folder and writes no file: every selected
  // entry, folders included, goes to `listed` in the order of the walk.
  // Returns how many were listed.
  int32_t List(const TListSink& listed);

 protected:
  void ExtractArchive() override;

  // One pass of the scan: from start, in the mode headFlag selects, appends
  // the entries the patterns select to the list and notes the selected
  // folder entries (a DOS folder bit or a name ending in a separator). Ends
  // quietly at the end of the file or at the record that follows the last
  // entry (end record, central header, ...); any other record ends it with
  // 25108 "Bad file header" for the archive, MsgEx "offset N". A selected
  // entry whose Zip64 value is missing is reported (25108, its name) and
  // passed over.
  void ScanDirectory(uint8_t headFlag, int64_t start, const std::vector<std::string>& patterns,
                     bool keepScanning);

  // Reads the local header and stored name of a listed entry. False after
  // reporting 25108 with the entry's name when no header can be read at its
  // offset, or 25248 when the signature is wrong; otherwise dataPos is where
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

  // Whether this component writes the listed entry whose local header was
  // just read (its stored name as read there) and whose bytes the pass has
  // claimed. An entry it does not take is passed over without an event, as if
  // FileSpec had not selected it, after every check of the walk; so several
  // components on as many threads can share one archive's entries, each
  // walking it whole. This component takes every entry.
  virtual bool TakesEntry(const TArchiveEntry& item, const std::string& storedName) { return true; }

  // The password stage of an encrypted entry, with the archive positioned at
  // its 12-byte encryption header. True when a password fits.
  virtual bool AcceptPassword(const TLocalHeader& header, const std::string& outputPath);

  // --- Spanned sets (atZipMV); the design note is in vlqUnZIPSpan.cpp. ---

  // The start of a spanned run: gets the last disk's end record and then the
  // first disk in place, and gives where the first pass starts (after the
  // spanning marker). False ends the run quietly; a first disk that starts
  // with neither the marker nor a local header raises 25108.
  virtual bool PrepareSpannedRun(int64_t& start);
  // Closes the archive and opens `name` on the disk now in the drive; the
  // walk's end becomes that file's size. Floppy sets also read the volume.
  bool ReopenVolume(const std::string& name);
  // Gets the first disk into the drive (OnGetZipFirstDisk), or finds it there.
  bool AskFirstDisk();
  // Whether the last detection saw the first disk of the set.
  bool FirstDiskInDrive() const;
  // Gets the disk with the end record (OnGetZipLastDisk), then the first one.
  bool AskLastDisk();
  // For a set whose end record was not seen at detection: reads the drive and
  // asks for the last disk, with the end-record window at 32 000.
  bool PrepareSpannedRead();
  // The current disk has ended inside an entry, or a pass needs the next
  // disk: brings the next disk of the set (asked for, or the next part file)
  // and reopens the archive there. True when reading goes on; false leaves
  // Aborted set, which ends the run.
  bool NextDiskWanted();
  // Where the next pass starts, after the pass over disk walkDisk whose walk
  // ended at offset walkEnd_ of that disk: brings the disk that holds that
  // offset into the drive. False when no pass follows.
  bool NextPassStart(int32_t walkDisk, int64_t& start);
  // The file that holds disk `index` (0-based) of a split set: name.z01,
  // name.z02, ... and the archive's own name for the last one.
  std::string SplitPartName(int32_t index) const;

  // Reads on across a disk end while the current entry's data may cross it.
  int32_t ReadEntryData(uint8_t* buffer, bool decipher, int32_t count) override;

  // Where the last ScanDirectory stopped: the offset just past the data of
  // the last record it stepped over or listed, and whether it stopped for
  // good (a record that is no header, a header cut by the volume's end, the
  // one selected name found) rather than by stepping past the volume's end.
  int64_t walkEnd_ = 0;
  bool walkFinal_ = true;

  // Spanned run state.
  int32_t currentDisk_ = 0;           // disk number of the volume now open (its label's, or the ordinal)
  bool spanned_ = false;              // this run reads a spanned set
  bool splitFiles_ = false;           // ... whose disks are part files next to the archive
  bool crossingAllowed_ = false;      // the entry being read may continue on the next disk
  int32_t diskIndex_ = 0;             // 0-based position of the open volume in the set
  int32_t lastDisk_ = 0;              // position of the last volume (the end record's disk number)
  std::vector<int64_t> volumeSizes_;  // sizes of the volumes opened so far, by position

 private:
  // Reads the extra field of `length` bytes at pos and takes the Zip64 values
  // of the fields that hold their marker (see ReadZip64Values).
  bool ReadZip64Extra(int64_t pos, uint16_t length, bool central, TZip64Values& values);

  // Names of the folder entries the last scan selected, made after it.
  std::vector<std::string> folders_;
  // Set while List runs: the scan hands its entries here and nothing is extracted.
  const TListSink* listSink_ = nullptr;
  int32_t listed_ = 0;

  // Reads up to count bytes at pos; returns the count read (0 when pos cannot
  // be reached).
  int32_t ReadAt(int64_t pos, uint8_t* buffer, int32_t count);
};

}  // namespace vlq
