// Shrink, reduce and explode over hand-built and test-encoded streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Err_Msgs.h"
#include "LegacyStreams.h"
#include "MemoryState.h"
#include "ReferenceExplode.h"
#include "vlqExplode.h"
#include "vlqUnreduce.h"
#include "vlqUnshrink.h"

namespace vlq::test {
namespace {

// Converts a string's characters to bytes, with no terminating zero.
std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

// Starts the entry inside the decode callback with the given flags, method number, the packed
// bytes left in the state, and the size, then runs the decoder. chunk is passed on to RunDecoder
// as the refill size.
TDecodeResult RunLegacy(void (*decoder)(TDecoderState&), uint16_t method, uint16_t flags, int32_t size,
                        const std::vector<uint8_t>& data, int32_t chunk = kBlockSize) {
  return RunDecoder(
      [&](TDecoderState& s) {
        s.StartEntry({flags, method, s.PackedLeft(), size});
        decoder(s);
      },
      data, static_cast<int32_t>(data.size()), chunk);
}

// ---------------------------------------------------------------------------
// Shrink

TDecodeResult Unshrink(const TBitWriter& w, int32_t chunk = kBlockSize) {
  // Size is 0 here, yet the expected outputs below are longer, so unshrinking runs until its codes
  // run out rather than stopping at the size.
  return RunLegacy(DecodeShrunk, 1, 0, 0, w.Bytes(), chunk);
}

// Writes each code as a field of size bits, low bit first; 9 is the starting code width.
TBitWriter Codes(std::initializer_list<int> codes, int size = 9) {
  TBitWriter w;
  for (int c : codes) w.Put(static_cast<uint32_t>(c), size);
  return w;
}

TEST(Unshrink, DecodesLiteralsAndStringsDefinedOnTheFly) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    std::string Expected;
  } cases[] = {
      {"the single code 65", {0x41, 0x00}, "A"},
      // 257 is read while it is being defined: "A" followed by its own first byte.
      {"code equal to the next code", Codes({65, 257}).Bytes(), "AAA"},
      {"strings built on strings", Codes({65, 66, 257, 259}).Bytes(), "ABABABA"},
  };
  for (const TCase& c : cases) {
    TBitWriter w;
    // The case data is written back eight bits at a time, which rebuilds the same bit stream:
    // {0x41, 0x00} is the 9-bit code 65.
    for (uint8_t b : c.Data) w.Put(b, 8);
    const TDecodeResult r = Unshrink(w);
    EXPECT_EQ(r.Code, 0) << c.Name;
    EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), c.Expected) << c.Name;
  }
}

TEST(Unshrink, WidensToThirteenBitsAndRejectsAFifthWidening) {
  for (int widenings = 1; widenings <= 5; ++widenings) {
    TBitWriter w;
    w.Put('x', 9);
    int size = 9;
    for (int i = 0; i < widenings; ++i) {
      // Code 256 followed by 1 widens the codes by one bit, so every later code, the next 256
      // included, is one bit wider; after four widenings codes are 13 bits.
      w.Put(256, size).Put(1, size);
      ++size;
    }
    // 'y' defines 257 as "xy" (the previous code plus y's first byte), and 257 then repeats it,
    // giving "xyxy".
    w.Put('y', size).Put(257, size);
    const TDecodeResult r = Unshrink(w);
    if (widenings <= 4) {
      EXPECT_EQ(r.Code, 0) << widenings;
      EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), "xyxy") << widenings;
    } else {
      // A fifth widening would pass 13 bits: the stream is rejected, and only the first literal
      // has been written.
      EXPECT_EQ(r.Code, ecBadBlock);
      EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), "x");
    }
  }
}

