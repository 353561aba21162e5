// The bit reader and the history window that unshrink, unreduce and explode
// share.
//
// The bit reader hands out bits low bit first, one compressed byte at a time,
// and fetches the next byte the moment the current one is used up, even when
// the request is already complete. That eager fetch is observable (it decides
// when the input side refills, when an abort set during a flush takes effect,
// and when EndOfInput rises, which ends explode), so every path through this
// reader, fast or slow, takes bytes through NextByte at exactly those points.
//
// Peek and Skip let a decoder look up to 25 bits ahead without fetching: the
// bits after the current byte are read straight out of InputBuffer, and only
// when they are already buffered for this entry, so skipping them later
// takes the very bytes, at the very points, that NextByte would have handed
// out to bit-by-bit reading (ReadBits itself goes this way when it can).
#pragma once

#include <cstdint>
#include <cstring>

#include "vlqState.h"

namespace vlq {

class TLegacyBitReader {
 public:
  explicit TLegacyBitReader(TDecoderState& s) : S(s) {}

  // The next n bits (1 to 16) of the entry's data, or -1 when fewer than n
  // are left. The first call of an entry fetches its first byte.
  int ReadBits(int n) {
    if (n <= Left) {
      const int result = static_cast<int>(Current & ((1u << n) - 1));
      Current >>= n;
      Left -= n;
      if (Left == 0) Fetch();
      return result;
    }
    if (CanPeek()) {
      const int result = static_cast<int>(Peek() & ((1u << n) - 1));
      Skip(n);
      return result;
    }
    return ReadBitsSlow(n);
  }

  // Whether some read came back -1 because the data had run out.
  bool RanOut() const { return ranOut_; }

  // Whether kPeekBits upcoming bits are in hand without a fetch: the rest of
  // the current byte and three more bytes of the entry already in InputBuffer.
  // Nothing but FlushOutput changes the abort flag, and no flush happens
  // between a peek and its skip.
  static constexpr int kPeekBits = 25;
  bool CanPeek() const { return S.InputPos + 3 <= bufferedEnd_ && !S.AbortRequested; }
  // The upcoming bits, next bit in bit 0; at least kPeekBits of them are
  // valid. Only after CanPeek().
  uint32_t Peek() const {
    const uint8_t* in = S.InputBuffer + S.InputPos;
    return Current | static_cast<uint32_t>(in[0]) << Left | static_cast<uint32_t>(in[1]) << (Left + 8) |
           static_cast<uint32_t>(in[2]) << (Left + 16);
  }
  // Consumes n (at most kPeekBits - 1) peeked bits. The bytes it moves to are
  // the three peeked ones: Left + 8 k <= n < Left + 24 allows k = 0, 1, 2,
  // so each fetch is what NextByte would do with a byte in the buffer.
  void Skip(int n) {
    while (n >= Left) {
      n -= Left;
      last_ = S.InputBuffer[S.InputPos++];
      --S.PackedLeft;
      S.EndOfInput = false;
      Current = static_cast<uint32_t>(last_);
      Left = 8;
    }
    Current >>= n;
    Left -= n;
  }

 private:
  // Takes the next byte as the current one. At the end of the data the
  // reader holds no bits and every later read gives -1.
  void Fetch() {
    last_ = S.NextByte();
    // InputPos and PackedLeft move together outside refills, and refills
    // happen only inside NextByte: so the end of what is buffered for this
    // entry changes only here. After the end of the data it is 0 (no fill).
    bufferedEnd_ = S.InputFill < S.InputPos + S.PackedLeft ? S.InputFill : S.InputPos + S.PackedLeft;
    if (last_ < 0) {
      Left = 0;
      return;
    }
    Current = static_cast<uint32_t>(last_);
    Left = 8;
  }

  int ReadBitsSlow(int n) {
    if (notStarted_) {
      notStarted_ = false;
      Fetch();
    }
    int result = 0;
    int need = n;
    while (need > 0 && last_ >= 0) {
      const int take = need < Left ? need : Left;
      result |= static_cast<int>(Current & ((1u << take) - 1)) << (n - need);
      Current >>= take;
      need -= take;
      Left -= take;
      if (Left == 0) Fetch();
    }
    if (need == 0) return result;
    ranOut_ = true;
    return -1;
  }

  TDecoderState& S;
  uint32_t Current = 0;      // the unread bits of the current byte, in its low bits
  int Left = 0;              // how many (0 before the first fetch and after the end)
  int last_ = 0;             // the last value NextByte gave; -1 once the input has ended
  int32_t bufferedEnd_ = 0;  // InputBuffer index where the entry's buffered bytes end
  bool notStarted_ = true;
  bool ranOut_ = false;
};

// The ring of the most recent output bytes. Every byte goes to the output
// side and into the ring; a match copies from `distance` bytes back, one byte
// after another, so a distance shorter than the length repeats what the copy
// has just produced. Size is a power of two (4096 or 8192).
class THistoryWindow {
 public:
  THistoryWindow(TDecoderState& s, uint8_t* ring, uint32_t size) : S(s), Ring(ring), Mask(size - 1) {
    std::memset(Ring, 0, size);  // a distance before the first byte reads zero bytes
  }

  void PutHistoryByte(uint8_t b) {
    S.PutByte(b);
    Ring[Pos] = b;
    Pos = (Pos + 1) & Mask;
  }

  uint32_t Position() const { return Pos; }

  // Copies `length` bytes starting `back` bytes behind the position (1 to the
  // window size). Same bytes, flushes and counts as `length` PutHistoryByte
  // calls; the inner loop runs between wrap points and the block end.
  void CopyMatch(uint32_t back, uint32_t length) {
    uint32_t from = (Pos - back) & Mask;
    while (length > 0) {
      const uint32_t size = Mask + 1;
      uint32_t n = length;
      if (n > size - from) n = size - from;
      if (n > size - Pos) n = size - Pos;
      const uint32_t room = static_cast<uint32_t>(kBlockSize - S.OutputCount);
      if (n > room) n = room;
      uint8_t* out = S.OutputBuffer + S.OutputCount;
      const uint8_t* src = Ring + from;
      uint8_t* dst = Ring + Pos;
      if (back >= n) {  // source and destination apart: nothing repeats within the piece
        std::memmove(dst, src, n);
        std::memcpy(out, dst, n);
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t b = src[i];
          dst[i] = b;
          out[i] = b;
        }
      }
      S.OutputCount += static_cast<int32_t>(n);
      S.BytesOut += static_cast<int32_t>(n);
      from = (from + n) & Mask;
      Pos = (Pos + n) & Mask;
      length -= n;
      if (S.OutputCount >= kBlockSize) S.FlushOutput();
    }
  }

 private:
  TDecoderState& S;
  uint8_t* Ring;
  uint32_t Mask;
  uint32_t Pos = 0;
};

}  // namespace vlq
