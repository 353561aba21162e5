// Builders of the Inflate decode tables; see vlqInflateTables.h for the why.
#include "vlqInflateTables.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace vlq {

namespace {

// The canonical code that follows `reversed`, a code of `length` bits, both
// bit-reversed (the stream delivers a code's first bit in bit 0, so tables
// are indexed by reversed codes). Counting this way also steps from one
// length to the next: the first code of length k + 1 is the code after the
// last of length k with a 0 appended, which reversed is the same number.
inline uint32_t NextReversedCode(uint32_t reversed, int length) {
  uint32_t bit = 1u << (length - 1);
  while (reversed & bit) {
    reversed ^= bit;
    bit >>= 1;
  }
  return reversed ^ bit;
}

inline uint32_t LowBits(uint32_t value, int n) {
  return value & ((1u << n) - 1);
}

}  // namespace

void EnumerateCanonicalCode(const uint8_t* lengths, int n, TCanonicalCode& code) {
  std::fill(std::begin(code.LengthCount), std::end(code.LengthCount), 0);
  for (int i = 0; i < n; ++i) ++code.LengthCount[lengths[i]];
  code.LengthCount[0] = 0;
  code.EndOfBlockLength = n > kEndOfBlock ? lengths[kEndOfBlock] : 0;
  code.Shortest = code.Longest = 0;
  for (int k = 1; k <= kMaxCodeLength; ++k) {
    if (code.LengthCount[k] == 0) continue;
    if (code.Shortest == 0) code.Shortest = k;
    code.Longest = k;
  }
  // A counting sort by length keeps the symbols of one length in their order.
  int next[kMaxCodeLength + 1];
  int at = 0;
  for (int k = 1; k <= kMaxCodeLength; ++k) {
    next[k] = at;
    at += code.LengthCount[k];
  }
  code.SymbolCount = at;
  for (int i = 0; i < n; ++i)
    if (lengths[i]) code.Symbols[next[lengths[i]]++] = static_cast<uint16_t>(i);
}

// The lookup tables are built in one pass over the codes in canonical order,
// keeping a stack of the tables on the current code's path. The codes are
// counted bit-reversed, so the low `offset` bits of the counter are the path
// to the table at that offset, and a table is finished as soon as they change.
int BuildDecodeTable(const TCanonicalCode& code, int s, const uint16_t* base, const uint8_t* extra,
                     TDecodeTableArena& arena, TDecodeTable& table, int& bits, uint8_t* horizon) {
  table = TDecodeTable{};
  if (code.SymbolCount == 0) {
    bits = 0;
    return kCodeComplete;
  }
  const int shortest = code.Shortest;
  const int longest = code.Longest;
  // No table is wider than this, except by the widening quirk below.
  const int widthLimit = std::min(std::max(bits, shortest), longest);

  // Kraft sum: the codes a complete code of these lengths would still have.
  // They become unused codes of the longest length, placed after every real
  // code of that length, and decode as invalid.
  int unused = 1 << shortest;
  for (int k = shortest; k < longest; ++k) {
    if ((unused -= code.LengthCount[k]) < 0) return kCodeOversubscribed;
    unused <<= 1;
  }
  if ((unused -= code.LengthCount[longest]) < 0) return kCodeOversubscribed;
  int codesOfLength[kMaxCodeLength + 2] = {};  // real and unused codes
  std::copy(std::begin(code.LengthCount), std::end(code.LengthCount), codesOfLength);
  codesOfLength[longest] += unused;

  struct TLevel {
    int Offset;       // code bits decoded before this table
    int Width;        // index bits of this table
    uint32_t Start;   // first slot in the arena
    uint32_t Prefix;  // the low Offset bits of every code in this table
  };
  TLevel level[kMaxCodeLength + 1];
  int depth = -1;         // the deepest table on the current code's path
  uint32_t reversed = 0;  // the current code, bit-reversed
  int nextSymbol = 0;     // index into code.Symbols

  // The root's codes come first (shortest first) and are filled in by
  // doubling, as in BuildFastTable: rootFilled slots hold a complete table
  // as wide as the codes placed so far. Its links come after all of them.
  uint32_t rootFilled = 1u << shortest;
  auto doubleRoot = [&](uint32_t slots) {
    DecodeTableEntry* const t = arena.Data() + level[0].Start;
    for (; rootFilled < slots; rootFilled <<= 1) std::memcpy(t + rootFilled, t, rootFilled * sizeof(*t));
  };

  for (int k = shortest; k <= longest; ++k) {
    for (int left = codesOfLength[k]; left > 0; --left) {
      // Open tables until the deepest one reaches the code's length. `left`
      // counts the codes of length k still to be placed, this one included.
      while (depth < 0 || k > level[depth].Offset + level[depth].Width) {
        const int offset = depth < 0 ? 0 : level[depth].Offset + level[depth].Width;
        const int limit = std::min(longest - offset, widthLimit);
        int width = k - offset;
        int unfilled = 1 << width;
        if (unfilled > left) {
          // Too few codes of this length to fill the table: widen it while the
          // codes of the following lengths still leave it unfilled. (A width
          // that starts at the limit grows to one more.)
          unfilled -= left;
          int nextLength = k;
          while (++width < limit) {
            unfilled <<= 1;
            if (unfilled <= codesOfLength[++nextLength]) break;
            unfilled -= codesOfLength[nextLength];
          }
        }
        // No table below the end-of-block code's length reaches past it, so
        // looking that code up never fetches a bit beyond it.
        const int eob = code.EndOfBlockLength;
        if (offset < eob && offset + width > eob) width = eob - offset;

        if (depth == 0) doubleRoot(1u << level[0].Width);
        const uint32_t start = arena.Allocate(1u << width);
        ++depth;
        level[depth] = TLevel{offset, width, start, LowBits(reversed, offset)};
        if (depth == 0) {
          table.Root = start;
          table.Bits = width;
        } else {
          const TLevel& up = level[depth - 1];
          DecodeTableEntry link;
          link.Operation = static_cast<uint8_t>(kOpLiteral + width);
          link.Bits = static_cast<uint8_t>(up.Width);
          link.SubTable = start;
          arena.Data()[up.Start + (LowBits(reversed, offset) >> up.Offset)] = link;
        }
      }

      const TLevel& cur = level[depth];
      DecodeTableEntry slot;
      slot.Bits = static_cast<uint8_t>(k - cur.Offset);
      if (nextSymbol >= code.SymbolCount) {
        slot.Operation = kOpInvalid;  // an unused code
      } else {
        const int sym = code.Symbols[nextSymbol++];
        if (sym < s) {
          slot.Operation = sym < kEndOfBlock ? kOpLiteral : kOpEndOfBlock;
          slot.Value = static_cast<uint16_t>(sym);
        } else {
          slot.Operation = extra[sym - s];
          slot.Value = base[sym - s];
        }
        if (horizon) horizon[sym] = static_cast<uint8_t>(cur.Offset + cur.Width);
      }
      // The code's slot and every slot that differs from it only above the
      // code's length (in the root: by the doublings still to come).
      DecodeTableEntry* t = arena.Data() + cur.Start;
      if (depth == 0) {
        doubleRoot(1u << k);
        t[reversed] = slot;
      } else {
        for (uint32_t i = reversed >> cur.Offset; i < (1u << cur.Width); i += 1u << (k - cur.Offset))
          t[i] = slot;
      }

      reversed = NextReversedCode(reversed, k);
      // Tables whose path the next code leaves are finished.
      while (depth > 0 && LowBits(reversed, level[depth].Offset) != level[depth].Prefix) --depth;
    }
  }

  doubleRoot(1u << level[0].Width);  // without a sub-table the root's last doublings are still to come
  bits = table.Bits;
  return (unused > 0 && longest != 1) ? kCodeIncomplete : kCodeComplete;
}

