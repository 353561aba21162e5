// A structure-aware mutator for whole ZIP archives.
//
// Byte-level mutation of an archive almost always breaks a length, an offset
// or the end record, so the engine refuses it before any decoder runs. This
// mutator reads the input as an archive (local headers, data, data
// descriptors, central directory, Zip64 records, end record), changes one
// field or the data of one entry, and writes the archive again with every
// length and offset recomputed, so the entry's decoder sees mutated data
// behind valid headers. Now and then it leaves one record inconsistent on
// purpose (a size, an offset, a count), which is where the engine's checks
// are. Inputs that do not read as an archive get libFuzzer's byte mutation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlq::test {

// For LLVMFuzzerCustomMutator: mutates data[0, size) in place into at most
// maxSize bytes and returns the new size.
size_t MutateZip(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);

// For LLVMFuzzerCustomCrossOver: an archive of entries taken from both
// inputs, or a byte-level splice when either does not read as an archive (or
// asArchives is false).
size_t CrossOverZip(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB, uint8_t* out,
                    size_t maxOutSize, unsigned int seed, bool asArchives = true);

}  // namespace vlq::test