TEST(Unshrink, RejectsBadData) {
  struct TCase {
    const char* Name;
    TBitWriter Stream;
    int32_t Code;
    std::string Output;
  } cases[] = {
      {"no first code", Codes({}), ecBadBlock, ""},
      {"first code cut off", TBitWriter().Put(0x41, 8), ecBadBlock, ""},
      {"control code then 3", Codes({65, 256, 3}), ecBadBlock, "A"},
      {"control code then 0", Codes({65, 256, 0}), ecBadBlock, "A"},
      {"control code at the end", Codes({65, 66, 256}), ecBadBlock, "AB"},
      // 300 is free but not next: read twice, the second walk starts at a free
      // entry and would follow its parent of -1.
      {"free code twice", Codes({'a', 300, 300}), ecBadBlock, "aaa"},
      // 258 read while 257 is next makes 258 the previous code while free;
      // the next string (defined as 258 itself) becomes its own parent, and
      // walking it fills the stack. What was decoded before reaches the output.
      {"code its own parent", Codes({'a', 258, 'b', 258}), ecStackOverflow, "aaab"},
  };
  for (const TCase& c : cases) {
    const TDecodeResult r = Unshrink(c.Stream);
    EXPECT_EQ(r.Code, c.Code) << c.Name;
    EXPECT_EQ(std::string(r.Output.begin(), r.Output.end()), c.Output) << c.Name;
  }
}

TEST(Unshrink, PartialClearKeepsAParentThatBecomesALeaf) {
  // c0..c43 define 257..299; 300 is read as it is defined ("rr"), and the
  // next literal defines 301 with parent 300.
  TBitWriter w;
  std::string expected;
  // Each literal after the first defines the next code, 257 to 299; the last literal is 'a' + 43 %
  // 26 = 'r'.
  for (int i = 0; i < 44; ++i) {
    w.Put(static_cast<uint32_t>('a' + i % 26), 9);
    expected += static_cast<char>('a' + i % 26);
  }
  w.Put(300, 9).Put('z', 9);
  expected += "rrz";
  // 256 followed by 2 is the partial clear. The checks below show the leaves 301 and 299 freed,
  // while 300, a parent when the clear starts, is kept with no children left.
  w.Put(256, 9).Put(2, 9);
  // The copy ends right after the clear, so the table state can be inspected at that point.
  TBitWriter cleared = w;

  // The tables are allocated here and passed to ExpandShrunk directly, so their entries can be
  // read after decoding.
  auto tables = std::make_unique<TShrinkTables>();
  TMemoryState s;
  s.Data = cleared.Bytes();
  EXPECT_EQ(
      s.Decode([&](TDecoderState& st) { ExpandShrunk(st, *tables); }, static_cast<int32_t>(s.Data.size())),
      0);
  EXPECT_EQ(std::string(s.Output.begin(), s.Output.end()), expected);
  EXPECT_EQ(tables->Parent[301], -1);
  EXPECT_EQ(tables->Parent[300], 'r');
  EXPECT_EQ(tables->Children[300], 0);
  EXPECT_EQ(tables->Parent[299], -1);
  EXPECT_EQ(tables->FreeList[tables->NextFree - kShrinkFirstFree], 257);  // lowest freed code first

  // 300 still names "rr"; the string it defines takes 257 ("z" + "r").
  w.Put(300, 9).Put(257, 9);
  // The full stream is decoded again from scratch, with the clear in the middle, and must give the
  // inspected prefix followed by "rr" and "zr".
  const TDecodeResult after = Unshrink(w);
  EXPECT_EQ(after.Code, 0);
  EXPECT_EQ(std::string(after.Output.begin(), after.Output.end()), expected + "rrzr");
}

