// A slow, plainly written Inflate decoder used as the oracle of the tests and
// of the differential fuzz target.
//
// It follows the decoder's description step by step: a 32-bit bit buffer fed
// one byte at a time through NextByte, FetchBits of each table's full width,
// the multi-level lookup tables (built by the engine's BuildDecodeTable, whose
// shape it needs), byte-by-byte window writes and match copies in the
// circular 32 KB window, flushes through FlushOutput. The engine's decisions
// on the open points are mirrored: bits fetched past the end of the data are
// zero and an error only once used; an empty code-length or literal/length
// code is rejected when built, an empty distance code when a length needs it.
#pragma once

#include "vlqState.h"

namespace vlq::test {

void ReferenceInflate(TDecoderState& s);

}  // namespace vlq::test
