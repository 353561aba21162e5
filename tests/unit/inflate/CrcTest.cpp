// CRC-32: every kernel computes what the byte step computes, at any length
// and alignment, and the byte step is the ZIP CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "vlqCrc.h"

namespace vlq::test {
namespace {

TEST(Crc32, ByteStepIsTheZipCrc) {
  uint32_t acc = 0xFFFFFFFFu;
  for (uint8_t b : {'a', 'b', 'c'}) acc = Crc32Byte(b, acc);
  EXPECT_EQ(acc ^ 0xFFFFFFFFu, 0x352441C2u);
  EXPECT_EQ(kCrc32Table[1], 0x77073096u);
}

TEST(Crc32, EveryKernelAgreesWithTheByteStep) {
  std::mt19937 rng(3);
  std::vector<uint8_t> buf(70000);
  for (auto& b : buf) b = static_cast<uint8_t>(rng());
  using TKernel = void (*)(const uint8_t*, size_t, uint32_t&);
  std::vector<TKernel> kernels = {UpdateCrc32, UpdateCrc32Slice8};
  if (Crc32HasClmul()) kernels.push_back(UpdateCrc32Clmul);
  for (size_t offset = 0; offset < 17; ++offset)
    for (size_t n : {0, 1, 7, 8, 15, 16, 63, 64, 65, 127, 128, 200, 1024, 4099, 65536}) {
      uint32_t expected = 0x12345678u;  // any running state, not only the initial one
      UpdateCrc32Bytewise(buf.data() + offset, n, expected);
      for (TKernel k : kernels) {
        uint32_t acc = 0x12345678u;
        k(buf.data() + offset, n, acc);
        ASSERT_EQ(acc, expected) << "offset " << offset << " length " << n;
      }
      uint32_t acc = 0xFFFFFFFFu;
      UpdateCrc32(buf.data() + offset, n, acc);
      ASSERT_EQ(acc ^ 0xFFFFFFFFu, crc32(0, buf.data() + offset, static_cast<uInt>(n)));
    }
}

}  // namespace
}  // namespace vlq::test
