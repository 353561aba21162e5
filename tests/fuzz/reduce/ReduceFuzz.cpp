// Fuzz target of the Reduce decoder.
//
// Input: two option bytes, then the entry's data. Option byte 0: bits 0..1
// the compression factor (methods 2 to 5), bits 2..7 the refill size (1..63
// bytes, or 0 for whole 32 KB blocks). Option byte 1: the uncompressed size in
// units of 1 KB; bit 7 raises the abort flag at the first flush. Under the
// sanitizers the decoder must stay inside its sets and window, end, and stop
// within one match of the uncompressed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Err_Msgs.h"
#include "MemoryState.h"
#include "vlqUnreduce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vlq;
  using namespace vlq::test;
  if (size < 2 || size > (1u << 20)) return 0;
  const uint8_t options = data[0];
  const uint8_t sizing = data[1];
  const std::vector<uint8_t> stream(data + 2, data + size);
  const int32_t chunk = (options >> 2) ? (options >> 2) : kBlockSize;
  const int32_t unpacked = (sizing & 0x7F) * 1024 + 1;
  const TDecodeResult r = RunDecoder(
      [&](TDecoderState& s) {
        s.StartEntry({0, static_cast<uint16_t>(2 + (options & 3)), s.PackedLeft(), unpacked});
        DecodeReduced(s);
      },
      stream, static_cast<int32_t>(stream.size()), chunk, (sizing & 0x80) ? 1 : 0);
  if (r.Code != 0 && r.Code != ecBadBlock) std::abort();
  constexpr size_t kLongestMatch = 127 + 255 + 3;
  if (r.Output.size() >= static_cast<size_t>(unpacked) + kLongestMatch) std::abort();
  return 0;
}
