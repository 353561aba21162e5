// The encrypted path: an archive with one encrypted entry, made from the
// input by the tests' own writer and cipher, is extracted with a password
// that may or may not be the one it was encrypted with. Whatever the bytes,
// the run must end without a crash or hang; when the right password is
// given, a stored entry must come out as it went in.
//
// Input layout:
//   byte 0        options:
//                   bits 0-2  method of the entry: 0 stored, 8 deflated, 1
//                             shrunk, 2-5 reduced, 6 imploded, or 99 (none)
//                   bit 3     flag bit 3 (the check byte is the time's)
//                   bit 4     the password tried is the one encrypted with
//                   bit 5     the password comes from OnGetPassword (after a
//                             wrong answer), not from the Passwords list
//                   bit 6     a second entry shares the password
//                   bit 7     PasswordAttempts 0
//   byte 1        length of the password encrypted with, then its bytes
//   next byte     length of the password tried, then its bytes (absent with bit 4)
//   4 bytes       seed of the encryption header's filler bytes
//   the rest      the entry's data as stored before encryption (the
//                 compressed stream for a compressed method)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../FuzzScratch.h"
#include "Err_Msgs.h"
#include "engine_support.h"
#include "platform.h"
#include "posix/volumes.h"
#include "vlqUnZIP.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string Bytes(size_t count) {
    count = std::min(count, n);
    std::string s(reinterpret_cast<const char*>(p), count);
    p += count;
    n -= count;
    return s;
  }
};

struct Scratch : TFuzzScratch {
  Scratch() : TFuzzScratch("vlqcryptfuzz-") { fs::create_directories(nativeRoot); }
};

const std::string& Root() {
  static const Scratch scratch;
  return scratch.root;
}

}  // namespace
}  // namespace vlq::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq::test;
  static const uint16_t kMethods[8] = {0, 8, 1, 2, 3, 5, 6, 99};
  Reader in{data, size};
  const uint8_t options = in.Byte();
  const std::string encryptedWith = in.Bytes(in.Byte());
  const bool same = (options & 0x10) != 0;
  const std::string tried = same ? encryptedWith : in.Bytes(in.Byte());
  uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = seed << 8 | in.Byte();
  const std::string body = in.Bytes(in.n);

  vlq::test::TestEntry secret;
  secret.name = "e.bin";
  secret.method = kMethods[options & 7];
  (secret.method == 0 ? secret.data : secret.packed) = body;
  secret.flags = options & 0x08;
  secret.password = encryptedWith;
  secret.headerSeed = seed;
  vlq::test::TestEntry second;
  second.name = "p.txt";
  second.data = "plain";
  if (options & 0x40) second.password = encryptedWith;

  const std::string archive = Root() + "in.zip";
  const std::string out = Root() + "out\\";
  vlq::test::TestArchive zipFile;
  zipFile.entries = {secret, second};
  vlq::test::WriteFileBytes(archive, vlq::test::BuildZip(zipFile));

  vlq::TUnZIP zip;
  zip.SetConfirmOverwrites(false);
  zip.FileSpec()->Add("*.*");
  if (options & 0x80) zip.SetPasswordAttempts(0);
  int answers = 0;
  if (options & 0x20) {
    zip.OnGetPassword = [&](vlq::TObject*, const std::string&, std::string& password, bool& tryAgain) {
      if (answers++ == 0)
        password = tried + "?";
      else if (answers == 2)
        password = tried;
      else
        tryAgain = false;
    };
  } else {
    zip.Passwords()->Add(tried);
  }
  bool secretPassed = false;
  zip.OnEnd = [&](vlq::TObject*, const std::string& fn, bool pass) {
    if (fn == out + "e.bin") secretPassed = pass;
  };
  try {
    zip.SetArchiveFile(archive);
    zip.SetExtractDir(out);
    zip.Extract();
  } catch (const vlq::E_RAISE&) {
    // A refused archive: the clear error a host sees.
  }

  // Checked only when the password comes from the list: a wrong answer of
  // the handler may pass the check byte by chance and then fail the entry.
  const bool fromList = (options & 0x20) == 0;
  if (fromList && secret.method == 0 && same && !tried.empty()) {
    if (!secretPassed || vlq::test::ReadFileBytes(out + "e.bin") != body) {
      std::fprintf(stderr, "a stored entry with its own password did not come out as it went in\n");
      std::abort();
    }
  }
  if (fromList && tried.empty() && secretPassed) {
    std::fprintf(stderr, "an empty password was accepted\n");
    std::abort();
  }
  std::error_code ec;
  fs::remove_all(plat::posix::ToNativePath(out), ec);
  return 0;
}
