// Decode tables of the Inflate decoder.
//
// Both kinds of table are built from one enumeration of the canonical code
// (TCanonicalCode: which symbols have codes, in the order their codes are
// assigned), so the symbol order is worked out once per code:
//
//  - The lookup tables proper (DecodeTableEntry, built by BuildDecodeTable):
//    multi-level tables with a 7/9-bit (fixed/dynamic literal) and 5/6-bit
//    (distance) root whose shape is part of the decoder's observable
//    behaviour: it decides the table results (complete, incomplete,
//    over-subscribed), the lookup bits handed back, and how far ahead of the
//    current symbol the bit reader fetches (which matters when an abort stops
//    input in the middle of a block). The careful path of the decoder walks
//    these tables exactly as described: fetch the table's width, look up,
//    follow links.
//
//  - The fast tables (TFastEntry words, built by BuildFastTable): one 32-bit
//    word per slot with an 11-bit literal/length root and an 8-bit distance
//    root, so nearly every symbol costs one lookup, and the slot already
//    carries the base, the code length and the extra-bit count, so a length or
//    distance with its extra bits is resolved with one shift and one mask. Each
//    slot also records how far the lookup tables above would have fetched for
//    that symbol (its horizon), so the fast loop can keep track of the
//    careful path's fetch position where it matters (near a window flush).
//
// Both kinds decode the same canonical code (RFC 1951, 3.2.2); only their
// shape differs. Build the lookup table first: it decides whether the code is
// usable and fills the horizons the fast table carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlq {

// --- Constant tables (RFC 1951, 3.2.5) -------------------------------------

// Operation values of a lookup-table slot.
inline constexpr uint8_t kOpEndOfBlock = 15;
inline constexpr uint8_t kOpLiteral = 16;  // also the base of link operations (16 + sub-table bits)
inline constexpr uint8_t kOpInvalid = 99;

inline constexpr int kEndOfBlock = 256;           // the literal/length symbol that ends a block
inline constexpr int kFirstLengthSymbol = 257;    // symbols from here on are lengths
inline constexpr int kLengthSymbols = 31;         // 257..287; 286 and 287 decode as invalid
inline constexpr int kDistanceSymbols = 32;       // 0..31; 30 and 31 decode as invalid
inline constexpr int kValidDistanceSymbols = 30;  // the distance symbols with a meaning
inline constexpr int kCodeLengthSymbols = 19;     // symbols of the code-length code

inline constexpr std::array<uint16_t, kLengthSymbols> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
inline constexpr std::array<uint8_t, kLengthSymbols> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,          2,         2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kOpInvalid, kOpInvalid};
inline constexpr std::array<uint16_t, kDistanceSymbols> kDistanceBase = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0,   0};
inline constexpr std::array<uint8_t, kDistanceSymbols> kDistanceExtra = {
    0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,          6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, kOpInvalid, kOpInvalid};
inline constexpr std::array<uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Lookup bits requested when a table is built.
inline constexpr int kFixedLiteralBits = 7;
inline constexpr int kFixedDistanceBits = 5;
inline constexpr int kCodeLengthBits = 7;
inline constexpr int kDynamicLiteralBits = 9;
inline constexpr int kDynamicDistanceBits = 6;

inline constexpr int kMaxCodeLength = 15;
inline constexpr int kMaxSymbols = 288;

// Results of BuildDecodeTable.
inline constexpr int kCodeComplete = 0;
inline constexpr int kCodeIncomplete = 1;
inline constexpr int kCodeOversubscribed = 2;

// --- The canonical code ----------------------------------------------------

// The canonical code of a list of code lengths: codes are assigned shorter
// lengths first and within a length in symbol order (RFC 1951, 3.2.2).
struct TCanonicalCode {
  int LengthCount[kMaxCodeLength + 1];  // [k]: symbols with a code of k bits; [0] is 0
  int Shortest;                         // the shortest and the longest length; 0 when no
  int Longest;                          // symbol has a code
  int EndOfBlockLength;                 // of symbol 256 when the alphabet has it, else 0
  int SymbolCount;                      // symbols with a code
  uint16_t Symbols[kMaxSymbols];        // those symbols in the order of their codes
};

// Enumerates the canonical code of lengths[0, n) (n <= kMaxSymbols).
void EnumerateCanonicalCode(const uint8_t* lengths, int n, TCanonicalCode& code);

// --- Lookup tables ---------------------------------------------------------

// One slot of a lookup table.
//  Operation  0..13 a length or distance base follows with this many extra bits;
//             15 end of block; 16 literal; 17..31 link to a sub-table indexed
//             by (Operation - 16) further bits; 99 invalid code.
//  Bits       code bits this slot consumes at its level.
//  Value      the literal byte, the length base or the distance base.
//  SubTable   index of the linked sub-table's first slot (link slots only).
struct DecodeTableEntry {
  uint8_t Operation = kOpInvalid;
  uint8_t Bits = 0;
  uint16_t Value = 0;
  uint32_t SubTable = 0;
};

// The entry's list of decode tables: every table (root or sub-table) is one
// contiguous run of slots taken from here, in build order, so giving back the
// tables of a block is cutting the list back to where it stood before them.
// Slots given back stay allocated and are handed out again as they are: the
// builder writes every slot of a table it takes, so the tables of one block
// never see those of another.
class TDecodeTableArena {
 public:
  // Index of the first of `slots` new slots. Throws std::bad_alloc.
  uint32_t Allocate(uint32_t slots) {
    const uint32_t at = used_;
    if (slots_.size() < static_cast<size_t>(at) + slots) slots_.resize(static_cast<size_t>(at) + slots);
    used_ = at + slots;
    return at;
  }
  // Room for `slots` slots in all, so that building the tables of the usual
  // block moves nothing. Throws std::bad_alloc.
  void Reserve(uint32_t slots) { slots_.reserve(slots); }
  const DecodeTableEntry* Data() const { return slots_.data(); }
  DecodeTableEntry* Data() { return slots_.data(); }
  uint32_t Mark() const { return used_; }
  // Gives back every table allocated since `mark`.
  void ReleaseDecodeTables(uint32_t mark) { used_ = mark; }

