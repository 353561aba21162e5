// The fast loop of the Inflate decoder and its match copy.
//
// Included only by vlqInflate.cpp. The loop decodes literal/length and
// distance symbols with the wide fast tables while
//  - at least 16 bytes of the entry remain in the input block (so both word
//    refills of one iteration read buffered bytes of this entry only), and
//  - the window position is at most posLimit (at least three literals stay
//    below the window end; a match that would reach it is handed back), so
//    the loop never has to flush.
// It stops at the end-of-block code, at any slot it does not handle (invalid
// code, a length with an empty distance code, a match that would reach the
// window end) with the state rolled back to the symbol's first bit, and when
// either condition fails. The caller's careful path takes it from there.
//
// Bit buffer vocabulary: `bb` holds `bc` valid bits, next stream bit in bit 0.
// A refill ORs the next 8 input bytes in at bit bc and counts only the whole
// bytes that fit below 64 bits (afterwards 56 <= bc <= 63); the bytes beyond
// stay in the high bits unaccounted and are ORed in again, identically, by the
// next refill. 56 bits cover the longest length/distance pair (15 + 5 + 15 +
// 13 = 48 bits), so one refill per symbol suffices.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vlqInflateTables.h"

namespace vlq::inflate_fast {

inline constexpr uint32_t kWindowSize = 32768;

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // little-endian hosts (x86)
}
inline void Copy8(uint8_t* d, const uint8_t* s) {
  uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}

// The window is linear: the block being decoded starts at `win` and the
// 32 KB of output before it lie at win[-32768, 0), so the source of a match is
// always dst - dist, with no wrap. Room for kCopyOverrun bytes follows the
// block, and nothing after the current position is history, so a word copy
// may run past the end of a match.
inline constexpr uint32_t kCopyOverrun = 32;

// A match as defined (each byte from `dist` back, in increasing order), in
// pieces that end at the block end. `flush` is called when the position
// reaches the block end (it moves the block into the history) and returns
// the new position (0). Returns the position after the match.
template <typename TFlush>
inline uint32_t CopyMatchPieces(uint8_t* win, uint32_t pos, uint32_t dist, uint32_t len, TFlush&& flush) {
  while (len > 0) {
    const uint32_t piece = std::min(kWindowSize - pos, len);
    uint8_t* const dst = win + pos;
    const uint8_t* const src = dst - dist;
    if (dist >= piece) {
      std::memcpy(dst, src, piece);  // the ranges do not overlap
    } else {
      for (uint32_t i = 0; i < piece; ++i) dst[i] = src[i];
    }
    pos += piece;
    len -= piece;
    if (pos == kWindowSize) pos = flush();
  }
  return pos;
}

inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint8_t v[16];
  std::memcpy(v, s, 16);
  std::memcpy(d, v, 16);
}

// The same result as CopyMatchPieces for a match that ends before the block
// end, with whole-word moves in increasing order. A word read at least its
// own width back from where it is written holds only final bytes; with a
// shorter period each 8-byte move makes `dist` more bytes final (the rest it
// writes is overwritten by the next one). The first 32 bytes go
// unconditionally, which covers most matches without a branch on the length.
// Writes up to kCopyOverrun - 1 bytes past the match.
[[gnu::always_inline]] inline void CopyMatchFast(uint8_t* win, uint32_t pos, uint32_t dist, uint32_t len) {
  uint8_t* dst = win + pos;
  const uint8_t* src = dst - dist;
  uint8_t* const end = dst + len;
  if (dist >= 8) {
    Copy8(dst, src);
    Copy8(dst + 8, src + 8);
    Copy8(dst + 16, src + 16);
    Copy8(dst + 24, src + 24);
    if (len > 32) {
      dst += 32;
      src += 32;
      if (dist >= 16) {
        do {
          Copy16(dst, src);
          Copy16(dst + 16, src + 16);
          dst += 32;
          src += 32;
        } while (dst < end);
      } else {
        do {
          Copy8(dst, src);
          Copy8(dst + 8, src + 8);
          dst += 16;
          src += 16;
        } while (dst < end);
      }
    }
  } else if (dist == 1) {
    uint8_t v[16];
    std::memset(v, src[0], 16);
    do {
      std::memcpy(dst, v, 16);
      std::memcpy(dst + 16, v, 16);
      dst += 32;
    } while (dst < end);
  } else {
    do {
      Copy8(dst, src);
      dst += dist;
      src += dist;
    } while (dst < end);
  }
}

