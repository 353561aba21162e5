// Fuzz target of the Shrink decoder.
//
// Input: one option byte (bits 0..5 the refill size, 1..63 bytes or 0 for
// whole 32 KB blocks; bit 6 raises the abort flag at the first flush), then
// the entry's data. Under the sanitizers the decoder must stay inside its
// tables, end, and give one of its own error codes; every code it reads
// yields at most one string of at most 8192 + 1 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Err_Msgs.h"
#include "MemoryState.h"
#include "vlqUnshrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq;
  using namespace vlq::test;
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  const std::vector<uint8_t> stream(data + 1, data + size);
  const int32_t chunk = (options & 0x3F) ? (options & 0x3F) : kBlockSize;
  const TDecodeResult r = RunDecoder(
      [](TDecoderState& s) {
        s.StartEntry({0, 1, s.PackedLeft(), 0});
        DecodeShrunk(s);
      },
      stream, static_cast<int32_t>(stream.size()), chunk, (options & 0x40) ? 1 : 0);
  if (r.Code != 0 && r.Code != ecBadBlock && r.Code != ecStackOverflow) std::abort();
  // At least 9 bits per code, and the string of a code is at most the stack
  // plus its lead byte.
  const size_t codes = stream.size() * 8 / 9 + 1;
  if (r.Output.size() > codes * (kShrinkStackSize + 1)) std::abort();
  return 0;
}
