#include "vlqCrypt.h"

#include <array>

#include "vlqTypes.h"

namespace vlq {

namespace {

// Makes the compiler treat a value as opaque, so it keeps the value computed
// where the code puts it. Without it, GCC and Clang fold the off-chain parts
// below back into the chain (they see the same arithmetic either way and
// prefer fewer instructions to a shorter dependency chain).
inline void Pin(uint32_t& v) {
#if defined(__GNUC__) || defined(__clang__)
  asm("" : "+r"(v));
#endif
}

// The key-stream operands straight from the key2 table step. KeyStreamOf
// needs t = key2 | 3 (see there) as t << 16 and t ^ 1. The new key2 is
// kCrc32Table[i] ^ h with h = old key2 >> 8; since (x ^ y) | 3 equals
// (x | 3) ^ (y & ~3), both operands are one look-up and one XOR with a value
// known before the look-up, where computing them from key2 would put an OR
// and a shift on the chain:
//   Shifted[i] = (kCrc32Table[i] | 3) << 16    XOR ((h & ~3) << 16)  gives t << 16
//   Flipped[i] = (kCrc32Table[i] | 3) ^ 1      XOR  (h & ~3)         gives t ^ 1
struct TStreamTables {
  std::array<uint32_t, 256> Shifted;
  std::array<uint32_t, 256> Flipped;
};

constexpr TStreamTables MakeStreamTables() {
  TStreamTables t{};
  for (size_t i = 0; i < 256; ++i) {
    t.Shifted[i] = (kCrc32Table[i] | 3) << 16;
    t.Flipped[i] = (kCrc32Table[i] | 3) ^ 1;
  }
  return t;
}

constexpr TStreamTables kStream = MakeStreamTables();
static_assert(kStream.Shifted[1] == ((0x77073096u | 3) << 16));
static_assert(kStream.Flipped[255] == ((0x2D02EF8Du | 3) ^ 1));

}  // namespace

// The same steps as KeyStreamOf and UpdateKeys, arranged so that the chain
// from one byte's key2 table step to the next one's is as short as the
// arithmetic allows: the key-stream product (its operands come from the
// tables above), the key0 index (one XOR, since key0 ^ c is known
// beforehand), the key0 table step, the key1 step (its key1 * multiplier + 1
// part is known beforehand, only the new low byte of key0 times the multiplier
// is on the chain), and the key2 index (its XOR takes key2's low byte, known
// beforehand). The product is formed 16 bits up, so the key-stream byte (its
// bits 8..15) comes out of one shift with no mask.
void TZipCipher::DecipherBuffer(uint8_t* p, size_t n) {
  const uint32_t* crc = kCrc32Table.data();
  const uint32_t* shifted = kStream.Shifted.data();
  const uint32_t* flipped = kStream.Flipped.data();
  uint32_t k0 = key0_;
  uint32_t k1 = key1_;
  uint32_t k2 = key2_;
  uint32_t streamHigh = (k2 | 3) << 16;
  uint32_t streamLow = (k2 | 3) ^ 1;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i];
    uint32_t k0Index = (k0 ^ c) & 0xFF;
    Pin(k0Index);
    uint32_t k2Low = k2 & 0xFF;
    Pin(k2Low);
    uint32_t k1Part = k1 * kKey1Multiplier + 1;
    Pin(k1Part);
    const uint32_t k2High = k2 >> 8;
    const uint32_t k2HighMasked = k2High & ~3u;

    const uint32_t stream = (streamHigh * streamLow) >> 24;
    p[i] = static_cast<uint8_t>(c ^ stream);
    k0 = crc[k0Index ^ stream] ^ (k0 >> 8);
    k1 = k1Part + (k0 & 0xFF) * kKey1Multiplier;
    const uint32_t k2Index = k2Low ^ (k1 >> 24);
    k2 = crc[k2Index] ^ k2High;
    streamHigh = shifted[k2Index] ^ (k2HighMasked << 16);
    streamLow = flipped[k2Index] ^ k2HighMasked;
  }
  key0_ = k0;
  key1_ = k1;
  key2_ = k2;
}

bool CheckEncryptionHeader(TZipCipher& cipher, uint8_t* header, uint16_t generalFlag,
                           std::string_view password, uint16_t modTime, uint32_t crc) {
  if (password.empty()) return false;
  cipher.InitKeys(password);
  for (int32_t i = 0; i < kEncryptionHeaderSize; ++i) {
    const uint8_t plain = header[kEncryptionHeaderSize + i] ^ cipher.KeyStreamByte();
    cipher.UpdateKeys(plain);
    header[i] = plain;
  }
  const uint8_t expected = (generalFlag & gpDataDescriptor) != 0 ? static_cast<uint8_t>(modTime >> 8)
                                                                 : static_cast<uint8_t>(crc >> 24);
  return header[kEncryptionHeaderSize - 1] == expected;
}

}  // namespace vlq
