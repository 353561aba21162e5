// Kernel benchmarks: inflate every deflated entry of the corpus archives from
// memory, and the CRC-32 of 256 MB, with zlib and libdeflate beside the
// engine's own code. The corpus comes from bench/make_corpus.sh; its folder is
// $VLQ_BENCH_CORPUS or build/bench-corpus.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vlqCrc.h"
#include "vlqInflate.h"
#include "vlqState.h"
#include "vlqTypes.h"

namespace {

// One deflated entry: Data points into its archive's Bytes at the first compressed byte, Packed is
// the compressed length and Size is the length it must inflate to, which RunInflate checks every
// decoder against.
struct TEntry {
  const uint8_t* Data;
  size_t Packed;
  size_t Size;
};

// Owns the bytes every TEntry points into, so Bytes must not be resized after loading. Total is
// the sum of the entries' uncompressed sizes, used for throughput, and Largest sizes the one
// output buffer each run reuses.
struct TArchive {
  std::vector<uint8_t> Bytes;
  std::vector<TEntry> Entries;  // deflated entries only
  size_t Total = 0;
  size_t Largest = 0;
};

// The deflated entries of a plain ZIP file, found through its central directory.
TArchive LoadArchive(const std::string& path) {
  TArchive a;
  // Opened positioned at the end, so tellg gives the file size for the single read that follows.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) throw std::runtime_error("no corpus archive " + path + " (run bench/make_corpus.sh)");
  a.Bytes.resize(static_cast<size_t>(f.tellg()));
  f.seekg(0);
  f.read(reinterpret_cast<char*>(a.Bytes.data()), static_cast<std::streamsize>(a.Bytes.size()));
  const uint8_t* b = a.Bytes.data();
  // Steps back one byte at a time from the last spot where a fixed end record fits until its
  // signature appears; a trailing archive comment moves the record earlier.
  size_t eocd = a.Bytes.size() - vlq::TEndRecord::kSize;
  while (vlq::GetU32(b + eocd) != vlq::kEndRecordSig) --eocd;
  const vlq::TEndRecord end = vlq::TEndRecord::Parse(b + eocd);
  size_t cd = end.CentralDirOffset;
  // Walks the central directory record by record; each record is a fixed part followed by its
  // name, extra field and comment, which is why cd advances by all four.
  for (int i = 0; i < end.EntriesTotal; ++i) {
    const vlq::TCentralHeader h = vlq::TCentralHeader::Parse(b + cd);
    if (h.Method == vlq::kMethodDeflated) {
      // The data offset uses the local header's own name and extra lengths instead of the central
      // record's.
      const vlq::TLocalHeader l = vlq::TLocalHeader::Parse(b + h.LocalHeaderOffset);
      const size_t data = h.LocalHeaderOffset + vlq::TLocalHeader::kSize + l.NameLength + l.ExtraLength;
      a.Entries.push_back({b + data, h.CompressedSize, h.UncompressedSize});
      a.Total += h.UncompressedSize;
      a.Largest = std::max<size_t>(a.Largest, h.UncompressedSize);
    }
    cd += vlq::TCentralHeader::kSize + h.NameLength + h.ExtraLength + h.CommentLength;
  }
  return a;
}

std::string CorpusDir() {
  const char* env = std::getenv("VLQ_BENCH_CORPUS");
  // The environment variable takes precedence; otherwise the build's default folder is used.
  return env ? env : VLQ_BENCH_CORPUS_DEFAULT;
}

// Both archives load on the first call, whichever is asked for; if a load throws, that static
// stays uninitialised and the next call tries again. Any name but "single" gives the deflate
// archive.
const TArchive& Corpus(const char* name) {
  static TArchive deflate = LoadArchive(CorpusDir() + "/deflate.zip");
  static TArchive single = LoadArchive(CorpusDir() + "/single.zip");
  return std::strcmp(name, "single") == 0 ? single : deflate;
}

// The engine's decoder over memory: input in 32 KB refills, every window
// copied to the output buffer as the file write would take it.
class TBenchState : public vlq::TDecoderState {
 public:
  // Compressed input not yet handed over: ReadInput advances In and shrinks InLeft.
  const uint8_t* In = nullptr;
  size_t InLeft = 0;
  // Destination buffer; OutUsed counts the bytes copied so far and becomes InflateEngine's result.
  uint8_t* Out = nullptr;
  size_t OutUsed = 0;
  [[noreturn]] void RaiseDecodeError(int32_t code) override {
    throw std::runtime_error("decode error " + std::to_string(code));
  }

