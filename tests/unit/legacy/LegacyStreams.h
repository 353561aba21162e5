// Test-side builders of shrunk, reduced and imploded streams: a bit writer
// (low bit first, as the decoders read) and a small implode encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlq::test {

class TBitWriter {
 public:
  // n bits of v, low bit first.
  TBitWriter& Put(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) PutBit((v >> i) & 1);
    return *this;
  }
  // A Shannon-Fano code: its highest bit goes first.
  TBitWriter& PutCode(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) PutBit((code >> i) & 1);
    return *this;
  }
  TBitWriter& PutBit(uint32_t bit) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<uint8_t>(bytes_.back() | (bit << (count_ % 8)));
    ++count_;
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t BitCount() const { return count_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// Implode with uniform trees: literals 8 bits, lengths and distances 6 bits.
// With n symbols of one length, the codes run downward: symbol n - 1 gets
// all zeros, symbol 0 all ones.
struct TImplodeEncoder {
  bool BigWindow = false;    // general-purpose bit 1
  bool LiteralTree = false;  // general-purpose bit 2

  uint16_t Flags() const { return static_cast<uint16_t>((BigWindow ? 2 : 0) | (LiteralTree ? 4 : 0)); }
  int MinMatch() const { return LiteralTree ? 3 : 2; }
  int LowBits() const { return BigWindow ? 7 : 6; }
  int Window() const { return BigWindow ? 8192 : 4096; }

  // A description of n symbols, all `length` bits long, 16 per record.
  static void UniformTree(TBitWriter& w, int n, int length) {
    const int records = (n + 15) / 16;
    w.Put(static_cast<uint32_t>(records - 1), 8);
    for (int left = n; left > 0; left -= 16) {
      const int repeat = left < 16 ? left : 16;
      w.Put(static_cast<uint32_t>(((repeat - 1) << 4) | (length - 1)), 8);
    }
  }
  void Trees(TBitWriter& w) const {
    if (LiteralTree) UniformTree(w, 256, 8);
    UniformTree(w, 64, 6);
    UniformTree(w, 64, 6);
  }
  void Literal(TBitWriter& w, uint8_t b) const {
    w.PutBit(1);
    if (LiteralTree)
      w.PutCode(255u - b, 8);
    else
      w.Put(b, 8);
  }
  // `back` bytes back (1 to the window size), `length` from MinMatch() up.
  void Match(TBitWriter& w, int back, int length) const {
    const int distance = back - 1;
    w.PutBit(0);
    w.Put(static_cast<uint32_t>(distance & ((1 << LowBits()) - 1)), LowBits());
    w.PutCode(static_cast<uint32_t>(63 - (distance >> LowBits())), 6);
    const int code = length - MinMatch();
    if (code >= 63) {
      w.PutCode(0, 6);  // symbol 63
      w.Put(static_cast<uint32_t>(code - 63), 8);
    } else {
      w.PutCode(static_cast<uint32_t>(63 - code), 6);
    }
  }

  // Greedy LZ77 over hash chains of the next two bytes.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) const {
    TBitWriter w;
    Trees(w);
    const int maxLength = 63 + 255 + MinMatch();
    std::vector<int> head(65536, -1), prev(in.size(), -1);
    auto key = [&](size_t i) { return in[i] | (in[i + 1] << 8); };
    auto insert = [&](size_t i) {
      if (i + 1 < in.size()) {
        prev[i] = head[static_cast<size_t>(key(i))];
        head[static_cast<size_t>(key(i))] = static_cast<int>(i);
      }
    };
    size_t i = 0;
    while (i < in.size()) {
      int bestLength = 0, bestBack = 0;
      if (i + 1 < in.size()) {
        int tries = 64;
        for (int j = head[static_cast<size_t>(key(i))]; j >= 0 && tries-- > 0;
             j = prev[static_cast<size_t>(j)]) {
          const int back = static_cast<int>(i) - j;
          if (back > Window()) break;
          int n = 0;
          while (n < maxLength && i + static_cast<size_t>(n) < in.size() &&
                 in[static_cast<size_t>(j + n)] == in[i + static_cast<size_t>(n)])
            ++n;
          if (n > bestLength) bestLength = n, bestBack = back;
        }
      }
      if (bestLength >= MinMatch()) {
        Match(w, bestBack, bestLength);
        for (int k = 0; k < bestLength; ++k) insert(i++);
      } else {
        Literal(w, in[i]);
        insert(i++);
      }
    }
    return w.Bytes();
  }
};

// Text that compresses in an interesting way: words, repeats near and far.
inline std::vector<uint8_t> SampleText(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {"implode ", "shrink ",  "reduce ", "window ",    "tree ",
                                       "Fenwisp ", "archive ", "\r\n",    "0123456789", "  "};
  std::vector<uint8_t> out;
  while (out.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const std::string word = kWords[(seed >> 16) % 10];
    out.insert(out.end(), word.begin(), word.end());
    if ((seed >> 8) % 7 == 0) out.push_back(static_cast<uint8_t>(seed >> 24));
  }
  out.resize(size);
  return out;
}

}  // namespace vlq::test
