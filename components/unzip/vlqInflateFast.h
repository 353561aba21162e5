// The fast loop of the Inflate decoder and its match copy.
//
// Included only by vlqInflate.cpp. The loop decodes literal/length and
// distance symbols with the wide fast tables while
//  - at least 16 bytes of the entry remain in InputBuffer (so both word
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
inline constexpr uint32_t kWindowMask = kWindowSize - 1;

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
inline void Copy16(uint8_t* d, const uint8_t* s) {
  uint64_t a, b;
  std::memcpy(&a, s, 8);
  std::memcpy(&b, s + 8, 8);
  std::memcpy(d, &a, 8);
  std::memcpy(d + 8, &b, 8);
}
inline void Copy4(uint8_t* d, const uint8_t* s) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  std::memcpy(d, &v, 4);
}

// Copies a match byte by byte as defined (each byte from `dist` back in the
// circular window, in increasing order), in pieces that end at the window
// end. `flush` is called when the position reaches the window end and returns
// the new position (0). Returns the position after the match.
template <typename TFlush>
inline uint32_t CopyMatchPieces(uint8_t* win, uint32_t pos, uint32_t dist, uint32_t len, TFlush&& flush) {
  while (len > 0) {
    const uint32_t src = (pos - dist) & kWindowMask;
    const uint32_t piece = std::min(kWindowSize - std::max(src, pos), len);
    if (static_cast<int32_t>(pos - src) >= static_cast<int32_t>(piece)) {
      std::memcpy(win + pos, win + src, piece);  // the ranges do not overlap
    } else {
      for (uint32_t i = 0; i < piece; ++i) win[pos + i] = win[src + i];
    }
    pos += piece;
    len -= piece;
    if (pos == kWindowSize) pos = flush();
  }
  return pos;
}

