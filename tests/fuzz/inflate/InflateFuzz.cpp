// Differential fuzz target of the Inflate decoder.
//
// Input: one option byte, then the raw Deflate stream (the entry's data).
// Option bits 0..5 pick the refill size (1..63 bytes, or 0 for whole 32 KB
// blocks), bit 6 raises the abort flag at the first flush, bit 7 keeps 7 junk
// bytes after the stream outside the entry. The decoder runs under the
// sanitizers and must agree with the step-by-step reference decoder in
// everything observable: bytes, flushes, refills, error code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MemoryState.h"
#include "ReferenceInflate.h"
#include "vlqInflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq;
  using namespace vlq::test;
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  std::vector<uint8_t> stream(data + 1, data + size);
  const int32_t packed = static_cast<int32_t>(stream.size());
  if (options & 0x80) stream.insert(stream.end(), 7, 0xA5);
  const int32_t chunk = (options & 0x3F) ? (options & 0x3F) : kBlockSize;
  const int abortAt = (options & 0x40) ? 1 : 0;
  const TDecodeResult fast = RunDecoder(DecodeDeflate, stream, packed, chunk, abortAt);
  const TDecodeResult reference = RunDecoder(ReferenceInflate, stream, packed, chunk, abortAt);
  if (!(fast == reference)) std::abort();
  return 0;
}
