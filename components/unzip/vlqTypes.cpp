/*
 * Converts the fixed-size ZIP records between little-endian byte buffers and plain structs, and
 * gives each TArcType value a readable name. Each Parse reads its fields at fixed offsets from a
 * buffer that must hold the record's kSize bytes. Each Write puts the same fields back at the same
 * offsets, so parsing what Write produced returns the same values. NeedsZip64Extra tells a caller
 * whether an entry's extra field must be read at all. ReadZip64Values then swaps each field
 * holding its marker for the next 64-bit value of the Zip64 block.
 */
#include "vlqTypes.h"

namespace vlq {

const char* ArcTypeName(TArcType t) {
  static constexpr const char* kNames[] = {
      "atNA",     "atUnsupported", "atFileOpenErr", "atUnknown", "atACE",    "atArc",
      "atArcExe", "atArj",         "atArjExe",      "atBh",      "atBhExe",  "atCab",
      "atGZip",   "atHa",          "atJar",         "atLha",     "atLhaExe", "atLzh",
      "atLzhExe", "atMsGZ",        "atPak",         "atPakExe",  "atRar",    "atRarExe",
      "atTar",    "atUue",         "atZip",         "atZipExe",  "atZipMV",  "atZoo",
  };
  // The table is indexed directly by the enum value, so adding a TArcType value without adding its
  // name here stops the build.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == atZoo + 1, "one name per TArcType value");
  // A value cast in from outside the enum range would index past the table, so anything above
  // atZoo gets "?" instead.
  return t <= atZoo ? kNames[t] : "?";
}

// Field offsets below follow the record tables of the ZIP application note.

TLocalHeader TLocalHeader::Parse(const uint8_t* p) {
  TLocalHeader h;
  h.Signature = GetU32(p + 0);
  h.VersionNeeded = GetU16(p + 4);
  h.GeneralFlag = GetU16(p + 6);
  h.Method = GetU16(p + 8);
  h.ModTime = GetU16(p + 10);
  h.ModDate = GetU16(p + 12);
  h.Crc32 = GetU32(p + 14);
  h.CompressedSize = GetU32(p + 18);
  h.UncompressedSize = GetU32(p + 22);
  h.NameLength = GetU16(p + 26);
  h.ExtraLength = GetU16(p + 28);
  return h;
}

void TLocalHeader::Write(uint8_t* p) const {
  PutU32(p + 0, Signature);
  PutU16(p + 4, VersionNeeded);
  PutU16(p + 6, GeneralFlag);
  PutU16(p + 8, Method);
  PutU16(p + 10, ModTime);
  PutU16(p + 12, ModDate);
  PutU32(p + 14, Crc32);
  PutU32(p + 18, CompressedSize);
  PutU32(p + 22, UncompressedSize);
  PutU16(p + 26, NameLength);
  PutU16(p + 28, ExtraLength);
}

TCentralHeader TCentralHeader::Parse(const uint8_t* p) {
  TCentralHeader h;
  h.Signature = GetU32(p + 0);
  h.VersionMadeBy = GetU16(p + 4);
  h.VersionNeeded = GetU16(p + 6);
  h.GeneralFlag = GetU16(p + 8);
  h.Method = GetU16(p + 10);
  h.ModTime = GetU16(p + 12);
  h.ModDate = GetU16(p + 14);
  h.Crc32 = GetU32(p + 16);
  h.CompressedSize = GetU32(p + 20);
  h.UncompressedSize = GetU32(p + 24);
  h.NameLength = GetU16(p + 28);
  h.ExtraLength = GetU16(p + 30);
  h.CommentLength = GetU16(p + 32);
  h.DiskNumberStart = GetU16(p + 34);
  h.InternalAttr = GetU16(p + 36);
  h.ExternalAttr = GetU32(p + 38);
  h.LocalHeaderOffset = GetU32(p + 42);
  return h;
}

void TCentralHeader::Write(uint8_t* p) const {
  PutU32(p + 0, Signature);
  PutU16(p + 4, VersionMadeBy);
  PutU16(p + 6, VersionNeeded);
  PutU16(p + 8, GeneralFlag);
  PutU16(p + 10, Method);
  PutU16(p + 12, ModTime);
  PutU16(p + 14, ModDate);
  PutU32(p + 16, Crc32);
  PutU32(p + 20, CompressedSize);
  PutU32(p + 24, UncompressedSize);
  PutU16(p + 28, NameLength);
  PutU16(p + 30, ExtraLength);
  PutU16(p + 32, CommentLength);
  PutU16(p + 34, DiskNumberStart);
  PutU16(p + 36, InternalAttr);
  PutU32(p + 38, ExternalAttr);
  PutU32(p + 42, LocalHeaderOffset);
}

TEndRecord TEndRecord::Parse(const uint8_t* p) {
  TEndRecord r;
  r.Signature = GetU32(p + 0);
  r.ThisDisk = GetU16(p + 4);
  r.CentralDirDisk = GetU16(p + 6);
  r.EntriesThisDisk = GetU16(p + 8);
  r.EntriesTotal = GetU16(p + 10);
  r.CentralDirSize = GetU32(p + 12);
  r.CentralDirOffset = GetU32(p + 16);
  r.CommentLength = GetU16(p + 20);
  return r;
}

void TEndRecord::Write(uint8_t* p) const {
  PutU32(p + 0, Signature);
  PutU16(p + 4, ThisDisk);
  PutU16(p + 6, CentralDirDisk);
  PutU16(p + 8, EntriesThisDisk);
  PutU16(p + 10, EntriesTotal);
  PutU32(p + 12, CentralDirSize);
  PutU32(p + 16, CentralDirOffset);
  PutU16(p + 20, CommentLength);
}

namespace {

uint64_t GetU64(const uint8_t* p) {
  // The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
  return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

}  // namespace

TZip64Locator TZip64Locator::Parse(const uint8_t* p) {
  TZip64Locator r;
  r.Signature = GetU32(p + 0);
  r.EndRecordDisk = GetU32(p + 4);
  r.EndRecordOffset = GetU64(p + 8);
  r.TotalDisks = GetU32(p + 16);
  return r;
}

TZip64EndRecord TZip64EndRecord::Parse(const uint8_t* p) {
  TZip64EndRecord r;
  r.Signature = GetU32(p + 0);
  // RecordSize is 8 bytes wide, so every later field sits 4 bytes further on than in the plain end
  // record; VersionMadeBy is at 12.
  r.RecordSize = GetU64(p + 4);
  r.VersionMadeBy = GetU16(p + 12);
  r.VersionNeeded = GetU16(p + 14);
  r.ThisDisk = GetU32(p + 16);
  r.CentralDirDisk = GetU32(p + 20);
  r.EntriesThisDisk = GetU64(p + 24);
  r.EntriesTotal = GetU64(p + 32);
  r.CentralDirSize = GetU64(p + 40);
  r.CentralDirOffset = GetU64(p + 48);
  return r;
}

// The defaults of 0 for offset and disk never equal a marker, so a call with only the two sizes,
// as a local header makes, tests the sizes alone.
bool NeedsZip64Extra(uint32_t uncompressed, uint32_t compressed, uint32_t offset, uint16_t disk) {
  return uncompressed == kZip64Marker32 || compressed == kZip64Marker32 || offset == kZip64Marker32 ||
         disk == kZip64Marker16;
}

bool ReadZip64Values(const uint8_t* extra, size_t length, bool hasOffsetAndDisk, TZip64Values& values) {
  // Blocks are id, data size, data; the first Zip64 block counts.
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Each step needs the 4-byte id and size header inside the field; the first Zip64 block found
  // ends the search.
  for (size_t at = 0; at + 4 <= length;) {
    const uint16_t id = GetU16(extra + at);
    const size_t blockSize = GetU16(extra + at + 2);
    // With the block cut short, data stays null, so every marked field below fails and keeps its
    // marker.
    if (at + 4 + blockSize > length) break;  // a block cut by the end of the field
    if (id == kZip64ExtraId) {
      data = extra + at + 4;
      size = blockSize;
      break;
    }
    at += 4 + blockSize;
  }
  // The local-header path reads the sizes at fixed places 0 and 8 whichever is marked: with only
  // the compressed size marked, it still comes from data+8. A block shorter than 16 bytes falls
  // through to the sequential reading below.
  if (!hasOffsetAndDisk && data != nullptr && size >= 16) {
    // A local header's block holds both sizes as soon as either is marked.
    if (values.UncompressedSize == kZip64Marker32) values.UncompressedSize = GetU64(data);
    if (values.CompressedSize == kZip64Marker32) values.CompressedSize = GetU64(data + 8);
    return true;
  }
  size_t used = 0;
  // An unmarked field uses no room, and a marked one takes the next 8 bytes. In a central header
  // with only the offset marked, the offset is read from data+0 and used becomes 8.
  const auto take64 = [&](uint64_t& field) {
    if (field != kZip64Marker32) return true;
    if (data == nullptr || used + 8 > size) return false;
    field = GetU64(data + used);
    used += 8;
    return true;
  };
  // Evaluation stops at the first failure, so the fields after it are not tried and keep their
  // marker.
  bool ok = take64(values.UncompressedSize) && take64(values.CompressedSize);
  if (ok && hasOffsetAndDisk) {
    ok = take64(values.LocalHeaderOffset);
    // The disk number is 4 bytes wide and follows whichever 64-bit values were taken.
    if (ok && values.DiskNumberStart == kZip64Marker16) {
      if (data == nullptr || used + 4 > size) return false;
      values.DiskNumberStart = GetU32(data + used);
    }
  }
  return ok;
}

TDataDescriptor TDataDescriptor::Parse(const uint8_t* p) {
  TDataDescriptor d;
  // The caller must check this value, because the record sometimes comes without a signature and
  // Parse always reads the signed 16-byte form.
  d.Signature = GetU32(p + 0);
  d.Crc32 = GetU32(p + 4);
  d.CompressedSize = GetU32(p + 8);
  d.UncompressedSize = GetU32(p + 12);
  return d;
}

}  // namespace vlq