TEST(Unshrink, FullTableDecodesWithoutAddingUntilAPartialClear) {
  TBitWriter w;
  std::vector<uint8_t> expected;
  int size = 9;
  w.Put(7, size);
  expected.push_back(7);
  // Four widenings take the code width from 9 to 13 bits before the table is filled.
  for (; size < 13; ++size) w.Put(256, size).Put(1, size);
  // 7935 more literals define every code from 257 to 8191.
  auto literal = [](int i) { return static_cast<uint8_t>((i * 7) % 256); };
  // i = 1 defines 257 and i = 7935 defines 8191, since each literal after the first adds the
  // previous code plus its own byte.
  for (int i = 1; i <= 8191 - 256; ++i) {
    w.Put(literal(i), 13);
    expected.push_back(literal(i));
  }
  w.Put(8191, 13);  // the last string: the last two literals
  // 8191 was defined when literal(7935) followed literal(7934), so it expands to those two bytes.
  expected.push_back(literal(8191 - 257));
  expected.push_back(literal(8191 - 256));
  w.Put('Q', 13);  // the table is full: nothing is added
  expected.push_back('Q');
  w.Put(256, 13).Put(2, 13).Put('R', 13).Put(257, 13);  // now 257 = "QR"
  expected.insert(expected.end(), {'R', 'Q', 'R'});

  auto tables = std::make_unique<TShrinkTables>();
  TMemoryState s;
  s.Data = w.Bytes();
  EXPECT_EQ(
      s.Decode([&](TDecoderState& st) { ExpandShrunk(st, *tables); }, static_cast<int32_t>(s.Data.size())),
      0);
  EXPECT_EQ(s.Output, expected);
  EXPECT_EQ(tables->Parent[257], 'Q');
  EXPECT_EQ(tables->Parent[258], 'R');  // 257 read: its string is added as 258
}

TEST(Unshrink, SameOutputForEveryRefillSize) {
  // With 9-bit codes, refills of 1, 2, 3 or 7 bytes split codes at different bits; each run must
  // equal the run with whole refills.
  TBitWriter w = Codes({'s', 'h', 'r', 'i', 'n', 'k', 257, 259, 261, 263, 265, 267, 268, 'x'});
  const TDecodeResult whole = Unshrink(w);
  for (int32_t chunk : {1, 2, 3, 7}) {
    const TDecodeResult r = Unshrink(w, chunk);
    EXPECT_EQ(r.Output, whole.Output) << chunk;
    EXPECT_EQ(r.Code, whole.Code) << chunk;
  }
}

// ---------------------------------------------------------------------------
// Reduce

void EmptySets(TBitWriter& w) {
  // A follower-set count of 0 for each of the 256 preceding bytes, which takes 256 * 6 bits = 192
  // bytes. With every set empty, each byte is read as 8 plain bits.
  for (int i = 0; i < 256; ++i) w.Put(0, 6);
}

TBitWriter PlainBytes(const std::vector<uint8_t>& bytes) {
  TBitWriter w;
  EmptySets(w);
  for (uint8_t b : bytes) w.Put(b, 8);
  return w;
}

TDecodeResult Unreduce(int method, const TBitWriter& w, int32_t size, int32_t chunk = kBlockSize) {
  return RunLegacy(DecodeReduced, static_cast<uint16_t>(method), 0, size, w.Bytes(), chunk);
}

TEST(Unreduce, ExpandsEscapesAndMatchesForEveryFactor) {
  for (int method = 2; method <= 5; ++method) {
    // Method 2 leaves 7 length bits and method 5 leaves 4; the byte's remaining high bits start
    // the distance.
    const int shift = 9 - method;  // length bits of the byte after DLE
    const uint8_t lengthMask = static_cast<uint8_t>((1 << shift) - 1);
    struct TCase {
      const char* Name;
      std::vector<uint8_t> Bytes;
      std::vector<uint8_t> Expected;
    } cases[] = {
        {"plain bytes", Bytes("reduce"), Bytes("reduce")},
        {"DLE 0 is a literal 144", {'a', 144, 0, 'b'}, {'a', 144, 'b'}},
        // length 2 + 3 from 4 back: overlapping, so the copy repeats itself.
        {"match", {'a', 'b', 'c', 'd', 144, 2, 3}, Bytes("abcdabcda")},
        // All length bits set: one more byte adds to the length.
        {"extra length byte",
         {'z', 144, lengthMask, 10, 0},
         std::vector<uint8_t>(1 + lengthMask + 10 + 3 + 0u, 'z')},
        // The distance's high bits reach 256 + 0 + 1 back: the cleared window.
        {"before the first byte", {'x', 'y', 144, static_cast<uint8_t>(1 << shift), 0}, {'x', 'y', 0, 0, 0}},
    };
    // For the extra length byte, the length is lengthMask + 10 + 3 and the distance 0 + 1. Under
    // method 2 that is 1 + 127 + 13 = 141 z's.
    for (const TCase& c : cases) {
      // The expected length is passed as the size, so decoding stops where the expected output
      // ends.
      const TDecodeResult r = Unreduce(method, PlainBytes(c.Bytes), static_cast<int32_t>(c.Expected.size()));
      EXPECT_EQ(r.Code, 0) << c.Name << " method " << method;
      EXPECT_EQ(r.Output, c.Expected) << c.Name << " method " << method;
    }
  }
}

