// The Shrink decoder (ZIP compression method 1: LZW with 9- to 13-bit codes
// and partial clearing). See vlqUnshrink.cpp for what it decides.
#pragma once

#include <cstdint>

#include "vlqState.h"

namespace vlq {

// Codes 0 to 255 stand for themselves; 256 is the control code; 257 to 8191
// name strings defined while decoding.
inline constexpr int kShrinkCodes = 8192;
inline constexpr int kShrinkFirstFree = 257;
inline constexpr int kShrinkStackSize = 8192;

// The code table of one entry. Obtained before the decoder runs and given
// back after it, on every way out.
struct TShrinkTables {
  int32_t Parent[kShrinkCodes];     // -1: the entry is free
  uint8_t Suffix[kShrinkCodes];     // last byte of the code's string
  uint16_t Children[kShrinkCodes];  // codes whose parent this code is
  // Codes to hand out for new strings, from NextFree on (index counted from
  // 257); NextFree == 8192 means the table is full.
  uint16_t FreeList[kShrinkCodes - kShrinkFirstFree];
  int32_t NextFree;
  // One string, collected from its last byte down to its first at the top
  // end, so that it reads forward when complete; room for the lead byte too.
  uint8_t Stack[kShrinkStackSize + 1];
  uint8_t Output[kBlockSize];  // the output block being filled
};

// Decodes the current entry's shrunk data into the output side until the
// data runs out or a failure (25109 "Bad block", 25298 "Stack overflow")
// is raised through RaiseDecodeError. Obtains and gives back its tables;
// 25253 "Out of memory" when they cannot be had.
void DecodeShrunk(TDecoderState& s);

// The same over tables the caller holds (contents are set up here).
void ExpandShrunk(TDecoderState& s, TShrinkTables& t);

// Frees every string that no other string extends (see the .cpp).
void PartialClear(TShrinkTables& t);

}  // namespace vlq
