// The byte layer as the decoders see it.
//
// Every decoder (inflate, unshrink, unreduce, explode) takes compressed bytes
// of the current entry from the input side and hands decoded bytes to the
// output side; it never sees files, disks or the component's events. The
// component derives from this class and supplies two hooks: ReadInput fills
// an input block from the archive (deciphering on the way when the entry is
// encrypted), WriteOutput takes a block of decoded bytes to the file (keeping
// the CRC-32 and raising progress once per block). The buffers, positions and
// counters stay private here, so no decoder can put them out of step.
//
// One instance belongs to one component, so two components can extract at the
// same time on two threads; one entry is decoded at a time per instance.
//
// Contract for decoders:
//  - Input, a byte at a time: NextByte() gives the next compressed byte of the
//    entry, or kNoByte at the end of its data or once the abort flag is set.
//    It reads the next block when the buffered one is used up (never past the
//    entry's data), so this is where refills, the abort check and the end of
//    the data happen.
//  - Input in bulk: InputData()[0, InputAvailable()) are bytes of the entry
//    that are buffered but not yet handed out; a decoder may copy or decode
//    straight from there and then hand them out with ConsumeInput(n). Nothing
//    is read from the archive on the way: when InputAvailable() is 0, NextByte
//    brings the next block in. Bulk reads therefore never change when refills
//    happen, and the bytes beyond InputAvailable() are never the entry's.
//  - Output, a byte at a time: PutByte(b) appends to the pending block and
//    writes it out when it is full (kBlockSize bytes).
//  - Output in bulk, for a decoder that keeps its own window (inflate):
//    SetPendingOutput(data, n) makes data[0, n) the pending bytes, replacing
//    those pending so far, and FlushOutput() writes them out. The pending
//    bytes are what a failure or the end of the decoder leaves for the
//    component's closing flush.
//  - A decoder whose window holds a whole block may write it out straight from
//    there with FlushOutputFrom(data, n), saving the copy into the pending
//    block; WriteOutput never changes the bytes it is handed.
//  - FlushOutput() may throw (a short write, an I/O error); decoders let such
//    exceptions pass.
//  - Aborted() is the component's abort flag; a decoder checks it at least once
//    per block and stops when it is set. The owner mirrors its flag here with
//    SetAborted whenever it changes, so NextByte's per-byte check is a plain read.
//  - Failures of the data go through RaiseDecodeError(code), which throws.
//  - Cipher() is the traditional cipher's key state of the entry being read.
//    Decoders never touch it: the component's header test sets it and the
//    byte layer deciphers with it (ReadInput for compressed entries, the
//    stored copy for stored ones), each byte once, in file order.
//
// Counts of an entry's bytes are TByteCount; a wider archive format widens
// that one type, and nothing here assumes more than that it is signed and at
// least 32 bits wide.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "Err_Msgs.h"
#include "vlqCrypt.h"

namespace vlq {

// Blocks move 32 KB at a time in both directions; progress is reported per block.
inline constexpr int32_t kBlockSize = 32768;

// What NextByte gives when no byte is available.
inline constexpr int kNoByte = -1;

// A count of bytes of one entry (packed or unpacked).
using TByteCount = int64_t;

// Alignment of the decoder storage (a cache line).
inline constexpr size_t kDecoderAlign = 64;

// The fields of the current entry that decoders read.
struct TDecodeEntryInfo {
  uint16_t GeneralFlag = 0;  // bit 0 encrypted; bits 1 and 2 select explode's variant
  uint16_t Method = 0;       // ZIP compression method number
  TByteCount CompressedSize = 0;
  TByteCount UncompressedSize = 0;
};

class TDecoderState {
 public:
  TDecoderState() = default;
  TDecoderState(const TDecoderState&) = delete;
  TDecoderState& operator=(const TDecoderState&) = delete;
  virtual ~TDecoderState() = default;

