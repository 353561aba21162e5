#include "ReferenceInflate.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "Err_Msgs.h"

namespace vlq::test {

namespace {

// RFC 1951, 3.2.5 and 3.2.7.
const int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int kWindow = 32768;
constexpr int kInvalid = -1;  // what Look gives for a code that stands for nothing

// One prefix code, and the shape of the lookup tables the decoder walks for
// it: how wide the root is and how wide each sub-table below it. The shape
// decides how many bits each lookup fetches before the code is known, which
// shows when the input stops; the code itself is decoded bit by bit.
struct THuffman {
  bool Empty = true;
  int Result = 0;            // 0 complete, 1 incomplete, 2 over-subscribed
  int Count[17] = {};        // codes per length, the unused ones included
  int First[17] = {};        // the first code of each length
  int Index[17] = {};        // where the codes of each length start in Symbols
  std::vector<int> Symbols;  // in code order; kInvalid for unused codes and symbols without meaning
  int RootWidth = 0;
  std::map<std::pair<int, uint32_t>, int> SubWidth;  // (offset, the code's first offset bits) -> width

  // lengths[i] is the code length of symbol i; symbols from `meaningful` on
  // decode as invalid. `requested` is the root width asked for.
  void Build(const std::vector<int>& lengths, int meaningful, int requested) {
    int real[16] = {};
    for (int len : lengths) ++real[len];
    real[0] = 0;
    int shortest = 0, longest = 0;
    for (int k = 1; k <= 15; ++k)
      if (real[k]) {
        if (!shortest) shortest = k;
        longest = k;
      }
    if (!longest) return;  // every length 0: no table, a complete (empty) code
    Empty = false;

    // Kraft: how many codes of the longest length are left over.
    int left = 1;
    for (int k = 1; k <= longest; ++k) {
      left = left * 2 - real[k];
      if (left < 0) {
        Result = 2;
        return;
      }
    }
    Result = left > 0 && longest != 1 ? 1 : 0;

    // Canonical codes; the left-over codes of the longest length come last.
    for (int k = 1; k <= 15; ++k) Count[k] = real[k];
    Count[longest] += left;
    int code = 0, index = 0;
    for (int k = 1; k <= 15; ++k) {
      code = (code + Count[k - 1]) * 2;
      First[k] = code;
      Index[k] = index;
      index += Count[k];
    }
    for (int k = 1; k <= 15; ++k)
      for (size_t sym = 0; sym < lengths.size(); ++sym)
        if (lengths[sym] == k)
          Symbols.push_back(static_cast<int>(sym) < meaningful ? static_cast<int>(sym) : kInvalid);
    Symbols.insert(Symbols.end(), static_cast<size_t>(left), kInvalid);

    // The shape. Tables open in code order: the root for the first code, and
    // a sub-table whenever a code is longer than the tables on its path. A
    // table opened at `offset` for a code of length k is k - offset wide, and
    // wider while the codes of the following lengths could not fill it, up to
    // min(longest - offset, the requested width clamped to the code lengths)
    // (a width already at that bound still grows once). Tables below the
    // end-of-block code's length stop at it.
    const int bound = std::min(std::max(requested, shortest), longest);
    const int eob = lengths.size() > 256 ? lengths[256] : 0;
    struct TTable {
      int Offset, Width;
      uint32_t Prefix;
    };
    std::vector<TTable> path;
    for (int k = 1; k <= longest; ++k) {
      for (int i = 0; i < Count[k]; ++i) {
        const uint32_t c = static_cast<uint32_t>(First[k] + i);
        auto prefixOf = [&](int bits) { return c >> (k - bits); };
        while (path.size() > 1 && prefixOf(path.back().Offset) != path.back().Prefix) path.pop_back();
        while (path.empty() || k > path.back().Offset + path.back().Width) {
          const int offset = path.empty() ? 0 : path.back().Offset + path.back().Width;
          const int limit = std::min(longest - offset, bound);
          const int stillToPlace = Count[k] - i;
          int width = k - offset;
          if ((1 << width) > stillToPlace) {
            int unfilled = (1 << width) - stillToPlace;
            int next = k;
            for (;;) {
              ++width;
              if (width >= limit) break;
              unfilled *= 2;
              ++next;
              if (unfilled <= Count[next]) break;
              unfilled -= Count[next];
            }
          }
          if (offset < eob && offset + width > eob) width = eob - offset;
          path.push_back({offset, width, prefixOf(offset)});
          if (offset == 0)
            RootWidth = width;
          else
            SubWidth[{offset, prefixOf(offset)}] = width;
        }
      }
    }
  }
};

struct TStop {};  // input stopped (abort): unwinds to the block loop quietly

class TReference {
 public:
  explicit TReference(TDecoderState& s) : s_(s) {}

