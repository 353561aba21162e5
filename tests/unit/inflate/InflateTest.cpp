// The Inflate decoder: zlib's streams decode byte-identically, hand-built
// streams give the described output or code, and in every case (also after
// corruption and aborts) the decoder behaves exactly like the step-by-step
// reference decoder: same bytes, same flushes, same refills, same code.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "Err_Msgs.h"
#include "MemoryState.h"
#include "ReferenceInflate.h"
#include "StreamBuilder.h"
#include "vlqInflate.h"
#include "vlqInflateTables.h"

namespace vlq::test {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes Compress(const TBytes& in, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  TBytes out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Data of several kinds, sized to fill several windows.
std::vector<std::pair<std::string, TBytes>> Samples() {
  std::mt19937 rng(20261216);
  std::vector<std::pair<std::string, TBytes>> v;
  auto make = [&](const char* name, size_t n, auto gen) {
    TBytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = gen(b, i);
    v.emplace_back(name, std::move(b));
  };
  make("random", 90000, [&](const TBytes&, size_t) { return static_cast<uint8_t>(rng()); });
  make("words", 150000,
       [&](const TBytes&, size_t) { return static_cast<uint8_t>("the quick brown fox\n"[rng() % 20]); });
  make("near repeats", 120000, [&](const TBytes& b, size_t i) {
    return static_cast<uint8_t>(i > 300 && rng() % 8 ? b[i - 1 - rng() % 300] : rng() % 64);
  });
  make("far repeats", 200000, [&](const TBytes& b, size_t i) {
    return static_cast<uint8_t>(i >= 32768 && rng() % 16 ? b[i - 32768 + rng() % 3] : rng());
  });
  make("runs", 100000, [&](const TBytes&, size_t i) { return static_cast<uint8_t>((i / 1000) % 3); });
  v.emplace_back("empty", TBytes{});
  v.emplace_back("one byte", TBytes{42});
  std::ifstream self("/proc/self/exe", std::ios::binary);
  TBytes exe((std::istreambuf_iterator<char>(self)), {});
  if (exe.size() > 400000) exe.resize(400000);
  v.emplace_back("executable", std::move(exe));
  return v;
}

void ExpectDecodes(const TBytes& stream, const TBytes& expected, int32_t chunk, const std::string& what) {
  const TDecodeResult r = RunDecoder(DecodeDeflate, stream, static_cast<int32_t>(stream.size()), chunk);
  ASSERT_EQ(r.Code, 0) << what;
  ASSERT_EQ(r.Output.size(), expected.size()) << what;
  ASSERT_TRUE(r.Output == expected) << what;
  uint32_t acc = 0xFFFFFFFFu;
  UpdateCrc32(r.Output.data(), r.Output.size(), acc);
  ASSERT_EQ(acc ^ 0xFFFFFFFFu, crc32(0, expected.data(), static_cast<uInt>(expected.size()))) << what;
  // Every window is written whole; only the entry's last bytes go out short.
  for (size_t i = 0; i + 1 < r.Flushes.size(); ++i) ASSERT_EQ(r.Flushes[i], kBlockSize) << what;
}

TEST(Inflate, DecodesZlibStreamsAtEveryLevelAndStrategy) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const auto& [name, data] : Samples())
    for (int level = 0; level <= 9; ++level)
      for (int strategy : strategies) {
        const TBytes z = Compress(data, level, strategy);
        const std::string what =
            name + " level " + std::to_string(level) + " strategy " + std::to_string(strategy);
        ExpectDecodes(z, data, kBlockSize, what);
        if (level == 6 || level == 1)
          ExpectDecodes(z, data, 1 + static_cast<int32_t>(z.size() % 97), what + " small refills");
      }
}

