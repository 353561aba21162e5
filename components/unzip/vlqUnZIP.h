// TUnZIP: the ZIP reader of the extraction component.
//
// A host sets ArchiveFile (which classifies the file at once), ExtractDir,
// FileSpec and the switches, assigns the events it wants and calls Extract.
// Extract runs ExtractArchive below, one pass over the archive (one per disk
// of a spanned set), each in two steps:
//
//   walk     scan the central directory, or the chain of local headers when
//            detection could not verify one, and list every entry FileSpec
//            selects, with the totals that progress and the free-space test
//            need; then, entry by entry in archive order, read the local
//            header, check that its bytes are its own, and build the output
//            path (WalkEntry). Each report is raised at its place in that order.
//   extract  for each walked entry: ask the host (the existing file, OnBegin,
//            the password), then create the file, decode the data by method,
//            check the CRC, date it and set its attributes (ExtractEntry).
//
// A serial Extract does both steps entry by entry. A host that shares one
// archive among threads walks it once (Walk) on one component and feeds the
// walked entries to other components of the same archive (ExtractWalked),
// which only extract: no second detection, no second walk, and every output
// path is the one the walk built.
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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vlqBase.h"

namespace vlq {

// One entry as the walk hands it on: listed, its local header read, its bytes
// found to be its own, its output path built.
struct TWalkedEntry {
  TArchiveEntry Item;      // as the directory (or the chain of local headers) lists it
  TLocalHeader Header;     // as read at the entry's offset: the flags and date the entry is written by
  std::string StoredName;  // the local header's name as stored; a folder entry's normalised name
  std::string OutputPath;  // what the entry writes, built from StoredName (a folder entry: its folder)
  int64_t DataPos = 0;     // where its data, or its encryption header, begins
  bool Folder = false;     // a selected folder entry: only made, before any file of its pass
};

// Where a component that extracts walked entries gets them, and whom it tells
// when an entry's questions are settled. Next and Settled are called on the
// extracting component's thread.
class TEntryFeed {
 public:
  virtual ~TEntryFeed() = default;
  // The next entry to extract, or null when there is none; it stays valid
  // until the next call.
  virtual const TWalkedEntry* Next() = 0;
  // The host has been asked all an entry asks (the existing file, OnBegin and
  // the rename, the password) and its data is about to be written, or not;
  // `stops` when the run ends with this entry (a password that never fitted,
  // an abort), as a serial Extract would end there.
  virtual void Settled(const TWalkedEntry& entry, bool stops) {}
};

// The spans of the archive the entries of a pass have taken so far. Spans
// that touch are kept as one, so an archive whose entries follow each other
// holds a single span however many entries it has.
class TClaimedSpans {
 public:
  // Whether [from, to) meets a span taken before.
  bool Overlaps(int64_t from, int64_t to) const;
  // Takes [from, to), which meets no span taken before.
  void Add(int64_t from, int64_t to);

 private:
  std::map<int64_t, int64_t> spans_;  // start -> end, disjoint, never touching
};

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

  // Receives each walked entry in archive order: a pass's selected folders
  // first, then its entries.
  using TWalkSink = std::function<void(TWalkedEntry&& entry)>;

  // Walks the archive exactly as Extract does (the same detection, selection,
  // checks, events and errors, each report at its place in the order) but
  // makes no folder, asks nothing about an entry and writes no file: each
  // walked entry goes to `walked`. Returns how many entries were walked.
  int32_t Walk(const TWalkSink& walked);

  // Extracts entries another component walked from the same archive (see
  // AdoptDetection), as `feed` hands them out: folders are made, every other
  // entry is asked about, written and checked as Extract would, with the
  // same events. Returns how many entries were begun. ProgressByArchive
  // stays 0: the run's progress is the host's, which sees every component
  // (BytesWritten). A spanned set is refused (25242): its disks come one at a
  // time, in order.
  int32_t ExtractWalked(TEntryFeed& feed);

  // Makes this component try, and add to, the passwords of `other` (its
  // candidates and the one that fitted last) instead of its own, as one
  // component extracting all the entries would: a password given for one
  // entry is the first tried for the next, whichever component has it. The
  // password stages of components that share so take turns, so only one
  // OnGetPassword is raised at a time.
  void SharePasswordsWith(TUnZIP& other);

