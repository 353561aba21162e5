// Enumerations and records shared by every unit of the extraction engine.
//
// The ZIP records are plain structs filled by explicit little-endian parsers
// (never by casting a byte buffer), so they read the same on any host and a
// short or hostile buffer can never be over-read: each parser takes exactly
// the record's fixed size and callers check the count they read first.
//
// The enumerations are published by the component, so their ordinals are part
// of the interface: keep the order exactly as listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlq {

// Archive types as detection reports them. The first four are outcomes, not
// archive types; IsArchiveType tells the two apart.
enum TArcType : uint8_t {
  atNA,
  atUnsupported,
  atFileOpenErr,
  atUnknown,
  atACE,
  atArc,
  atArcExe,
  atArj,
  atArjExe,
  atBh,
  atBhExe,
  atCab,
  atGZip,
  atHa,
  atJar,
  atLha,
  atLhaExe,
  atLzh,
  atLzhExe,
  atMsGZ,
  atPak,
  atPakExe,
  atRar,
  atRarExe,
  atTar,
  atUue,
  atZip,
  atZipExe,
  atZipMV,
  atZoo,
};

inline constexpr bool IsArchiveType(TArcType t) {
  return t >= atACE;
}

// Readable name of a type, e.g. "atZipExe" (for traces and tests).
const char* ArcTypeName(TArcType t);

enum TOverwriteMode : uint8_t { omOverwrite, omSkip };

enum TDateAttribute : uint8_t { daFileDate, daSysDate, daMaxFileDate };

enum TCpuType : uint8_t { cptAuto, cpt80286, cpt80386, cpt80486 };

// HeadFlag: what the end-record search found. The value 0x10 alone (set by
// detection) means "no trusted central directory: walk local headers".
inline constexpr uint8_t hfEndRecord = 0x01;      // end record found and read whole
inline constexpr uint8_t hfCentralHeader = 0x08;  // central header at the recorded offset
inline constexpr uint8_t hfLocalHeader = 0x10;    // local header where that central header points
// The whole chain end record -> central header -> local header checked out.
inline constexpr uint8_t hfFullChain = hfEndRecord | hfCentralHeader | hfLocalHeader;

// Record signatures as little-endian 32-bit values.
inline constexpr uint32_t kLocalHeaderSig = 0x04034B50;    // "PK" 3 4
inline constexpr uint32_t kCentralHeaderSig = 0x02014B50;  // "PK" 1 2
inline constexpr uint32_t kEndRecordSig = 0x06054B50;      // "PK" 5 6
inline constexpr uint32_t kSpanMarkerSig = 0x08074B50;     // "PK" 7 8: spanning marker / data descriptor
// Records that may legitimately follow the last entry of a walk.
inline constexpr uint32_t kDigitalSignatureSig = 0x05054B50;  // "PK" 5 5: after the central directory
inline constexpr uint32_t kArchiveExtraDataSig = 0x08064B50;  // "PK" 6 8: before the central directory
inline constexpr uint32_t kZip64EndRecordSig = 0x06064B50;    // "PK" 6 6
inline constexpr uint32_t kZip64LocatorSig = 0x07064B50;      // "PK" 6 7

// Compression method numbers of the entries the engine decodes.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodShrunk = 1;
inline constexpr uint16_t kMethodReduced1 = 2;  // reduced with compression factor 1; 3..5 for 2..4
inline constexpr uint16_t kMethodReduced4 = 5;
inline constexpr uint16_t kMethodImploded = 6;
inline constexpr uint16_t kMethodDeflated = 8;

// General-purpose flag bits that the engine reads.
inline constexpr uint16_t gpEncrypted = 0x0001;
inline constexpr uint16_t gpDataDescriptor = 0x0008;

// External attribute bits that make a central entry be passed over.
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrVolumeLabel = 0x08;
inline constexpr uint32_t kAttrArchive = 0x20;  // the value local-header mode records

// Little-endian field readers. p must hold the bytes read.
inline constexpr uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline constexpr void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline constexpr void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Local file header: 30 bytes, then name and extra field.
struct TLocalHeader {
  static constexpr int32_t kSize = 30;
  uint32_t Signature = 0;
  uint16_t VersionNeeded = 0;
  uint16_t GeneralFlag = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0;
  uint16_t ModDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;

  // DOS date-time as one value, time in the low half.
  uint32_t DosDateTime() const {
    return static_cast<uint32_t>(ModTime) | (static_cast<uint32_t>(ModDate) << 16);
  }
  static TLocalHeader Parse(const uint8_t* p);  // p holds kSize bytes
  void Write(uint8_t* p) const;                 // the inverse: detection lays a short read over it
};