enum class TFastExit { Boundary, EndOfBlock, Slow };

struct TFastState {
  uint64_t BitBuffer;
  uint32_t BitCount;
  uint32_t Pos;
  uint64_t Horizon;   // tracked only when kTrack
  const uint8_t* In;  // next unaccounted input byte
};

struct TFastTables {
  const TFastEntry* Literal;
  uint32_t LiteralBits;
  const TFastEntry* Distance;
  uint32_t DistanceBits;
};

// `inBits` is the absolute bit position of the byte at `inBase` (for the
// horizon); `inLimit` the last position a refill may start from.
template <bool kTrack>
[[gnu::always_inline]] inline TFastExit FastLoop(TFastState& st, uint8_t* const win, const TFastTables& t,
                                                 const uint8_t* const inBase, uint64_t inBits,
                                                 const uint8_t* const inLimit, uint32_t posLimit) {
  uint64_t bb = st.BitBuffer;
  uint32_t bc = st.BitCount;
  uint32_t pos = st.Pos;
  uint64_t horizon = st.Horizon;
  const uint8_t* in = st.In;
  const TFastEntry* const lit = t.Literal;
  const TFastEntry* const dist = t.Distance;
  const uint64_t litMask = (uint64_t{1} << t.LiteralBits) - 1;
  const uint64_t distMask = (uint64_t{1} << t.DistanceBits) - 1;
  TFastExit exit = TFastExit::Boundary;

  // Only the low 8 bits of bc count (they never exceed 63): slots are
  // subtracted whole, their drop being their low byte, which saves a
  // masking step per symbol; shifts use the low 6 bits anyway.
  auto refill = [&] {
    bb |= Load64(in) << (bc & 63);
    in += ((63 - bc) >> 3) & 7;
    bc |= 56;
  };
  auto consume = [&](uint32_t n) {
    bb >>= n & 63;
    bc -= n;
  };
  // Absolute bit position of the next unused bit (tracking only).
  auto position = [&] { return inBits + 8 * static_cast<uint64_t>(in - inBase) - (bc & 0xFF); };
  auto track = [&](uint64_t first, TFastEntry e) {
    if constexpr (kTrack) horizon = std::max(horizon, first + FastHorizon(e));
  };

  // At the top of every iteration the bit buffer is refilled and `e` is the
  // slot of the next symbol (looked up early, while the previous match copy
  // runs). Up to three literals go per refill: 56 - 3 * 15 bits still index
  // the 11-bit root.
  refill();
  TFastEntry e = lit[bb & litMask];
  do {
    if (e & kFastLiteralFlag) {
      if constexpr (kTrack) track(position(), e);
      consume(e);
      win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
      e = lit[bb & litMask];
      if (e & kFastLiteralFlag) {
        if constexpr (kTrack) track(position(), e);
        consume(e);
        win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
        e = lit[bb & litMask];
        if (e & kFastLiteralFlag) {
          if constexpr (kTrack) track(position(), e);
          consume(e);
          win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
          refill();
          e = lit[bb & litMask];
          continue;
        }
      }
      refill();  // the low bits, and so e, stay the same
    }
    // Nothing is dropped below until the whole symbol (with its distance) is
    // known to be one this loop handles; otherwise it stops at the symbol's
    // first bit. `lb` views the bits after the levels passed (`lused` bits).
    const uint64_t start = kTrack ? position() : 0;
    uint64_t lb = bb;
    uint32_t lused = 0;
    if (e & kFastLiteralExceptional) {
      uint32_t v = FastLiteralValue(e);
      if (v > kFastLiteralEndOfBlock) {  // link to a sub-table
        lused = FastDrop(e);
        lb >>= lused;
        e = lit[v + (lb & ((uint64_t{1} << FastCodeBits(e)) - 1))];
        if (e & kFastLiteralFlag) {
          track(start, e);
          consume(lused + FastDrop(e));
          win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
          refill();
          e = lit[bb & litMask];
          continue;
        }
        v = (e & kFastLiteralExceptional) ? FastLiteralValue(e) : kFastLiteralEndOfBlock + 1;
      }
      if (v == kFastLiteralEndOfBlock) {
        track(start, e);
        consume(lused + FastDrop(e));
        exit = TFastExit::EndOfBlock;
        break;
      }
      if (v == kFastLiteralInvalid) {
        exit = TFastExit::Slow;
        break;
      }
    }
    // A length with its extra bits, then the distance.
    const uint32_t ldrop = FastDrop(e);
    const uint32_t length =
        FastLiteralValue(e) + static_cast<uint32_t>((lb & ((uint64_t{1} << ldrop) - 1)) >> FastCodeBits(e));
    uint64_t db = lb >> ldrop;
    const uint32_t dfirst = lused + ldrop;  // the distance code's first bit
    uint32_t dused = dfirst;
    TFastEntry d = dist[db & distMask];
    if (d & kFastDistanceExceptional) {
      const uint32_t v = FastDistanceValue(d);
      if (v == 0) {
        exit = TFastExit::Slow;
        break;
      }
      const uint32_t n = FastDrop(d);
      db >>= n;
      dused += n;
      d = dist[v + (db & ((uint64_t{1} << FastCodeBits(d)) - 1))];
      if (d & kFastDistanceExceptional) {
        exit = TFastExit::Slow;
        break;
      }
    }
    // The careful path writes the window out. (Below the tracking margin no
    // match reaches the window end.)
    if (kTrack && pos + length >= kWindowSize) {
      exit = TFastExit::Slow;
      break;
    }
    track(start, e);
    track(start + dfirst, d);
    const uint32_t ddrop = FastDrop(d);
    const uint32_t distance =
        FastDistanceValue(d) + static_cast<uint32_t>((db & ((uint64_t{1} << ddrop) - 1)) >> FastCodeBits(d));
    consume(dused + ddrop);
    refill();
    e = lit[bb & litMask];
    CopyMatchFast(win, pos, distance, length);
    pos += length;
  } while (in <= inLimit && pos <= posLimit);

  st.BitBuffer = bb;
  st.BitCount = bc & 0xFF;
  st.Pos = pos;
  st.Horizon = horizon;
  st.In = in;
  return exit;
}

