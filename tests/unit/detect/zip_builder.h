// Small stored ZIP archives built byte by byte, for tests that need a record
// in an exact place (a comment of a given length, a stub of a given size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "vlqTypes.h"

namespace vlq::test {

struct ZipEntry {
  std::string name;
  std::string data;
  uint32_t externalAttr = 0;
};

struct ZipLayout {
  std::string prefix;              // bytes before the first local header
  bool offsetsCountPrefix = true;  // recorded offsets include the prefix
  size_t commentLength = 0;        // archive comment of this many 'c' bytes
};

// Bitwise CRC-32 without a table: reflected polynomial 0xEDB88320, start value all ones, result
// inverted, which is the checksum ZIP headers record. An empty string gives 0, since the start
// value is inverted straight back.
inline uint32_t Crc32Of(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// centralOffset is the real position in bytes, prefix included, even when the recorded offsets
// leave the prefix out, so a test can always find the directory.
struct BuiltZip {
  std::string bytes;
  int32_t centralOffset = 0;  // where the central directory really starts in bytes
};

inline BuiltZip BuildStoredZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {}) {
  BuiltZip out;
  std::string& z = out.bytes;
  z = layout.prefix;
  // When offsets do not count the prefix, its length is subtracted from each recorded offset. A
  // 10-byte prefix puts the first local header at byte 10, recorded as 10 or as 0.
  const uint32_t bias = layout.offsetsCountPrefix ? 0 : static_cast<uint32_t>(layout.prefix.size());
  std::vector<uint32_t> localOffsets;
  for (const ZipEntry& e : entries) {
    // Positions are taken in z, which already holds the prefix; the bias is applied only when
    // offsets are written.
    localOffsets.push_back(static_cast<uint32_t>(z.size()));
    TLocalHeader h;
    h.Signature = kLocalHeaderSig;
    h.VersionNeeded = 10;
    h.ModTime = 0x6000;  // 12:00:00
    h.ModDate = 0x5A21;  // 2025-01-01
    h.Crc32 = Crc32Of(e.data);
    // Entries are stored without compression, so both sizes are the data length.
    h.CompressedSize = h.UncompressedSize = static_cast<uint32_t>(e.data.size());
    h.NameLength = static_cast<uint16_t>(e.name.size());
    uint8_t raw[TLocalHeader::kSize];
    h.Write(raw);
    z.append(reinterpret_cast<char*>(raw), sizeof raw);
    z += e.name;
    z += e.data;
  }
  // The central directory starts right after the last entry's data.
  out.centralOffset = static_cast<int32_t>(z.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    TCentralHeader h;
    h.Signature = kCentralHeaderSig;
    h.VersionMadeBy = 20;
    h.VersionNeeded = 10;
    h.ModTime = 0x6000;
    h.ModDate = 0x5A21;
    h.Crc32 = Crc32Of(e.data);
    h.CompressedSize = h.UncompressedSize = static_cast<uint32_t>(e.data.size());
    h.NameLength = static_cast<uint16_t>(e.name.size());
    // externalAttr reaches only the central header; the local header has no such field.
    h.ExternalAttr = e.externalAttr;
    h.LocalHeaderOffset = localOffsets[i] - bias;
    uint8_t raw[TCentralHeader::kSize];
    h.Write(raw);
    z.append(reinterpret_cast<char*>(raw), sizeof raw);
    z += e.name;
  }
  TEndRecord r;
  r.Signature = kEndRecordSig;
  r.EntriesThisDisk = r.EntriesTotal = static_cast<uint16_t>(entries.size());
  // The directory size covers every central header together with its name.
  r.CentralDirSize = static_cast<uint32_t>(z.size()) - static_cast<uint32_t>(out.centralOffset);
  r.CentralDirOffset = static_cast<uint32_t>(out.centralOffset) - bias;
  // The length field and the 'c' bytes appended after the end record must agree, so the comment is
  // the archive's last bytes.
  r.CommentLength = static_cast<uint16_t>(layout.commentLength);
  uint8_t raw[TEndRecord::kSize];
  r.Write(raw);
  z.append(reinterpret_cast<char*>(raw), sizeof raw);
  z.append(layout.commentLength, 'c');
  return out;
}

// A folder of its own under the system's temporary folder (Windows form).
class TempFolder {
 public:
  // The platform's temporary file is deleted and its name with 'd' appended becomes the folder, so
  // the folder name comes from a name the platform handed out.
  TempFolder() {
    const std::string file = plat::TempFileName(plat::TempPath(), "det");
    plat::RemoveFile(file);
    path_ = file + "d";
    plat::CreateDir(path_);
  }
  ~TempFolder() {
    // Only files written through Write are removed before the folder itself.
    for (const std::string& f : files_) plat::RemoveFile(f);
    plat::RemoveDir(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

  std::string Write(const std::string& name, const std::string& bytes) {
    // Joined with a backslash, keeping the Windows form of the path.
    const std::string full = path_ + "\\" + name;
    plat::File f = plat::File::CreateWrite(full);
    // Empty content still creates the file, just without a write call.
    if (!bytes.empty()) f.Write(bytes.data(), bytes.size());
    f.Close();
    files_.push_back(full);
    return full;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace vlq::test