TEST(Unreduce, LongestMatchOfFactorOne) {
  // 127 + 255 + 3 bytes from 1 back.
  const TDecodeResult r = Unreduce(2, PlainBytes({'q', 144, 127, 255, 0}), 1 + 385);
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Output, std::vector<uint8_t>(386, 'q'));
}

TEST(Unreduce, FollowerIndexWidthGrowsWithTheSet) {
  for (int count : {1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 32}) {
    // The index width is the smallest number of bits, at least one, with 2^bits >= count: a count
    // of 2 needs 1 bit, 17 needs 5 and 32 needs 5.
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    auto follower = [](int k) { return static_cast<uint8_t>(k * 5 + 1); };
    TBitWriter w;
    // All 256 sets get the same followers, so index k names follower(k) whatever byte came before;
    // the sets are written for preceding bytes 255 down to 0.
    for (int preceding = 255; preceding >= 0; --preceding) {
      w.Put(static_cast<uint32_t>(count), 6);
      for (int k = 0; k < count; ++k) w.Put(follower(k), 8);
    }
    std::vector<uint8_t> expected;
    for (int k = 0; k < count; ++k) {  // every follower by index, then one plain byte
      // A 0 bit selects a follower by index and a 1 bit a plain byte; each round checks one index,
      // from the highest down, and then a literal.
      w.PutBit(0).Put(static_cast<uint32_t>(count - 1 - k), bits);
      expected.push_back(follower(count - 1 - k));
      w.PutBit(1).Put('!', 8);
      expected.push_back('!');
    }
    const TDecodeResult r = Unreduce(5, w, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(r.Code, 0) << count;
    EXPECT_EQ(r.Output, expected) << count;
  }
}

TEST(Unreduce, DecodesTheLastBytesBitsUpToTheSize) {
  // The sets take exactly 192 bytes and every byte 8 bits, so the last byte
  // is fetched as soon as the one before is decoded: stopping at the last
  // fetched byte would lose it.
  const std::vector<uint8_t> text = Bytes("last byte!");
  const TDecodeResult r = Unreduce(3, PlainBytes(text), static_cast<int32_t>(text.size()));
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Output, text);
}

TEST(Unreduce, ShortDataEndsWithoutError) {
  // The byte that runs past the data reads as 255 and is the last one.
  const std::vector<uint8_t> text = Bytes("short");
  // The size of 1000 is far above the five bytes given, so decoding stops at the end of the data
  // and six bytes come out.
  const TDecodeResult r = Unreduce(4, PlainBytes(text), 1000);
  EXPECT_EQ(r.Code, 0);
  std::vector<uint8_t> expected = text;
  expected.push_back(0xFF);
  EXPECT_EQ(r.Output, expected);
}

