/*
 * Decodes an imploded entry the slow way, as a reference for the engine's decoder. A bit reader
 * pulls bytes through NextByte, low bit first. ReadTree turns each run-length list of code lengths
 * into a binary tree of numbered nodes, and Decode walks that tree one bit at a time.
 * ReferenceExplode reads the literal tree only when flag bit 2 is set, then the length and
 * distance trees. It then expands literals and matches into the output and a circular window until
 * the size is reached or the input ends.
 */
#include "ReferenceExplode.h"

#include <vector>

#include "Err_Msgs.h"

namespace vlq::test {

namespace {

// Bits come out low bit first. The first byte is fetched at the first Read, and each later byte as
// soon as the current one's bits are used up, not when more bits are asked for.
struct TBits {
  TDecoderState& S;
  bool NotStarted = true;
  int Current = 0;
  int Left = 0;
  int Last = 0;

  int Read(int n) {
    if (NotStarted) {
      NotStarted = false;
      Last = S.NextByte();
      if (Last == -1) return -1;
      Current = Last;
      Left = 8;
    }
    int result = 0;
    int need = n;
    while (need > 0 && Last != -1) {
      const int take = need < Left ? need : Left;
      result |= (Current & ((1 << take) - 1)) << (n - need);
      Current >>= take;
      need -= take;
      Left -= take;
      if (Left == 0) {
        Last = S.NextByte();
        if (Last == -1) break;
        Current = Last;
        Left = 8;
      }
    }
    // If the data ends before n bits are gathered, the partial bits are dropped and -1 is
    // returned; once Last is -1, every later Read does the same.
    return need == 0 ? result : -1;
  }
};

// Slot[b][node] is the child reached by bit b. Numbers up to Limit are symbols, numbers above are
// inner nodes handed out downward from Root, and -1 marks an empty slot.
struct TRefTree {
  std::vector<int> Slot[2];
  int Root;
  int Limit;
};

void Fail(TDecoderState& s, int32_t code) {
  s.RaiseDecodeError(code);
}

void ReadTree(TDecoderState& s, TBits& bits, TRefTree& tree) {
  tree.Slot[0].assign(static_cast<size_t>(tree.Root + 1), -1);
  tree.Slot[1].assign(static_cast<size_t>(tree.Root + 1), -1);
  struct TItem {
    int Length, Symbol, Code;
  };
  std::vector<TItem> list;
  // One byte gives the record count minus one. Each record holds repeat - 1 in its high nibble and
  // length - 1 in its low nibble, and symbols are numbered in the order they are listed.
  const int records = bits.Read(8);
  if (records == -1) Fail(s, ecBadBlock);
  for (int r = 0; r < records + 1; ++r) {
    const int b = bits.Read(8);
    if (b == -1) Fail(s, ecBadBlock);
    for (int k = 0; k < (b >> 4) + 1; ++k) {
      // Checked before each push, so at most Limit + 1 symbols are listed; fewer are allowed, and
      // the symbols left out get no code.
      if (static_cast<int>(list.size()) > tree.Limit) Fail(s, ecAmbiguousTree);
      list.push_back({(b & 15) + 1, static_cast<int>(list.size()), 0});
    }
  }
  for (bool swapped = true; swapped;) {  // the exchange sort
    swapped = false;
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      const TItem& a = list[i];
      const TItem& b = list[i + 1];
      if (a.Length > b.Length || (a.Length == b.Length && a.Symbol > b.Symbol)) {
        std::swap(list[i], list[i + 1]);
        swapped = true;
      }
    }
  }
  // Codes go from the longest length to the shortest, counting upward in 16 bits by 2^(16 -
  // length) and keeping the top length bits. Lengths 1, 2, 2 give symbol 2 the code 00, symbol 1
  // the code 01 and symbol 0 the code 1.
  int code = 0, increment = 0, last = 0;
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    code = (code + increment) & 0xFFFF;
    if (list[i].Length != last) {
      last = list[i].Length;
      increment = (1 << (16 - last)) & 0xFFFF;
    }
    list[i].Code = code >> (16 - list[i].Length);
  }
  int next = tree.Root - 1;
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    int node = tree.Root;
    for (int bit = list[i].Length - 1; bit >= 0; --bit) {
      // A node at or below Limit here means either the inner numbers ran out or the path runs
      // through a symbol, that is, a shorter code is a prefix of this one.
      if (node <= tree.Limit) Fail(s, ecAmbiguousTree);
      int& slot = tree.Slot[(list[i].Code >> bit) & 1][static_cast<size_t>(node)];
      if (bit == 0) {
        // The last bit must land in an empty slot; a filled one means two codes coincide or a
        // longer code already passes through here.
        if (slot != -1) Fail(s, ecAmbiguousTree);
        slot = list[i].Symbol;
      } else {
        if (slot == -1) slot = next--;
        node = slot;
      }
    }
  }
}

int Decode(TDecoderState& s, TBits& bits, const TRefTree& tree) {
  int node = tree.Root;
  while (node > tree.Limit) {
    const int bit = bits.Read(1);
    // Input that ends inside a code yields symbol 0.
    if (bit == -1) return 0;
    const int child = tree.Slot[bit][static_cast<size_t>(node)];
    if (child == -1) Fail(s, ecAmbiguousTree);
    node = child;
  }
  return node;
}

}  // namespace

void ReferenceExplode(TDecoderState& s) {
  const bool big = s.Entry().GeneralFlag & 2;
  const bool three = s.Entry().GeneralFlag & 4;
  TBits bits{s};
  // Literal symbols are 0..255 with inner nodes 256..511; length and distance symbols are 0..63
  // with inner nodes 64..127.
  TRefTree literal{{}, 511, 255}, length{{}, 127, 63}, distance{{}, 127, 63};
  if (three) ReadTree(s, bits, literal);
  ReadTree(s, bits, length);
  ReadTree(s, bits, distance);
  const int size = big ? 8192 : 4096;
  // The window starts zero-filled, so a match that reaches before the first byte copies zeros.
  std::vector<uint8_t> window(static_cast<size_t>(size), 0);
  int pos = 0;
  auto put = [&](int b) {
    s.PutByte(static_cast<uint8_t>(b));
    window[static_cast<size_t>(pos)] = static_cast<uint8_t>(b);
    pos = (pos + 1) % size;
  };
  while (s.BytesOut() < s.Entry().UncompressedSize && !s.EndOfInput()) {
    // A -1 from an exhausted reader masks to 255, so a flag read past the end takes the literal
    // branch.
    if ((bits.Read(1) & 0xFF) != 0) {
      put(three ? Decode(s, bits, literal) : bits.Read(8) & 0xFF);
      continue;
    }
    const int low = bits.Read(big ? 7 : 6);
    const int high = Decode(s, bits, distance);
    // With the big window, high symbol 3 and low bits 5 give (3 << 7) | 5 = 389, which is copied
    // from 390 bytes back.
    const int dist = big ? ((high << 7) | low) & 0x1FFF : ((high << 6) | low) & 0xFFF;
    int len = Decode(s, bits, length);
    if (len == 63) len += bits.Read(8);
    len += three ? 3 : 2;
    int source = pos - (dist + 1);
    if (source < 0) source += size;
    // Bytes are copied one at a time through the window, so a distance shorter than the length
    // repeats the bytes just written. The whole length is copied even past the entry size.
    for (int k = 0; k < len; ++k) {
      put(window[static_cast<size_t>(source)]);
      source = (source + 1) % size;
    }
  }
}

}  // namespace vlq::test
