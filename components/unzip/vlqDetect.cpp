#include "vlqDetect.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "vlqDiskMan.h"
#include "vlqGbls.h"

namespace vlq {
namespace {

// Fixed offsets at which known self-extractor stubs end, each with the file
// length the stub needs before the probe looks there.
struct SfxProbe {
  int32_t offset;
  int32_t minSize;  // the file must be longer than this
  bool walkLocal;   // the found start is a local header walk (HeadFlag hfLocalHeader)
};
constexpr SfxProbe kSfxProbes[] = {
    {7612, 7616, true},
    {15770, 15774, true},
    {25661, 25665, false},
};

// ArchiveStart of the formats other than ZIP counts bytes from 1: this is the
// file's first byte, the value detection starts from and falls back to.
constexpr int32_t kStartOfFile = 1;
// What a positioned read gives when the position cannot be reached.
constexpr int32_t kReadFailed = -1;
// Where the reader of one known self-extracting ARC stub starts.
constexpr int32_t kArcSfxStart = 7717;
// The DOS header counts the image in pages of 512 bytes.
constexpr int64_t kDosPageSize = 512;
// Where the search for an archive inside an executable begins.
constexpr int32_t kEmbeddedScanFrom = 17000;

constexpr int32_t kHeadRead = 32767;        // bytes read from the start
constexpr int32_t kLocalScanFrom = 25000;   // ScanForLocalHeader's fallback window
constexpr int32_t kEmbeddedScanBlocks = 6;  // ScanForEmbeddedArchive reads at most this many blocks
constexpr int32_t kUuencodeWindow = 2500;
constexpr int32_t kTarBlock = 512;
constexpr int32_t kResourceStringIds = 4;
constexpr size_t kResourceStringMax = 5;

constexpr uint16_t Word(char lo, char hi) {
  return static_cast<uint16_t>(static_cast<uint8_t>(lo) | (static_cast<uint8_t>(hi) << 8));
}

// Reads up to count bytes from the file's position; fewer only at its end.
// The platform returns short counts only at the end of the file; the loop
// makes sure that a short read in the middle cannot be taken for the end.
int32_t ReadFully(plat::File& file, uint8_t* buffer, int32_t count) {
  int32_t got = 0;
  while (got < count) {
    const size_t n = file.Read(buffer + got, static_cast<size_t>(count - got));
    if (n == 0) break;
    got += static_cast<int32_t>(n);
  }
  return got;
}

// The same from offset; kReadFailed when the position cannot be reached.
int32_t ReadFullyAt(plat::File& file, int64_t offset, uint8_t* buffer, int32_t count) {
  if (offset < 0 || file.Seek(offset) != offset) return kReadFailed;
  return ReadFully(file, buffer, count);
}

bool IsLocalSig(const uint8_t* p) {
  return GetU32(p) == kLocalHeaderSig;
}

// Copies what a record read delivered over the record's current bytes: a
// short read replaces only the bytes that came, the rest stay as they were.
template <typename Record>
void OverlayRecord(Record& record, const uint8_t* bytes, int32_t count) {
  uint8_t raw[Record::kSize];
  record.Write(raw);
  std::memcpy(raw, bytes, static_cast<size_t>(std::clamp(count, 0, Record::kSize)));
  record = Record::Parse(raw);
}

std::string UpperExtension(const std::string& path) {
  const std::string name = NamePart(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

}  // namespace

bool ParseResourceInteger(const std::string& text, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    v = v * base + digit;
    if (v > INT32_MAX) return false;  // five characters never get here; longer texts are not integers
  }
  value = static_cast<int32_t>(negative ? -v : v);
  return true;
}

TArchiveDetector::TArchiveDetector(const std::string& archiveFile, int32_t zipCmntBufSize, TDiskManager& disk,
                                   TArchiveInfo& info)
    : archiveFile_(archiveFile), zipCmntBufSize_(zipCmntBufSize), disk_(disk), info_(info) {}

bool TArchiveDetector::Removable() const {
  return disk_.DriveType() == plat::kDriveRemovable;
}

void TArchiveDetector::QueryDrive() {
  disk_.SetDrive(DriveOfPath(archiveFile_));
}

int32_t TArchiveDetector::ReadAt(int64_t offset, uint8_t* buffer, int32_t count) {
  return ReadFullyAt(file_, offset, buffer, count);
}

void TArchiveDetector::Detect() {
  if (archiveFile_.empty()) {
    info_.ArcType = atNA;
    return;
  }
  info_.ArcType = atFileOpenErr;
  QueryDrive();
  file_ = plat::File::OpenRead(archiveFile_);
  if (!file_) return;
  // The file closes on every way out, an exception of a read included.
  struct Closer {
    plat::File& f;
    ~Closer() {
      try {
        f.Close();
      } catch (...) {
        // A read-only handle has nothing to lose on a failed close.
      }
    }
  } closer{file_};
  DetectOpen();
  if (info_.ArcType == atZip && UpperExtension(archiveFile_) == ".JAR") info_.ArcType = atJar;
}

void TArchiveDetector::DetectOpen() {
  info_.ArchiveStart = kStartOfFile;
  const int64_t size = file_.Size();
  if (size < 0) {
    info_.ArchiveSize = 0;
    return;
  }
  info_.ArchiveSize = size;
  info_.HeadFlag = 0;
  if (info_.ArchiveSize <= 19) return;

  std::vector<uint8_t> head(kBufferSize, 0);
  const int32_t got = ReadAt(0, head.data(), kHeadRead);
  const int32_t headCount = std::max(got, 0);

  if (headCount >= 2 && head[0] == 'M' && head[1] == 'Z') {
    info_.ArcType = atUnknown;
    if (!DetectExecutable(head.data(), headCount)) ZipSearch();
    return;
  }
  DetectOther(head.data(), headCount);
}

// ---------------------------------------------------------------------------
// Executables

bool TArchiveDetector::DetectExecutable(const uint8_t* head, int32_t headCount) {
  if (ProbeSfxOffsets(head, headCount)) return true;
  if (ProbeResourceOffsets()) return true;
  return ProbeDosImageEnd(head, headCount) == ImageEnd::Finished;
}

bool TArchiveDetector::ProbeSfxOffsets(const uint8_t* head, int32_t headCount) {
  info_.ArcType = atZipExe;
  for (const SfxProbe& probe : kSfxProbes) {
    if (info_.ArchiveSize <= probe.minSize) continue;
    // Every probe offset lies inside the bytes read from the start.
    if (probe.offset + 4 > headCount || !IsLocalSig(head + probe.offset)) continue;
    info_.ArchiveStart = probe.offset;
    if (probe.walkLocal) info_.HeadFlag = hfLocalHeader;
    return true;
  }
  info_.ArcType = atNA;
  return false;
}

bool TArchiveDetector::ProbeResourceOffsets() {
  for (uint32_t id = 1; id <= kResourceStringIds; ++id) {
    std::optional<std::string> text = plat::LoadStringResource(archiveFile_, id);
    if (!text) return false;
    if (text->size() > kResourceStringMax) text->resize(kResourceStringMax);
    int32_t offset = 0;
    if (!ParseResourceInteger(*text, offset) || offset >= info_.ArchiveSize) return false;
    uint8_t sig[4] = {};
    if (ReadAt(offset, sig, 4) < 4) continue;  // a failed seek or a short read: next id
    const TArcType type = ClassifySignature(sig, true);
    if (type != atUnknown) {
      info_.ArcType = type;
      info_.ArchiveStart = offset;
      info_.HeadFlag = hfLocalHeader;
      return true;
    }
  }
  return false;
}

TArchiveDetector::ImageEnd TArchiveDetector::ProbeDosImageEnd(const uint8_t* head, int32_t headCount) {
  if (headCount < 6) return ImageEnd::ZipSearch;
  // Pages of 512 bytes (the last one partly used) at byte 4, bytes in the last page at byte 2.
  const int64_t pages = GetU16(head + 4);
  const int64_t lastPage = GetU16(head + 2);
  const int64_t offset = (pages - 1) * kDosPageSize + lastPage;
  if (offset <= 0 || offset + 4 >= info_.ArchiveSize) return ImageEnd::ZipSearch;

  uint8_t sig[4] = {};
  if (ReadAt(offset, sig, 4) == kReadFailed) {
    info_.ArcType = atFileOpenErr;
    return ImageEnd::Finished;
  }
  // An ARJ self-extractor's header starts with 0x60 0xEA, two bytes after the image.
  const int64_t header = (sig[2] == 0x60 && sig[3] == 0xEA) ? offset + 2 : offset;
  info_.ArchiveStart = static_cast<int32_t>(header + kStartOfFile);
  if (int64_t{info_.ArchiveStart} + 4 >= info_.ArchiveSize) return ImageEnd::ZipSearch;

  std::memset(sig, 0, sizeof sig);
  if (ReadAt(header, sig, 4) == kReadFailed) return ImageEnd::Finished;
  if (IsLocalSig(sig)) return ImageEnd::ZipSearch;
  const TArcType type = ClassifySignature(sig, true);
  if (IsArchiveType(type)) {
    info_.ArcType = type;
    return ImageEnd::Finished;
  }
  return ImageEnd::ZipSearch;
}

void TArchiveDetector::ZipSearch() {
  info_.EndRecord.Signature = 0;
  info_.ArchiveStart = FindEndRecord();
  if (info_.ArchiveStart > 0) {
    info_.ArcType = atZipExe;
    return;
  }
  if (info_.EndRecord.Signature == kEndRecordSig) {
    info_.ArchiveStart = ScanForLocalHeader();
    if (info_.ArchiveStart > 0) info_.ArcType = atZipExe;
    return;
  }
  info_.ArchiveStart = ScanForEmbeddedArchive(kEmbeddedScanFrom);
}

// ---------------------------------------------------------------------------
// Other files

void TArchiveDetector::DetectOther(const uint8_t* head, int32_t headCount) {
  int32_t zeros = 0;
  while (zeros < headCount && head[zeros] == 0) ++zeros;
  uint8_t sig[4] = {};
  for (int32_t k = 0; k < 4 && zeros + k < headCount; ++k) sig[k] = head[zeros + k];
  info_.ArcType = ClassifySignature(sig, false);

  const bool aceMark = headCount >= 14 && std::memcmp(head + 7, "**ACE**", 7) == 0;
  const TArcType t = info_.ArcType;
  if (t == atZip || t == atZipExe || t == atJar) {
    info_.ArchiveStart = FindEndRecord();
    if (info_.ArchiveStart == 0) {
      info_.ArchiveStart = zeros;
      info_.HeadFlag |= hfLocalHeader;
    }
    if ((Removable() && !(info_.HeadFlag & hfEndRecord)) || (t == atZip && EndsSpannedSet()))
      info_.ArcType = atZipMV;
  } else if (t != atZipMV && aceMark) {
    info_.ArcType = atACE;
  }
  if (IsArchiveType(info_.ArcType)) return;

  if (Removable() && disk_.DiskNumber() > 0) {
    // The last disk of a spanned set: its first bytes are the middle of some entry.
    info_.ArchiveStart = FindEndRecord();
    if (info_.HeadFlag < hfLocalHeader) info_.ArcType = atZipMV;
    return;
  }
  if (aceMark) {
    info_.ArcType = atACE;
  } else if (IsUuencoded()) {
    info_.ArcType = atUue;
  } else if (IsTar()) {
    info_.ArcType = atTar;
  } else {
    info_.ArchiveStart = FindEndRecord();
    const uint8_t hf = info_.HeadFlag;
    if ((hf & hfLocalHeader) && (hf & hfEndRecord)) {
      info_.ArcType = atZip;  // a ZIP archive behind leading data
    } else if ((hf & hfEndRecord) && Removable()) {
      info_.ArcType = atZipMV;
    }
    if (EndsSpannedSet()) info_.ArcType = atZipMV;
  }
}

// The last part of a set split into files (name.zip beside name.z01, ...),
// also on a drive whose disks cannot be changed: its end record names a disk
// after the first, so its offsets are not this file's.
bool TArchiveDetector::EndsSpannedSet() const {
  return (info_.HeadFlag & hfEndRecord) != 0 && info_.EndRecord.ThisDisk > 0;
}

TArcType TArchiveDetector::ClassifySignature(const uint8_t* sig, bool embedded) {
  const uint32_t value = GetU32(sig);
  const uint16_t low = GetU16(sig);
  const uint16_t high = GetU16(sig + 2);
  if (sig[0] == 'P' && sig[1] == 'K') {
    if (value == kSpanMarkerSig) {
      QueryDrive();
      info_.HeadFlag |= hfLocalHeader;
      return Removable() ? atZipMV : atZip;
    }
    if (value == kCentralHeaderSig) {
      QueryDrive();
      if (!Removable()) return atNA;
      FindEndRecord();
      return atZipMV;
    }
    if (sig[2] == 'G' && sig[3] == '4') return atNA;
    return embedded ? atZipExe : atZip;
  }
  if (std::memcmp(sig, "MSCF", 4) == 0) return embedded ? atUnsupported : atCab;
  if (sig[0] == 'B' && sig[1] == 'H' && sig[2] == 0x05 && sig[3] == 0x07) return embedded ? atBhExe : atBh;
  if (value == 0x8C655D13u) return embedded ? atUnsupported : atMsGZ;
  if (low == Word('H', 'A')) return embedded ? atUnsupported : atHa;
  switch (low) {
    case 0x8B1F:
    case 0x9D1F:
    case 0x9E1F:
    case 0x1E1F:
    case 0x2125:
    case 0xA01F:
      return embedded ? atUnsupported : atGZip;
    case 0xEA60:
      return embedded ? atArjExe : atArj;
    default:
      break;
  }
  if (low == Word('Z', 'O')) return embedded ? atUnsupported : atZoo;
  if (high == Word('-', 'l')) return embedded ? atLhaExe : atLha;
  if (std::memcmp(sig, "Rar!", 4) == 0) return embedded ? atRarExe : atRar;
  switch (low) {
    case 0x0A1A:
    case 0x0B1A:
      return embedded ? atPakExe : atPak;
    case 0x1E1A:
    case 0x021A:
      return embedded ? atUnsupported : atArc;
    case 0x081A:
    case 0x091A:
      return embedded ? atArcExe : atArc;
    case 0x92B7:
    case 0xDFB7:
      info_.ArchiveStart = kArcSfxStart;
      return atArcExe;
    default:
      return atUnknown;
  }
}

// ---------------------------------------------------------------------------
// ZIP record search

int64_t TArchiveDetector::FindEndRecord() {
  return vlq::FindEndRecord(file_, info_.ArchiveSize, zipCmntBufSize_, info_);
}

namespace {

bool HoldsZip64Marker(const TEndRecord& r) {
  return r.ThisDisk == kZip64Marker16 || r.CentralDirDisk == kZip64Marker16 ||
         r.EntriesThisDisk == kZip64Marker16 || r.EntriesTotal == kZip64Marker16 ||
         r.CentralDirSize == kZip64Marker32 || r.CentralDirOffset == kZip64Marker32;
}

}  // namespace

int64_t FindEndRecord(plat::File& file, int64_t archiveSize, int32_t zipCmntBufSize, TArchiveInfo& info) {
  const int64_t size = archiveSize;
  const int64_t wanted = int64_t{zipCmntBufSize} + TEndRecord::kSize + 1;
  int64_t window;
  if (wanted <= size)
    window = wanted;
  else if (zipCmntBufSize == 0)
    window = TEndRecord::kSize + 1;
  else if (size > TArchiveDetector::kBufferSize)
    window = TArchiveDetector::kBufferSize;
  else
    window = size - 1;

  info.HeadFlag = 0;
  info.CentralDirOffset = 0;
  if (window >= size || window <= 0) return 0;

  const int64_t windowStart = size - window;
  std::vector<uint8_t> buffer(static_cast<size_t>(window) + 1, 0);
  const int32_t got = ReadFullyAt(file, windowStart, buffer.data(), static_cast<int32_t>(window));
  if (got == kReadFailed) return 0;

  // Index 0 of the window is never tested, so a record that starts exactly
  // window bytes before the end is not found.
  std::optional<int32_t> found;
  for (int32_t i = got - (TEndRecord::kSize - 1); i >= 1; --i) {
    if (GetU32(buffer.data() + i) == kEndRecordSig) {
      found = i;
      break;
    }
  }
  if (!found) return 0;

  uint8_t raw[TCentralHeader::kSize] = {};
  int32_t n = ReadFullyAt(file, windowStart + *found, raw, TEndRecord::kSize);
  if (n < 0) return 0;
  OverlayRecord(info.EndRecord, raw, n);
  if (n < TEndRecord::kSize || info.EndRecord.Signature != kEndRecordSig) return 0;
  info.HeadFlag |= hfEndRecord;

  int64_t centralOffset = info.EndRecord.CentralDirOffset;
  info.Zip64EndRecord.Signature = 0;
  if (HoldsZip64Marker(info.EndRecord)) {
    // The locator sits right before the end record and leads to the Zip64
    // end record, whose values stand in for the marked ones.
    const int64_t endRecordPos = windowStart + *found;
    uint8_t raw64[TZip64EndRecord::kSize] = {};
    if (ReadFullyAt(file, endRecordPos - TZip64Locator::kSize, raw64, TZip64Locator::kSize) ==
        TZip64Locator::kSize) {
      const TZip64Locator locator = TZip64Locator::Parse(raw64);
      if (locator.Signature == kZip64LocatorSig && locator.EndRecordOffset < static_cast<uint64_t>(size) &&
          ReadFullyAt(file, static_cast<int64_t>(locator.EndRecordOffset), raw64, TZip64EndRecord::kSize) ==
              TZip64EndRecord::kSize &&
          GetU32(raw64) == kZip64EndRecordSig)
        info.Zip64EndRecord = TZip64EndRecord::Parse(raw64);
    }
    if (info.Zip64EndRecord.Signature == kZip64EndRecordSig &&
        info.EndRecord.CentralDirOffset == kZip64Marker32 &&
        info.Zip64EndRecord.CentralDirOffset < static_cast<uint64_t>(size))
      centralOffset = static_cast<int64_t>(info.Zip64EndRecord.CentralDirOffset);
  }
  info.CentralDirOffset = centralOffset;
  n = ReadFullyAt(file, centralOffset, raw, TCentralHeader::kSize);
  if (n < 0) return 0;
  OverlayRecord(info.CentralHeader, raw, n);
  if (n < TCentralHeader::kSize || info.CentralHeader.Signature != kCentralHeaderSig) return 0;
  info.HeadFlag |= hfCentralHeader;

  const TCentralHeader& first = info.CentralHeader;
  TZip64Values values{first.UncompressedSize, first.CompressedSize, first.LocalHeaderOffset,
                      first.DiskNumberStart};
  if (NeedsZip64Extra(first.UncompressedSize, first.CompressedSize, first.LocalHeaderOffset,
                      first.DiskNumberStart)) {
    std::vector<uint8_t> extra(first.ExtraLength, 0);
    const int32_t got = ReadFullyAt(file, centralOffset + TCentralHeader::kSize + first.NameLength,
                                    extra.data(), static_cast<int32_t>(extra.size()));
    ReadZip64Values(extra.data(), got > 0 ? static_cast<size_t>(got) : 0, true, values);
  }
  n = ReadFullyAt(file, static_cast<int64_t>(values.LocalHeaderOffset), raw, TLocalHeader::kSize);
  if (n < 0) return 0;
  OverlayRecord(info.LocalHeader, raw, n);
  if (n < TLocalHeader::kSize || info.LocalHeader.Signature != kLocalHeaderSig) return 0;
  info.HeadFlag |= hfLocalHeader;
  return centralOffset;
}

int64_t TArchiveDetector::ScanForLocalHeader() {
  info_.ArcType = atUnknown;
  FindEndRecord();
  const int64_t dirOffset = info_.CentralDirOffset;
  if ((info_.HeadFlag & hfEndRecord) && dirOffset > 0 && dirOffset < info_.ArchiveSize) {
    uint8_t raw[TCentralHeader::kSize] = {};
    const int32_t n = ReadAt(dirOffset, raw, TCentralHeader::kSize);
    if (n > 0) OverlayRecord(info_.CentralHeader, raw, n);
    if (n == TCentralHeader::kSize && GetU32(raw) == kCentralHeaderSig) return dirOffset;
  }
  if (info_.ArchiveSize <= kLocalScanFrom) return 0;
  std::vector<uint8_t> block(kBufferSize, 0);
  const int32_t got = ReadAt(kLocalScanFrom, block.data(), kBufferSize);
  for (int32_t i = 0; i + 4 <= got; ++i) {
    if (IsLocalSig(block.data() + i)) {
      info_.HeadFlag = hfLocalHeader;
      return kLocalScanFrom + i;
    }
  }
  return 0;
}

int32_t TArchiveDetector::ScanForEmbeddedArchive(int32_t from) {
  info_.ArcType = atUnknown;
  if (info_.ArchiveSize <= from) return 0;
  std::vector<uint8_t> block(kBufferSize, 0);
  if (ReadAt(from, block.data(), 0) == kReadFailed) return 0;
  int64_t blockStart = from;
  for (int32_t b = 0; b < kEmbeddedScanBlocks; ++b) {
    // Blocks follow one another; a marker across two of them is not seen.
    const int32_t got = ReadFully(file_, block.data(), kBufferSize);
    if (got == 0) break;
    for (int32_t i = 0; i < got; ++i) {
      const uint8_t* p = block.data() + i;
      const int64_t at = blockStart + i;
      if (p[0] == '-' && i + 4 < got && p[1] == 'l' && p[2] == 'h' && p[4] == '-' &&
          info_.ArchiveSize - at > 5) {
        info_.ArcType = atLhaExe;
        return static_cast<int32_t>(at - 1);
      }
      if (i + 4 <= got && IsLocalSig(p)) {
        info_.ArcType = atZipExe;
        info_.HeadFlag = hfLocalHeader;
        return static_cast<int32_t>(at);
      }
      if (i + 4 <= got && std::memcmp(p, "Rar!", 4) == 0) {
        info_.ArcType = atRarExe;
        return static_cast<int32_t>(at + 1);
      }
    }
    blockStart += got;
  }
  return 0;
}

bool TArchiveDetector::IsUuencoded() {
  const int32_t count = static_cast<int32_t>(std::min<int64_t>(info_.ArchiveSize, kUuencodeWindow));
  std::vector<uint8_t> data(static_cast<size_t>(count), 0);
  const int32_t got = ReadAt(0, data.data(), count);
  if (got <= 0) return false;
  static constexpr char kBegin[] = "begin ";
  constexpr int32_t kLen = 6;
  for (int32_t i = 0; i + kLen <= got; ++i) {
    if ((i == 0 || data[i - 1] == '\n') && std::memcmp(data.data() + i, kBegin, kLen) == 0) {
      info_.ArchiveStart = kStartOfFile;
      return true;
    }
  }
  return false;
}

bool TArchiveDetector::IsTar() {
  if (info_.ArchiveSize <= kTarBlock) return false;
  uint8_t block[kTarBlock] = {};
  if (ReadAt(0, block, kTarBlock) < kTarBlock) return false;
  if (block[156] == 'V') {
    // A volume header: the archive's first member header is the next block.
    info_.ArchiveStart = kTarBlock + kStartOfFile;
    if (info_.ArchiveSize <= 2 * kTarBlock + 1 || ReadAt(kTarBlock, block, kTarBlock) < kTarBlock) {
      info_.ArchiveStart = kStartOfFile;
      return false;
    }
  }
  // The header checksum: octal digits in bytes 148-155, other characters skipped.
  uint32_t stored = 0;
  for (int k = 148; k < 156; ++k)
    if (block[k] >= '0' && block[k] <= '7') stored = stored * 8 + (block[k] - '0');
  uint32_t sum = 0;
  for (int k = 0; k < kTarBlock; ++k) sum += (k >= 148 && k < 156) ? uint32_t{' '} : block[k];
  if (sum == stored) return true;
  info_.ArchiveStart = kStartOfFile;
  return false;
}

void DetectArchiveType(const std::string& archiveFile, int32_t zipCmntBufSize, TDiskManager& disk,
                       TArchiveInfo& info) {
  TArchiveDetector(archiveFile, zipCmntBufSize, disk, info).Detect();
}

}  // namespace vlq