int BuildDecodeTable(const uint8_t* lengths, int n, int s, const uint16_t* base, const uint8_t* extra,
                     TDecodeTableArena& arena, TDecodeTable& table, int& bits, uint8_t* horizon) {
  TCanonicalCode code;
  EnumerateCanonicalCode(lengths, n, code);
  return BuildDecodeTable(code, s, base, extra, arena, table, bits, horizon);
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
[[gnu::always_inline]] inline TFastEntry FastSlot(int sym, uint32_t bits, bool distance,
                                                  const uint8_t* horizon) {
  const uint32_t hz = horizon && horizon[sym] ? horizon[sym] : 1;
  if (distance) {
    if (sym >= kValidDistanceSymbols) return kFastDistanceExceptional;  // invalid: value 0
    return PackDistance(bits + kDistanceExtra[sym], bits, hz, 0, kDistanceBase[sym]);
  }
  if (sym < kEndOfBlock) return PackLiteral(bits, bits, hz, kFastLiteralFlag, static_cast<uint32_t>(sym));
  if (sym == kEndOfBlock) return PackLiteral(bits, bits, hz, kFastLiteralExceptional, kFastLiteralEndOfBlock);
  const int i = sym - kFirstLengthSymbol;
  if (kLengthExtra[i] == kOpInvalid) return kFastLiteralExceptional;  // invalid: value 0
  return PackLiteral(bits + kLengthExtra[i], bits, hz, 0, kLengthBase[i]);
}

// The same codes once more, with a root wide enough for almost every code and
// one sub-table level for the rest. A sub-table is as small as the codes
// under its prefix allow (the same width rule as zlib's inflate_table).
//
// The root is filled by doubling: the codes of length k are written into the
// first 2^k slots, which then hold every slot pattern of a table k bits wide;
// copying those slots once doubles the table to k + 1 bits, where the codes of
// that length go next. Each slot is written about once, with long moves,
// instead of once per code with a stride.
template <bool distance>
void BuildFastTableOf(const TCanonicalCode& code, const uint8_t* horizon, TFastEntry* slots,
                      TFastTable& table) {
  const TFastEntry invalid = distance ? kFastDistanceExceptional : kFastLiteralExceptional;
  const int longest = code.Longest;
  const int wanted = distance ? kFastDistanceRootBits : kFastLiteralRootBits;
  const int root = std::max(1, std::min(wanted, longest));
  table.RootBits = root;
  if (longest == 0) {
    std::fill(slots, slots + (1 << root), invalid);
    return;
  }

  // Slots no code reaches (an incomplete code) stay invalid through every doubling.
  const int first = std::min(code.Shortest, root);
  uint32_t filled = 1u << first;
  std::fill(slots, slots + filled, invalid);
  uint32_t reversed = 0;
  int nextSymbol = 0;
  for (int k = code.Shortest; k <= root; ++k) {
    for (; filled < (1u << k); filled <<= 1) std::memcpy(slots + filled, slots, filled * sizeof(TFastEntry));
    for (int i = code.LengthCount[k]; i > 0; --i) {
      slots[reversed] = FastSlot(code.Symbols[nextSymbol++], static_cast<uint32_t>(k), distance, horizon);
      reversed = NextReversedCode(reversed, k);
    }
  }
  for (; filled < (1u << root); filled <<= 1) std::memcpy(slots + filled, slots, filled * sizeof(TFastEntry));
  if (longest <= root) return;

  int left[kMaxCodeLength + 1];  // codes of each length not yet placed
  std::copy(std::begin(code.LengthCount), std::end(code.LengthCount), left);
  uint32_t nextFree = 1u << root;  // first slot for the next sub-table
  uint32_t subPrefix = ~0u, subStart = 0;
  int subBits = 0;
  for (int k = root + 1; k <= longest; ++k) {
    for (int i = 0; i < code.LengthCount[k]; ++i) {
      const int sym = code.Symbols[nextSymbol++];
      const uint32_t rev = reversed;
      reversed = NextReversedCode(reversed, k);
      --left[k];
      const uint32_t prefix = LowBits(rev, root);
      if (prefix != subPrefix) {
        // Smallest width that holds every remaining code under this prefix.
        int width = k - root;
        int room = (1 << width) - (left[k] + 1);
        while (width + root < longest && room > 0) {
          ++width;
          room = (room << 1) - left[width + root];
        }
        subPrefix = prefix;
        subStart = nextFree;
        subBits = width;
        nextFree += 1u << width;
        std::fill(slots + subStart, slots + subStart + (1u << width), invalid);
        slots[prefix] = distance ? PackDistance(static_cast<uint32_t>(root), static_cast<uint32_t>(width), 1,
                                                kFastDistanceExceptional, subStart)
                                 : PackLiteral(static_cast<uint32_t>(root), static_cast<uint32_t>(width), 1,
                                               kFastLiteralExceptional, subStart);
      }
      const TFastEntry e = FastSlot(sym, static_cast<uint32_t>(k - root), distance, horizon);
      for (uint32_t at = rev >> root; at < (1u << subBits); at += 1u << (k - root)) slots[subStart + at] = e;
    }
  }
  assert(nextFree <= static_cast<uint32_t>(distance ? kFastDistanceSlots : kFastLiteralSlots));
}

}  // namespace

