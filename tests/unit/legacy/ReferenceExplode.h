// A step-by-step explode decoder for the tests and the fuzz target: the bit
// reader one byte at a time, the trees walked one bit per step, the match
// bytes copied one at a time through the ring. It makes the same decisions
// as the engine on malformed trees; the engine's lookup tables must give the
// same bytes, flushes, refills and error code for every input.
#pragma once

#include "vlqState.h"

namespace vlq::test {

void ReferenceExplode(TDecoderState& s);

}  // namespace vlq::test