TEST(Unreduce, RejectsFollowerSetsThatCannotBe) {
  TBitWriter tooMany;
  // A count of 33 followers is rejected.
  tooMany.Put(33, 6);
  for (int k = 0; k < 40; ++k) tooMany.Put(0, 8);
  TBitWriter cutOff;
  // Only 100 of the 256 counts are written, so the data ends inside the sets.
  for (int i = 0; i < 100; ++i) cutOff.Put(0, 6);
  TBitWriter cutInFollowers;
  for (int i = 0; i < 255; ++i) cutInFollowers.Put(0, 6);
  // All 256 counts are present, but the last set promises 3 followers and gets only one.
  cutInFollowers.Put(3, 6).Put('a', 8);
  for (const TBitWriter* w : {&tooMany, &cutOff, &cutInFollowers}) {
    const TDecodeResult r = Unreduce(2, *w, 10);
    EXPECT_EQ(r.Code, ecBadBlock);
    // Each stream fails while the sets are read, before any byte is written.
    EXPECT_TRUE(r.Output.empty());
  }
}

// ---------------------------------------------------------------------------
// Explode

TDecodeResult Explode(uint16_t flags, int32_t size, const std::vector<uint8_t>& data,
                      int32_t chunk = kBlockSize) {
  // Method 6; flag bit 1 picks the 8 KB window and flag bit 2 a literal tree, as
  // TImplodeEncoder::Flags sets them.
  return RunLegacy(DecodeImploded, 6, flags, size, data, chunk);
}

TDecodeResult ExplodeReference(uint16_t flags, int32_t size, const std::vector<uint8_t>& data,
                               int32_t chunk = kBlockSize) {
  // Runs the same stream through the reference decoder, so whole results can be compared with ==.
  return RunLegacy(ReferenceExplode, 6, flags, size, data, chunk);
}

// Each pair is {BigWindow, LiteralTree}, giving flags 0, 4, 2 and 6.
const TImplodeEncoder kVariants[] = {{false, false}, {false, true}, {true, false}, {true, true}};

TEST(Explode, RoundTripsEveryVariant) {
  std::vector<uint8_t> text = SampleText(60000);
  text.insert(text.end(), 1000, 'r');  // runs longer than the longest match
  for (const TImplodeEncoder& enc : kVariants) {
    const std::vector<uint8_t> packed = enc.Encode(text);
    // The encoder must at least halve the text in every variant, which shows that matches were
    // found.
    ASSERT_LT(packed.size(), text.size() / 2) << enc.Flags();
    // Refills of 5 bytes split codes and trees across refills; the output must still equal the
    // text, and the whole result must equal the reference's.
    for (int32_t chunk : {kBlockSize, 5}) {
      const TDecodeResult r = Explode(enc.Flags(), static_cast<int32_t>(text.size()), packed, chunk);
      EXPECT_EQ(r.Code, 0) << enc.Flags();
      EXPECT_TRUE(r.Output == text) << "flags " << enc.Flags() << " chunk " << chunk;
      EXPECT_TRUE(r == ExplodeReference(enc.Flags(), static_cast<int32_t>(text.size()), packed, chunk));
    }
  }
}

TEST(Explode, MatchEdges) {
  for (const TImplodeEncoder& enc : kVariants) {
    const int min = enc.MinMatch();
    struct TCase {
      const char* Name;
      TBitWriter Stream;
      int32_t Size;
      std::vector<uint8_t> Expected;
    } cases[] = {
        {"length symbol 63 with 255", {}, 1 + 63 + 255 + min, std::vector<uint8_t>(1 + 63 + 255 + min, 'x')},
        {"distance 0 repeats the last byte", {}, 1 + min, std::vector<uint8_t>(1 + min, 'q')},
        {"before the first byte", {}, 4, std::vector<uint8_t>(4, 0)},
        {"final match copied in full", {}, 2, std::vector<uint8_t>(1 + min + 5, 'm')},
    };
    // Each stream starts with this variant's trees; the symbols are added below.
    for (TCase& c : cases) enc.Trees(c.Stream);
    enc.Literal(cases[0].Stream, 'x');
    // One byte back with the longest length: length symbol 63 plus an extra byte of 255.
    enc.Match(cases[0].Stream, 1, 63 + 255 + min);
    enc.Literal(cases[1].Stream, 'q');
    // One byte back is distance 0, which repeats the last byte.
    enc.Match(cases[1].Stream, 1, min);
    // No literal comes first: a match from the window size back is expected to give only zeros.
    enc.Match(cases[2].Stream, enc.Window(), 4);
    enc.Literal(cases[3].Stream, 'm');
    // The size is 2, yet the whole match of min + 5 is expected, so a match that crosses the size
    // is copied in full.
    enc.Match(cases[3].Stream, 1, min + 5);
    enc.Literal(cases[3].Stream, 'n');  // never reached: the size is passed
    for (const TCase& c : cases) {
      const TDecodeResult r = Explode(enc.Flags(), c.Size, c.Stream.Bytes());
      EXPECT_EQ(r.Code, 0) << c.Name << " flags " << enc.Flags();
      EXPECT_EQ(r.Output, c.Expected) << c.Name << " flags " << enc.Flags();
    }
  }
}

