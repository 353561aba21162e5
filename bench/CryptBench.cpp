// The decipher kernel's own limit: the engine's block loop over 64 MB in the
// 32 KB blocks the byte layer hands it, beside the same cipher written as the
// plain per-byte steps (KeyStreamByte, then UpdateKeys) for scale. The whole
// tool's encrypted runs (whole_tool.py) are measured against the first.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vlqCrypt.h"
#include "vlqState.h"

namespace {

const std::vector<uint8_t>& Input() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(64u << 20);
    std::mt19937 rng(7);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return bytes;
}

void BM_DecipherBlockLoop(benchmark::State& state) {
  std::vector<uint8_t> buffer = Input();
  vlq::TZipCipher cipher;
  cipher.InitKeys("benchmark");
  for (auto _ : state) {
    for (size_t pos = 0; pos < buffer.size(); pos += vlq::kBlockSize)
      cipher.DecipherBuffer(buffer.data() + pos, vlq::kBlockSize);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

void BM_DecipherByteSteps(benchmark::State& state) {
  std::vector<uint8_t> buffer = Input();
  vlq::TZipCipher cipher;
  cipher.InitKeys("benchmark");
  for (auto _ : state) {
    for (uint8_t& b : buffer) {
      b ^= cipher.KeyStreamByte();
      cipher.UpdateKeys(b);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

}  // namespace

BENCHMARK(BM_DecipherBlockLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecipherByteSteps)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