TEST(Inflate, DecodesFixedStoredAndDynamicBlocksMixedInOneEntry) {
  // zlib starts a new block at every parameter change.
  const TBytes data = Samples()[2].second;
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_FIXED), Z_OK);
  TBytes out(data.size() * 2 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int params[][2] = {{6, Z_FIXED}, {6, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}, {0, Z_DEFAULT_STRATEGY},
                           {6, Z_FIXED}, {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED}};
  const size_t part = data.size() / 7;
  for (int i = 0; i < 7; ++i) {
    deflateParams(&z, params[i][0], params[i][1]);
    z.next_in = const_cast<Bytef*>(data.data() + i * part);
    z.avail_in = static_cast<uInt>(i == 6 ? data.size() - 6 * part : part);
    ASSERT_NE(deflate(&z, i == 6 ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  ExpectDecodes(out, data, kBlockSize, "mixed");
  ExpectDecodes(out, data, 13, "mixed, small refills");
}

// One hand-built stream and what it must give.
struct TCase {
  const char* Name;
  TBytes Stream;
  int32_t Code;
  TBytes Output;
};

TBytes Str(const char* s) {
  return TBytes(s, s + std::strlen(s));
}

std::vector<uint8_t> FixedLengths() {
  std::vector<uint8_t> l(288);
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

// A fixed block's symbols.
struct TFixed {
  TBitWriter& W;
  std::vector<uint32_t> Codes = CanonicalCodes(FixedLengths());
  std::vector<uint8_t> Lengths = FixedLengths();
  TFixed(TBitWriter& w, bool last) : W(w) { w.Put(last, 1).Put(1, 2); }
  TFixed& Lit(int sym) {
    W.Code(Codes[sym], Lengths[sym]);
    return *this;
  }
  TFixed& Dist(int sym, uint32_t extra = 0, int extraBits = 0) {
    W.Code(static_cast<uint32_t>(sym), 5).Put(extra, extraBits);
    return *this;
  }
};

std::vector<TCase> HandBuiltCases() {
  std::vector<TCase> cases;
  auto add = [&](const char* name, TBitWriter& w, int32_t code, TBytes out) {
    cases.push_back({name, w.Bytes, code, std::move(out)});
  };
  {
    TBitWriter w;
    w.Put(0x03, 8).Put(0, 8);
    add("final fixed block holding only the end-of-block code", w, 0, {});
  }
  {
    TBitWriter w;
    w.Put(1, 1).Put(0, 2).Raw({0, 0, 0xFF, 0xFF});
    add("final stored block of length 0", w, 0, {});
  }
  {
    TBitWriter w;
    TFixed(w, false).Lit('a').Lit('b').Lit('c').Lit(256);
    w.Put(1, 1).Put(0, 2).Raw({0, 0, 0, 0});
    add("stored block with a wrong NLEN drops the unwritten window", w, ecBadBlock, {});
  }
  {
    TBitWriter w;
    TFixed(w, false).Lit('a').Lit(256);
    w.Put(1, 1).Put(3, 2).Put(0, 13);
    add("block type 3", w, ecBadBlock, Str("a"));
  }
  {
    TBitWriter w;
    std::vector<uint8_t> lit(288, 6), dist(32, 5);
    std::fill(lit.begin(), lit.begin() + 256, 9);
    TDynamicBlock(w, true, lit, dist).Lit('A').Lit(257).Dist(0).Lit(256);
    add("HLIT 31 and HDIST 31 are accepted", w, 0, Str("AAAA"));
  }
  {
    TBitWriter w;
    std::vector<uint8_t> lit(288, 6), dist(32, 5);
    std::fill(lit.begin(), lit.begin() + 256, 9);
    TDynamicBlock(w, true, lit, dist).Lit('A').Lit(286);
    add("length symbol 286 is an invalid code", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    std::vector<uint8_t> lit(288, 6), dist(32, 5);
    std::fill(lit.begin(), lit.begin() + 256, 9);
    TDynamicBlock(w, true, lit, dist).Lit('A').Lit(257).Dist(31);
    add("distance symbol 31 is an invalid code", w, ecIncompleteCodeSet, {});
  }
  // A complete literal/length code: 254 literals of 8 bits, 4 symbols of 9.
  std::vector<uint8_t> lit(258, 9);
  std::fill(lit.begin(), lit.begin() + 254, 8);  // 254/256 + 4/512 = 1
  {
    TBitWriter w;
    TDynamicBlock(w, true, lit, {1}).Lit('x').Lit(257).Dist(0).Lit(256);
    add("a single distance code of length 1 is accepted", w, 0, Str("xxxx"));
  }
  {
    TBitWriter w;
    TDynamicBlock b(w, true, lit, {1});
    b.Lit('x').Lit(257);
    w.Code(1, 1);
    add("the unused code of a single distance code is invalid", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    std::vector<uint8_t> incomplete = lit;
    incomplete[257] = 0;
    TDynamicBlock(w, true, incomplete, {1}).Lit('x').Lit(256);
    add("an incomplete literal/length code is rejected", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    TDynamicBlock(w, true, lit, {1, 2, 2, 2}).Lit('x').Lit(256);
    add("an over-subscribed distance code is rejected", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    TDynamicBlock(w, true, lit, {0}).Lit('q').Lit('r').Lit(256);
    add("an empty distance code allows a block of literals", w, 0, Str("qr"));
  }
  {
    TBitWriter w;
    TDynamicBlock(w, true, lit, {0}).Lit('q').Lit(257);
    add("an empty distance code rejects the first length", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    TDynamicBlock(w, true, std::vector<uint8_t>(257, 0), {1});
    w.Put(0, 16);
    add("an empty literal/length code is rejected", w, ecIncompleteCodeSet, {});
  }
  {
    // Code-length code: symbols 0..14 four bits, 15 and 18 five bits.
    TBitWriter w;
    w.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(15, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19, 0);
    for (int i = 0; i < 15; ++i) cl[i] = 4;
    cl[15] = cl[18] = 5;
    for (int sym : order) w.Put(cl[sym], 3);
    const auto codes = CanonicalCodes(cl);
    w.Code(codes[18], 5).Put(127, 7).Code(codes[18], 5).Put(127, 7);
    add("a code-length repeat past the last length", w, ecIncompleteCodeSet, {});
  }
  {
    TBitWriter w;
    TFixed(w, true).Lit('z').Lit(285).Dist(0).Lit(256);
    add("length 258 at distance 1", w, 0, TBytes(259, 'z'));
  }
  {
    TBitWriter w;
    TFixed(w, true).Lit('a').Lit(257).Dist(4).Lit(256);
    add("a distance before the entry's first byte copies zero bytes", w, 0, TBytes{'a', 0, 0, 0});
  }
  {
    TBitWriter w;
    TFixed(w, true).Lit('a').Lit(286);
    add("an invalid code in a fixed block", w, ecBadBlock, {});
  }
  {
    TBitWriter w;
    TFixed(w, true).Lit('a').Lit(257).Dist(30);
    add("distance symbol 30 in a fixed block", w, ecBadBlock, {});
  }
  {
    // 32768 literals, then a match at distance 32768 = 24577 + 8191.
    TBitWriter w;
    TFixed f(w, true);
    TBytes out;
    for (int i = 0; i < 32768; ++i) {
      f.Lit(i % 251);
      out.push_back(static_cast<uint8_t>(i % 251));
    }
    f.Lit(257).Dist(29, 8191, 13).Lit(256);
    for (int i = 0; i < 3; ++i) out.push_back(out[i]);
    add("distance 32768 copies the byte written 32768 bytes earlier", w, 0, out);
  }
  {
    TBitWriter w;
    TFixed(w, false).Lit('a').Lit(256);
    add("data ending before the final block", w, ecBadBlock, Str("a"));
  }
  return cases;
}

TEST(Inflate, HandBuiltStreamsGiveTheDescribedResult) {
  for (const TCase& c : HandBuiltCases()) {
    for (int32_t chunk : {kBlockSize, 1, 3}) {
      const TDecodeResult r =
          RunDecoder(DecodeDeflate, c.Stream, static_cast<int32_t>(c.Stream.size()), chunk);
      EXPECT_EQ(r.Code, c.Code) << c.Name;
      EXPECT_TRUE(r.Output == c.Output) << c.Name << ": " << r.Output.size() << " bytes";
      EXPECT_EQ(r, RunDecoder(ReferenceInflate, c.Stream, static_cast<int32_t>(c.Stream.size()), chunk))
          << c.Name;
    }
  }
}

TEST(Inflate, ReadsNothingAfterTheFinalBlock) {
  const TBytes words = Samples()[1].second;
  const TBytes data(words.begin(), words.begin() + 40000);
  TBytes z = Compress(data, 9, Z_DEFAULT_STRATEGY);
  ASSERT_LT(z.size() + 1, static_cast<size_t>(kBlockSize));
  const size_t streamSize = z.size();
  z.resize(streamSize + 70000, 0xEE);  // inside the entry's compressed size
  // Buffer boundaries exactly at, just before and just after the stream's end.
  for (int32_t chunk : {static_cast<int32_t>(streamSize), static_cast<int32_t>(streamSize - 1),
                        static_cast<int32_t>(streamSize + 1), kBlockSize, 512}) {
    const TDecodeResult r = RunDecoder(DecodeDeflate, z, static_cast<int32_t>(z.size()), chunk);
    ASSERT_EQ(r.Code, 0);
    ASSERT_TRUE(r.Output == data);
    EXPECT_EQ(r.Refills, static_cast<int>((streamSize + chunk - 1) / chunk)) << chunk;
    EXPECT_EQ(r, RunDecoder(ReferenceInflate, z, static_cast<int32_t>(z.size()), chunk)) << chunk;
  }
}

TEST(Inflate, AbortDuringAnyFlushEndsLikeTheReference) {
  for (const auto& [name, data] : Samples()) {
    if (data.size() < 2 * kBlockSize) continue;
    for (int level : {1, 6, 9})
      for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
        const TBytes z = Compress(data, level, strategy);
        const int windows = static_cast<int>(data.size() / kBlockSize);
        for (int at = 1; at <= windows; ++at)
          for (int32_t chunk : {kBlockSize, 101}) {
            const TDecodeResult r = RunDecoder(DecodeDeflate, z, static_cast<int32_t>(z.size()), chunk, at);
            ASSERT_EQ(r, RunDecoder(ReferenceInflate, z, static_cast<int32_t>(z.size()), chunk, at))
                << name << " level " << level << " abort at flush " << at;
            ASSERT_EQ(r.Code, 0);
            ASSERT_GE(r.Flushes.size(), static_cast<size_t>(at));
          }
      }
  }
}

// After an abort during a flush the described reader still decodes the bits
// it had already fetched; a block whose end lies among them completes and its
// last bytes are written. Here every literal lookup fetches 9 bits for a
// 1-bit code, so the reader runs well ahead; the first block ends a few
// symbols after the 32768th byte, at every bit alignment.
TEST(Inflate, AbortJustBeforeABlockEndFinishesWithTheFetchedBits) {
  // 'a' 1 bit, 'b' 2, 'c' 3 ... 'h' 8, end of block and 'i' 9 bits.
  std::vector<uint8_t> l(257, 0);
  for (int i = 0; i < 8; ++i) l['a' + i] = static_cast<uint8_t>(i + 1);
  l['i'] = 9;
  l[256] = 9;
  int finishedAfterAbort = 0;
  for (int align = 0; align < 8; ++align)
    for (int tail = 0; tail < 6; ++tail) {
      TBitWriter w;
      TDynamicBlock b(w, false, l, {1});
      for (int i = 0; i < align; ++i) b.Lit('b');
      for (int i = align; i < 32768 + tail; ++i) b.Lit('a');
      b.Lit(256);
      TFixed(w, true).Lit('z').Lit(256);
      for (int32_t chunk : {kBlockSize, 37}) {
        const TDecodeResult r =
            RunDecoder(DecodeDeflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), chunk, 1);
        ASSERT_EQ(r, RunDecoder(ReferenceInflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), chunk, 1))
            << "alignment " << align << " tail " << tail;
        ASSERT_EQ(r.Code, 0);
        if (r.Output.size() > static_cast<size_t>(kBlockSize)) ++finishedAfterAbort;
      }
    }
  EXPECT_GT(finishedAfterAbort, 0);
}

// The same where the look-ahead comes from a symbol the fast loop decoded: a
// 4-bit literal whose lookup runs 7 bits ahead (it sits in a wide sub-table)
// at window position 32504, then two long matches, the second across the
// window end, then the end-of-block code, at every bit alignment.
TEST(Inflate, AbortAfterALongLookAheadOfTheFastLoop) {
  std::vector<uint8_t> l(286, 0);
  l['a'] = l[285] = 2;
  l[256] = 3;
  for (int c = 'b'; c <= 'f'; ++c) l[c] = 4;
  for (int c = 'g', len = 5; c <= 'm'; ++c, ++len) l[c] = static_cast<uint8_t>(len);
  l['n'] = 11;
  int finishedAfterAbort = 0;
  for (int align = 0; align < 8; ++align) {
    TBitWriter w;
    TDynamicBlock b(w, false, l, {1});
    for (int i = 0; i < 32504; ++i) b.Lit(i < align ? 'g' : 'a');  // 5 or 2 bits
    b.Lit('f').Lit(285).Dist(0).Lit(285).Dist(0).Lit(256);
    TFixed last(w, true);  // long enough that the fast loop has input to run on
    for (int i = 0; i < 200; ++i) last.Lit('z');
    last.Lit(256);
    for (int32_t chunk : {kBlockSize, 37}) {
      const TDecodeResult r =
          RunDecoder(DecodeDeflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), chunk, 1);
      ASSERT_EQ(r, RunDecoder(ReferenceInflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), chunk, 1))
          << "alignment " << align << ", refills of " << chunk;
      if (r.Output.size() > static_cast<size_t>(kBlockSize)) ++finishedAfterAbort;
    }
  }
  EXPECT_GT(finishedAfterAbort, 0);
}

// Below some distance from the window end the fast loop stops keeping track
// of how far ahead the described reader has fetched; that distance depends on
// how few bits the block's cheapest match takes. Here a literal with a long
// look-ahead (a 4-bit code in a wide sub-table) sits at every distance from
// the window end in the range where that matters, followed by the cheapest
// matches of the block up to and past the end, so that the flush comes as few
// bits after it as the code allows.
TEST(Inflate, AbortAfterALookAheadAtAnyDistanceFromTheWindowEnd) {
  struct TCode {
    const char* Name;
    std::vector<std::pair<int, int>> Lengths;  // symbol, code length
  };
  const std::vector<TCode> codes = {
      {"1-bit length code", {{285, 1}, {'a', 2}, {256, 3}, {'f', 4}}},
      {"2-bit length code", {{285, 2}, {'a', 2}, {256, 3}, {'b', 4}, {'c', 4}, {'d', 4}, {'e', 4}, {'f', 4}}},
      {"5-bit length code", {{'a', 1}, {256, 3}, {'b', 3}, {'c', 3}, {'f', 4}, {285, 5}}},
  };
  for (const TCode& code : codes) {
    // Whatever the code leaves of the code space goes to 'g', 'h', ... one
    // bit longer each, down to two codes of the longest length.
    std::vector<uint8_t> l(286, 0);
    int longest = 0;
    for (auto [sym, len] : code.Lengths) {
      l[sym] = static_cast<uint8_t>(len);
      longest = std::max(longest, len);
    }
    int sym = 'g';
    for (int len = longest + 1; len <= 11; ++len) l[sym++] = static_cast<uint8_t>(len);
    l[sym] = 11;
    for (int at = kBlockSize - 3500; at < kBlockSize - 300; at += 37)
      for (int align = 0; align < 2; ++align) {
        TBitWriter w;
        TDynamicBlock b(w, false, l, {1});
        for (int i = 0; i < at; ++i) b.Lit(i < align ? 'g' : 'a');
        b.Lit('f');
        for (int pos = at + 1; pos < kBlockSize + 300; pos += 258) b.Lit(285).Dist(0);
        b.Lit(256);
        TFixed last(w, true);
        for (int i = 0; i < 200; ++i) last.Lit('z');
        last.Lit(256);
        const TDecodeResult r =
            RunDecoder(DecodeDeflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), kBlockSize, 1);
        ASSERT_EQ(r,
                  RunDecoder(ReferenceInflate, w.Bytes, static_cast<int32_t>(w.Bytes.size()), kBlockSize, 1))
            << code.Name << ": look-ahead at " << at << ", alignment " << align;
        ASSERT_EQ(r.Code, 0);
        ASSERT_GE(r.Output.size(), static_cast<size_t>(kBlockSize));
      }
  }
}

// Damaged streams: bit flips, truncation, overwritten bytes. Whatever they
// decode to or fail with, the decoder agrees with the reference in full.
TEST(Inflate, DamagedStreamsBehaveLikeTheReference) {
  std::mt19937 rng(7);
  const auto samples = Samples();
  for (int iter = 0; iter < 1500; ++iter) {
    const TBytes& data = samples[iter % samples.size()].second;
    const size_t len = std::min<size_t>(data.size(), 1 + rng() % 70000);
    TBytes z = Compress(TBytes(data.begin(), data.begin() + len), 1 + iter % 9,
                        iter % 5 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
    if (z.empty()) continue;
    switch (iter % 4) {
      case 0:
        for (int k = 0; k < 1 + iter % 3; ++k) z[rng() % z.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:
        z.resize(rng() % z.size());
        break;
      case 2:
        z[rng() % std::min<size_t>(z.size(), 200)] = static_cast<uint8_t>(rng());
        break;
      default:
        z[rng() % z.size()] ^= 0xFF;
        z.resize(z.size() - rng() % (1 + z.size() / 8));
    }
    const int32_t chunk = iter % 3 == 0 ? 1 + static_cast<int32_t>(rng() % 300) : kBlockSize;
    const int abortAt = iter % 7 == 0 ? 1 : 0;
    const TDecodeResult r = RunDecoder(DecodeDeflate, z, static_cast<int32_t>(z.size()), chunk, abortAt);
    const TDecodeResult ref = RunDecoder(ReferenceInflate, z, static_cast<int32_t>(z.size()), chunk, abortAt);
    ASSERT_EQ(r.Code, ref.Code) << "iteration " << iter;
    ASSERT_EQ(r, ref) << "iteration " << iter;
  }
}

// --- BuildDecodeTable ------------------------------------------------------

struct TTableCase {
  const char* Name;
  std::vector<uint8_t> Lengths;
  int RequestedBits;
  int Result;
  int Bits;
};

TEST(BuildDecodeTable, ReportsCompleteIncompleteAndOversubscribedCodes) {
  const std::vector<TTableCase> cases = {
      {"complete", {2, 2, 2, 2}, 6, kCodeComplete, 2},
      {"incomplete", {2, 2, 2}, 6, kCodeIncomplete, 2},
      {"over-subscribed", {1, 1, 1}, 6, kCodeOversubscribed, 0},
      {"one code of length 1", {1}, 6, kCodeComplete, 1},
      {"one code of length 2", {0, 2}, 6, kCodeIncomplete, 2},
      {"all lengths 0", {0, 0, 0}, 6, kCodeComplete, 0},
      {"root narrowed to the longest code", {1, 2, 3, 3}, 9, kCodeComplete, 3},
      {"root widened to the shortest code",
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
       2,
       kCodeComplete,
       5},
  };
  for (const TTableCase& c : cases) {
    TDecodeTableArena arena;
    TDecodeTable t;
    int bits = c.RequestedBits;
    EXPECT_EQ(BuildDecodeTable(c.Lengths.data(), static_cast<int>(c.Lengths.size()), 0, kDistanceBase.data(),
                               kDistanceExtra.data(), arena, t, bits, nullptr),
              c.Result)
        << c.Name;
    if (c.Result != kCodeOversubscribed) {
      EXPECT_EQ(bits, c.Bits) << c.Name;
    }
  }
}

TEST(BuildDecodeTable, FixedTablesUseSevenAndFiveBits) {
  const TFixedTables& f = FixedTables();
  EXPECT_EQ(f.LiteralResult, kCodeComplete);
  EXPECT_EQ(f.DistanceResult, kCodeIncomplete);
  EXPECT_EQ(f.Literal.Bits, 7);
  EXPECT_EQ(f.Distance.Bits, 5);
}

TEST(BuildDecodeTable, NoTableOnTheEndOfBlockPathReachesPastIt) {
  // End of block 2 bits, literals 8 and 9 bits: the root is cut to 2 bits,
  // so the end-of-block lookup fetches nothing beyond that code.
  std::vector<uint8_t> l(288, 0);
  for (int i = 0; i < 128; ++i) l[i] = 8;    // 128/256 = 1/2
  for (int i = 128; i < 256; ++i) l[i] = 9;  // 128/512 = 1/4
  l[256] = 2;                                // 1/4
  TDecodeTableArena arena;
  TDecodeTable t;
  int bits = 9;
  uint8_t horizon[288] = {};
  ASSERT_EQ(
      BuildDecodeTable(l.data(), 288, 257, kLengthBase.data(), kLengthExtra.data(), arena, t, bits, horizon),
      kCodeComplete);
  EXPECT_EQ(bits, 2);
  EXPECT_EQ(horizon[256], 2);
  EXPECT_LE(horizon[0], 10);
}

}  // namespace
}  // namespace vlq::test