  void Run() {
    std::memset(window_, 0, sizeof window_);
    try {
      for (;;) {
        const bool last = Block();
        pending_ = pos_;
        if (last || s_.Aborted()) break;
      }
    } catch (const TStop&) {
    } catch (...) {
      s_.SetPendingOutput(window_, pending_);
      throw;
    }
    s_.SetPendingOutput(window_, pending_);
  }

 private:
  // --- bits: fetched one byte at a time; past the end of the data, zero bytes
  // that are an error once a bit of them is used.
  uint64_t Position() const { return taken_ * 8 - count_; }
  void Fetch(int n) {
    while (count_ < static_cast<uint32_t>(n)) {
      int c = 0;
      if (!ended_) {
        c = s_.NextByte();
        if (c < 0) {
          if (s_.Aborted()) throw TStop{};
          ended_ = true;
          endBit_ = taken_ * 8;
          c = 0;
        }
      }
      buffer_ |= static_cast<uint64_t>(c) << count_;
      count_ += 8;
      ++taken_;
    }
  }
  uint32_t Bits(int n) const { return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1)); }
  void Drop(int n) {
    buffer_ >>= n;
    count_ -= static_cast<uint32_t>(n);
    if (ended_ && Position() > endBit_) Fail(ecBadBlock);
  }
  void RequireData(int n) {
    if (ended_ && Position() + static_cast<uint64_t>(n) > endBit_) Fail(ecBadBlock);
  }
  [[noreturn]] void Fail(int32_t code) {
    s_.RaiseDecodeError(code);
    throw TStop{};
  }

  // --- window: circular, 32 KB, written out whenever it fills.
  void Put(uint8_t b) {
    window_[pos_++] = b;
    if (pos_ == kWindow) {
      pending_ = kWindow;
      s_.SetPendingOutput(window_, kWindow);
      s_.FlushOutput();
      pending_ = 0;
      pos_ = 0;
    }
  }

  // The next symbol of h, its bits dropped; kInvalid (bits kept) for a code
  // that stands for nothing. Each table on the code's path is fetched whole
  // before the code is known.
  int Look(const THuffman& h) {
    int offset = 0, width = h.RootWidth;
    uint32_t prefix = 0;  // the code's bits read so far, first bit highest
    for (;;) {
      Fetch(width);
      uint32_t code = prefix;
      for (int k = offset + 1; k <= offset + width; ++k) {
        code = code * 2 + ((buffer_ >> (k - offset - 1)) & 1);
        if (code - static_cast<uint32_t>(h.First[k]) < static_cast<uint32_t>(h.Count[k])) {
          const int sym = h.Symbols[static_cast<size_t>(h.Index[k] + static_cast<int>(code) - h.First[k])];
          if (sym == kInvalid) {
            RequireData(k - offset);
            return kInvalid;
          }
          Drop(k - offset);
          return sym;
        }
      }
      Drop(width);
      prefix = code;
      offset += width;
      width = h.SubWidth.at({offset, prefix});
    }
  }

