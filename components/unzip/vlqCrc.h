// CRC-32 of ZIP (ISO 3309 / ITU-T V.42, reflected, polynomial 0xEDB88320).
//
// The accumulator is kept uncomplemented by the caller: an entry starts at
// 0xFFFFFFFF and its CRC is the accumulator XOR 0xFFFFFFFF at the end. Both
// functions only advance an accumulator; they never start or finish one.
//
// Crc32Byte is the one-byte step the cipher reuses for its key update, so it is
// inline and table-driven. UpdateCrc32 is the bulk form used for every block
// written; it dispatches once, at first use, to the fastest kernel the CPU
// offers (carry-less multiply folding, then slice-by-8) and falls back to the
// byte step for short tails. Every kernel gives the same result as running
// Crc32Byte over the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vlq {

inline constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;
// The accumulator's start value; XOR-ed with it again, the accumulator gives the CRC.
inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFFu;

// Entry n is n shifted right eight times, XOR-ed with the polynomial after
// each shift that drops a 1 bit.
constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kCrc32Polynomial : c >> 1;
    t[n] = c;
  }
  return t;
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();
static_assert(kCrc32Table[1] == 0x77073096u);
static_assert(kCrc32Table[255] == 0x2D02EF8Du);

inline uint32_t Crc32Byte(uint8_t b, uint32_t acc) {
  return kCrc32Table[(acc ^ b) & 0xFF] ^ (acc >> 8);
}

// Runs the byte step over p[0, n).
void UpdateCrc32(const uint8_t* p, size_t n, uint32_t& acc);

// The individual kernels, for the tests and the benchmarks. Each computes the
// same as UpdateCrc32; the folding kernel exists only where the CPU has it
// (Crc32HasClmul()).
void UpdateCrc32Bytewise(const uint8_t* p, size_t n, uint32_t& acc);
void UpdateCrc32Slice8(const uint8_t* p, size_t n, uint32_t& acc);
bool Crc32HasClmul();
void UpdateCrc32Clmul(const uint8_t* p, size_t n, uint32_t& acc);

}  // namespace vlq