 protected:
  // Hands over at most count bytes, and fewer once the entry runs low. Example: with 40000 left
  // and count 32768, the calls return 32768, then 7232, then 0.
  int32_t ReadInput(uint8_t* buffer, int32_t count) override {
    const size_t n = std::min<size_t>(InLeft, static_cast<size_t>(count));
    std::memcpy(buffer, In, n);
    In += n;
    InLeft -= n;
    return static_cast<int32_t>(n);
  }
  // Copies without a bound check, so Out must have room for the entry's full Size.
  void WriteOutput(uint8_t* data, int32_t count) override {
    std::memcpy(Out + OutUsed, data, static_cast<size_t>(count));
    OutUsed += static_cast<size_t>(count);
  }
};

// One static state serves every call, so only its per-entry fields are reset here. StartEntry
// receives the compressed size, DecodeDeflate runs the stream, and FlushOutput has to come before
// OutUsed is read.
size_t InflateEngine(const TEntry& e, uint8_t* out) {
  static TBenchState s;
  s.In = e.Data;
  s.InLeft = e.Packed;
  s.Out = out;
  s.OutUsed = 0;
  vlq::TDecodeEntryInfo entry;
  entry.CompressedSize = static_cast<vlq::TByteCount>(e.Packed);
  s.StartEntry(entry);
  vlq::DecodeDeflate(s);
  s.FlushOutput();
  return s.OutUsed;
}

// Raw deflate, since windowBits -15 means no zlib header, inflated in a single Z_FINISH call into
// exactly Size bytes of room; total_out is the size that gets checked.
size_t InflateZlib(const TEntry& e, uint8_t* out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(e.Data);
  z.avail_in = static_cast<uInt>(e.Packed);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(e.Size);
  inflate(&z, Z_FINISH);
  const size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

size_t InflateLibdeflate(const TEntry& e, uint8_t* out) {
  // Allocated once and reused for every entry; n receives the actual output length.
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t n = 0;
  libdeflate_deflate_decompress(d, e.Data, e.Packed, out, e.Size, &n);
  return n;
}

// The corpus, or null with the benchmark marked skipped when it cannot be read.
const TArchive* CorpusOrSkip(benchmark::State& state, const char* corpus) {
  try {
    return &Corpus(corpus);
  } catch (const std::exception& ex) {
    state.SkipWithError(ex.what());
    return nullptr;
  }
}

// Each iteration inflates every entry into one buffer sized to the largest entry plus 64 bytes; a
// size mismatch marks the run skipped and ends it. Throughput counts inflated bytes.
void RunInflate(benchmark::State& state, const char* corpus, size_t (*Inflate)(const TEntry&, uint8_t*)) {
  const TArchive* a = CorpusOrSkip(state, corpus);
  if (a == nullptr) return;
  std::vector<uint8_t> out(a->Largest + 64);
  for (auto _ : state) {
    for (const TEntry& e : a->Entries) {
      if (Inflate(e, out.data()) != e.Size) {
        state.SkipWithError("wrong size");
        return;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(a->Total));
}

void BM_InflateEngine(benchmark::State& s, const char* corpus) {
  RunInflate(s, corpus, InflateEngine);
}
void BM_InflateZlib(benchmark::State& s, const char* corpus) {
  RunInflate(s, corpus, InflateZlib);
}
void BM_InflateLibdeflate(benchmark::State& s, const char* corpus) {
  RunInflate(s, corpus, InflateLibdeflate);
}

// The engine and libdeflate entry by entry, taking turns at going first, so
// that both meet the same load on a shared machine; reports the throughput of
// each over the thread's CPU time and engine / libdeflate, the figure to quote
// when the machine is busy.
void BM_InflateEngineBesideLibdeflate(benchmark::State& state, const char* corpus) {
  const TArchive* a = CorpusOrSkip(state, corpus);
  if (a == nullptr) return;
  // Thread CPU time in seconds, so time spent descheduled on a busy machine is excluded.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  std::vector<uint8_t> out(a->Largest + 64);
  double engine = 0, libdeflate = 0;
  size_t turn = 0;
  for (auto _ : state) {
    for (const TEntry& e : a->Entries) {
      for (int k = 0; k < 2; ++k) {
        // Alternates the order per entry: on even turns the engine goes first, on odd turns
        // libdeflate does. Example: turn 0 with k 0 gives the engine; turn 1 with k 0 gives
        // libdeflate.
        const bool useEngine = (k == 0) == ((turn & 1) == 0);
        const double t0 = now();
        const size_t n = useEngine ? InflateEngine(e, out.data()) : InflateLibdeflate(e, out.data());
        (useEngine ? engine : libdeflate) += now() - t0;
        if (n != e.Size) {
          state.SkipWithError("wrong size");
          return;
        }
      }
      ++turn;
    }
    benchmark::ClobberMemory();
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(a->Total);
  state.counters["engine_MBps"] = bytes / engine / 1e6;
  state.counters["libdeflate_MBps"] = bytes / libdeflate / 1e6;
  // Above 1 means the engine was faster: libdeflate's seconds divided by the engine's for the same
  // bytes.
  state.counters["engine_per_libdeflate"] = libdeflate / engine;
}

BENCHMARK_CAPTURE(BM_InflateEngine, corpus, "deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateZlib, corpus, "deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateLibdeflate, corpus, "deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateEngine, single, "single")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateZlib, single, "single")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateLibdeflate, single, "single")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateEngineBesideLibdeflate, corpus, "deflate")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_InflateEngineBesideLibdeflate, single, "single")->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& CrcBuffer() {
  // 256 MB filled 8 bytes at a time from a fixed seed, so every run hashes identical data; the
  // size is a multiple of 8, so no copy passes the end.
  static const std::vector<uint8_t> buf = [] {
    std::vector<uint8_t> b(256u << 20);
    std::mt19937_64 rng(1);
    for (size_t i = 0; i < b.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(b.data() + i, &v, 8);
    }
    return b;
  }();
  return buf;
}

void BM_Crc32Engine(benchmark::State& state) {
  const auto& b = CrcBuffer();
  for (auto _ : state) {
    // acc is the running register, passed by reference; DoNotOptimize keeps the result, and with
    // it the work, from being discarded.
    uint32_t acc = 0xFFFFFFFFu;
    vlq::UpdateCrc32(b.data(), b.size(), acc);
    benchmark::DoNotOptimize(acc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}
void BM_Crc32Zlib(benchmark::State& state) {
  const auto& b = CrcBuffer();
  // zlib and libdeflate both take 0 as the starting CRC and apply the inversions themselves; 256
  // MB still fits zlib's 32-bit length.
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}
void BM_Crc32Libdeflate(benchmark::State& state) {
  const auto& b = CrcBuffer();
  for (auto _ : state) benchmark::DoNotOptimize(libdeflate_crc32(0, b.data(), b.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(b.size()));
}
BENCHMARK(BM_Crc32Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32Libdeflate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
