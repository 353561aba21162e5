// The Explode decoder.
//
// Design note
// -----------
// An imploded entry starts with two or three tree descriptions (literal tree
// only with general-purpose bit 2; then lengths, then distances). Each is a
// run-length list of code lengths; the codes are Shannon-Fano codes assigned
// from the longest to the shortest, and the stream carries them highest bit
// first. The trees are built node by node with two slots each, numbered
// downward from the root, as the bit-by-bit walk needs them; a malformed tree
// is rejected while it is built, before any output.
//
// Decoding does not walk the tree one bit per step. Once the trees stand,
// each gets a lookup table indexed by its next 10 (literals) or 8 (lengths,
// distances) stream bits, filled depth first from the tree so that each slot
// holds what walking its bit pattern from the root gives: the symbol and its
// code length when the walk ends within those bits; else the node reached,
// from which the walk goes on with the bits already peeked (every code ends
// within 16 bits); or the root with no bits used when the walk meets an empty
// slot, so that the bit-by-bit walk raises the error after the very bits the
// tree walk reads. Tables are used only when the bits are already in
// InputBuffer (see vlqLegacyBits.h); skipping them then takes bytes exactly
// where the bit-by-bit walk would fetch them. The main loop goes one step
// further and decodes a whole literal, or a match's flag, low bits, distance
// and length codes, from one peek when all of them resolve in the first
// lookup level. Output, flushes, refills and error codes are therefore those
// of the tree walk for every input; the fuzz target checks this against a
// step-by-step reference.
//
// Matches go through the history window's CopyMatch, which copies between
// wrap points with the byte-at-a-time semantics of the ring (a distance
// shorter than the length repeats the bytes just produced).
//
// Decisions on the points left open
// ---------------------------------
//  - A tree description cut off by the end of the data (a record count or a
//    record read as -1) rejects the entry with 25109 "Bad block", before
//    anything is stored: the code-length list never grows past what was read.
//  - A tree description naming more symbols than its tree has (more than 64,
//    or 256 for literals) is rejected with 25293: its symbol numbers would
//    read as node numbers. The list therefore holds at most 256 entries.
//  - A code that runs into a symbol at any of its bits, including the node
//    that would take its last bit, is rejected with 25293, as is a tree that
//    needs more inner nodes than it has numbers above the symbol limit (a
//    node numbered at or below the limit would read as a symbol). Prefix-free
//    descriptions never meet either rule.
//
// Mend: the end test runs before each literal or match as well as after, so
// an entry whose size is already reached (an empty one) or whose data ended
// with the trees gets no stray byte decoded from the missing data.
#include "vlqExplode.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "Err_Msgs.h"
#include "vlqLegacyBits.h"