  bool Block() {
    Fetch(1);
    const bool last = Bits(1);
    Drop(1);
    Fetch(2);
    const uint32_t type = Bits(2);
    Drop(2);
    if (type == 0) {
      Drop(static_cast<int>(count_ & 7));
      Fetch(16);
      const uint32_t len = Bits(16);
      Drop(16);
      Fetch(16);
      RequireData(16);
      if (Bits(16) != (~len & 0xFFFF)) {
        pending_ = 0;  // the window bytes not yet written are lost
        Fail(ecBadBlock);
      }
      Drop(16);
      for (uint32_t i = 0; i < len; ++i) {
        Fetch(8);
        const uint8_t b = static_cast<uint8_t>(Bits(8));
        Drop(8);
        Put(b);
      }
      return last;
    }
    if (type == 3) Fail(ecBadBlock);
    THuffman lit, dist;
    if (type == 1) {
      std::vector<int> l(288);
      for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      lit.Build(l, 286, 7);
      dist.Build(std::vector<int>(30, 5), 30, 5);
      if (!Symbols(lit, dist)) Fail(ecBadBlock);
      return last;
    }
    Fetch(5);
    const int nl = 257 + static_cast<int>(Bits(5));
    Drop(5);
    Fetch(5);
    const int nd = 1 + static_cast<int>(Bits(5));
    Drop(5);
    Fetch(4);
    const int nb = 4 + static_cast<int>(Bits(4));
    Drop(4);
    std::vector<int> cl(19, 0);
    for (int i = 0; i < nb; ++i) {
      Fetch(3);
      cl[kCodeLengthOrder[i]] = static_cast<int>(Bits(3));
      Drop(3);
    }
    THuffman clh;
    clh.Build(cl, 19, 7);
    if (clh.Result != 0 || clh.Empty) Fail(ecIncompleteCodeSet);
    std::vector<int> lengths;
    while (static_cast<int>(lengths.size()) < nl + nd) {
      const int sym = Look(clh);
      if (sym == kInvalid) Fail(ecIncompleteCodeSet);
      if (sym < 16) {
        lengths.push_back(sym);
        continue;
      }
      int repeat = 0, value = 0;
      if (sym == 16) {
        Fetch(2);
        repeat = 3 + static_cast<int>(Bits(2));
        Drop(2);
        value = lengths.empty() ? 0 : lengths.back();
      } else if (sym == 17) {
        Fetch(3);
        repeat = 3 + static_cast<int>(Bits(3));
        Drop(3);
      } else {
        Fetch(7);
        repeat = 11 + static_cast<int>(Bits(7));
        Drop(7);
      }
      if (static_cast<int>(lengths.size()) + repeat > nl + nd) Fail(ecIncompleteCodeSet);
      lengths.insert(lengths.end(), static_cast<size_t>(repeat), value);
    }
    lit.Build(std::vector<int>(lengths.begin(), lengths.begin() + nl), 286, 9);
    if (lit.Result != 0 || lit.Empty) Fail(ecIncompleteCodeSet);
    dist.Build(std::vector<int>(lengths.begin() + nl, lengths.end()), 30, 6);
    if (dist.Result != 0) Fail(ecIncompleteCodeSet);
    if (!Symbols(lit, dist)) Fail(ecIncompleteCodeSet);
    return last;
  }

  // Decodes a block's symbols up to its end-of-block code; false on an
  // invalid code (or a length where the distance code is empty).
  bool Symbols(const THuffman& lit, const THuffman& dist) {
    for (;;) {
      const int sym = Look(lit);
      if (sym == kInvalid) return false;
      if (sym < 256) {
        Put(static_cast<uint8_t>(sym));
        continue;
      }
      if (sym == 256) return true;
      Fetch(kLengthExtra[sym - 257]);
      const int len = kLengthBase[sym - 257] + static_cast<int>(Bits(kLengthExtra[sym - 257]));
      Drop(kLengthExtra[sym - 257]);
      if (dist.Empty) return false;
      const int d = Look(dist);
      if (d == kInvalid) return false;
      Fetch(kDistanceExtra[d]);
      const int distance = kDistanceBase[d] + static_cast<int>(Bits(kDistanceExtra[d]));
      Drop(kDistanceExtra[d]);
      for (int i = 0; i < len; ++i) Put(window_[(pos_ - distance) & (kWindow - 1)]);
    }
  }

  TDecoderState& s_;
  uint64_t buffer_ = 0;
  uint32_t count_ = 0;
  uint64_t taken_ = 0, endBit_ = 0;
  bool ended_ = false;
  uint8_t window_[kWindow];
  int pos_ = 0;
  // The window's bytes not yet written: the position at the last block end,
  // 0 after a write; a failure inside a block leaves only these.
  int pending_ = 0;
};

}  // namespace

void ReferenceInflate(TDecoderState& s) {
  TReference(s).Run();
}

}  // namespace vlq::test