// The same result as CopyMatchPieces for a match that ends before the window
// end (pos + len < kWindowSize), with whole-word moves wherever the result
// cannot differ: a source at least 8 bytes back is final for every word read
// in increasing order. Bytes past the match belong to the window's history
// and must stay: the last word is copied ending exactly at the match end, or
// the bytes a word runs over are put back.
[[gnu::always_inline]] inline void CopyMatchFast(uint8_t* win, uint32_t pos, uint32_t dist, uint32_t len) {
  uint8_t* const dst = win + pos;
  if (dist <= pos && dist >= 8 && len <= 40 && pos + 80 < kWindowSize) {
    // Most matches: five words copied without looking at the length. The 40
    // bytes after the match are window history that later distances may still
    // reach, so they are kept aside and put back. Words read past the match
    // end only feed words written past it.
    const uint8_t* const src = dst - dist;
    uint64_t keep[5];
    std::memcpy(keep, dst + len, sizeof keep);
    Copy8(dst, src);
    Copy8(dst + 8, src + 8);
    Copy8(dst + 16, src + 16);
    Copy8(dst + 24, src + 24);
    Copy8(dst + 32, src + 32);
    std::memcpy(dst + len, keep, sizeof keep);
    return;
  }
  if (dist <= pos) {
    const uint8_t* const src = dst - dist;
    if (dist >= 16 && len >= 16) {
      uint32_t i = 0;
      do {
        Copy16(dst + i, src + i);
        i += 16;
      } while (i + 16 <= len);
      if (i < len) Copy16(dst + len - 16, src + len - 16);
    } else if (dist >= 8) {
      if (len >= 8) {
        uint32_t i = 0;
        do {
          Copy8(dst + i, src + i);
          i += 8;
        } while (i + 8 <= len);
        if (i < len) Copy8(dst + len - 8, src + len - 8);
      } else if (len >= 4) {
        Copy4(dst, src);
        Copy4(dst + len - 4, src + len - 4);
      } else {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    } else if (dist == 1) {
      std::memset(dst, src[0], len);
    } else {
      // A short period: the match repeats the `dist` bytes before it. Copy
      // one period, then double the copied part: a prefix whose length is a
      // multiple of the period is itself the continuation.
      uint32_t done = std::min(dist, len);
      std::memcpy(dst, src, done);
      while (done < len) {
        const uint32_t n = std::min(done, len - done);
        std::memcpy(dst + done, dst, n);
        done += n;
      }
    }
    return;
  }
  const uint32_t srcPos = pos - dist + kWindowSize;  // the source lies after pos in the circular window
  if (srcPos - pos >= len && srcPos + len <= kWindowSize) {
    const uint8_t* const src = win + srcPos;
    if (len >= 8) {
      uint32_t i = 0;
      do {
        Copy8(dst + i, src + i);
        i += 8;
      } while (i + 8 <= len);
      if (i < len) Copy8(dst + len - 8, src + len - 8);
    } else {
      std::memcpy(dst, src, len);
    }
    return;
  }
  CopyMatchPieces(win, pos, dist, len, [] { return 0u; });  // never reaches the window end here
}

enum class TFastExit { Boundary, EndOfBlock, Slow };

struct TFastState {
  uint64_t BitBuffer;
  uint32_t BitCount;
  uint32_t Pos;
  uint64_t Horizon;      // tracked only when kTrack
  const uint8_t* In;     // next unaccounted input byte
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
[[gnu::always_inline]] inline TFastExit FastLoop(TFastState& st, uint8_t* const win, const TFastTables& t, const uint8_t* const inBase,
                          uint64_t inBits, const uint8_t* const inLimit, uint32_t posLimit) {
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

  auto refill = [&] {
    bb |= Load64(in) << bc;
    in += (63 - bc) >> 3;
    bc |= 56;
  };
  // Absolute bit position of the next unused bit (tracking only).
  auto position = [&] { return inBits + 8 * static_cast<uint64_t>(in - inBase) - bc; };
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
      bb >>= FastDrop(e);
      bc -= FastDrop(e);
      win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
      e = lit[bb & litMask];
      if (e & kFastLiteralFlag) {
        if constexpr (kTrack) track(position(), e);
        bb >>= FastDrop(e);
        bc -= FastDrop(e);
        win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
        e = lit[bb & litMask];
        if (e & kFastLiteralFlag) {
          if constexpr (kTrack) track(position(), e);
          bb >>= FastDrop(e);
          bc -= FastDrop(e);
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
          const uint32_t n = lused + FastDrop(e);
          bb >>= n;
          bc -= n;
          win[pos++] = static_cast<uint8_t>(FastLiteralValue(e));
          refill();
          e = lit[bb & litMask];
          continue;
        }
        v = (e & kFastLiteralExceptional) ? FastLiteralValue(e) : kFastLiteralEndOfBlock + 1;
      }
      if (v == kFastLiteralEndOfBlock) {
        track(start, e);
        const uint32_t n = lused + FastDrop(e);
        bb >>= n;
        bc -= n;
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
    const uint32_t length = FastLiteralValue(e) + static_cast<uint32_t>((lb & ((uint64_t{1} << ldrop) - 1)) >> FastCodeBits(e));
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
    if (pos + length >= kWindowSize) {  // the careful path writes the window out
      exit = TFastExit::Slow;
      break;
    }
    track(start, e);
    track(start + dfirst, d);
    const uint32_t ddrop = FastDrop(d);
    const uint32_t distance = FastDistanceValue(d) + static_cast<uint32_t>((db & ((uint64_t{1} << ddrop) - 1)) >> FastCodeBits(d));
    const uint32_t n = dused + ddrop;
    bb >>= n;
    bc -= n;
    refill();
    e = lit[bb & litMask];
    CopyMatchFast(win, pos, distance, length);
    pos += length;
  } while (in <= inLimit && pos <= posLimit);

  st.BitBuffer = bb;
  st.BitCount = bc;
  st.Pos = pos;
  st.Horizon = horizon;
  st.In = in;
  return exit;
}

// The loop compiled for the baseline instruction set and, where the CPU has
// BMI2, with its shifts and bit-field extraction (shrx, bzhi): one algorithm
// text, two code paths, chosen once at run time.
using TFastLoopFn = TFastExit (*)(TFastState&, uint8_t*, const TFastTables&, const uint8_t*, uint64_t, const uint8_t*,
                                  uint32_t);

template <bool kTrack>
TFastExit FastLoopBaseline(TFastState& st, uint8_t* win, const TFastTables& t, const uint8_t* inBase, uint64_t inBits,
                           const uint8_t* inLimit, uint32_t posLimit) {
  return FastLoop<kTrack>(st, win, t, inBase, inBits, inLimit, posLimit);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool kTrack>
__attribute__((target("bmi2"))) TFastExit FastLoopBmi2(TFastState& st, uint8_t* win, const TFastTables& t,
                                                       const uint8_t* inBase, uint64_t inBits, const uint8_t* inLimit,
                                                       uint32_t posLimit) {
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