  // Prepares for a new entry: its compressed data (entry.CompressedSize
  // bytes) is all still to come, nothing is buffered or pending.
  void StartEntry(const TDecodeEntryInfo& entry) {
    entry_ = entry;
    packedLeft_ = entry.CompressedSize;
    inputPos_ = 0;
    inputFill_ = 0;
    endOfInput_ = false;
    pendingOutput_ = 0;
    bytesOut_ = 0;
  }
  const TDecodeEntryInfo& Entry() const { return entry_; }

  // --- Input ---------------------------------------------------------------

  // The next compressed byte (0 to 255), or kNoByte when there is none.
  // EndOfInput() tells afterwards whether no byte was available.
  int NextByte() {
    if (abortRequested_) {
      packedLeft_ = 0;
      inputFill_ = 0;
      endOfInput_ = true;
      return kNoByte;
    }
    if (packedLeft_ <= 0) {
      inputFill_ = 0;
      endOfInput_ = true;
      return kNoByte;
    }
    if (inputPos_ >= inputFill_) RefillInput();
    if (inputFill_ <= 0) {
      inputPos_ = 0;
      endOfInput_ = true;
      return kNoByte;
    }
    endOfInput_ = false;
    --packedLeft_;
    return inputBuffer_[inputPos_++];
  }
  bool EndOfInput() const { return endOfInput_; }

  // Bytes of the entry that are buffered and not yet handed out, and where
  // they are; see the contract above.
  const uint8_t* InputData() const { return inputBuffer_ + inputPos_; }
  int32_t InputAvailable() const {
    const TByteCount left = packedLeft_ > 0 ? packedLeft_ : 0;
    return static_cast<int32_t>(std::min<TByteCount>(inputFill_ - inputPos_, left));
  }
  // Hands out n of the InputAvailable() bytes (0 <= n <= InputAvailable()).
  void ConsumeInput(int32_t n) {
    inputPos_ += n;
    packedLeft_ -= n;
  }

  // Compressed bytes of the entry not yet handed out, buffered ones included.
  TByteCount PackedLeft() const { return packedLeft_; }

  // --- Output --------------------------------------------------------------

  void PutByte(uint8_t b) {
    outputBuffer_[pendingOutput_++] = b;
    ++bytesOut_;
    if (pendingOutput_ >= kBlockSize) FlushOutput();
  }

  // Makes data[0, n) the pending output (n <= kBlockSize); see the contract.
  void SetPendingOutput(const uint8_t* data, int32_t n) {
    if (n > 0) std::memcpy(outputBuffer_, data, static_cast<size_t>(n));
    pendingOutput_ = n;
  }
  int32_t PendingOutput() const { return pendingOutput_; }

  // Writes the pending bytes out (nothing when there are none); afterwards
  // none are pending. Exceptions of the write pass through, with the bytes
  // still pending.
  void FlushOutput() {
    if (pendingOutput_ <= 0) return;
    WriteOutput(outputBuffer_, pendingOutput_);
    pendingOutput_ = 0;
  }

  // Writes data[0, n) out (0 < n <= kBlockSize) as SetPendingOutput(data, n)
  // and FlushOutput() would, without copying the bytes first; nothing may be
  // pending. If the write throws, nothing is pending: a decoder that wants
  // the bytes written again by the closing flush makes them pending itself.
  void FlushOutputFrom(uint8_t* data, int32_t n) {
    pendingOutput_ = 0;
    WriteOutput(data, n);
  }

  // Bytes handed to PutByte during the current entry.
  TByteCount BytesOut() const { return bytesOut_; }

  // --- Cipher ----------------------------------------------------------------

  TZipCipher& Cipher() { return cipher_; }

  // --- Decoder storage -------------------------------------------------------

  // Storage of at least `bytes` bytes, aligned to kDecoderAlign, for the
  // decoder of the entry being decoded (see TScopedDecoder); null when memory
  // is short. The block is kept from entry to entry and shared by every
  // decoder of this state. Decoders of 100 KB and more taken from the heap
  // once per entry end up, through glibc's sliding mmap threshold, in the main
  // heap, where the small allocations that live through a run pin the freed
  // space: a 20 000-entry archive took 140 MB instead of 9.
  void* DecoderStorage(size_t bytes) noexcept {
    if (bytes > decoderBytes_) {
      decoder_.reset();
      decoderBytes_ = 0;
      decoder_.reset(
          static_cast<std::byte*>(::operator new (bytes, std::align_val_t{kDecoderAlign}, std::nothrow)));
      if (decoder_) decoderBytes_ = bytes;
    }
    return decoder_.get();
  }

