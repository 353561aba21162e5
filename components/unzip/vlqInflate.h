// The Inflate decoder (ZIP compression method 8, the Deflate format of
// RFC 1951). See vlqInflate.cpp for how it is built and what it decides.
#pragma once

#include "vlqState.h"

namespace vlq {

// Decodes the current entry's Deflate stream, block by block, until the final
// block, a failure or an abort. Takes compressed bytes only from the state's
// input side (never past PackedLeft, and never a refill beyond what the last
// block needs) and hands every full 32 KB window to FlushOutput. Failures of
// the data go through RaiseDecodeError; exceptions of FlushOutput pass
// through. On return the state's pending output holds the decoded bytes not
// yet written.
void DecodeDeflate(TDecoderState& s);

}  // namespace vlq
