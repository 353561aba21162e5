#include "ReferenceInflate.h"

#include <cstring>

#include "Err_Msgs.h"
#include "vlqInflateTables.h"

namespace vlq::test {

namespace {

struct TStop {};  // input stopped (abort): unwinds to the block loop quietly

class TReference {
 public:
  explicit TReference(TDecoderState& s) : S(s) {}

  void Run() {
    std::memset(Window, 0, kBlockSize);
    Pending = 0;
    for (;;) {
      bool last = false;
      try {
        last = Block();
      } catch (const TStop&) {
        S.SetPendingOutput(Window, Pending);
        return;
      } catch (...) {
        S.SetPendingOutput(Window, Pending);
        throw;
      }
      Pending = Pos;
      if (last || S.Aborted()) break;
    }
    S.SetPendingOutput(Window, Pending);
  }

 private:
  uint64_t Position() const { return Taken * 8 - Count; }

  void Fetch(uint32_t n) {
    while (Count < n) {
      int c = -1;
      if (!Ended) {
        c = S.NextByte();
        if (c < 0) {
          if (S.Aborted()) throw TStop{};
          Ended = true;
          EndBit = Taken * 8;
        }
      }
      Buffer |= static_cast<uint32_t>(c < 0 ? 0 : c) << Count;
      Count += 8;
      ++Taken;
    }
  }
  void Drop(uint32_t n) {
    Buffer >>= n;
    Count -= n;
    if (Ended && Position() > EndBit) Fail(ecBadBlock);
  }
  uint32_t Bits(uint32_t n) const { return Buffer & ((1u << n) - 1); }
  [[noreturn]] void Fail(int32_t code) {
    S.RaiseDecodeError(code);
    throw TStop{};
  }

  void Put(uint8_t b) {
    Window[Pos++] = b;
    if (Pos == kBlockSize) {
      Pending = kBlockSize;
      S.SetPendingOutput(Window, kBlockSize);
      S.FlushOutput();
      Pending = 0;
      Pos = 0;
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
      Drop(Count & 7);
      Fetch(16);
      const uint32_t len = Bits(16);
      Drop(16);
      Fetch(16);
      if (Ended && Position() + 16 > EndBit) Fail(ecBadBlock);
      if (Bits(16) != (~len & 0xFFFF)) {
        Pending = 0;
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
    TDecodeTableArena arena;
    TDecodeTable lit, dist;
    if (type == 1) {
      uint8_t l[288];
      for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      int lb = kFixedLiteralBits, db = kFixedDistanceBits;
      uint8_t d[30];
      std::memset(d, 5, 30);
      BuildDecodeTable(l, 288, 257, kLengthBase.data(), kLengthExtra.data(), arena, lit, lb, nullptr);
      BuildDecodeTable(d, 30, 0, kDistanceBase.data(), kDistanceExtra.data(), arena, dist, db, nullptr);
      if (!Symbols(arena, lit, dist)) Fail(ecBadBlock);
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
    uint8_t cl[19] = {};
    for (int i = 0; i < nb; ++i) {
      Fetch(3);
      cl[kCodeLengthOrder[i]] = static_cast<uint8_t>(Bits(3));
      Drop(3);
    }
    TDecodeTable clt;
    int cb = kCodeLengthBits;
    if (BuildDecodeTable(cl, 19, 19, nullptr, nullptr, arena, clt, cb, nullptr) != 0 || clt.Empty())
      Fail(ecIncompleteCodeSet);
    uint8_t lengths[320] = {};
    uint8_t prev = 0;
    for (int i = 0; i < nl + nd;) {
      const DecodeTableEntry* e = Look(arena, clt);
      if (!e) Fail(ecIncompleteCodeSet);
      const uint32_t v = e->Value;
      if (v < 16) {
        lengths[i++] = prev = static_cast<uint8_t>(v);
        continue;
      }
      const uint32_t nbits = v == 16 ? 2 : v == 17 ? 3 : 7;
      Fetch(nbits);
      const uint32_t rep = (v == 18 ? 11 : 3) + Bits(nbits);
      Drop(nbits);
      const uint8_t val = v == 16 ? prev : 0;
      if (v != 16) prev = 0;
      if (i + static_cast<int>(rep) > nl + nd) Fail(ecIncompleteCodeSet);
      for (uint32_t k = 0; k < rep; ++k) lengths[i++] = val;
    }
    int lb = kDynamicLiteralBits, db = kDynamicDistanceBits;
    if (BuildDecodeTable(lengths, nl, 257, kLengthBase.data(), kLengthExtra.data(), arena, lit, lb,
                         nullptr) != 0 ||
        lit.Empty())
      Fail(ecIncompleteCodeSet);
    if (BuildDecodeTable(lengths + nl, nd, 0, kDistanceBase.data(), kDistanceExtra.data(), arena, dist, db,
                         nullptr) != 0)
      Fail(ecIncompleteCodeSet);
    if (!Symbols(arena, lit, dist)) Fail(ecIncompleteCodeSet);
    return last;
  }

  // The slot of the next code, its bits dropped; nullptr for an invalid code.
  const DecodeTableEntry* Look(const TDecodeTableArena& arena, const TDecodeTable& t) {
    Fetch(static_cast<uint32_t>(t.Bits));
    const DecodeTableEntry* e = arena.Data() + t.Root + Bits(static_cast<uint32_t>(t.Bits));
    while (e->Operation > kOpLiteral) {
      if (e->Operation == kOpInvalid) {
        if (Ended && Position() + e->Bits > EndBit) Fail(ecBadBlock);
        return nullptr;
      }
      const uint32_t j = e->Operation - kOpLiteral;
      Drop(e->Bits);
      Fetch(j);
      e = arena.Data() + e->SubTable + Bits(j);
    }
    Drop(e->Bits);
    return e;
  }

  // False on an invalid code.
  bool Symbols(const TDecodeTableArena& arena, const TDecodeTable& lit, const TDecodeTable& dist) {
    for (;;) {
      const DecodeTableEntry* e = Look(arena, lit);
      if (!e) return false;
      if (e->Operation == kOpLiteral) {
        Put(static_cast<uint8_t>(e->Value));
        continue;
      }
      if (e->Operation == kOpEndOfBlock) return true;
      Fetch(e->Operation);
      const uint32_t len = e->Value + Bits(e->Operation);
      Drop(e->Operation);
      if (dist.Empty()) return false;
      e = Look(arena, dist);
      if (!e) return false;
      Fetch(e->Operation);
      const uint32_t d = e->Value + Bits(e->Operation);
      Drop(e->Operation);
      for (uint32_t i = 0; i < len; ++i) Put(Window[(Pos - d) & (kBlockSize - 1)]);
    }
  }

  TDecoderState& S;
  uint32_t Buffer = 0, Count = 0;
  uint64_t Taken = 0, EndBit = 0;
  bool Ended = false;
  int32_t Pos = 0;
  // The circular window; Window[0, Pending) is the pending output, as the
  // described window's count lags behind the position until a block ends.
  uint8_t Window[kBlockSize];
  int32_t Pending = 0;
};

}  // namespace

void ReferenceInflate(TDecoderState& s) {
  TReference(s).Run();
}

}  // namespace vlq::test
