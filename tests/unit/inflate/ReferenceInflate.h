// A slow, plainly written Inflate decoder used as the oracle of the tests and
// of the differential fuzz target. It shares no code with the engine's
// decoder: its constants, its bit reader and its codes are its own.
//
// It follows the decoder's description step by step: a bit buffer fed one
// byte at a time through NextByte; codes decoded bit by bit from their
// canonical form; before each code the full width of every lookup table on
// the code's path is fetched (the table shape is worked out from the code
// lengths by the described rule, without building any table, because it
// decides how far the reader runs ahead when input stops); byte-by-byte
// window writes and match copies in a circular 32 KB window; a write of the
// window whenever it fills. The engine's decisions on the open points are
// mirrored: bits fetched past the end of the data are zero and an error only
// once used; an empty code-length or literal/length code is rejected, an
// empty distance code when a length needs it.
#pragma once

#include "vlqState.h"

namespace vlq::test {

void ReferenceInflate(TDecoderState& s);

}  // namespace vlq::test