  // --- Abort and failures --------------------------------------------------

  bool Aborted() const { return abortRequested_; }
  void SetAborted(bool value) { abortRequested_ = value; }

  // A decoder failure: the component reports the code through its error path
  // (OnError with the output path, then an E_RAISE exception). Never returns.
  [[noreturn]] virtual void RaiseDecodeError(int32_t code) = 0;

 protected:
  // Reads up to count (1 to kBlockSize) bytes of the entry's compressed data
  // into buffer and returns how many it read; 0 means there are no more.
  virtual int32_t ReadInput(uint8_t* buffer, int32_t count) = 0;
  // Writes count (1 to kBlockSize) decoded bytes, advancing the component's
  // counters and progress. May throw.
  virtual void WriteOutput(uint8_t* data, int32_t count) = 0;

 private:
  // Reads the next block, at most PackedLeft() bytes.
  void RefillInput() {
    const int32_t want = static_cast<int32_t>(std::min<TByteCount>(packedLeft_, kBlockSize));
    inputFill_ = want > 0 ? ReadInput(inputBuffer_, want) : 0;
    inputPos_ = 0;
  }

  alignas(64) uint8_t inputBuffer_[kBlockSize];
  int32_t inputPos_ = 0;
  int32_t inputFill_ = 0;
  bool endOfInput_ = false;
  TByteCount packedLeft_ = 0;

  alignas(64) uint8_t outputBuffer_[kBlockSize];
  int32_t pendingOutput_ = 0;
  TByteCount bytesOut_ = 0;

  TDecodeEntryInfo entry_;
  bool abortRequested_ = false;
  TZipCipher cipher_;

  struct TStorageRelease {
    void operator()(std::byte* p) const noexcept { ::operator delete (p, std::align_val_t{kDecoderAlign}); }
  };
  std::unique_ptr<std::byte, TStorageRelease> decoder_;
  size_t decoderBytes_ = 0;
};

// The decoder of one entry, in the state's decoder storage: the whole
// decoder object, or the working set (tables, window, output block) a decoder
// function runs on. Built before decoding starts and destroyed on every way
// out. Without constructor arguments it is left uninitialised, for decoders
// that set every part before reading it. No storage fails the entry with
// "Out of memory".
template <class T>
class TScopedDecoder {
 public:
  template <class... Args>
  explicit TScopedDecoder(TDecoderState& s, Args&&... args) {
    static_assert(alignof(T) <= kDecoderAlign);
    void* storage = s.DecoderStorage(sizeof(T));
    if (!storage) s.RaiseDecodeError(ecOutOfMemory);
    if constexpr (sizeof...(Args) == 0)
      decoder_ = new (storage) T;
    else
      decoder_ = new (storage) T(std::forward<Args>(args)...);
  }
  TScopedDecoder(const TScopedDecoder&) = delete;
  TScopedDecoder& operator=(const TScopedDecoder&) = delete;
  ~TScopedDecoder() { decoder_->~T(); }

  T& operator*() const { return *decoder_; }
  T* operator->() const { return decoder_; }

 private:
  T* decoder_;
};

// Runs a decoder's `sync` (which makes the bytes it has decoded and not yet
// written the pending output) on every way out of the decoder: at its end,
// when input stops, and when a bad stream or a failed write throws, so that
// the component's closing flush always writes what was decoded. `sync` must
// not throw.
template <class TSync>
class TSyncOnExit {
 public:
  explicit TSyncOnExit(TSync sync) : sync_(std::move(sync)) {}
  TSyncOnExit(const TSyncOnExit&) = delete;
  TSyncOnExit& operator=(const TSyncOnExit&) = delete;
  ~TSyncOnExit() { sync_(); }

 private:
  TSync sync_;
};

}  // namespace vlq
