// A decoder state over memory, for the decoder tests and the fuzz targets.
//
// Input comes from a byte vector (the entry's data, possibly followed by more
// bytes that belong to no entry), in refills of at most `Chunk` bytes so that
// buffer boundaries fall anywhere. Every flush is recorded (its size) and its
// bytes appended to Output; the abort flag can be raised by the n-th flush, as
// a progress handler would. Decode() does what the entry loop does around a
// decoder: reset the input side, run it, absorb a decode error, flush once more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "vlqCrc.h"
#include "vlqState.h"

namespace vlq::test {

struct TDecodeError {
  int32_t Code;
};

class TMemoryState : public TDecoderState {
 public:
  std::vector<uint8_t> Data;
  size_t Next = 0;
  int32_t Chunk = kBlockSize;
  int AbortAtFlush = 0;  // 0: never
  std::vector<uint8_t> Output;
  std::vector<int32_t> Flushes;
  int Refills = 0;

  [[noreturn]] void RaiseDecodeError(int32_t code) override { throw TDecodeError{code}; }

  // Runs `decoder` over the first `packed` bytes of Data as one entry. Returns
  // the error code raised, 0 for none.
  int32_t Decode(const std::function<void(TDecoderState&)>& decoder, int32_t packed) {
    TDecodeEntryInfo entry;
    entry.CompressedSize = packed;
    StartEntry(entry);
    int32_t code = 0;
    try {
      decoder(*this);
    } catch (const TDecodeError& e) {
      code = e.Code;
    }
    FlushOutput();
    return code;
  }

 protected:
  int32_t ReadInput(uint8_t* buffer, int32_t count) override {
    const int64_t n =
        std::max<int64_t>(0, std::min<int64_t>({count, Chunk, static_cast<int64_t>(Data.size() - Next)}));
    std::memcpy(buffer, Data.data() + Next, static_cast<size_t>(n));
    Next += static_cast<size_t>(n);
    ++Refills;
    return static_cast<int32_t>(n);
  }
  void WriteOutput(uint8_t* data, int32_t count) override {
    Output.insert(Output.end(), data, data + count);
    Flushes.push_back(count);
    if (static_cast<int>(Flushes.size()) == AbortAtFlush) SetAborted(true);
  }

 public:
  uint32_t OutputCrc() const {
    uint32_t acc = kCrc32Initial;
    UpdateCrc32(Output.data(), Output.size(), acc);
    return acc ^ kCrc32Initial;
  }
};

// Everything observable about one decode.
struct TDecodeResult {
  int32_t Code = 0;
  std::vector<uint8_t> Output;
  std::vector<int32_t> Flushes;
  int Refills = 0;
  int32_t PackedLeft = 0;  // not compared: read-ahead inside the buffered input is free
  bool operator==(const TDecodeResult& o) const {
    return Code == o.Code && Output == o.Output && Flushes == o.Flushes && Refills == o.Refills;
  }
};

inline TDecodeResult RunDecoder(const std::function<void(TDecoderState&)>& decoder,
                                const std::vector<uint8_t>& data, int32_t packed, int32_t chunk = kBlockSize,
                                int abortAtFlush = 0) {
  TMemoryState s;
  s.Data = data;
  s.Chunk = chunk;
  s.AbortAtFlush = abortAtFlush;
  TDecodeResult r;
  r.Code = s.Decode(decoder, packed);
  r.Output = std::move(s.Output);
  r.Flushes = std::move(s.Flushes);
  r.Refills = s.Refills;
  r.PackedLeft = s.PackedLeft();
  return r;
}

}  // namespace vlq::test