TEST(Explode, SixteenSymbolsOfFourBits) {
  // One record (repeat 16, length 4): symbol 15 is 0000 ... symbol 0 is 1111.
  TBitWriter w;
  w.Put(0, 8).Put(0xF3, 8);
  // The distance tree is the uniform 64-symbol one; with flags 0 there is no literal tree, and
  // literals are 8 plain bits.
  TImplodeEncoder::UniformTree(w, 64, 6);
  w.PutBit(1).Put('a', 8);
  w.PutBit(0).Put(0, 6).PutCode(63, 6).PutCode(0b0000, 4);  // length symbol 15: 17
  w.PutBit(0).Put(0, 6).PutCode(63, 6).PutCode(0b1111, 4);  // length symbol 0: 2
  w.PutBit(0).Put(0, 6).PutCode(63, 6).PutCode(0b1110, 4);  // length symbol 1: 3
  const TDecodeResult r = Explode(0, 1 + 17 + 2 + 3, w.Bytes());
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Output, std::vector<uint8_t>(23, 'a'));
}

TEST(Explode, RejectsTreesThatCannotBe) {
  auto distance = [](TBitWriter& w) { TImplodeEncoder::UniformTree(w, 64, 6); };
  struct TCase {
    const char* Name;
    std::vector<uint8_t> LengthTree;  // record count - 1, then records
    int32_t Code;
  } cases[] = {
      {"two 1-bit codes and a third", {1, 0x10, 0x02}, ecAmbiguousTree},
      {"three 1-bit codes", {0, 0x20}, ecAmbiguousTree},
      {"a 1-bit code over three 2-bit ones", {1, 0x00, 0x22}, ecAmbiguousTree},
      {"one 1-bit and two 2-bit codes are fine", {1, 0x00, 0x11}, 0},
      {"more entries than symbols", {4, 0xF5, 0xF5, 0xF5, 0xF5, 0x05}, ecAmbiguousTree},
      {"more inner nodes than node numbers", {3, 0xFF, 0xFF, 0xFF, 0xFF}, ecAmbiguousTree},
      {"cut off in the records", {3, 0x15}, ecBadBlock},
      {"cut off before the count", {}, ecBadBlock},
  };
  // Record bytes hold repeat - 1 in the high nibble and length - 1 in the low one. 0x10 is two
  // 1-bit codes and 0xF5 sixteen 6-bit codes, so four 0xF5 plus 0x05 list 65 of the 64 length
  // symbols. Four 0xFF records ask for 64 codes of 16 bits.
  for (const TCase& c : cases) {
    TBitWriter w;
    for (uint8_t b : c.LengthTree) w.Put(b, 8);
    // The bad-block cases must end inside the length tree, so no distance tree follows them.
    if (c.Code != ecBadBlock) distance(w);
    // Both decoders must fail with the same code and produce no output.
    const TDecodeResult r = Explode(0, 100, w.Bytes());
    EXPECT_EQ(r.Code, c.Code) << c.Name;
    EXPECT_TRUE(r.Output.empty()) << c.Name;
    EXPECT_TRUE(r == ExplodeReference(0, 100, w.Bytes())) << c.Name;
  }
}