namespace vlq {

namespace {

constexpr int kMaxCodeLength = 16;
constexpr int kLongLength = 63;  // a length code that takes an extra byte
constexpr TSfSlot kEmptySlot = -1;
constexpr uint16_t kFlagBigWindow = 2;    // general-purpose bit 1: 8 KB window, 7 low distance bits
constexpr uint16_t kFlagLiteralTree = 4;  // general-purpose bit 2: literal tree, matches from 3 bytes

[[noreturn]] void Fail(TDecoderState& s, int32_t code) {
  s.RaiseDecodeError(code);
  std::terminate();  // RaiseDecodeError never returns
}

struct TTree {
  TSfSlot (*Nodes)[2];
  int Root;
  int Limit;  // the highest symbol
  TSfLookup* Lookup;
  int LookupBits;
};

// Fills the lookup slots of every bit pattern that starts with the `depth`
// bits of `path`: a slot repeats every 2^depth patterns.
void FillLookup(const TTree& tree, uint32_t path, int depth, TSfLookup entry) {
  for (uint32_t p = path; p < (1u << tree.LookupBits); p += 1u << depth) tree.Lookup[p] = entry;
}

// Walks the tree depth first down to LookupBits and fills each slot with what
// walking its bit pattern from the root gives (see the design note).
void BuildLookup(const TTree& tree, int node, uint32_t path, int depth) {
  for (uint32_t bit = 0; bit < 2; ++bit) {
    const int child = tree.Nodes[node][bit];
    const uint32_t p = path | bit << depth;
    const int d = depth + 1;
    if (child == kEmptySlot)
      FillLookup(tree, p, d, {static_cast<int16_t>(tree.Root), 0, 0});
    else if (child <= tree.Limit)
      FillLookup(tree, p, d, {static_cast<int16_t>(child), static_cast<uint8_t>(d), 1});
    else if (d == tree.LookupBits)
      tree.Lookup[p] = {static_cast<int16_t>(child), static_cast<uint8_t>(d), 0};
    else
      BuildLookup(tree, child, p, d);
  }
}

void ReadShannonFanoTree(TDecoderState& s, TLegacyBitReader& bits, TExplodeTables& t, const TTree& tree) {
  for (int node = 0; node <= tree.Root; ++node) tree.Nodes[node][0] = tree.Nodes[node][1] = kEmptySlot;

  const int records = bits.ReadBits(8);
  if (records < 0) Fail(s, ecBadBlock);
  const int symbols = tree.Limit + 1;
  int count = 0;
  for (int r = 0; r <= records; ++r) {
    const int b = bits.ReadBits(8);
    if (b < 0) Fail(s, ecBadBlock);
    const int length = (b & 15) + 1;
    const int repeat = (b >> 4) + 1;
    if (count + repeat > symbols) Fail(s, ecAmbiguousTree);
    for (int i = 0; i < repeat; ++i, ++count)
      t.List[count] = {static_cast<uint8_t>(length), static_cast<uint8_t>(count), 0};
  }

  // Ascending by length, equal lengths by symbol: the list is in symbol order
  // already, so a stable sort by length (here by counting) gives what the
  // exchange sort gives.
  int starts[kMaxCodeLength + 2] = {};
  for (int i = 0; i < count; ++i) ++starts[t.List[i].Length + 1];
  for (int length = 1; length <= kMaxCodeLength + 1; ++length) starts[length] += starts[length - 1];
  TExplodeTables::TCodeEntry sorted[256];
  for (int i = 0; i < count; ++i) sorted[starts[t.List[i].Length]++] = t.List[i];
  std::copy(sorted, sorted + count, t.List);

  // Codes from the longest entry to the shortest, in a 16-bit register.
  uint16_t code = 0;
  uint16_t increment = 0;
  int lastLength = 0;
  for (int i = count - 1; i >= 0; --i) {
    const int length = t.List[i].Length;
    code = static_cast<uint16_t>(code + increment);
    if (length != lastLength) {
      lastLength = length;
      increment = static_cast<uint16_t>(1u << (kMaxCodeLength - length));
    }
    t.List[i].Code = static_cast<uint16_t>(code >> (kMaxCodeLength - length));
  }

  int nextNode = tree.Root - 1;
  for (int i = count - 1; i >= 0; --i) {
    const auto& e = t.List[i];
    int node = tree.Root;
    for (int bit = e.Length - 1; bit >= 1; --bit) {
      TSfSlot& slot = tree.Nodes[node][(e.Code >> bit) & 1];
      if (slot == kEmptySlot) {
        if (nextNode <= tree.Limit) Fail(s, ecAmbiguousTree);
        slot = static_cast<TSfSlot>(nextNode--);
      }
      node = slot;
      if (node <= tree.Limit) Fail(s, ecAmbiguousTree);
    }
    TSfSlot& leaf = tree.Nodes[node][e.Code & 1];
    if (leaf != kEmptySlot) Fail(s, ecAmbiguousTree);
    leaf = e.Symbol;
  }
  BuildLookup(tree, tree.Root, 0, 0);
}

// The next symbol of `tree`; 0 when the data runs out within its code.
inline int DecodeTreeSymbol(TDecoderState& s, TLegacyBitReader& bits, const TTree& tree) {
  int node = tree.Root;
  if (bits.CanPeek()) {
    const uint32_t v = bits.Peek();
    const TSfLookup e = tree.Lookup[v & ((1u << tree.LookupBits) - 1)];
    if (e.IsSymbol) {
      bits.Skip(e.Bits);
      return e.Value;
    }
    if (e.Bits != 0) {
      // A longer code: walk on with the peeked bits. Every path from the root
      // ends within 16 bits, and kPeekBits are in hand.
      int used = e.Bits;
      node = e.Value;
      while (node > tree.Limit) {
        const int child = tree.Nodes[node][(v >> used) & 1];
        ++used;
        if (child == kEmptySlot) {
          bits.Skip(used);
          Fail(s, ecAmbiguousTree);
        }
        node = child;
      }
      bits.Skip(used);
      return node;
    }
  }
  while (node > tree.Limit) {
    const int bit = bits.ReadBits(1);
    if (bit < 0) return 0;
    const int child = tree.Nodes[node][bit];
    if (child == kEmptySlot) Fail(s, ecAmbiguousTree);
    node = child;
  }
  return node;
}

void Explode(TDecoderState& s, TExplodeTables& t, TLegacyOutput& out) {
  const bool bigWindow = (s.Entry().GeneralFlag & kFlagBigWindow) != 0;
  const bool literalTree = (s.Entry().GeneralFlag & kFlagLiteralTree) != 0;
  const TTree literals{t.Literal, kLiteralNodes - 1, 255, t.LiteralLookup, kLiteralLookupBits};
  const TTree lengths{t.Length, kLengthNodes - 1, 63, t.LengthLookup, kShortLookupBits};
  const TTree distances{t.Distance, kDistanceNodes - 1, 63, t.DistanceLookup, kShortLookupBits};

  TLegacyBitReader bits(s);
  if (literalTree) ReadShannonFanoTree(s, bits, t, literals);
  ReadShannonFanoTree(s, bits, t, lengths);
  ReadShannonFanoTree(s, bits, t, distances);

  const uint32_t windowSize = bigWindow ? 8192 : 4096;
  THistoryWindow window(out, t.Window, windowSize);
  const int lowBits = bigWindow ? 7 : 6;
  const int minMatch = literalTree ? 3 : 2;
  const TByteCount size = s.Entry().UncompressedSize;

  const uint32_t lowMask = (1u << lowBits) - 1;
  while (out.Total < size && !s.EndOfInput()) {
    // A whole literal, or a match up to its length code, straight from the
    // peeked bits when every code in it is found in the first lookup level:
    // flag, low bits and two 8-bit lookups take at most 24 bits.
    if (bits.CanPeek()) {
      const uint32_t v = bits.Peek();
      if (v & 1) {
        if (!literalTree) {
          bits.Skip(9);
          window.PutHistoryByte(static_cast<uint8_t>(v >> 1));
          continue;
        }
        const TSfLookup e = t.LiteralLookup[(v >> 1) & ((1u << kLiteralLookupBits) - 1)];
        if (e.IsSymbol) {
          bits.Skip(1 + e.Bits);
          window.PutHistoryByte(static_cast<uint8_t>(e.Value));
          continue;
        }
        bits.Skip(1);
        window.PutHistoryByte(static_cast<uint8_t>(DecodeTreeSymbol(s, bits, literals)));
        continue;
      } else {
        const uint32_t low = (v >> 1) & lowMask;
        const int head = 1 + lowBits;  // the flag and the low distance bits
        const TSfLookup d = t.DistanceLookup[(v >> head) & ((1u << kShortLookupBits) - 1)];
        if (d.IsSymbol) {
          const int used = head + d.Bits;
          const TSfLookup l = t.LengthLookup[(v >> used) & ((1u << kShortLookupBits) - 1)];
          if (l.IsSymbol) {
            bits.Skip(used + l.Bits);
            const uint32_t distance = ((static_cast<uint32_t>(d.Value) << lowBits) | low) & (windowSize - 1);
            int length = l.Value;
            if (length == kLongLength) length += bits.ReadBits(8);
            window.CopyMatch(distance + 1, static_cast<uint32_t>(length + minMatch));
            continue;
          }
        }
        // A code longer than the lookup: the flag and low bits are done, the
        // codes follow one at a time.
        bits.Skip(head);
        const int high = DecodeTreeSymbol(s, bits, distances);
        const uint32_t distance = ((static_cast<uint32_t>(high) << lowBits) | low) & (windowSize - 1);
        int length = DecodeTreeSymbol(s, bits, lengths);
        if (length == kLongLength) length += bits.ReadBits(8);
        window.CopyMatch(distance + 1, static_cast<uint32_t>(length + minMatch));
        continue;
      }
    }
    const int flag = bits.ReadBits(1) & 0xFF;  // -1 past the data: a literal
    if (flag != 0) {
      const int byte = literalTree ? DecodeTreeSymbol(s, bits, literals) : bits.ReadBits(8);
      window.PutHistoryByte(static_cast<uint8_t>(byte));
    } else {
      const int low = bits.ReadBits(lowBits);
      const int high = DecodeTreeSymbol(s, bits, distances);
      const int distance = ((high << lowBits) | low) & static_cast<int>(windowSize - 1);
      int length = DecodeTreeSymbol(s, bits, lengths);
      if (length == kLongLength) length += bits.ReadBits(8);
      length += minMatch;
      window.CopyMatch(static_cast<uint32_t>(distance + 1), static_cast<uint32_t>(length));
    }
  }
}

}  // namespace

void ExpandImploded(TDecoderState& s, TExplodeTables& t) {
  TLegacyOutput out(s, t.Output);
  const TSyncOnExit sync([&out] { out.Sync(); });
  Explode(s, t, out);
}

void DecodeImploded(TDecoderState& s) {
  const TScopedDecoder<TExplodeTables> tables(s);  // every part is set before it is read
  ExpandImploded(s, *tables);
}

}  // namespace vlq