// One text for both kinds of code, compiled for each.
void BuildFastTable(const TCanonicalCode& code, bool distance, const uint8_t* horizon, TFastEntry* slots,
                    TFastTable& table) {
  if (distance)
    BuildFastTableOf<true>(code, horizon, slots, table);
  else
    BuildFastTableOf<false>(code, horizon, slots, table);
}

const TFixedTables& FixedTables() {
  static const TFixedTables tables = [] {
    TFixedTables t;
    uint8_t lengths[kMaxSymbols];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    TCanonicalCode code;
    EnumerateCanonicalCode(lengths, kMaxSymbols, code);
    int bits = kFixedLiteralBits;
    t.LiteralResult = BuildDecodeTable(code, kFirstLengthSymbol, kLengthBase.data(), kLengthExtra.data(),
                                       t.Arena, t.Literal, bits, t.LiteralHorizon);
    t.FastLiteralSlots.resize(kFastLiteralSlots);
    BuildFastTable(code, false, t.LiteralHorizon, t.FastLiteralSlots.data(), t.FastLiteral);

    uint8_t dist[kValidDistanceSymbols];
    std::fill(dist, dist + kValidDistanceSymbols, 5);
    EnumerateCanonicalCode(dist, kValidDistanceSymbols, code);
    bits = kFixedDistanceBits;
    t.DistanceResult = BuildDecodeTable(code, 0, kDistanceBase.data(), kDistanceExtra.data(), t.Arena,
                                        t.Distance, bits, t.DistanceHorizon);
    t.FastDistanceSlots.resize(kFastDistanceSlots);
    BuildFastTable(code, true, t.DistanceHorizon, t.FastDistanceSlots.data(), t.FastDistance);
    return t;
  }();
  return tables;
}

}  // namespace vlq
