// The traditional ZIP cipher (the PKWARE stream cipher of the ZIP application
// note), deciphering side.
//
// Three 32-bit key words start from fixed values and absorb the password, one
// CRC-32 step and one linear-congruential step per byte. Each data byte is
// XOR-ed with a key-stream byte taken from key2, and the resulting plaintext
// byte is folded back into the keys. An encrypted entry's data starts with a
// 12-byte header whose last byte, once deciphered, is a check byte: it tells
// (with one chance in 256 of a false yes) whether a password fits.
//
// Why the data loop looks the way it does: every byte's key stream depends on
// the previous plaintext byte through two table look-ups and two
// multiplications, so bytes cannot be processed side by side. What is left to
// win is the length of that chain: the keys stay in registers for a whole
// block, the CRC steps are inlined table look-ups, and the part of the key1
// update that does not depend on the new byte (key1 times the multiplier) is
// computed off the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vlqCrc.h"

namespace vlq {

// The header in front of every encrypted entry's data; the entry's compressed
// size counts it.
inline constexpr int32_t kEncryptionHeaderSize = 12;
// The buffer a password search works in: the deciphered header in bytes
// 0..11, the header as read in 12..23, and one byte to spare.
inline constexpr int32_t kEncryptionBufferSize = 2 * kEncryptionHeaderSize + 1;

class TZipCipher {
 public:
  static constexpr uint32_t kKey0Start = 0x12345678u;
  static constexpr uint32_t kKey1Start = 0x23456789u;
  static constexpr uint32_t kKey2Start = 0x34567890u;
  static constexpr uint32_t kKey1Multiplier = 134775813u;

  // Sets the keys from a password: the start values, then every password byte
  // folded in, first to last. Any length is used whole.
  void InitKeys(std::string_view password) {
    key0_ = kKey0Start;
    key1_ = kKey1Start;
    key2_ = kKey2Start;
    for (char c : password) UpdateKeys(static_cast<uint8_t>(c));
  }

  // Folds one plaintext byte into the keys.
  void UpdateKeys(uint8_t plain) {
    key0_ = Crc32Byte(plain, key0_);
    key1_ = (key1_ + (key0_ & 0xFF)) * kKey1Multiplier + 1;
    key2_ = Crc32Byte(static_cast<uint8_t>(key1_ >> 24), key2_);
  }

  // The next key-stream byte; the keys do not change.
  uint8_t KeyStreamByte() const { return KeyStreamOf(key2_); }

  // Deciphers p[0, n) in place, continuing the key state.
  void DecipherBuffer(uint8_t* p, size_t n);

  uint32_t Key0() const { return key0_; }
  uint32_t Key1() const { return key1_; }
  uint32_t Key2() const { return key2_; }

  // Bits 8..15 of t * (t ^ 1) with t = key2 | 2; only the low 16 bits of t
  // reach those bits of the product, so the 32-bit product needs no mask.
  static uint8_t KeyStreamOf(uint32_t key2) {
    const uint32_t t = key2 | 2;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }

 private:
  uint32_t key0_ = kKey0Start;
  uint32_t key1_ = kKey1Start;
  uint32_t key2_ = kKey2Start;
};

// Tests one password against an entry's encryption header. `header` is a
// kEncryptionBufferSize buffer holding the header as read in bytes 12..23;
// the deciphered bytes go to 0..11. The check byte (byte 11) must equal the
// high byte of the local header's time field when bit 3 of the general
// purpose flag is set (the CRC is not known before the data is written), and
// the high byte of the CRC-32 otherwise. An empty password fails at once and
// leaves the keys alone; otherwise the keys are left where the entry's data
// continues, whatever the outcome.
bool CheckEncryptionHeader(TZipCipher& cipher, uint8_t* header, uint16_t generalFlag,
                           std::string_view password, uint16_t modTime, uint32_t crc);

}  // namespace vlq
