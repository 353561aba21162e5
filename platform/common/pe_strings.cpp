/*
 * Finds one string in a PE image's string table by walking its headers and resource tree through a
 * caller-supplied reader, and converts UTF-16 text to Windows-1252. Image holds the reader by
 * reference, and Open must succeed before any other member is used: it checks the headers, records
 * the sections and fixes the resource tree's file offset and span. FindString then steps down
 * three directory levels with FindEntry, maps the data entry's RVA back to a file offset and walks
 * the counted strings of the block.
 */
#include "common/pe_strings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace plat::pe {
namespace {

constexpr std::uint32_t kResourceTypeString = 6;
constexpr std::uint32_t kDataDirectoryResource = 2;
constexpr std::uint32_t kSubdirectoryBit = 0x80000000u;
constexpr std::uint32_t kNamedEntryBit = 0x80000000u;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kResourceDirectorySize = 16;
constexpr std::size_t kResourceEntrySize = 8;
constexpr std::size_t kMaxSections = 96;  // the loader's own limit
constexpr std::uint32_t kMaxDirectoryEntries = 0xFFFF * 2;

std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Section {
  std::uint32_t virtual_address, virtual_size, raw_size, raw_offset;
};

// Holds only a reference to the source, so it must not outlive the FindString call that owns it.
class Image {
 public:
  explicit Image(const ByteSource& source) : source_(source) {}

  bool Read(std::uint64_t offset, void* buffer, std::size_t size) const {
    return source_(offset, buffer, size);
  }
  bool Read16(std::uint64_t offset, std::uint16_t& v) const {
    std::uint8_t b[2];
    if (!Read(offset, b, 2)) return false;
    v = Le16(b);
    return true;
  }
  bool Read32(std::uint64_t offset, std::uint32_t& v) const {
    std::uint8_t b[4];
    if (!Read(offset, b, 4)) return false;
    v = Le32(b);
    return true;
  }

  // Headers up to the resource directory; false for anything that is not a well-formed PE image.
  bool Open() {
    // The 64-byte DOS header; the 32-bit offset of the PE signature sits at 0x3C.
    std::uint8_t dos[64];
    if (!Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
    // Widened to 64 bits, so pe + 4 + kCoffHeaderSize cannot wrap even for a large offset.
    const std::uint64_t pe = Le32(dos + 0x3C);
    std::uint8_t sig[4];
    if (!Read(pe, sig, 4) || std::memcmp(sig, "PE\0\0", 4) != 0) return false;
    std::uint8_t coff[kCoffHeaderSize];
    if (!Read(pe + 4, coff, sizeof coff)) return false;
    // The COFF header gives NumberOfSections at +2 and SizeOfOptionalHeader at +16.
    const std::size_t section_count = Le16(coff + 2);
    const std::size_t optional_size = Le16(coff + 16);
    if (section_count > kMaxSections) return false;
    const std::uint64_t optional = pe + 4 + kCoffHeaderSize;

    std::uint16_t magic;
    if (!Read16(optional, magic)) return false;
    std::size_t count_field, directories;  // offsets inside the optional header
    // PE32+ places these fields 16 bytes further in than PE32, because some of its fields before
    // them are 64-bit.
    if (magic == 0x10B) {
      count_field = 92, directories = 96;  // PE32
    } else if (magic == 0x20B) {
      count_field = 108, directories = 112;  // PE32+
    } else {
      return false;
    }
    std::uint32_t directory_count;
    if (!Read32(optional + count_field, directory_count)) return false;
    // At least three directories are needed, since the resource entry has index 2.
    if (directory_count <= kDataDirectoryResource) return false;
    // Each directory is 8 bytes (RVA, size). For PE32 the resource RVA is at 96 + 16 = 112, so the
    // optional header must be at least 120 bytes.
    const std::size_t resource_field = directories + kDataDirectoryResource * 8;
    if (resource_field + 8 > optional_size) return false;
    if (!Read32(optional + resource_field, resourceRva_)) return false;
    if (resourceRva_ == 0) return false;

    // The section table follows the optional header at its declared size, not at a fixed size.
    const std::uint64_t table = optional + optional_size;
    for (std::size_t i = 0; i < section_count; ++i) {
      std::uint8_t h[kSectionHeaderSize];
      if (!Read(table + i * kSectionHeaderSize, h, sizeof h)) return false;
      // The section header fields are VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at 16
      // and PointerToRawData at 20.
      sections_.push_back(Section{Le32(h + 12), Le32(h + 8), Le32(h + 16), Le32(h + 20)});
    }
    // The resource tree's offsets are relative to its start, which must lie in a section.
    return RvaToOffset(resourceRva_, resourceBase_, resourceSpan_);
  }

  // File offset of an RVA and the bytes of file data from there to the end of its section.
  bool RvaToOffset(std::uint32_t rva, std::uint64_t& offset, std::uint64_t& span) const {
    for (const Section& s : sections_) {
      // A zero virtual size falls back to the raw size.
      const std::uint64_t size = s.virtual_size ? s.virtual_size : s.raw_size;
      // The subtraction comes after the lower-bound test, so it cannot underflow.
      if (rva < s.virtual_address || rva - s.virtual_address >= size) continue;
      const std::uint64_t delta = rva - s.virtual_address;
      if (delta >= s.raw_size) return false;  // in uninitialised data: nothing in the file
      offset = static_cast<std::uint64_t>(s.raw_offset) + delta;
      // Example: with a raw size of 0x200 and a delta of 0x50, the span is 0x1B0 bytes.
      span = s.raw_size - delta;
      return true;
    }
    return false;
  }

  // Finds the entry of one directory level whose numeric id matches (or the first one when any is
  // set); gives its raw OffsetToData.
  bool FindEntry(std::uint32_t directory, std::optional<std::uint32_t> id, std::uint32_t& target) const {
    std::uint8_t d[kResourceDirectorySize];
    if (!ReadResource(directory, d, sizeof d)) return false;
    // Named and numbered entries are counted together; the named ones are skipped below.
    const std::uint32_t count = static_cast<std::uint32_t>(Le16(d + 12)) + Le16(d + 14);
    if (count > kMaxDirectoryEntries) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t e[kResourceEntrySize];
      const std::uint64_t at =
          static_cast<std::uint64_t>(directory) + kResourceDirectorySize + i * kResourceEntrySize;
      if (at + kResourceEntrySize > resourceSpan_) return false;
      if (!ReadResource(at, e, sizeof e)) return false;
      const std::uint32_t name = Le32(e);
      if (name & kNamedEntryBit) continue;
      // With an empty id, the first numbered entry is taken.
      if (!id || name == *id) {
        // The raw value is returned; its high bit tells a subdirectory from a data entry.
        target = Le32(e + 4);
        return true;
      }
    }
    return false;
  }

