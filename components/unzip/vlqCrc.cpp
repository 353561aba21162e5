// Table kernels of the CRC-32 and the run-time choice between kernels.
#include "vlqCrc.h"

#include <cstring>

namespace vlq {

void UpdateCrc32Bytewise(const uint8_t* p, size_t n, uint32_t& acc) {
  uint32_t c = acc;
  for (size_t i = 0; i < n; ++i) c = Crc32Byte(p[i], c);
  acc = c;
}

// Slice-by-8: row k of the table advances a byte that still has k more bytes to
// pass through the register, so eight bytes cost eight independent lookups
// instead of a chain of eight dependent ones.
namespace {

using TSliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TSliceTables MakeSliceTables() {
  TSliceTables t{};
  t[0] = kCrc32Table;
  for (int k = 1; k < 8; ++k)
    for (int n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ kCrc32Table[t[k - 1][n] & 0xFF];
  return t;
}

constexpr TSliceTables kSlice = MakeSliceTables();

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;  // little-endian hosts only (x86, the targets of this program)
}

}  // namespace

void UpdateCrc32Slice8(const uint8_t* p, size_t n, uint32_t& acc) {
  uint32_t c = acc;
  while (n && (reinterpret_cast<uintptr_t>(p) & 7)) {
    c = Crc32Byte(*p++, c);
    --n;
  }
  while (n >= 8) {
    const uint32_t lo = Load32(p) ^ c;
    const uint32_t hi = Load32(p + 4);
    c = kSlice[7][lo & 0xFF] ^ kSlice[6][(lo >> 8) & 0xFF] ^ kSlice[5][(lo >> 16) & 0xFF] ^
        kSlice[4][lo >> 24] ^ kSlice[3][hi & 0xFF] ^ kSlice[2][(hi >> 8) & 0xFF] ^
        kSlice[1][(hi >> 16) & 0xFF] ^ kSlice[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = Crc32Byte(*p++, c);
  acc = c;
}

}  // namespace vlq
