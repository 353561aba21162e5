// The byte layer as the decoders see it.
//
// Every decoder (inflate, unshrink, unreduce, explode) takes compressed bytes
// of the current entry from the input side and hands decoded bytes to the
// output side; it never sees files, disks or the component's events. The
// component derives from this class, fills the input from the archive
// (deciphering on the way when the entry is encrypted) and drains the output
// to the file (keeping the CRC-32 and raising progress once per block).
//
// One instance belongs to one component, so two components can extract at the
// same time on two threads; one entry is decoded at a time per instance.
//
// Contract for decoders:
//  - Input: bytes InputBuffer[InputPos, InputFill) are read from the archive but
//    not yet handed out; PackedLeft counts every byte of the entry not yet
//    handed out, including those. A decoder may take bytes straight from the
//    buffer (InputPos += k; PackedLeft -= k) instead of calling NextByte; when the
//    buffer is used up, RefillInput() reads the next block (never past the
//    entry's data) and returns the new fill, 0 at the end of the entry's data.
//  - Output: OutputBuffer[0, OutputCount) holds decoded bytes not yet written.
//    Inflate uses OutputBuffer as its 32 KB sliding window with OutputCount as
//    the window position. FlushOutput() writes OutputBuffer[0, OutputCount),
//    advances the counters and progress, and sets OutputCount to 0 without
//    touching the buffer's contents. It may throw (a short write, an I/O
//    error); decoders let such exceptions pass.
//  - Aborted() is the component's abort flag; a decoder checks it at least once
//    per block and stops when it is set. The owner mirrors the flag into
//    AbortRequested whenever it changes, so NextByte's per-byte check is a plain
//    read; an owner that overrides Aborted() keeps AbortRequested equal to it.
//  - Failures of the data go through RaiseDecodeError(code), which throws.
#pragma once

#include <cstdint>

namespace vlq {

// Blocks move 32 KB at a time in both directions; progress is reported per block.
inline constexpr int32_t kBlockSize = 32768;

// The fields of the current entry that decoders read.
struct TDecodeEntryInfo {
  uint16_t GeneralFlag = 0;  // bit 0 encrypted; bits 1 and 2 select explode's variant
  uint16_t Method = 0;       // ZIP compression method number
  int32_t CompressedSize = 0;
  int32_t UncompressedSize = 0;
};

class TDecoderState {
 public:
  virtual ~TDecoderState() = default;

  // Input side.
  alignas(64) uint8_t InputBuffer[kBlockSize];
  int32_t InputPos = 0;
  int32_t InputFill = 0;
  bool EndOfInput = false;
  int32_t PackedLeft = 0;

  // Output side.
  alignas(64) uint8_t OutputBuffer[kBlockSize];
  int32_t OutputCount = 0;
  int32_t BytesOut = 0;

  TDecodeEntryInfo Entry;

  // Reads the next block of the entry's compressed data into InputBuffer
  // (at most min(PackedLeft, kBlockSize) bytes), sets InputPos to 0 and
  // InputFill to the count read, and returns it. 0 means no more data.
  virtual int32_t RefillInput() = 0;

  // Writes OutputBuffer[0, OutputCount) out; see the contract above.
  virtual void FlushOutput() = 0;

  // The abort flag as the owner last set it.
  bool AbortRequested = false;
  virtual bool Aborted() const { return AbortRequested; }

  // A decoder failure: the component reports the code through its error path
  // (OnError with the output path, then an E_RAISE exception). Never returns.
  [[noreturn]] virtual void RaiseDecodeError(int32_t code) = 0;

  // The next compressed byte (0 to 255), or -1 when there is none. Sets
  // EndOfInput to whether no byte was available.
  int NextByte() {
    if (AbortRequested) {
      PackedLeft = 0;
      InputFill = 0;
      EndOfInput = true;
      return -1;
    }
    if (PackedLeft <= 0) {
      InputFill = 0;
      EndOfInput = true;
      return -1;
    }
    if (InputPos >= InputFill) RefillInput();
    if (InputFill <= 0) {
      InputPos = 0;
      EndOfInput = true;
      return -1;
    }
    EndOfInput = false;
    --PackedLeft;
    return InputBuffer[InputPos++];
  }

  void PutByte(uint8_t b) {
    OutputBuffer[OutputCount++] = b;
    ++BytesOut;
    if (OutputCount >= kBlockSize) FlushOutput();
  }
};

}  // namespace vlq
