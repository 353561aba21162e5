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

// Carry-less multiply folding (the method of Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ"): four 128-bit lanes are folded forward
// 512 bits at a time, merged into one lane, then reduced to 32 bits with a
// Barrett step. The constants are x^k mod P for the reflected polynomial:
//   k1 = x^(4*128+32) mod P << 1, k2 = x^(4*128-32) mod P << 1  (fold by 4)
//   k3 = x^(128+32) mod P << 1,   k4 = x^(128-32) mod P << 1    (fold by 1)
//   k5 = x^64 mod P << 1; mu = x^64 / P (Barrett), and P itself, 33 bits.
// The accumulator is the raw register, as in the byte step, so the kernel
// chains with the table kernels in either order.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace vlq {

bool Crc32HasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

namespace {

// One fold step: x = lo(x)*k.lo ^ hi(x)*k.hi ^ next.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// Needs n >= 64 and n a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldClmul(const uint8_t* p, size_t n, uint32_t crc) {
  alignas(16) static const uint64_t k1k2[2] = {0x0154442bd4ull, 0x01c6e41596ull};
  alignas(16) static const uint64_t k3k4[2] = {0x01751997d0ull, 0x00ccaa009eull};
  alignas(16) static const uint64_t k5k0[2] = {0x0163cd6124ull, 0};
  alignas(16) static const uint64_t poly[2] = {0x01db710641ull, 0x01f7011641ull};

  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
  p += 64;
  n -= 64;

  // Each lane folds forward over the 16 bytes that lie 64 bytes ahead of it.
  while (n >= 64) {
    x1 = Fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x00)));
    x2 = Fold(x2, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x10)));
    x3 = Fold(x3, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x20)));
    x4 = Fold(x4, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 0x30)));
    p += 64;
    n -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
  x1 = Fold(x1, k, x2);
  x1 = Fold(x1, k, x3);
  x1 = Fold(x1, k, x4);
  while (n >= 16) {
    x1 = Fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    p += 16;
    n -= 16;
  }

  // 128 -> 64 bits.
  const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);

  // Barrett reduction 64 -> 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
  x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask32), k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace

void UpdateCrc32Clmul(const uint8_t* p, size_t n, uint32_t& acc) {
  if (n >= 64) {
    const size_t bulk = n & ~size_t{15};
    acc = FoldClmul(p, bulk, acc);
    p += bulk;
    n -= bulk;
  }
  UpdateCrc32Slice8(p, n, acc);
}

}  // namespace vlq

#else

namespace vlq {
bool Crc32HasClmul() {
  return false;
}
void UpdateCrc32Clmul(const uint8_t* p, size_t n, uint32_t& acc) {
  UpdateCrc32Slice8(p, n, acc);
}
}  // namespace vlq

#endif

namespace vlq {

namespace {
using TCrcKernel = void (*)(const uint8_t*, size_t, uint32_t&);
TCrcKernel ChooseCrcKernel() {
  return Crc32HasClmul() ? UpdateCrc32Clmul : UpdateCrc32Slice8;
}
}  // namespace

void UpdateCrc32(const uint8_t* p, size_t n, uint32_t& acc) {
  // Chosen once; the choice depends only on the CPU, so every thread agrees.
  static const TCrcKernel kernel = ChooseCrcKernel();
  kernel(p, n, acc);
}

}  // namespace vlq
