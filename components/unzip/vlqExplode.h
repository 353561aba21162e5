// The Explode decoder (ZIP compression method 6, Implode: Shannon-Fano coded
// literals, lengths and distances over a 4 KB or 8 KB window). See
// vlqExplode.cpp for how it is built and what it decides.
#pragma once

#include <cstdint>

#include "vlqState.h"

namespace vlq {

inline constexpr int kLiteralNodes = 512;
inline constexpr int kLengthNodes = 128;
inline constexpr int kDistanceNodes = 128;
inline constexpr int kLiteralLookupBits = 10;
inline constexpr int kShortLookupBits = 8;
inline constexpr uint32_t kExplodeMaxWindow = 8192;

// One slot of a tree node: -1 empty, up to the tree's symbol limit a symbol,
// above it the number of another node.
using TSfSlot = int16_t;

// What the next few stream bits decode to, found by walking the tree with
// them: a symbol and its code length, or the node the walk reached after
// Bits bits (the walk goes on one bit at a time from there; Bits is 0 and the
// node the root where the walk meets an empty slot, so the bit-by-bit walk
// raises the error at the very bit the tree walk would).
struct TSfLookup {
  int16_t Value;
  uint8_t Bits;
  uint8_t IsSymbol;
};

// The tables of one entry. Obtained before the decoder runs and given back
// after it, on every way out.
struct TExplodeTables {
  TSfSlot Literal[kLiteralNodes][2];
  TSfSlot Length[kLengthNodes][2];
  TSfSlot Distance[kDistanceNodes][2];
  TSfLookup LiteralLookup[1 << kLiteralLookupBits];
  TSfLookup LengthLookup[1 << kShortLookupBits];
  TSfLookup DistanceLookup[1 << kShortLookupBits];
  // The code-length list of the tree being read: (bit length, symbol). A tree
  // description may not name more symbols than its tree has.
  struct TCodeEntry {
    uint8_t Length;
    uint8_t Symbol;
    uint16_t Code;
  } List[256];
  uint8_t Window[kExplodeMaxWindow];
  uint8_t Output[kBlockSize];  // the output block being filled
};

// Decodes the current entry's imploded data; the variant comes from bits 1
// (8 KB window) and 2 (literal tree) of s.Entry().GeneralFlag. Ends when the
// uncompressed size is reached or the input has ended. Failures: 25293
// "Ambiguous Shannon-Fano decode tree encountered", 25109 "Bad block" for tree
// descriptions cut off by the end of the data. Obtains and gives back its
// tables; 25253 "Out of memory" when they cannot be had.
void DecodeImploded(TDecoderState& s);

// The same over tables the caller holds (contents are set up here).
void ExpandImploded(TDecoderState& s, TExplodeTables& t);

}  // namespace vlq
