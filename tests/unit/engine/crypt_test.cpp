// The traditional cipher: known answers from two other archivers, agreement
// with the bit-by-bit reference at every block split, and the header test.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine_support.h"
#include "vlqCrypt.h"

using namespace enginetest;

namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The header buffer a password search works in: the header as read in 12..23.
std::vector<uint8_t> HeaderBuffer(const std::vector<uint8_t>& stored) {
  std::vector<uint8_t> buffer(vlq::kEncryptionBufferSize, 0);
  std::copy(stored.begin(), stored.begin() + vlq::kEncryptionHeaderSize,
            buffer.begin() + vlq::kEncryptionHeaderSize);
  return buffer;
}

// "hello, cipher" stored and encrypted by Info-ZIP zip 3.0 (password "pw",
// flags 0x0009: the check byte is the time's high byte) and by 7-Zip
// (password "xyz", flags 0x0001: the CRC's high byte). Both have time 0x1CED
// and CRC 0x09E66966.
struct KnownAnswer {
  const char* maker;
  const char* password;
  uint16_t flags;
  const char* stored;
};
constexpr KnownAnswer kKnown[] = {
    {"zip", "pw", 0x0009, "11c967e6421dda6ab579200b10d3e04c8c9f98918b238838f6"},
    {"7z", "xyz", 0x0001, "2b709b43fcefe05f0eab5f918fc28dd7854f55cd02a7d6b698"},
};
constexpr uint16_t kKnownTime = 0x1CED;
constexpr uint32_t kKnownCrc = 0x09E66966u;

TEST(CipherTest, DeciphersWhatOtherArchiversEncrypted) {
  for (const KnownAnswer& k : kKnown) {
    SCOPED_TRACE(k.maker);
    const std::vector<uint8_t> stored = FromHex(k.stored);
    std::vector<uint8_t> header = HeaderBuffer(stored);
    vlq::TZipCipher cipher;
    ASSERT_TRUE(
        vlq::CheckEncryptionHeader(cipher, header.data(), k.flags, k.password, kKnownTime, kKnownCrc));
    std::vector<uint8_t> data(stored.begin() + vlq::kEncryptionHeaderSize, stored.end());
    cipher.DecipherBuffer(data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), "hello, cipher");
  }
}

TEST(CipherTest, BlockLoopAgreesWithTheByteStepsAndTheReferenceAtAnySplit) {
  std::mt19937 rng(11);
  std::vector<uint8_t> cipherText(100000);
  for (auto& b : cipherText) b = static_cast<uint8_t>(rng());
  for (const std::string& password : {std::string("a"), std::string("secret"), std::string(300, 'q')}) {
    SCOPED_TRACE(password.size());
    ReferenceCipher reference(password);
    std::vector<uint8_t> expected = cipherText;
    for (auto& b : expected) b = reference.Decrypt(b);

    vlq::TZipCipher steps;
    steps.InitKeys(password);
    std::vector<uint8_t> bySteps = cipherText;
    for (auto& b : bySteps) {
      b ^= steps.KeyStreamByte();
      steps.UpdateKeys(b);
    }
    EXPECT_EQ(bySteps, expected);
    EXPECT_EQ((std::vector<uint32_t>{steps.Key0(), steps.Key1(), steps.Key2()}),
              (std::vector<uint32_t>{reference.key[0], reference.key[1], reference.key[2]}));

    for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, size_t{32768}, cipherText.size()}) {
      vlq::TZipCipher loop;
      loop.InitKeys(password);
      std::vector<uint8_t> byBlocks = cipherText;
      for (size_t pos = 0; pos < byBlocks.size(); pos += block)
        loop.DecipherBuffer(byBlocks.data() + pos, std::min(block, byBlocks.size() - pos));
      EXPECT_EQ(byBlocks, expected) << "blocks of " << block;
      EXPECT_EQ(loop.Key2(), steps.Key2());
    }
  }
}

TEST(CipherTest, HeaderTestFollowsTheCheckByteRuleOfTheFlags) {
  const uint16_t time = 0xA1B2;
  const uint32_t crc = 0xC3D4E5F6u;
  const std::string longPassword(300, 'x');
  struct Case {
    const char* what;
    std::string encryptedWith;
    uint8_t checkByte;
    uint16_t flags;
    std::string tried;
    bool fits;
  };
  const Case cases[] = {
      {"crc rule", "pw", 0xC3, 0x0001, "pw", true},
      {"time rule under bit 3", "pw", 0xA1, 0x0009, "pw", true},
      {"bit 3 ignores a non-zero crc", "pw", 0xC3, 0x0009, "pw", false},
      {"crc rule ignores the time", "pw", 0xA1, 0x0001, "pw", false},
      {"wrong password", "pw", 0xC3, 0x0001, "pv", false},
      {"long password used whole", longPassword, 0xC3, 0x0001, longPassword, true},
      {"long password not cut at 255", longPassword, 0xC3, 0x0001, longPassword.substr(0, 255), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = EncryptTraditional("data", c.encryptedWith, c.checkByte);
    std::vector<uint8_t> header = HeaderBuffer(std::vector<uint8_t>(stored.begin(), stored.end()));
    vlq::TZipCipher cipher;
    EXPECT_EQ(vlq::CheckEncryptionHeader(cipher, header.data(), c.flags, c.tried, time, crc), c.fits);
    // The deciphered header lands in 0..11; the bytes as read stay in 12..23.
    EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 24), stored.substr(0, 12));
    if (c.fits) {
      EXPECT_EQ(header[11], c.checkByte);
      std::string data(stored.begin() + 12, stored.end());
      cipher.DecipherBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
      EXPECT_EQ(data, "data");
    }
  }
}

TEST(CipherTest, EmptyPasswordFailsWithoutTouchingTheKeys) {
  // Even a header whose check byte an empty password would produce.
  const std::string stored = EncryptTraditional("data", "", 0x12);
  std::vector<uint8_t> header = HeaderBuffer(std::vector<uint8_t>(stored.begin(), stored.end()));
  vlq::TZipCipher cipher;
  cipher.InitKeys("before");
  const uint32_t key2 = cipher.Key2();
  EXPECT_FALSE(vlq::CheckEncryptionHeader(cipher, header.data(), 0x0001, "", 0, 0x12000000u));
  EXPECT_EQ(cipher.Key2(), key2);
  EXPECT_TRUE(std::all_of(header.begin(), header.begin() + 12, [](uint8_t b) { return b == 0; }));
}

}  // namespace
