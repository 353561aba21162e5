// The bit reader and the history window that unshrink, unreduce and explode
// share.
//
// The bit reader hands out bits low bit first, one compressed byte at a time,
// and fetches the next byte the moment the current one is used up, even when
// the request is already complete. That eager fetch is observable (it decides
// when the input side refills, when an abort set during a flush takes effect,
// and when EndOfInput rises, which ends explode), so every path through this
// reader, fast or slow, takes bytes at exactly those points. Each decoder
// makes a reader for its entry, starting "not started": the entry's first
// read fetches its first byte, and no bits carry over from the entry before.
//
// Peek and Skip let a decoder look up to 25 bits ahead without fetching: the
// bits after the current byte are read straight out of the buffered input
// (InputData), and only when they are already buffered for this entry, so
// skipping them later takes the very bytes, at the very points, that NextByte
// would have handed out to bit-by-bit reading (ReadBits itself goes this way
// when it can).
#pragma once

#include <cstdint>
#include <cstring>

#include "vlqState.h"

namespace vlq {

class TLegacyBitReader {
 public:
  explicit TLegacyBitReader(TDecoderState& s) : s_(s) {}

  // The next n bits (1 to 16) of the entry's data, or -1 when fewer than n
  // are left. The first call of an entry fetches its first byte.
  int ReadBits(int n) {
    if (n <= left_) {
      const int result = static_cast<int>(current_ & ((1u << n) - 1));
      current_ >>= n;
      left_ -= n;
      if (left_ == 0) Fetch();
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
  // the current byte and three more bytes of the entry already buffered.
  // Nothing but FlushOutput changes the abort flag, and no flush happens
  // between a peek and its skip.
  static constexpr int kPeekBits = 25;
  bool CanPeek() const { return available_ >= 3 && !s_.Aborted(); }
  // The upcoming bits, next bit in bit 0; at least kPeekBits of them are
  // valid. Only after CanPeek().
  uint32_t Peek() const {
    const uint8_t* in = s_.InputData();
    return current_ | static_cast<uint32_t>(in[0]) << left_ | static_cast<uint32_t>(in[1]) << (left_ + 8) |
           static_cast<uint32_t>(in[2]) << (left_ + 16);
  }
  // Consumes n (at most kPeekBits - 1) peeked bits. Bit-by-bit reading would
  // fetch a byte each time the current one is used up: with n >= left_ that is
  // 1 + (n - left_) / 8 of the three peeked bytes, which it takes here at once,
  // as NextByte would hand them out from the buffer (EndOfInput is already
  // false, the last fetch having given a byte).
  void Skip(int n) {
    if (n < left_) {
      current_ >>= n;
      left_ -= n;
      return;
    }
    n -= left_;  // bits taken from the bytes fetched now
    const int fetched = n / 8 + 1;
    last_ = s_.InputData()[fetched - 1];
    s_.ConsumeInput(fetched);
    available_ -= fetched;
    current_ = static_cast<uint32_t>(last_) >> (n % 8);
    left_ = 8 - n % 8;
  }

 private:
  // Takes the next byte as the current one. At the end of the data the
  // reader holds no bits and every later read gives -1.
  void Fetch() {
    last_ = s_.NextByte();
    // Only NextByte refills or ends the input, so the count of buffered bytes
    // changes otherwise only by what Skip takes.
    available_ = s_.InputAvailable();
    if (last_ < 0) {
      left_ = 0;
      return;
    }
    current_ = static_cast<uint32_t>(last_);
    left_ = 8;
  }

  // out_ of line, so that ReadBits stays small enough to inline everywhere.
  [[gnu::noinline]] int ReadBitsSlow(int n) {
    if (notStarted_) {
      notStarted_ = false;
      Fetch();
    }
    int result = 0;
    int need = n;
    while (need > 0 && last_ >= 0) {
      const int take = need < left_ ? need : left_;
      result |= static_cast<int>(current_ & ((1u << take) - 1)) << (n - need);
      current_ >>= take;
      need -= take;
      left_ -= take;
      if (left_ == 0) Fetch();
    }
    if (need == 0) return result;
    ranOut_ = true;
    return -1;
  }

  TDecoderState& s_;
  uint32_t current_ = 0;   // the unread bits of the current byte, in its low bits
  int left_ = 0;           // how many (0 before the first fetch and after the end)
  int last_ = 0;           // the last value NextByte gave; -1 once the input has ended
  int32_t available_ = 0;  // s_.InputAvailable(): 0 before the first fetch and after the end
  bool notStarted_ = true;
  bool ranOut_ = false;
};

// The decoders' output block. Bytes collect in a block of the decoder's own
// and go out through SetPendingOutput + FlushOutput whenever it is full, which
// is where PutByte would write them; Sync() hands the bytes still collected to
// the component's closing flush and must run on every way out of a decoder.
class TLegacyOutput {
 public:
  TLegacyOutput(TDecoderState& s, uint8_t* block) : s_(s), block_(block) {}

  void Put(uint8_t b) {
    block_[count_++] = b;
    ++Total;
    if (count_ == kBlockSize) Flush();
  }
  // Room for n more bytes (n <= Free()), counted in; Commit() afterwards.
  int32_t Free() const { return kBlockSize - count_; }
  uint8_t* Append(int32_t n) {
    uint8_t* at = block_ + count_;
    count_ += n;
    Total += n;
    return at;
  }
  void Commit() {
    if (count_ == kBlockSize) Flush();
  }
  // Writes the collected bytes out now (what a decoder does before it raises
  // a failure that must not lose them). count_ stays until the write is done,
  // so a failing write leaves them for Sync().
  void Flush() {
    s_.SetPendingOutput(block_, count_);
    s_.FlushOutput();
    count_ = 0;
  }
  void Sync() { s_.SetPendingOutput(block_, count_); }

  // Bytes produced for the entry so far.
  TByteCount Total = 0;

 private:
  TDecoderState& s_;
  uint8_t* block_;
  int32_t count_ = 0;
};

// The ring of the most recent output bytes. Every byte goes to the output
// and into the ring; a match copies from `distance` bytes back, one byte
// after another, so a distance shorter than the length repeats what the copy
// has just produced. Size is a power of two (4096 or 8192).
class THistoryWindow {
 public:
  THistoryWindow(TLegacyOutput& out, uint8_t* ring, uint32_t size) : out_(out), ring_(ring), mask_(size - 1) {
    std::memset(ring_, 0, size);  // a distance before the first byte reads zero bytes
  }

  void PutHistoryByte(uint8_t b) {
    out_.Put(b);
    ring_[pos_] = b;
    pos_ = (pos_ + 1) & mask_;
  }

  // Copies `length` bytes starting `back` bytes behind the position (1 to the
  // window size). Same bytes and flushes as `length` PutHistoryByte calls; the
  // copy runs in pieces between wrap points and the block end.
  void CopyMatch(uint32_t back, uint32_t length) {
    uint32_t from = (pos_ - back) & mask_;
    while (length > 0) {
      const uint32_t size = mask_ + 1;
      uint32_t n = length;
      if (n > size - from) n = size - from;
      if (n > size - pos_) n = size - pos_;
      const uint32_t room = static_cast<uint32_t>(out_.Free());
      if (n > room) n = room;
      uint8_t* out = out_.Append(static_cast<int32_t>(n));
      const uint8_t* src = ring_ + from;
      uint8_t* dst = ring_ + pos_;
      if (back >= n) {  // nothing repeats within the piece: a plain move
        Move(dst, src, n);
        Move(out, dst, n);
      } else {
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t b = src[i];
          dst[i] = b;
          out[i] = b;
        }
      }
      from = (from + n) & mask_;
      pos_ = (pos_ + n) & mask_;
      length -= n;
      out_.Commit();
    }
  }

 private:
  // memmove, with the short moves of most matches done in place: both halves
  // are loaded before either is stored, so overlap is harmless.
  static void Move(uint8_t* dst, const uint8_t* src, uint32_t n) {
    if (n >= 8 && n <= 16) {
      uint64_t a, b;
      std::memcpy(&a, src, 8);
      std::memcpy(&b, src + n - 8, 8);
      std::memcpy(dst, &a, 8);
      std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      uint32_t a, b;
      std::memcpy(&a, src, 4);
      std::memcpy(&b, src + n - 4, 4);
      std::memcpy(dst, &a, 4);
      std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
      const uint8_t a = src[0], b = src[n / 2], c = src[n - 1];
      dst[0] = a;
      dst[n / 2] = b;
      dst[n - 1] = c;
    } else {
      std::memmove(dst, src, n);
    }
  }

  TLegacyOutput& out_;
  uint8_t* ring_;
  uint32_t mask_;
  uint32_t pos_ = 0;
};

}  // namespace vlq
