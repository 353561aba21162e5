// The Reduce decoder (ZIP compression methods 2 to 5: follower-set coded
// bytes, then a run-length/LZ77 expansion with compression factor 1 to 4).
// See vlqUnreduce.cpp for what it decides.
#pragma once

#include <cstdint>

#include "vlqState.h"

namespace vlq {

inline constexpr int kMaxFollowers = 32;
inline constexpr uint32_t kReduceWindowSize = 4096;

// The tables of one entry. Obtained before the decoder runs and given back
// after it, on every way out.
struct TReduceTables {
  struct TFollowerSet {
    uint8_t Count;
    uint8_t IndexBits;  // bits of an index into the set (0 for an empty set)
    uint8_t Followers[kMaxFollowers];
  };
  TFollowerSet Sets[256];  // by the byte that precedes
  uint8_t Window[kReduceWindowSize];
  uint8_t Output[kBlockSize];  // the output block being filled
};

// Decodes the current entry's reduced data (the method, 2 to 5, comes from
// s.Entry().Method) until its uncompressed size is reached or the data runs
// out. 25109 "Bad block" for follower sets that cannot be. Obtains and gives
// back its tables; 25253 "Out of memory" when they cannot be had.
void DecodeReduced(TDecoderState& s);

// The same over tables the caller holds (contents are set up here).
void ExpandReduced(TDecoderState& s, TReduceTables& t);

}  // namespace vlq