// Central directory file header: 46 bytes, then name, extra field and comment.
struct TCentralHeader {
  static constexpr int32_t kSize = 46;
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint16_t GeneralFlag = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0;
  uint16_t ModDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttr = 0;
  uint32_t ExternalAttr = 0;
  uint32_t LocalHeaderOffset = 0;

  uint32_t DosDateTime() const {
    return static_cast<uint32_t>(ModTime) | (static_cast<uint32_t>(ModDate) << 16);
  }
  static TCentralHeader Parse(const uint8_t* p);
  void Write(uint8_t* p) const;
};

// End of central directory record: 22 bytes, then the archive comment.
struct TEndRecord {
  static constexpr int32_t kSize = 22;
  uint32_t Signature = 0;
  uint16_t ThisDisk = 0;
  uint16_t CentralDirDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t EntriesTotal = 0;
  uint32_t CentralDirSize = 0;
  uint32_t CentralDirOffset = 0;
  uint16_t CommentLength = 0;

  static TEndRecord Parse(const uint8_t* p);
  void Write(uint8_t* p) const;
};

// Zip64 end of central directory locator: 20 bytes right before the end
// record, pointing at the Zip64 end record.
struct TZip64Locator {
  static constexpr int32_t kSize = 20;
  uint32_t Signature = 0;
  uint32_t EndRecordDisk = 0;
  uint64_t EndRecordOffset = 0;
  uint32_t TotalDisks = 0;

  static TZip64Locator Parse(const uint8_t* p);
};

// Zip64 end of central directory record: the fixed 56 bytes (an extensible
// data sector may follow; it is not read). Its fields stand in for those of
// the end record that hold their marker.
struct TZip64EndRecord {
  static constexpr int32_t kSize = 56;
  uint32_t Signature = 0;
  uint64_t RecordSize = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeeded = 0;
  uint32_t ThisDisk = 0;
  uint32_t CentralDirDisk = 0;
  uint64_t EntriesThisDisk = 0;
  uint64_t EntriesTotal = 0;
  uint64_t CentralDirSize = 0;
  uint64_t CentralDirOffset = 0;

  static TZip64EndRecord Parse(const uint8_t* p);
};

// A 16-bit or 32-bit header field that holds this value has its real value in
// a Zip64 record (the end record's fields) or extra field (an entry's).
inline constexpr uint16_t kZip64Marker16 = 0xFFFF;
inline constexpr uint32_t kZip64Marker32 = 0xFFFFFFFF;

// The extra-field block of the Zip64 extended information.
inline constexpr uint16_t kZip64ExtraId = 0x0001;

// An entry's sizes, local-header offset and first disk as 64-bit values.
struct TZip64Values {
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t DiskNumberStart = 0;
};

// Whether any of a header's fields holds its marker, so that its extra field
// has to be read (a local header has no offset or disk: pass none).
bool NeedsZip64Extra(uint32_t uncompressed, uint32_t compressed, uint32_t offset = 0, uint16_t disk = 0);

// values holds a header's fields as read (a local header has no offset and no
// disk); each that holds its marker is replaced by the next value of the
// Zip64 block in extra[0, length): uncompressed size, compressed size,
// local-header offset, first disk, in that order, a field without its marker
// taking no room (a local header's block holds both sizes whenever it holds
// one, as writers must make it). False when the block is missing or too short for the fields
// that need it; those then keep their marker value.
bool ReadZip64Values(const uint8_t* extra, size_t length, bool hasOffsetAndDisk, TZip64Values& values);

// Data descriptor (general-purpose bit 3). The engine never reads one (sizes
// come from the central directory); described for completeness and tests.
struct TDataDescriptor {
  static constexpr int32_t kSize = 16;  // with the optional signature
  uint32_t Signature = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;

  static TDataDescriptor Parse(const uint8_t* p);
};

// One selected entry, in the engine's field order. Sizes and offsets are
// signed 64-bit, so Zip64 entries and archives of any size fit; Method widens
// the 16-bit field.
struct TArchiveEntry {
  uint16_t GeneralFlag = 0;
  int32_t Method = 0;
  int64_t LocalHeaderOffset = 0;
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  uint32_t Crc32 = 0;
  uint32_t ExternalAttr = 0;
  uint32_t DosDateTime = 0;  // as the record that listed the entry gives it
  // The normalised name the walk selected it by: the only name there is when
  // the local header cannot be read.
  std::string Name;
};

}  // namespace vlq