  bool ReadResource(std::uint64_t offset, void* buffer, std::size_t size) const {
    // The comparisons are ordered so that offset + size is never computed and cannot overflow.
    if (offset > resourceSpan_ || size > resourceSpan_ - offset) return false;
    return Read(resourceBase_ + offset, buffer, size);
  }

 private:
  const ByteSource& source_;
  std::vector<Section> sections_;
  std::uint32_t resourceRva_ = 0;
  std::uint64_t resourceBase_ = 0;
  std::uint64_t resourceSpan_ = 0;
};

// Strips the subdirectory bit. It returns false when the entry points at a data entry instead.
bool Subdirectory(std::uint32_t target, std::uint32_t& directory) {
  if (!(target & kSubdirectoryBit)) return false;
  directory = target & ~kSubdirectoryBit;
  return true;
}

// Windows-1252 bytes 0x80..0x9F and the characters they stand for (0 where the byte is unused).
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::optional<std::u16string> FindString(const ByteSource& source, std::uint32_t id) {
  if (id > 0xFFFF) return std::nullopt;  // string ids are 16-bit
  Image image(source);
  if (!image.Open()) return std::nullopt;

  std::uint32_t target, types_dir = 0, block_dir, lang_target;
  // The root directory sits at resource offset 0.
  if (!image.FindEntry(0, kResourceTypeString, target) || !Subdirectory(target, types_dir))
    return std::nullopt;
  // The strings are grouped by 16 into blocks. For example, id 37 lies in block 37 / 16 + 1 = 3,
  // at index 37 & 15 = 5.
  if (!image.FindEntry(types_dir, (id >> 4) + 1, target) || !Subdirectory(target, block_dir))
    return std::nullopt;
  // The && chain short-circuits, so each fallback is tried only when the one before it finds
  // nothing.
  if (!image.FindEntry(block_dir, 0u, lang_target) && !image.FindEntry(block_dir, 0x409u, lang_target) &&
      !image.FindEntry(block_dir, std::nullopt, lang_target))
    return std::nullopt;
  if (lang_target & kSubdirectoryBit) return std::nullopt;  // a fourth level does not exist

  // This is a data entry; only its first two fields are used: the data RVA and the size.
  std::uint8_t entry[16];
  if (!image.ReadResource(lang_target, entry, sizeof entry)) return std::nullopt;
  std::uint64_t offset, span;
  // The data RVA is an image RVA, not an offset into the resource tree, so it is mapped through
  // the sections again.
  if (!image.RvaToOffset(Le32(entry), offset, span)) return std::nullopt;
  // The size is clamped to the section's file bytes, so the string walk cannot run past them.
  const std::uint64_t size = std::min<std::uint64_t>(Le32(entry + 4), span);

  // The block: 16 counted strings back to back; skip to ours.
  std::uint64_t at = 0;
  // Each length counts UTF-16 units, so a string takes 2 + 2 * length bytes; id 37 skips five
  // strings.
  for (std::uint32_t i = 0; i < (id & 15); ++i) {
    std::uint16_t length;
    if (at + 2 > size || !image.Read16(offset + at, length)) return std::nullopt;
    at += 2 + 2ull * length;
  }
  std::uint16_t length;
  if (at + 2 > size || !image.Read16(offset + at, length)) return std::nullopt;
  at += 2;
  if (at + 2ull * length > size) return std::nullopt;
  std::vector<std::uint8_t> bytes(2ull * length);
  // A zero-length string skips the read and yields an empty value, not nullopt.
  if (length && !image.Read(offset + at, bytes.data(), bytes.size())) return std::nullopt;
  std::u16string text(length, u'\0');
  // Units are stored little-endian.
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(Le16(&bytes[2 * i]));
  return text;
}

std::optional<std::u16string> FindString(const std::uint8_t* data, std::size_t size, std::uint32_t id) {
  // Example: with size 100, offset 96 and n 8, the test 8 > 100 - 96 refuses the read.
  const ByteSource source = [data, size](std::uint64_t offset, void* buffer, std::size_t n) {
    if (offset > size || n > size - offset) return false;
    if (n) std::memcpy(buffer, data + offset, n);
    return true;
  };
  return FindString(source, id);
}

std::string Utf16ToAnsi(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // Below 0x80 and from 0xA0 to 0xFF, Windows-1252 matches the code points and the byte passes
    // through. Code points 0x80 to 0x9F find no table entry and become '?'.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char mapped = '?';
    for (std::size_t i = 0; i < kCp1252High.size(); ++i) {
      if (kCp1252High[i] == c && c != 0) mapped = static_cast<char>(0x80 + i);
    }
    out.push_back(mapped);
  }
  return out;
}

}  // namespace plat::pe
