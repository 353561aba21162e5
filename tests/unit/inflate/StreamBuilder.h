// Hand-built Deflate streams for the tests: a bit writer that takes fields
// least significant bit first and Huffman codes most significant bit first,
// canonical codes from lengths, and a dynamic block header writer.
#pragma once

#include <cstdint>
#include <vector>

namespace vlq::test {

class TBitWriter {
 public:
  std::vector<uint8_t> Bytes;

  // A field of n bits, least significant bit first.
  TBitWriter& Put(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
    return *this;
  }
  // A Huffman code of n bits, most significant bit first.
  TBitWriter& Code(uint32_t code, int n) {
    for (int i = n - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  TBitWriter& AlignToByte() {
    while (used_ != 0) Bit(0);
    return *this;
  }
  TBitWriter& Raw(const std::vector<uint8_t>& bytes) {
    AlignToByte();
    Bytes.insert(Bytes.end(), bytes.begin(), bytes.end());
    return *this;
  }

 private:
  void Bit(uint32_t b) {
    if (used_ == 0) Bytes.push_back(0);
    Bytes.back() |= static_cast<uint8_t>(b << used_);
    used_ = (used_ + 1) & 7;
  }
  int used_ = 0;
};

// Canonical codes (RFC 1951, 3.2.2) of a set of lengths.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  uint32_t count[16] = {}, next[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (uint32_t k = 1, c = 0; k < 16; ++k) {
    c = (c + count[k - 1]) << 1;
    next[k] = c;
  }
  std::vector<uint32_t> codes(lengths.size());
  for (size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i]) codes[i] = next[lengths[i]]++;
  return codes;
}

// A dynamic block: header and code lengths. The code-length code gives every
// length 0..15 a 4-bit code (symbols 16..18 unused), so lengths are written
// one per symbol. Afterwards use Lit()/Dist() to write symbols.
class TDynamicBlock {
 public:
  TDynamicBlock(TBitWriter& w, bool last, std::vector<uint8_t> literal, std::vector<uint8_t> distance)
      : w_(w), litLen_(std::move(literal)), distLen_(std::move(distance)) {
    litCodes_ = CanonicalCodes(litLen_);
    distCodes_ = CanonicalCodes(distLen_);
    w.Put(last, 1).Put(2, 2);
    w.Put(static_cast<uint32_t>(litLen_.size() - 257), 5);
    w.Put(static_cast<uint32_t>(distLen_.size() - 1), 5);
    w.Put(19 - 4, 4);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int sym : order) w.Put(sym < 16 ? 4 : 0, 3);
    for (uint8_t l : litLen_) w.Code(l, 4);
    for (uint8_t l : distLen_) w.Code(l, 4);
  }
  TDynamicBlock& Lit(int sym) {
    w_.Code(litCodes_[sym], litLen_[sym]);
    return *this;
  }
  TDynamicBlock& Dist(int sym) {
    w_.Code(distCodes_[sym], distLen_[sym]);
    return *this;
  }

 private:
  TBitWriter& w_;
  std::vector<uint8_t> litLen_, distLen_;
  std::vector<uint32_t> litCodes_, distCodes_;
};

}  // namespace vlq::test