// The loop compiled for the baseline instruction set and, where the CPU has
// BMI2, with its shifts and bit-field extraction (shrx, bzhi): one algorithm
// text, two code paths, chosen once at run time.
using TFastLoopFn = TFastExit (*)(TFastState&, uint8_t*, const TFastTables&, const uint8_t*, uint64_t,
                                  const uint8_t*, uint32_t);

template <bool kTrack>
TFastExit FastLoopBaseline(TFastState& st, uint8_t* win, const TFastTables& t, const uint8_t* inBase,
                           uint64_t inBits, const uint8_t* inLimit, uint32_t posLimit) {
  return FastLoop<kTrack>(st, win, t, inBase, inBits, inLimit, posLimit);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool kTrack>
__attribute__((target("bmi2"))) TFastExit FastLoopBmi2(TFastState& st, uint8_t* win, const TFastTables& t,
                                                       const uint8_t* inBase, uint64_t inBits,
                                                       const uint8_t* inLimit, uint32_t posLimit) {
  return FastLoop<kTrack>(st, win, t, inBase, inBits, inLimit, posLimit);
}

template <bool kTrack>
TFastLoopFn ChooseFastLoop() {
  return __builtin_cpu_supports("bmi2") ? FastLoopBmi2<kTrack> : FastLoopBaseline<kTrack>;
}
#else
template <bool kTrack>
TFastLoopFn ChooseFastLoop() {
  return FastLoopBaseline<kTrack>;
}
#endif

}  // namespace vlq::inflate_fast