 private:
  std::vector<DecodeTableEntry> slots_;
  uint32_t used_ = 0;
};

// A built lookup table: where its root starts and how wide it is. An empty
// code (all lengths 0) has no table (Bits 0).
struct TDecodeTable {
  uint32_t Root = 0;
  int Bits = 0;
  bool Empty() const { return Bits == 0; }
};

// Builds the lookup table of a canonical code. Symbols below s are plain
// (literal, end of block, code-length symbol); from s on, the operation is
// extra[symbol - s] and the value base[symbol - s]. `bits` is the requested
// root width on entry and the root's actual width on return (0 for an empty
// code). When `horizon` is given, horizon[symbol] receives, for every symbol
// with a code, the number of bits after the code's first bit up to which a
// lookup of that symbol fetches (the end of the deepest table it passes).
// Returns kCodeComplete, kCodeIncomplete or kCodeOversubscribed; on
// over-subscription no table is built. Throws std::bad_alloc.
int BuildDecodeTable(const TCanonicalCode& code, int s, const uint16_t* base, const uint8_t* extra,
                     TDecodeTableArena& arena, TDecodeTable& table, int& bits, uint8_t* horizon);
// The same, straight from n code lengths.
int BuildDecodeTable(const uint8_t* lengths, int n, int s, const uint16_t* base, const uint8_t* extra,
                     TDecodeTableArena& arena, TDecodeTable& table, int& bits, uint8_t* horizon);

// --- Fast tables -----------------------------------------------------------
//
// Literal/length slot (32 bits):
//   bits  0..7   bits to drop for the whole symbol: code bits at this level
//                plus the length's extra bits; for a link, the root bits
//   bits  8..11  code bits at this level (the extra bits start above them);
//                for a link, the sub-table's bits
//   bits 12..15  horizon - 1 (see BuildDecodeTable)
//   bit  16      literal
//   bit  17      exceptional: end of block, link or invalid, told apart by value
//   bits 18..31  literal byte, length base, or for exceptional slots:
//                0 invalid, 1 end of block, else the sub-table's first slot
// Distance slot (32 bits):
//   bits  0..7, 8..11, 12..15 as above
//   bit  16      exceptional: link or invalid (value 0)
//   bits 17..31  distance base, or the sub-table's first slot
using TFastEntry = uint32_t;

inline constexpr int kFastLiteralRootBits = 11;
inline constexpr int kFastDistanceRootBits = 8;
// Every symbol longer than the root gets at most one sub-table of at most
// 2^(15 - root) slots, and no two symbols open the same one twice.
inline constexpr int kFastLiteralSlots =
    (1 << kFastLiteralRootBits) + kMaxSymbols * (1 << (kMaxCodeLength - kFastLiteralRootBits));
inline constexpr int kFastDistanceSlots =
    (1 << kFastDistanceRootBits) + kDistanceSymbols * (1 << (kMaxCodeLength - kFastDistanceRootBits));

inline constexpr uint32_t kFastLiteralFlag = 1u << 16;
inline constexpr uint32_t kFastLiteralExceptional = 1u << 17;
inline constexpr int kFastLiteralValueShift = 18;
inline constexpr uint32_t kFastLiteralInvalid = 0;
inline constexpr uint32_t kFastLiteralEndOfBlock = 1;
inline constexpr uint32_t kFastDistanceExceptional = 1u << 16;
inline constexpr int kFastDistanceValueShift = 17;

constexpr uint32_t FastDrop(TFastEntry e) {
  return e & 0xFF;
}
constexpr uint32_t FastCodeBits(TFastEntry e) {
  return (e >> 8) & 0xF;
}
constexpr uint32_t FastHorizon(TFastEntry e) {
  return ((e >> 12) & 0xF) + 1;
}
constexpr uint32_t FastLiteralValue(TFastEntry e) {
  return e >> kFastLiteralValueShift;
}
constexpr uint32_t FastDistanceValue(TFastEntry e) {
  return e >> kFastDistanceValueShift;
}

struct TFastTable {
  int RootBits = 0;
};

// Builds a fast table for a literal/length code (distance = false; symbols
// below 256 literals, 256 end of block, 257 on lengths) or a distance code.
// `horizon` as filled by BuildDecodeTable for the same code. Slots no code
// reaches are invalid. `slots` has room for kFastLiteralSlots or
// kFastDistanceSlots entries.
void BuildFastTable(const TCanonicalCode& code, bool distance, const uint8_t* horizon, TFastEntry* slots,
                    TFastTable& table);

// The fixed-code tables: the same for every entry, built once and never
// changed afterwards.
struct TFixedTables {
  TDecodeTableArena Arena;
  TDecodeTable Literal, Distance;
  int LiteralResult = 0, DistanceResult = 0;
  uint8_t LiteralHorizon[kMaxSymbols] = {};
  uint8_t DistanceHorizon[kDistanceSymbols] = {};
  TFastTable FastLiteral, FastDistance;
  std::vector<TFastEntry> FastLiteralSlots, FastDistanceSlots;
};
const TFixedTables& FixedTables();

}  // namespace vlq
