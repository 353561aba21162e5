#include "vlqCrypt.h"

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

}  // namespace

// The same steps as KeyStreamOf and UpdateKeys, rearranged so that the chain
// from one byte's key2 to the next one's is as short as the arithmetic allows.
// Per byte the chain is: key stream (or, shift, multiply, shift), the key0
// index (one XOR, since key0 ^ c is known beforehand), the key0 table step,
// the key1 step (its key1 * multiplier + 1 part is known beforehand, only the
// new low byte of key0 times the multiplier is on the chain), and the key2
// table step (whose index XOR takes key2's low byte, known beforehand).
// KeyStreamOf's product is formed 16 bits up, so its bits 8..15 land at the
// top of the word and come out of the shift as a byte, with no mask.
void TZipCipher::DecipherBuffer(uint8_t* p, size_t n) {
  const uint32_t* table = kCrc32Table.data();
  uint32_t k0 = key0_;
  uint32_t k1 = key1_;
  uint32_t k2 = key2_;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = p[i];
    uint32_t k0Index = (k0 ^ c) & 0xFF;
    Pin(k0Index);
    uint32_t k2Low = k2 & 0xFF;
    Pin(k2Low);
    uint32_t k1Part = k1 * kKey1Multiplier + 1;
    Pin(k1Part);

    const uint32_t t = k2 | 3;  // the product of t and t ^ 1 is the same for k2 | 2
    const uint32_t stream = ((t << 16) * (t ^ 1)) >> 24;
    p[i] = static_cast<uint8_t>(c ^ stream);
    k0 = table[k0Index ^ stream] ^ (k0 >> 8);
    k1 = k1Part + (k0 & 0xFF) * kKey1Multiplier;
    k2 = table[k2Low ^ (k1 >> 24)] ^ (k2 >> 8);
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
