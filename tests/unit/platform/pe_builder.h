// Builds a minimal PE32 image whose only section is a resource section with a string table:
// enough for the Windows loader to load it as a data file, and small enough to damage on purpose.
//
// Layout (file offsets):
//   0x000 DOS header, e_lfanew (at 0x3C) = 0x40
//   0x040 "PE\0\0", COFF header (machine i386, 1 section, 224-byte optional header)
//   0x058 optional header PE32; data directory 2 (resources) at 0xC8 = {RVA 0x1000, size}
//   0x138 section header ".rsrc" (RVA 0x1000, file offset 0x200)
//   0x200 resource tree: root (type 6) -> one directory per block -> one language each ->
//         data entries -> the string blocks
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vlq::test {

struct PeImage {
  std::vector<std::uint8_t> bytes;
  std::size_t first_data_entry = 0;  // file offset of the first data entry
  std::size_t first_block = 0;       // file offset of the first string block
};

inline PeImage BuildStringTableImage(const std::map<std::uint32_t, std::u16string>& strings,
                                     std::uint16_t language = 0x409) {
  constexpr std::uint32_t kSectionRva = 0x1000;
  constexpr std::size_t kSectionFileOffset = 0x200;

  std::vector<std::uint8_t> image(kSectionFileOffset, 0);
  auto put16 = [](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    if (v.size() < at + 2) v.resize(at + 2);
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
  };
  auto put32 = [&](std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    put16(v, at, x & 0xFFFF);
    put16(v, at + 2, x >> 16);
  };

  // Blocks of 16 strings: block n holds ids (n-1)*16 .. (n-1)*16+15.
  std::map<std::uint32_t, std::vector<std::u16string>> blocks;
  for (const auto& [id, text] : strings) {
    auto& block = blocks[(id >> 4) + 1];
    block.resize(16);
    block[id & 15] = text;
  }

  // The resource section.
  std::vector<std::uint8_t> rsrc;
  const std::size_t n = blocks.size();
  const std::size_t root = 0, type_dir = 16 + 8;
  const std::size_t lang_dirs = type_dir + 16 + 8 * n;  // one 16+8 directory per block
  const std::size_t data_entries = lang_dirs + 24 * n;  // 16 bytes each
  std::size_t data = data_entries + 16 * n;
  rsrc.resize(data, 0);
  put16(rsrc, root + 14, 1);
  put32(rsrc, root + 16, 6);
  put32(rsrc, root + 20, 0x80000000u | type_dir);
  put16(rsrc, type_dir + 14, static_cast<std::uint32_t>(n));
  std::size_t i = 0;
  PeImage result;
  for (const auto& [block_id, texts] : blocks) {
    const std::size_t lang_dir = lang_dirs + 24 * i;
    const std::size_t entry = data_entries + 16 * i;
    put32(rsrc, type_dir + 16 + 8 * i, block_id);
    put32(rsrc, type_dir + 16 + 8 * i + 4, 0x80000000u | lang_dir);
    put16(rsrc, lang_dir + 14, 1);
    put32(rsrc, lang_dir + 16, language);
    put32(rsrc, lang_dir + 20, static_cast<std::uint32_t>(entry));
    const std::size_t start = rsrc.size();
    for (const std::u16string& text : texts) {
      const std::size_t at = rsrc.size();
      put16(rsrc, at, static_cast<std::uint32_t>(text.size()));
      for (std::size_t k = 0; k < text.size(); ++k) put16(rsrc, at + 2 + 2 * k, text[k]);
    }
    put32(rsrc, entry, static_cast<std::uint32_t>(kSectionRva + start));
    put32(rsrc, entry + 4, static_cast<std::uint32_t>(rsrc.size() - start));
    if (i == 0) {
      result.first_data_entry = kSectionFileOffset + entry;
      result.first_block = kSectionFileOffset + start;
    }
    ++i;
  }
  const std::size_t rsrc_size = rsrc.size();
  rsrc.resize((rsrc_size + 0x1FF) & ~std::size_t{0x1FF}, 0);

  // Headers.
  image[0] = 'M';
  image[1] = 'Z';
  put32(image, 0x3C, 0x40);
  image[0x40] = 'P';
  image[0x41] = 'E';
  put16(image, 0x44, 0x14C);   // machine: i386
  put16(image, 0x46, 1);       // sections
  put16(image, 0x54, 224);     // optional header size
  put16(image, 0x56, 0x0102);  // executable image, 32-bit machine
  const std::size_t opt = 0x58;
  put16(image, opt + 0, 0x10B);      // PE32
  put32(image, opt + 28, 0x400000);  // image base
  put32(image, opt + 32, 0x1000);    // section alignment
  put32(image, opt + 36, 0x200);     // file alignment
  put16(image, opt + 40, 4);         // OS version 4.0
  put16(image, opt + 48, 4);         // subsystem version 4.0
  put32(image, opt + 56,
        static_cast<std::uint32_t>(kSectionRva + ((rsrc_size + 0xFFF) & ~std::size_t{0xFFF})));
  put32(image, opt + 60, 0x200);     // size of headers
  put16(image, opt + 68, 2);         // subsystem: GUI
  put32(image, opt + 72, 0x100000);  // stack reserve
  put32(image, opt + 76, 0x1000);    // stack commit
  put32(image, opt + 80, 0x100000);  // heap reserve
  put32(image, opt + 84, 0x1000);    // heap commit
  put32(image, opt + 92, 16);        // data directories
  put32(image, opt + 96 + 2 * 8, kSectionRva);
  put32(image, opt + 96 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc_size));
  const std::size_t sec = opt + 224;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (int k = 0; k < 8; ++k) image[sec + k] = static_cast<std::uint8_t>(name[k]);
  put32(image, sec + 8, static_cast<std::uint32_t>(rsrc_size));
  put32(image, sec + 12, kSectionRva);
  put32(image, sec + 16, static_cast<std::uint32_t>(rsrc.size()));
  put32(image, sec + 20, kSectionFileOffset);
  put32(image, sec + 36, 0x40000040u);  // initialised data, readable
  image.resize(kSectionFileOffset);
  image.insert(image.end(), rsrc.begin(), rsrc.end());
  result.bytes = std::move(image);
  return result;
}

}  // namespace vlq::test
