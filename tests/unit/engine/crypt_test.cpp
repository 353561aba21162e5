// The traditional cipher: known answers from two other archivers, agreement
// with the bit-by-bit reference at every block split, and the header test.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine_expect.h"
#include "engine_support.h"
#include "vlqCrypt.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

// Two hex characters per byte; an odd trailing character is dropped, and std::stoi throws on a
// non-hex pair.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The header buffer a password search works in: the header as read in 12..23.
std::vector<uint8_t> HeaderBuffer(const std::vector<uint8_t>& stored) {
  // The slots before the stored copy stay zero, so a test can see whether the header check wrote
  // the deciphered header there.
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
  // Fifty hex characters give 25 bytes: the 12-byte header, then the 13 bytes of "hello, cipher".
  const char* stored;
};
constexpr KnownAnswer kKnown[] = {
    {"zip", "pw", 0x0009, "11c967e6421dda6ab579200b10d3e04c8c9f98918b238838f6"},
    {"7z", "xyz", 0x0001, "2b709b43fcefe05f0eab5f918fc28dd7854f55cd02a7d6b698"},
};
// Flags 0x0009 make the check compare 0x1C, the high byte of this time; flags 0x0001 compare 0x09,
// the high byte of this CRC.
constexpr uint16_t kKnownTime = 0x1CED;
constexpr uint32_t kKnownCrc = 0x09E66966u;

TEST(CipherTest, DeciphersWhatOtherArchiversEncrypted) {
  for (const KnownAnswer& k : kKnown) {
    SCOPED_TRACE(k.maker);
    const std::vector<uint8_t> stored = FromHex(k.stored);
    std::vector<uint8_t> header = HeaderBuffer(stored);
    vlq::TZipCipher cipher;
    // On success the cipher's keys stand just past the header, so the remaining 13 bytes decipher
    // directly.
    ASSERT_TRUE(
        vlq::CheckEncryptionHeader(cipher, header.data(), k.flags, k.password, kKnownTime, kKnownCrc));
    std::vector<uint8_t> data(stored.begin() + vlq::kEncryptionHeaderSize, stored.end());
    cipher.DecipherBuffer(data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), "hello, cipher");
  }
}