 protected:
  void ExtractArchive() override;

  // How a walked entry's questions ended.
  enum class TEntryStage {
    kWrite,    // its data is to be written
    kSkipped,  // an existing file is kept
    kRefused,  // no password fitted
    kStop,     // the run was aborted
  };

  // The start of a run: where the first pass starts and how it walks. False
  // when the run ends before any pass (a refused corrupt header, a spanned
  // set whose first disk never came).
  bool StartRun(int64_t& start, uint8_t& headFlag);
  // One pass: the scan, then each listed entry walked and, unless the run
  // only walks, extracted. False when the run stops.
  bool RunPass(uint8_t headFlag, int64_t start, const std::vector<std::string>& patterns, bool keepScanning);
  // Reads the local header of a listed entry and claims its bytes. False
  // after reporting an entry that cannot be read or whose bytes another
  // entry took.
  bool WalkEntry(const TArchiveEntry& item, TClaimedSpans& claimed, TWalkedEntry& entry);
  // Asks the host about a walked entry (BeginEntry, then the password stage
  // of an encrypted one, which leaves the archive at its data).
  TEntryStage AskAboutEntry(const TWalkedEntry& entry);
  // The same for the entry whose output path is already the current one.
  TEntryStage AskAboutCurrentEntry(const TWalkedEntry& entry);
  // Writes an entry whose questions ended at `stage` (kWrite or kRefused):
  // decoding, the CRC check, its date and attributes, OnEnd. False when the
  // run ends here (no password fitted and the host was asked for one).
  bool WriteEntry(const TWalkedEntry& entry, TEntryStage stage);
  // Both of the above, for a serial run, which hands the entry over (its
  // output path becomes the current one). False when the run stops.
  bool ExtractEntry(TWalkedEntry& entry);
  // The run of ExtractWalked.
  void ExtractFed();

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

  // One record of the scan as read: what it lists, and how far the scan
  // steps past its name to the next record.
  struct TWalkRecord {
    TArchiveEntry item;
    std::string name;  // as stored; empty for a volume label
    bool folder = false;
    bool valuesRead = true;  // false: a Zip64 marker without its value
    TZip64Values values;
    uint32_t dosDateTime = 0;
    int64_t skipAfterName = 0;
  };
  // Reads the record whose fixed part is `record` (read at pos - its size);
  // moves pos past its name.
  void ReadWalkRecord(const uint8_t* record, bool central, int64_t& pos, TWalkRecord& r);
  // Takes a record the patterns select: to the listing, the folders, or the
  // entry list after the checks a listed entry must pass (each failure
  // reported). False when the scan ends with it (the one name asked for).
  bool TakeWalkRecord(TWalkRecord& r, const std::vector<std::string>& patterns, bool keepScanning);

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

  // The password stage of an encrypted entry, with the archive positioned at
  // its 12-byte encryption header. True when a password fits.
  virtual bool AcceptPassword(const TLocalHeader& header, const std::string& outputPath);
  // Tries `current`, then each candidate, then asks OnGetPassword; a password
  // the host gave that fits goes first among the candidates.
  bool FindPassword(const std::function<bool(const std::string&)>& fits, const std::string& outputPath,
                    std::string& current, std::vector<std::string>& candidates);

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
  // Set while Walk runs: walked entries go here instead of being extracted.
  const TWalkSink* walkSink_ = nullptr;
  int32_t walked_ = 0;
  // Set while ExtractWalked runs: entries come from here instead of a walk.
  TEntryFeed* feed_ = nullptr;
  // Passwords shared with other components (SharePasswordsWith).
  struct TSharedPasswords {
    std::mutex lock;
    std::string current;
    std::vector<std::string> list;
  };
  std::shared_ptr<TSharedPasswords> sharedPasswords_;

  // Reads up to count bytes at pos; returns the count read (0 when pos cannot
  // be reached).
  int32_t ReadAt(int64_t pos, uint8_t* buffer, int32_t count);
};

}  // namespace vlq
