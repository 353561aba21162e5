// The Reduce decoder.
//
// Design note
// -----------
// Two layers. The first turns bits into bytes: each byte is coded relative
// to the byte before it, either as one of up to 32 likely followers of that
// byte (a 1-to-5-bit index behind a 0 flag bit) or as 8 plain bits (behind a
// 1 flag bit, or alone when the set is empty). The second expands those bytes
// with a small state machine around the escape byte DLE (144):
//
//   Literal  --DLE-->  Escaped  --0-->  Literal (outputs 144)
//                      Escaped  --V-->  ExtraLength (V's length bits all set)
//                                   or  Distance
//   ExtraLength --byte--> Distance  (length += byte)
//   Distance    --byte--> Literal   (copies length + 3 bytes from up to 4096
//                                    bytes back, one at a time)
//
// The compression factor (method - 1) splits V into length bits (low) and
// distance bits (high): 7/1, 6/2, 5/3 or 4/4.
//
// Decisions on the points left open
// ---------------------------------
//  - Termination. Decoding goes on until the entry's uncompressed size is
//    reached (tested after each decoded byte, so a final match is copied in
//    full) or a read runs past the data; that read gives -1, so a flag counts
//    as 1 and a byte as 255 (its low 8 bits), and its byte is the last one
//    decoded.
//    Stopping at the last fetched byte instead would drop the bits that are
//    left in it, and with them the entry's last bytes.
//  - Follower sets that cannot be: a count above 32, or sets cut off by the
//    end of the data, reject the entry with 25109 "Bad block". No encoder
//    writes them; the 6-bit count would otherwise overrun a set of 32, and a
//    cut-off count reads as -1. A follower index is at most 5 bits wide, so
//    it always selects inside the set; one that the data cuts off gives the
//    byte 255 like any byte read past the data.
#include "vlqUnreduce.h"

#include <exception>
#include <memory>
#include <new>

#include "Err_Msgs.h"
#include "vlqLegacyBits.h"
#include "vlqTypes.h"

namespace vlq {

namespace {

constexpr uint8_t kDle = 144;
constexpr int kMinMatch = 3;

enum class TExpandState {
  Literal,      // bytes are output; DLE escapes
  Escaped,      // after DLE: 0 is a literal DLE, anything else starts a match
  ExtraLength,  // the match length takes one more byte
  Distance,     // the low 8 bits of the distance
};

[[noreturn]] void Fail(TDecoderState& s, int32_t code) {
  s.RaiseDecodeError(code);
  std::terminate();  // RaiseDecodeError never returns
}

uint8_t IndexBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return static_cast<uint8_t>(count == 0 ? 0 : bits);
}

void ReadFollowerSets(TDecoderState& s, TLegacyBitReader& bits, TReduceTables& t) {
  for (int preceding = 255; preceding >= 0; --preceding) {
    TReduceTables::TFollowerSet& set = t.Sets[preceding];
    const int count = bits.ReadBits(6);
    if (count < 0 || count > kMaxFollowers) Fail(s, ecBadBlock);
    set.Count = static_cast<uint8_t>(count);
    set.IndexBits = IndexBits(count);
    for (int i = 0; i < count; ++i) set.Followers[i] = static_cast<uint8_t>(bits.ReadBits(8));
    for (int i = count; i < kMaxFollowers; ++i) set.Followers[i] = 0;
  }
  if (bits.RanOut()) Fail(s, ecBadBlock);
}

void Unreduce(TDecoderState& s, TReduceTables& t, TLegacyOutput& out) {
  const int factor = ((s.Entry().Method - kMethodReduced1) & 3) + 1;
  const int shift = 8 - factor;
  const int lengthMask = (1 << shift) - 1;

  TLegacyBitReader bits(s);
  ReadFollowerSets(s, bits, t);
  THistoryWindow window(out, t.Window, kReduceWindowSize);

  TExpandState state = TExpandState::Literal;
  int escape = 0;  // V, the byte after DLE that started the match
  int length = 0;
  uint8_t previous = 0;
  const TByteCount size = s.Entry().UncompressedSize;
  while (out.Total < size && !bits.RanOut()) {
    const TReduceTables::TFollowerSet& set = t.Sets[previous];
    uint8_t byte;
    if (set.Count == 0 || bits.ReadBits(1) != 0) {
      byte = static_cast<uint8_t>(bits.ReadBits(8));
    } else {
      const int index = bits.ReadBits(set.IndexBits);
      byte = index < 0 ? 0xFF : set.Followers[index];
    }
    previous = byte;

    switch (state) {
      case TExpandState::Literal:
        if (byte == kDle)
          state = TExpandState::Escaped;
        else
          window.PutHistoryByte(byte);
        break;
      case TExpandState::Escaped:
        if (byte == 0) {
          window.PutHistoryByte(kDle);
          state = TExpandState::Literal;
        } else {
          escape = byte;
          length = byte & lengthMask;
          state = length == lengthMask ? TExpandState::ExtraLength : TExpandState::Distance;
        }
        break;
      case TExpandState::ExtraLength:
        length += byte;
        state = TExpandState::Distance;
        break;
      case TExpandState::Distance: {
        const uint32_t distance = (static_cast<uint32_t>(escape >> shift) << 8) + byte + 1;
        window.CopyMatch(distance, static_cast<uint32_t>(length + kMinMatch));
        state = TExpandState::Literal;
        break;
      }
    }
  }
}

}  // namespace

void ExpandReduced(TDecoderState& s, TReduceTables& t) {
  TLegacyOutput out(s, t.Output);
  const TSyncOnExit sync([&out] { out.Sync(); });
  Unreduce(s, t, out);
}

void DecodeReduced(TDecoderState& s) {
  const TScopedDecoder<TReduceTables> tables(s);  // every part is set before it is read
  ExpandReduced(s, *tables);
}

}  // namespace vlq