TEST(Explode, EmptySlotWhileDecoding) {
  // A length tree of one code, all zeros: a 1 bit within it leads to an empty
  // slot, inside the first lookup level (2 bits) or beyond it (12 bits).
  for (int length : {2, 12}) {
    TBitWriter w;
    // One record with one code: length symbol 0 gets the all-zero code of `length` bits, and no
    // other length symbol has a code.
    w.Put(0, 8).Put(static_cast<uint32_t>(length - 1), 8);
    TImplodeEncoder::UniformTree(w, 64, 6);
    w.PutBit(1).Put('k', 8);
    // The length code 0...01 follows the only code up to its last bit and then takes a branch with
    // nothing in it.
    w.PutBit(0).Put(0, 6).PutCode(63, 6).PutCode(1, length);
    for (int i = 0; i < 24; ++i) w.PutBit(0);  // enough bits for the lookup tables
    const TDecodeResult r = Explode(0, 100, w.Bytes());
    EXPECT_EQ(r.Code, ecAmbiguousTree) << length;
    // The literal before the match is kept; the error comes at the match.
    EXPECT_EQ(r.Output, std::vector<uint8_t>{'k'}) << length;
    EXPECT_TRUE(r == ExplodeReference(0, 100, w.Bytes())) << length;
  }
}

TEST(Explode, ShortDataEndsWithoutError) {
  const std::vector<uint8_t> text = SampleText(3000);
  for (const TImplodeEncoder& enc : kVariants) {
    std::vector<uint8_t> packed = enc.Encode(text);
    // Only half the packed stream is kept: decoding must stop at the end of the data without an
    // error and give fewer bytes than the text.
    packed.resize(packed.size() / 2);
    const TDecodeResult r = Explode(enc.Flags(), static_cast<int32_t>(text.size()), packed);
    EXPECT_EQ(r.Code, 0);
    EXPECT_LT(r.Output.size(), text.size());
    EXPECT_TRUE(r == ExplodeReference(enc.Flags(), static_cast<int32_t>(text.size()), packed));
  }
}

TEST(Explode, EmptyEntryDecodesNothing) {
  TBitWriter w;
  kVariants[3].Trees(w);
  kVariants[3].Literal(w, 'e');
  // With size 0 and flags 6, decoding stops before the literal 'e' is decoded.
  EXPECT_TRUE(Explode(6, 0, w.Bytes()).Output.empty());
}

// The lookup tables give what the tree walk gives: damaged encoder streams
// and random bytes, every variant, whole and byte-sized refills.
TEST(Explode, LookupTablesMatchTheTreeWalk) {
  const std::vector<uint8_t> text = SampleText(5000, 7);
  uint32_t seed = 99;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const TImplodeEncoder& enc : kVariants) {
    const std::vector<uint8_t> packed = enc.Encode(text);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> data = packed;
      // In the first 40 rounds, 1 to 4 bits of the encoded stream are flipped; in the last 20, the
      // data is 0 to 599 random bytes.
      if (round < 40) {
        for (int k = 0; k < 1 + round % 4; ++k)
          data[next() % data.size()] ^= static_cast<uint8_t>(1u << (next() % 8));
      } else {
        data.resize(next() % 600);
        for (uint8_t& b : data) b = static_cast<uint8_t>(next());
      }
      // Both decoders must agree on the whole result, with whole refills and with one-byte
      // refills.
      for (int32_t chunk : {kBlockSize, 1}) {
        const int32_t size = static_cast<int32_t>(text.size());
        EXPECT_TRUE(Explode(enc.Flags(), size, data, chunk) ==
                    ExplodeReference(enc.Flags(), size, data, chunk))
            << "flags " << enc.Flags() << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace vlq::test
