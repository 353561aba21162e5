// Builders of the Inflate decode tables; see vlqInflateTables.h for the why.
#include "vlqInflateTables.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace vlq {

namespace {

// Byte n with its bit order reversed.
constexpr std::array<uint8_t, 256> MakeReversedBytes() {
  std::array<uint8_t, 256> t{};
  for (int n = 0; n < 256; ++n) {
    int r = 0;
    for (int i = 0; i < 8; ++i) r |= ((n >> i) & 1) << (7 - i);
    t[n] = static_cast<uint8_t>(r);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kReversedBytes = MakeReversedBytes();
static_assert(kReversedBytes[0x01] == 0x80 && kReversedBytes[0x35] == 0xAC);

// Reverses the low `len` bits (len <= 16) of `code`: the stream delivers a
// code's first (most significant) bit in bit 0.
inline uint32_t ReverseBits(uint32_t code, int len) {
  const uint32_t r16 =
      (static_cast<uint32_t>(kReversedBytes[code & 0xFF]) << 8) | kReversedBytes[(code >> 8) & 0xFF];
  return r16 >> (16 - len);
}

}  // namespace

// The lookup tables are built in one pass over the codes in canonical order
// (shorter codes first, within a length by symbol), keeping a stack of the
// tables on the current code's path. Codes are counted bit-reversed, so the
// low w bits of the counter are the path to the table at offset w, and a
// table is finished as soon as those bits change.
int BuildDecodeTable(const uint8_t* lengths, int n, int s, const uint16_t* base, const uint8_t* extra,
                     TDecodeTableArena& arena, TDecodeTable& table, int& bits, uint8_t* horizon) {
  int count[kMaxCodeLength + 2] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  table = TDecodeTable{};
  if (count[0] == n) {
    bits = 0;
    return kCodeComplete;
  }

  int jmin = 1;
  while (count[jmin] == 0) ++jmin;
  int jmax = kMaxCodeLength;
  while (count[jmax] == 0) --jmax;
  int m = std::min(std::max(bits, jmin), jmax);

  // Kraft sum; the unused codes of an incomplete set become dummy codes of the
  // longest length, placed after every real code of that length.
  int y = 1 << jmin;
  for (int k = jmin; k < jmax; ++k) {
    if ((y -= count[k]) < 0) return kCodeOversubscribed;
    y <<= 1;
  }
  if ((y -= count[jmax]) < 0) return kCodeOversubscribed;
  const int dummies = y;
  count[jmax] += dummies;

  // Symbols in canonical order.
  // Symbols in canonical order (a counting sort by length).
  uint16_t order[kMaxSymbols];
  int real = 0;
  {
    int offset[kMaxCodeLength + 2] = {};
    for (int k = 1; k <= kMaxCodeLength; ++k)
      offset[k + 1] = offset[k] + (k == jmax ? count[k] - dummies : count[k]);
    for (int i = 0; i < n; ++i)
      if (lengths[i]) order[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    real = offset[kMaxCodeLength];  // the end of the last group once every symbol is placed
  }

  // The end-of-block code's length, when the alphabet has one: no table at an
  // offset below it reaches past it, so a lookup of the end-of-block code never
  // fetches a bit beyond that code.
  const int el = n > 256 ? lengths[256] : 0;

  struct TLevel {
    int Offset;       // bits decoded before this table
    int Width;        // index bits of this table
    uint32_t Start;   // first slot in the arena
    uint32_t Prefix;  // low Offset bits of every code in this table
  };
  TLevel level[kMaxCodeLength + 1];
  int h = -1;
  uint32_t code = 0;  // the current code, bit-reversed
  int p = 0;          // next symbol of `order`

  for (int k = jmin; k <= jmax; ++k) {
    for (int a = count[k]; a > 0; --a) {
      // Open tables until the deepest one reaches the code's length. `a` is the
      // number of codes of length k still to place, this one included.
      while (h < 0 || k > level[h].Offset + level[h].Width) {
        const int w = h < 0 ? 0 : level[h].Offset + level[h].Width;
        const int z = std::min(jmax - w, m);
        int j = k - w;
        int f = 1 << j;
        if (f > a) {
          // Too few codes of this length to fill a (k - w)-bit table: widen it
          // while the codes of the following lengths still leave it unfilled.
          f -= a;
          int next = k;
          while (++j < z) {
            f <<= 1;
            if (f <= count[++next]) break;
            f -= count[next];
          }
        }
        if (w < el && w + j > el) j = el - w;
        const uint32_t start = arena.Allocate(1u << j);
        ++h;
        level[h] = TLevel{w, j, start, code & ((1u << w) - 1)};
        if (h == 0) {
          table.Root = start;
          table.Bits = j;
        } else {
          const TLevel& up = level[h - 1];
          DecodeTableEntry link;
          link.Operation = static_cast<uint8_t>(kOpLiteral + j);
          link.Bits = static_cast<uint8_t>(up.Width);
          link.SubTable = start;
          arena.Data()[up.Start + ((code & ((1u << w) - 1)) >> up.Offset)] = link;
        }
      }

      const TLevel& cur = level[h];
      DecodeTableEntry slot;
      slot.Bits = static_cast<uint8_t>(k - cur.Offset);
      if (p >= real) {
        slot.Operation = kOpInvalid;
      } else {
        const int sym = order[p++];
        if (sym < s) {
          slot.Operation = sym < 256 ? kOpLiteral : kOpEndOfBlock;
          slot.Value = static_cast<uint16_t>(sym);
        } else {
          slot.Operation = extra[sym - s];
          slot.Value = base[sym - s];
        }
        if (horizon) horizon[sym] = static_cast<uint8_t>(cur.Offset + cur.Width);
      }
      DecodeTableEntry* t = arena.Data() + cur.Start;
      for (uint32_t i = code >> cur.Offset; i < (1u << cur.Width); i += 1u << (k - cur.Offset)) t[i] = slot;

      // Next code of the same length, counted bit-reversed.
      uint32_t bit = 1u << (k - 1);
      while (code & bit) {
        code ^= bit;
        bit >>= 1;
      }
      code ^= bit;

      // Tables whose path the next code leaves are finished.
      while (h > 0 && (code & ((1u << level[h].Offset) - 1)) != level[h].Prefix) --h;
    }
  }

  bits = table.Bits;
  return (dummies > 0 && jmax != 1) ? kCodeIncomplete : kCodeComplete;
}

namespace {

constexpr TFastEntry PackLiteral(uint32_t drop, uint32_t codeBits, uint32_t horizon, uint32_t flags,
                                 uint32_t value) {
  return drop | (codeBits << 8) | ((horizon - 1) << 12) | flags | (value << kFastLiteralValueShift);
}
constexpr TFastEntry PackDistance(uint32_t drop, uint32_t codeBits, uint32_t horizon, uint32_t flags,
                                  uint32_t value) {
  return drop | (codeBits << 8) | ((horizon - 1) << 12) | flags | (value << kFastDistanceValueShift);
}

static_assert(FastLiteralValue(PackLiteral(20, 15, 16, kFastLiteralFlag, 0x3FFF)) == 0x3FFF);
static_assert(FastHorizon(PackLiteral(20, 15, 16, kFastLiteralFlag, 258)) == 16);
static_assert(FastDistanceValue(PackDistance(28, 15, 16, 0, 24577)) == 24577);
static_assert(kFastLiteralSlots < (1 << (32 - kFastLiteralValueShift)));
static_assert(kFastDistanceSlots < (1 << (32 - kFastDistanceValueShift)));

// The fast slot of one symbol, `bits` code bits at its level.
TFastEntry FastSlot(int sym, uint32_t bits, bool distance, const uint8_t* horizon) {
  const uint32_t hz = horizon && horizon[sym] ? horizon[sym] : 1;
  if (distance) {
    if (sym >= 30) return kFastDistanceExceptional;  // invalid: value 0
    return PackDistance(bits + kDistanceExtra[sym], bits, hz, 0, kDistanceBase[sym]);
  }
  if (sym < 256) return PackLiteral(bits, bits, hz, kFastLiteralFlag, static_cast<uint32_t>(sym));
  if (sym == 256) return PackLiteral(bits, bits, hz, kFastLiteralExceptional, kFastLiteralEndOfBlock);
  const int i = sym - 257;
  if (kLengthExtra[i] == kOpInvalid) return kFastLiteralExceptional;  // invalid: value 0
  return PackLiteral(bits + kLengthExtra[i], bits, hz, 0, kLengthBase[i]);
}

}  // namespace

// Canonical codes again, this time with a root wide enough for almost every
// code and one sub-table level for the rest. A sub-table is as small as the
// codes under its prefix allow (the same width rule as zlib's inflate_table).
void BuildFastTable(const uint8_t* lengths, int n, bool distance, const uint8_t* horizon, TFastEntry* slots,
                    TFastTable& table) {
  const TFastEntry invalid = distance ? kFastDistanceExceptional : kFastLiteralExceptional;
  int count[kMaxCodeLength + 1] = {};
  for (int i = 0; i < n; ++i) ++count[lengths[i]];
  int jmax = kMaxCodeLength;
  while (jmax > 0 && count[jmax] == 0) --jmax;
  const int wanted = distance ? kFastDistanceRootBits : kFastLiteralRootBits;
  const int root = std::max(1, std::min(wanted, jmax));
  table.RootBits = root;
  std::fill(slots, slots + (1 << root), invalid);
  if (jmax == 0) return;

  // First code of each length (RFC 1951, 3.2.2, step 2).
  int nextCode[kMaxCodeLength + 1] = {};
  for (int k = 1, c = 0; k <= kMaxCodeLength; ++k) {
    c = (c + (k > 1 ? count[k - 1] : 0)) << 1;
    nextCode[k] = c;
  }

  uint16_t order[kMaxSymbols];
  int total = 0;
  {
    int offset[kMaxCodeLength + 2] = {};
    for (int k = 1; k <= kMaxCodeLength; ++k) offset[k + 1] = offset[k] + count[k];
    for (int i = 0; i < n; ++i)
      if (lengths[i]) order[offset[lengths[i]]++] = static_cast<uint16_t>(i);
    total = offset[kMaxCodeLength];
  }

  int left[kMaxCodeLength + 1];
  std::copy(count, count + kMaxCodeLength + 1, left);
  uint32_t next = 1u << root;  // first free slot for sub-tables
  uint32_t subPrefix = ~0u, subStart = 0;
  int subBits = 0;
  for (int p = 0; p < total; ++p) {
    const int sym = order[p];
    const int k = lengths[sym];
    const uint32_t rev = ReverseBits(static_cast<uint32_t>(nextCode[k]++), k);
    --left[k];
    if (k <= root) {
      const TFastEntry e = FastSlot(sym, static_cast<uint32_t>(k), distance, horizon);
      for (uint32_t i = rev; i < (1u << root); i += 1u << k) slots[i] = e;
      continue;
    }
    const uint32_t prefix = rev & ((1u << root) - 1);
    if (prefix != subPrefix) {
      // Smallest width that holds every remaining code under this prefix.
      int cur = k - root;
      int room = (1 << cur) - (left[k] + 1);
      while (cur + root < jmax && room > 0) {
        ++cur;
        room = (room << 1) - left[cur + root];
      }
      subPrefix = prefix;
      subStart = next;
      subBits = cur;
      next += 1u << cur;
      std::fill(slots + subStart, slots + subStart + (1u << cur), invalid);
      slots[prefix] = distance ? PackDistance(static_cast<uint32_t>(root), static_cast<uint32_t>(cur), 1,
                                              kFastDistanceExceptional, subStart)
                               : PackLiteral(static_cast<uint32_t>(root), static_cast<uint32_t>(cur), 1,
                                             kFastLiteralExceptional, subStart);
    }
    const TFastEntry e = FastSlot(sym, static_cast<uint32_t>(k - root), distance, horizon);
    for (uint32_t i = rev >> root; i < (1u << subBits); i += 1u << (k - root)) slots[subStart + i] = e;
  }
  assert(next <= static_cast<uint32_t>(distance ? kFastDistanceSlots : kFastLiteralSlots));
}

const TFixedTables& FixedTables() {
  static const TFixedTables tables = [] {
    TFixedTables t;
    uint8_t lengths[kMaxSymbols];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    int bits = kFixedLiteralBits;
    t.LiteralResult = BuildDecodeTable(lengths, kMaxSymbols, 257, kLengthBase.data(), kLengthExtra.data(),
                                       t.Arena, t.Literal, bits, t.LiteralHorizon);
    t.FastLiteralSlots.resize(kFastLiteralSlots);
    BuildFastTable(lengths, kMaxSymbols, false, t.LiteralHorizon, t.FastLiteralSlots.data(), t.FastLiteral);

    uint8_t dist[kDistanceSymbols];
    std::fill(dist, dist + 30, 5);
    bits = kFixedDistanceBits;
    t.DistanceResult = BuildDecodeTable(dist, 30, 0, kDistanceBase.data(), kDistanceExtra.data(), t.Arena,
                                        t.Distance, bits, t.DistanceHorizon);
    t.FastDistanceSlots.resize(kFastDistanceSlots);
    BuildFastTable(dist, 30, true, t.DistanceHorizon, t.FastDistanceSlots.data(), t.FastDistance);
    return t;
  }();
  return tables;
}

}  // namespace vlq
