// Differential fuzz target of the explode decoder.
//
// Input: two option bytes, then the entry's data. Option byte 0: bits 0..1
// are general-purpose bits 1 and 2 (window size, literal tree), bits 2..7 the
// refill size (1..63 bytes, or 0 for whole 32 KB blocks). Option byte 1: bits
// 0..6 the uncompressed size in KB (plus bits 0..1 of byte 0 in bytes, so that
// sizes 0 to 3 occur), bit 7 raises the abort flag at the first flush.
// The decoder's lookup tables must agree with the step-by-step tree walk of
// the reference in everything observable: bytes, flushes, refills, error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MemoryState.h"
#include "ReferenceExplode.h"
#include "vlqExplode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq;
  using namespace vlq::test;
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  const uint8_t sizing = data[1];
  const std::vector<uint8_t> stream(data + 2, data + size);
  const int32_t chunk = (options >> 2) ? (options >> 2) : kBlockSize;
  const int abortAt = (sizing & 0x80) ? 1 : 0;
  const int32_t unpacked = (sizing & 0x7F) * 1024 + (options & 3);
  auto run = [&](void (*decoder)(TDecoderState&)) {
    return RunDecoder(
        [&](TDecoderState& s) {
          s.StartEntry({static_cast<uint16_t>((options & 3) << 1), 6, s.PackedLeft(), unpacked});
          decoder(s);
        },
        stream, static_cast<int32_t>(stream.size()), chunk, abortAt);
  };
  const TDecodeResult fast = run(DecodeImploded);
  const TDecodeResult reference = run(ReferenceExplode);
  if (!(fast == reference)) std::abort();
  return 0;
}