TEST(CipherTest, BlockLoopAgreesWithTheByteStepsAndTheReferenceAtAnySplit) {
  // A fixed seed gives the same 100000 bytes of ciphertext on every run.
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
    // The keys are updated with the deciphered byte, so each XOR must come before its UpdateKeys
    // call.
    for (auto& b : bySteps) {
      b ^= steps.KeyStreamByte();
      steps.UpdateKeys(b);
    }
    EXPECT_EQ(bySteps, expected);
    // Beyond the output, all three keys must also agree with the reference after the last byte.
    EXPECT_EQ((std::vector<uint32_t>{steps.Key0(), steps.Key1(), steps.Key2()}),
              (std::vector<uint32_t>{reference.key[0], reference.key[1], reference.key[2]}));

    // Sizes that do not divide 100000 leave a short last block: 7 gives 14285 full blocks and 5
    // bytes, while 4096 and 32768 both leave 1696 bytes.
    for (size_t block : {size_t{1}, size_t{7}, size_t{4096}, size_t{32768}, cipherText.size()}) {
      vlq::TZipCipher loop;
      loop.InitKeys(password);
      std::vector<uint8_t> byBlocks = cipherText;
      for (size_t pos = 0; pos < byBlocks.size(); pos += block)
        loop.DecipherBuffer(byBlocks.data() + pos, std::min(block, byBlocks.size() - pos));
      EXPECT_EQ(byBlocks, expected) << "blocks of " << block;
      // An equal Key2 after many calls shows the key state carries over from one DecipherBuffer
      // call to the next.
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
  // Bit 3 (0x0008) selects the time rule, with 0xA1 as the high byte of 0xA1B2; otherwise the CRC
  // rule applies, with 0xC3 from 0xC3D4E5F6. A 300-byte password must be used in full, so its
  // first 255 bytes must fail.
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
    // EncryptTraditional yields a 12-byte header whose last deciphered byte is the given check
    // byte, followed by the enciphered "data".
    const std::string stored = EncryptTraditional("data", c.encryptedWith, c.checkByte);
    std::vector<uint8_t> header = HeaderBuffer(std::vector<uint8_t>(stored.begin(), stored.end()));
    vlq::TZipCipher cipher;
    EXPECT_EQ(vlq::CheckEncryptionHeader(cipher, header.data(), c.flags, c.tried, time, crc), c.fits);
    // The deciphered header lands in 0..11; the bytes as read stay in 12..23.
    EXPECT_EQ(std::string(header.begin() + 12, header.begin() + 24), stored.substr(0, 12));
    if (c.fits) {
      // The deciphered twelfth byte sits at index 11 and must equal the check byte.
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
  // The CRC's high byte 0x12 matches the check byte, yet the empty password is refused before any
  // key or header slot changes.
  EXPECT_FALSE(vlq::CheckEncryptionHeader(cipher, header.data(), 0x0001, "", 0, 0x12000000u));
  EXPECT_EQ(cipher.Key2(), key2);
  EXPECT_TRUE(std::all_of(header.begin(), header.begin() + 12, [](uint8_t b) { return b == 0; }));
}

}  // namespace

// ---------------------------------------------------------------------------
// Encrypted entries through the component.

namespace {

// A deterministic linear congruential sequence: every third byte is a lower-case letter and the
// rest are the state's high byte, so each seed gives repeatable data.
std::string Sample(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(i % 3 == 0 ? 'a' + (seed >> 16) % 26 : seed >> 24);
  }
  return s;
}

TestEntry Encrypted(const std::string& name, const std::string& data, const std::string& password,
                    bool deflated, bool descriptor = false) {
  TestEntry e{name, data};
  // Deflated entries take method 8 with data packed by DeflateStoredBlocks; the others are stored
  // as they are.
  if (deflated) {
    e.method = 8;
    e.packed = DeflateStoredBlocks(data);
  }
  e.password = password;
  e.dataDescriptor = descriptor;
  return e;
}

std::vector<std::string> Lines(const vlq::TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(PasswordTest, EncryptedEntriesDecipherInTheReadAndTheWritePath) {
  // Several 32 KB blocks each way, an entry that is only its header, both
  // check-byte rules (bit 3 with a CRC recorded locally as well), a password
  // far beyond 255 bytes.
  const std::string longPassword = Sample(300, 9);
  TestEntry bit3WithCrc = Encrypted("bit3.bin", Sample(40000, 5), "pw", false);
  // Bit 3 makes the check use the time rule even though this entry's CRC is recorded in the local
  // header too.
  bit3WithCrc.flags = 0x0008;
  const std::vector<TestEntry> entries = {
      Encrypted("stored.bin", Sample(100000, 1), "pw", false),
      Encrypted("stored-dd.bin", Sample(70000, 2), "pw", false, true),
      Encrypted("deflated.bin", Sample(150000, 3), "pw", true),
      Encrypted("deflated-dd.bin", Sample(33000, 4), "pw", true, true),
      Encrypted("empty.bin", "", "pw", false),
      bit3WithCrc,
      Encrypted("long.bin", Sample(5000, 6), longPassword, true),
  };
  vlq::TUnZIP zip;
  ScratchDir scratch;
  const std::string out = PrepareExtraction(zip, scratch, {entries});
  // Both passwords in use are in the list before extraction, so no handler is needed.
  zip.Passwords()->Add("pw");
  zip.Passwords()->Add(longPassword);
  ExpectEveryEntryExtractedAndPassed(zip, out, entries);
}

TEST(PasswordTest, SearchOrderReportsAndWhatFollowsThem) {
  // a.bin and b.bin share the password "right"; c.txt is not encrypted.
  const TestArchive archive = {{Encrypted("a.bin", Sample(3000, 1), "right", true),
                                Encrypted("b.bin", Sample(2000, 2), "right", false),
                                TestEntry{"c.txt", "plain"}}};
  // The same stop answer is given once the scripted answers run out, so a handler never loops
  // without end.
  const std::string kStop = "<TryAgain false>";
  struct Case {
    const char* what;
    std::vector<std::string> list;
    bool handler;
    int32_t attempts;
    std::vector<std::string> answers;   // in order; kStop clears TryAgain
    std::vector<std::string> expected;  // with "@" for the output folder
    std::vector<std::string> listAfter;
  };
  // The third case shows the handler first offered the list's "guess", later an empty password,
  // with the accepted answer added to the front of the list. In the fourth, two attempts give
  // 26517 twice, then 26522, and b.bin and c.txt never appear.
  const std::vector<Case> cases = {
      {"list, first line wrong",
       {"wrong", "right"},
       false,
       3,
       {},
       {"OnEnd @a.bin pass", "OnEnd @b.bin pass", "OnEnd @c.txt pass"},
       {"wrong", "right"}},
      {"no candidate, no handler: each entry skipped, the run goes on",
       {},
       false,
       3,
       {},
       {"OnError @a.bin 25270 OnGetPassword", "OnEnd @a.bin fail", "OnError @b.bin 25270 OnGetPassword",
        "OnEnd @b.bin fail", "OnEnd @c.txt pass"},
       {}},
      {"handler: a wrong answer, then the right one, which serves the next entry too",
       {"guess"},
       true,
       3,
       {"nope", "right"},
       {"OnGetPassword @a.bin 'guess' paused", "OnError @a.bin 26517", "OnGetPassword @a.bin '' paused",
        "OnEnd @a.bin pass", "OnEnd @b.bin pass", "OnEnd @c.txt pass"},
       {"right", "guess"}},
      {"attempts used up: the run ends after the entry",
       {},
       true,
       2,
       {"nope", "nope", "nope"},
       {"OnGetPassword @a.bin '' paused", "OnError @a.bin 26517", "OnGetPassword @a.bin '' paused",
        "OnError @a.bin 26517", "OnError @a.bin 26522", "OnEnd @a.bin fail"},
       {}},
      {"no attempts allowed: no prompt", {}, true, 0, {}, {"OnError @a.bin 26522", "OnEnd @a.bin fail"}, {}},
      {"TryAgain false at once: no 26517",
       {},
       true,
       3,
       {kStop},
       {"OnGetPassword @a.bin '' paused", "OnError @a.bin 26522", "OnEnd @a.bin fail"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir scratch;
    vlq::TUnZIP zip;
    const std::string folder = PrepareExtraction(zip, scratch, archive);
    for (const std::string& p : c.list) zip.Passwords()->Add(p);
    zip.SetPasswordAttempts(c.attempts);
    EventLog log;
    log.Attach(zip, {"OnError", "OnEnd", "OnElapsedTime"});
    size_t next = 0;
    if (c.handler)
      zip.OnGetPassword = [&](vlq::TObject*, const std::string& fn, std::string& password, bool& tryAgain) {
        // Each line records the file, the password offered, whether the timer was paused and
        // whether tryAgain arrived already false.
        log.lines.push_back("OnGetPassword " + fn + " '" + password + "'" +
                            (zip.Timer().Paused() ? " paused" : "") + (tryAgain ? "" : " preset-false"));
        const std::string answer = next < c.answers.size() ? c.answers[next++] : kStop;
        if (answer == kStop)
          tryAgain = false;
        else
          password = answer;
      };
    zip.Extract();

    std::vector<std::string> expected;
    // Each "@" becomes the output folder, so the names compare as full paths.
    for (std::string line : c.expected) expected.push_back(line.replace(line.find('@'), 1, folder));
    // OnElapsedTime is expected to be the last logged line in every case.
    expected.push_back("OnElapsedTime");
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(Lines(*zip.Passwords()), c.listAfter);
    // An entry that did not pass left no file behind.
    for (const char* name : {"a.bin", "b.bin", "c.txt"}) {
      // An entry passed only if exactly one "pass" line names it; its file must exist exactly
      // then.
      const bool passed =
          std::count(log.lines.begin(), log.lines.end(), "OnEnd " + folder + name + " pass") == 1;
      EXPECT_EQ(PathExists(folder + name), passed) << name;
    }
  }
}

TEST(PasswordTest, EmptyPasswordIsNeverTried) {
  vlq::TUnZIP zip;
  ScratchDir scratch;
  const std::string out = PrepareExtraction(zip, scratch, {{Encrypted("e.bin", "data", "", false)}});
  zip.Passwords()->Add("");
  zip.SetPasswordAttempts(2);
  int asked = 0;
  zip.OnGetPassword = [&](vlq::TObject*, const std::string&, std::string& password, bool&) {
    ++asked;
    password.clear();
  };
  EventLog log;
  log.Attach(zip, {"OnError"});
  zip.Extract();
  // With two attempts, the empty list entry and the handler's empty answers yield two 26517 errors
  // and then 26522.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"OnError " + out + "e.bin 26517", "OnError " + out + "e.bin 26517",
                                      "OnError " + out + "e.bin 26522"}));
  EXPECT_FALSE(PathExists(out + "e.bin"));
}

TEST(PasswordTest, WrongPasswordThatPassesTheCheckByteFailsTheEntryOnly) {
  for (bool deflated : {false, true}) {
    SCOPED_TRACE(deflated ? "deflated" : "stored");
    ScratchDir scratch;
    const TestEntry secret = Encrypted("s.bin", Sample(50000, 7), "right", deflated);
    vlq::TUnZIP zip;
    const std::string folder = PrepareExtraction(zip, scratch, {{secret, TestEntry{"c.txt", "plain"}}});
    // The password matches the header's check byte but is wrong, so the failure comes only later,
    // from the data itself.
    zip.Passwords()->Add(PasswordPassingTheCheck(secret));
    EventLog log;
    log.Attach(zip, {"OnEnd"});
    // Only s.bin fails; c.txt still passes afterwards, and Extract reports 2.
    EXPECT_EQ(zip.Extract(), 2);
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"OnEnd " + folder + "s.bin fail", "OnEnd " + folder + "c.txt pass"}));
  }
}

}  // namespace
}  // namespace vlq::test
