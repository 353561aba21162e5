// The Inflate decoder.
//
// Design note
// -----------
// The decoder has two paths over one shared state (bit buffer, window
// position, input position):
//
//  - The careful path does exactly what the decoder is specified to do, one
//    step at a time: FetchBits asks for as many bits as the lookup table at
//    hand is wide, takes bytes one by one through NextByte (so refills, the
//    abort check and the end of the entry's data happen exactly where they
//    would), looks the code up in the multi-level lookup tables, follows
//    links, DropBits. Block headers, stored blocks, and the code lengths and
//    symbols near the edges (input buffer end, window end) go this way.
//
//  - The fast loop (vlqInflateFast.h) decodes symbols while at least 16 input
//    bytes of the entry are buffered: it refills a 64-bit bit buffer a word at
//    a time straight from the state's input block (never past the buffered
//    bytes of the entry, never reading a new block), resolves nearly every symbol with one
//    lookup in a wide table whose slots carry base, code length and extra-bit
//    count, and copies matches a word at a time wherever that cannot change
//    the result. It never writes the window out: it hands back the symbol
//    that would fill the window, and the careful path does the flush.
//
// The window is kept linear rather than circular: the 32 KB block being
// decoded follows the 32 KB of output before it in one buffer, so a match
// source is always just `distance` bytes back, and the bytes after the
// current position are never history, so match copies may write whole words
// past a match end. When the block is full it is written straight from the
// window, exactly as the described window would be, then copied into the
// history place; at every way out of the decoder the pending output is
// brought up to date the same way. One 32 KB copy per 32 KB of output costs
// far less than the exact, piecewise copies a circular window needs.
//
// Both paths decode the same bits into the same window bytes, so output,
// flushes and progress calls are identical. Two things are observable beyond
// the bytes and need care:
//
//  - Refills. The careful path refills only when a fetch needs a byte and the
//    buffer is used up, and the fast loop never refills, so a block is read
//    exactly when the described bit reader would read it; in
//    particular bytes after the final block are never read.
//
//  - An abort raised during a flush. The described bit reader then goes on
//    with the bits it has already fetched (up to 23), so a block whose end
//    lies within them still completes and its last bytes reach the file. To
//    reproduce that, the decoder keeps `horizon_`, the furthest bit the
//    described reader would have fetched. The careful path updates it on every
//    FetchBits; the fast loop updates it, from the horizon recorded in each
//    fast slot, whenever the window is within the block's tracking margin of
//    its end (so that at any flush the horizon is exact: fewer than 24 bits
//    can pass before the described reader's own fetches pass any earlier
//    look-ahead, and the margin is more than 23 bits decode to with the
//    block's shortest match; see TrackMargin). After an abort, fetches beyond
//    that horizon fail as the described reader's NextByte would.
//
// Decisions on the points left open
// ---------------------------------
//  - A fetch beyond the entry's data is satisfied with zero bits. Running out
//    of data is an error only when a bit beyond the data is actually used: a
//    code, extra bits or header field that ends past the data, an invalid code
//    whose own bits end past it, or a stored byte beyond it. All of these
//    raise 25109 "Bad block", as early input exhaustion always does. So a
//    stream whose short end-of-block code is its last bit decodes, as with
//    zlib, while truncated data is still reported.
//  - An empty code (every length 0). The code-length code and the
//    literal/length code must not be empty: such a block is rejected with
//    25138 "Incomplete code set" as soon as the table is built (no data could
//    be decoded through it; a literal/length code has to contain the
//    end-of-block code). An empty distance code is the RFC 1951 way of saying
//    "literals only": the block is accepted, and the first length in it is
//    rejected with 25138 before any distance bits are read, as an invalid code
//    of the block would be.
//
// Mends: the window is cleared at the start of every entry, so a distance
// reaching before the entry's first byte copies zero bytes instead of the
// previous entry's data. The fixed-code tables never change, so they are
// built once per process instead of once per entry; nothing observable
// depends on when they are built.
#include "vlqInflate.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "Err_Msgs.h"
#include "vlqInflateFast.h"
#include "vlqInflateTables.h"

namespace vlq {

namespace {

constexpr uint32_t kWindowSize = static_cast<uint32_t>(kBlockSize);
static_assert(kWindowSize == inflate_fast::kWindowSize, "the window is the 32 KB output block");

// Input bytes the fast loop needs per iteration: up to two word refills, the
// second at most 7 bytes after the first.
constexpr int32_t kFastInputMargin = 16;
// The fast loop runs while three literals fit below the window end (it hands
// back any match that would reach it), so it never has to flush.
constexpr uint32_t kFastOutputMargin = 4;
// Above this distance from the window end the fast loop need not track the
// fetch horizon (see the design note), when no match of the block costs fewer
// than `matchBits` bits (length code plus distance code): 23 bits then decode
// to at most 23 / matchBits matches of 258 bytes and a literal per bit left
// over, the symbol that reaches the end adds at most 258, and the untracked
// loop's last iteration may write up to 260 bytes past its limit. The bits
// that follow a block count too: a stored or dynamic block's header alone is
// longer than 23 bits, but a fixed block's symbols follow 3 header bits, so
// matchBits is at most a fixed block's shortest match, 7 + 5 bits.
constexpr uint32_t kFixedMatchBits = 7 + 5;
constexpr uint32_t TrackMargin(uint32_t matchBits) {
  return 258 * (23 / matchBits) + 23 % matchBits + 258 + 260;
}
// The shortest match there is: a 1-bit length code and a 1-bit distance code.
static_assert(TrackMargin(2) == 11 * 258 + 1 + 258 + 260 && TrackMargin(2) < kWindowSize / 8);
// Below this the untracked loop (which has no window-end test) could reach it.
static_assert(TrackMargin(kFixedMatchBits) > 260 + inflate_fast::kCopyOverrun);

inline uint64_t Mask(uint32_t n) {
  return (uint64_t{1} << n) - 1;
}

enum class TSymbolResult {
  Continue,    // a symbol was decoded (or the fast loop stopped at a boundary)
  EndOfBlock,  // the end-of-block code was decoded
  Stopped,     // input stopped (abort): end quietly
  Invalid,     // an invalid code, or a length where the distance code is empty
};

// Symbols of the code-length code above the lengths 0 to 15.
constexpr uint32_t kRepeatPrevious = 16;   // the previous length 3 to 6 times (2 extra bits)
constexpr uint32_t kRepeatZeroShort = 17;  // length 0 3 to 10 times (3 extra bits)
constexpr uint32_t kRepeatZeroLong = 18;   // length 0 11 to 138 times (7 extra bits)

// Extra bits after a symbol of the code-length code: none after a length.
constexpr uint32_t RepeatExtraBits(uint32_t symbol) {
  return symbol < kRepeatPrevious ? 0 : symbol == kRepeatPrevious ? 2 : symbol == kRepeatZeroShort ? 3 : 7;
}

// A dynamic block's code lengths: the literal/length code's, then the
// distance code's.
struct TCodeLengths {
  int LiteralCount = 0;
  int DistanceCount = 0;
  uint8_t Lengths[kMaxSymbols + kDistanceSymbols] = {};
};

// The code lengths as the code-length code's symbols fill them in; both ways
// of reading those symbols hand each one here.
class TCodeLengthList {
 public:
  explicit TCodeLengthList(TCodeLengths& c) : lengths_(c.Lengths), total_(c.LiteralCount + c.DistanceCount) {}
  bool Full() const { return count_ >= total_; }
  // One symbol with the value of its extra bits; false when a repeat runs
  // past the last length.
  bool Take(uint32_t symbol, uint32_t extra) {
    if (symbol < kRepeatPrevious) {
      previous_ = static_cast<uint8_t>(symbol);
      lengths_[count_++] = previous_;
      return true;
    }
    // The previous length is 0 after a repeat of zeros, and before the first
    // length: a repeat there is not refused.
    const uint8_t value = symbol == kRepeatPrevious ? previous_ : 0;
    const int repeat = static_cast<int>((symbol == kRepeatZeroLong ? 11 : 3) + extra);
    previous_ = value;
    if (count_ + repeat > total_) return false;
    std::fill(lengths_ + count_, lengths_ + count_ + repeat, value);
    count_ += repeat;
    return true;
  }

 private:
  uint8_t* const lengths_;
  const int total_;
  int count_ = 0;
  uint8_t previous_ = 0;
};

// Bits of the block's cheapest match (length code plus distance code), for
// its tracking margin. A block without a distance code or without a length
// code has no match: its margin is that of the bits after it.
uint32_t ShortestMatchBits(const TCodeLengths& c, int shortestDistance) {
  int shortestLength = 0;
  for (int i = kFirstLengthSymbol; i < c.LiteralCount; ++i)
    if (c.Lengths[i] && (shortestLength == 0 || c.Lengths[i] < shortestLength)) shortestLength = c.Lengths[i];
  if (shortestLength == 0 || shortestDistance == 0) return kFixedMatchBits;
  return std::min(static_cast<uint32_t>(shortestLength + shortestDistance), kFixedMatchBits);
}

// How one code's lookup ended.
enum class TLookUp {
  Found,    // the code's slot, its bits dropped
  Stopped,  // input stopped (abort)
  Invalid,  // an invalid code
};

// The tables one block decodes with.
struct TBlockTables {
  const DecodeTableEntry* LiteralSlots;
  TDecodeTable Literal;
  const DecodeTableEntry* DistanceSlots;
  TDecodeTable Distance;
  const TFastEntry* FastLiteral;
  int FastLiteralBits;
  const TFastEntry* FastDistance;
  int FastDistanceBits;
  uint32_t TrackMargin;  // see TrackMargin()
};

class TInflater {
 public:
  explicit TInflater(TDecoderState& s) : s_(s), window_(area_ + kWindowSize) {}
  void Run();

 private:
  // --- bit reader -------------------------------------------------------------
  // bitBuffer_ holds bitCount_ fetched, unused bits; the next stream bit is bit 0.
  // Bits above bitCount_ are zero or equal to the input bytes that follow (the
  // fast loop loads whole words), so a byte can always be ORed in at bitCount_.
  // `taken_` counts every byte moved into the bit buffer, including the zero
  // bytes supplied past the end of the data, so Position() is the absolute
  // bit position of the stream.
  uint64_t Position() const { return taken_ * 8 - bitCount_; }
  bool TakeByte();
  bool FetchBits(uint32_t n);
  void DropBits(uint32_t n);
  void RequireDataBits(uint32_t n);

  // RaiseDecodeError never returns; this tells the compiler so.
  [[noreturn]] void Fail(int32_t code) {
    s_.RaiseDecodeError(code);
    std::terminate();
  }

  // --- window -------------------------------------------------------------------
  void WriteWindow();
  // The pending output as the described window holds it: window_[0, pending_).
  void SyncOutput() { s_.SetPendingOutput(window_, static_cast<int32_t>(pending_)); }
  void PutWindowByte(uint8_t b) {
    window_[pos_++] = b;
    if (pos_ == kWindowSize) WriteWindow();
  }
  void CopyMatch(uint32_t dist, uint32_t len) {
    pos_ = inflate_fast::CopyMatchPieces(window_, pos_, dist, len, [this] {
      WriteWindow();
      return 0u;
    });
  }

  // --- blocks ---------------------------------------------------------------------
  bool DecodeDeflateBlock(bool& last);
  bool CopyStoredBlock();
  bool DecodeFixedBlock();
  bool DecodeDynamicBlock();
  bool ReadCodeLengthCode(TCodeLengths& c, TDecodeTable& codeLength);
  bool ReadCodeLengths(const TDecodeTable& codeLength, TCodeLengthList& list);
  void TakeBufferedCodeLengths(const TDecodeTable& codeLength, TCodeLengthList& list);
  bool TakeCodeLength(const TDecodeTable& codeLength, TCodeLengthList& list);
  TBlockTables BuildDynamicTables(const TCodeLengths& c);
  TSymbolResult DecodeSymbols(const TBlockTables& t);
  TLookUp LookUp(const DecodeTableEntry* slots, const TDecodeTable& table, const DecodeTableEntry*& slot);
  TSymbolResult SlowSymbol(const TBlockTables& t);
  TSymbolResult RunFast(const TBlockTables& t);

  int BuildTable(const TCanonicalCode& code, int s, const uint16_t* base, const uint8_t* extra,
                 TDecodeTable& table, int& bits, uint8_t* horizon);

  TDecoderState& s_;
  // The window, linear: the 32 KB block being decoded at window_[0, kWindowSize)
  // with the 32 KB of output before it at window_[-kWindowSize, 0), so a match
  // source never wraps and word copies may run past a match end (see
  // vlqInflateFast.h). Each full block goes to the state's output for the
  // flush and then becomes the history; window_[0, pending_) is always what the
  // described window would hold there, and becomes the pending output
  // whenever the decoder hands control back.
  alignas(64) uint8_t area_[2 * kWindowSize + inflate_fast::kCopyOverrun];
  uint8_t* const window_;
  uint32_t pos_ = 0;  // window position
  // The described window's count of bytes not yet written: the position at
  // the last block end, 0 after a flush. It lags pos_ inside a block, so a
  // failure leaves only whole blocks pending.
  uint32_t pending_ = 0;

  uint64_t bitBuffer_ = 0;
  uint32_t bitCount_ = 0;
  uint64_t taken_ = 0;
  bool dataEnded_ = false;   // the entry's data ran out; zero bytes follow
  uint64_t dataEndBit_ = 0;  // absolute bit position where the data ends
  uint64_t horizon_ = 0;     // furthest bit the described reader has fetched
  bool abortMode_ = false;   // aborted during a flush: fetches stop at abortLimit_
  uint64_t abortLimit_ = 0;

  TDecodeTableArena arena_;
  TCanonicalCode codeLengthCode_, literalCode_, distanceCode_;
  uint8_t literalHorizon_[kMaxSymbols] = {};
  uint8_t distanceHorizon_[kDistanceSymbols] = {};
  TFastEntry fastLiteralSlots_[kFastLiteralSlots];
  TFastEntry fastDistanceSlots_[kFastDistanceSlots];
};

// One byte into the bit buffer, through NextByte so that the abort check,
// refills and the end of the data behave as described. Past the end of the
// data a zero byte is supplied (see the design note). False: input stopped.
bool TInflater::TakeByte() {
  if (!dataEnded_) {
    const int c = s_.NextByte();
    if (c >= 0) {
      bitBuffer_ |= static_cast<uint64_t>(c) << bitCount_;
      bitCount_ += 8;
      ++taken_;
      return true;
    }
    if (s_.Aborted()) return false;
    dataEnded_ = true;
    dataEndBit_ = taken_ * 8;
  }
  bitCount_ += 8;
  ++taken_;
  return true;
}

// True when bitBuffer_ holds at least n bits (n <= 16); false when input
// stopped (abort, or a failed change to the next disk inside a refill).
bool TInflater::FetchBits(uint32_t n) {
  const uint64_t want = Position() + n;
  if (abortMode_ && want > abortLimit_ && !dataEnded_) {
    // The described reader's next NextByte sees the abort and ends the input.
    // (Once the data has ended it asks NextByte nothing more: zero bits.)
    s_.NextByte();
    return false;
  }
  if (want > horizon_) horizon_ = want;
  while (bitCount_ < n)
    if (!TakeByte()) return false;
  return true;
}

void TInflater::DropBits(uint32_t n) {
  bitBuffer_ >>= n;
  bitCount_ -= n;
  if (dataEnded_ && Position() > dataEndBit_) Fail(ecBadBlock);
}

// The next n fetched bits must be real data before a decision is taken on them.
void TInflater::RequireDataBits(uint32_t n) {
  if (dataEnded_ && Position() + n > dataEndBit_) Fail(ecBadBlock);
}

void TInflater::WriteWindow() {
  // pending_ stays so if the write throws: the way out makes the block the
  // pending output again, for the closing flush to try.
  pending_ = kWindowSize;
  s_.FlushOutputFrom(window_, static_cast<int32_t>(kWindowSize));
  pending_ = 0;
  std::memcpy(area_, window_, kWindowSize);
  pos_ = 0;
  if (!abortMode_ && s_.Aborted()) {
    abortMode_ = true;
    abortLimit_ = (std::max(horizon_, Position()) + 7) & ~uint64_t{7};
  }
}

int TInflater::BuildTable(const TCanonicalCode& code, int s, const uint16_t* base, const uint8_t* extra,
                          TDecodeTable& table, int& bits, uint8_t* horizon) {
  // Room for a block's usual tables up front (a 9-bit and a 6-bit root with
  // their sub-tables), so that they are not moved while they grow.
  constexpr uint32_t kUsualSlots = 2048;
  try {
    arena_.Reserve(kUsualSlots);
    return BuildDecodeTable(code, s, base, extra, arena_, table, bits, horizon);
  } catch (const std::bad_alloc&) {
    Fail(ecOutOfMemory);
  }
}

void TInflater::Run() {
  std::memset(area_, 0, kWindowSize);  // the history before the entry's first byte
  pending_ = 0;
  const TSyncOnExit sync([this] { SyncOutput(); });
  for (;;) {
    bool last = false;
    if (!DecodeDeflateBlock(last)) break;
    if (last || s_.Aborted()) break;
  }
}

// False when input stopped inside the block.
bool TInflater::DecodeDeflateBlock(bool& last) {
  if (!FetchBits(1)) return false;
  const bool final = bitBuffer_ & 1;
  DropBits(1);
  if (!FetchBits(2)) return false;
  const uint32_t type = bitBuffer_ & 3;
  DropBits(2);
  bool done = false;
  switch (type) {
    case 0:
      done = CopyStoredBlock();
      break;
    case 1:
      done = DecodeFixedBlock();
      break;
    case 2:
      done = DecodeDynamicBlock();
      break;
    default:
      Fail(ecBadBlock);
  }
  if (!done) return false;
  pending_ = pos_;
  last = final;
  return true;
}

bool TInflater::CopyStoredBlock() {
  DropBits(bitCount_ & 7);
  if (!FetchBits(16)) return false;
  uint32_t len = bitBuffer_ & 0xFFFF;
  DropBits(16);
  if (!FetchBits(16)) return false;
  RequireDataBits(16);
  if ((bitBuffer_ & 0xFFFF) != (~len & 0xFFFF)) {
    pending_ = 0;  // the window bytes not yet written are dropped
    Fail(ecBadBlock);
  }
  DropBits(16);

  // Whole bytes already fetched come first.
  while (len > 0 && bitCount_ >= 8) {
    if (!FetchBits(8)) return false;
    const uint8_t b = bitBuffer_ & 0xFF;
    DropBits(8);
    PutWindowByte(b);
    --len;
  }
  if (len == 0) return true;
  bitBuffer_ = 0;  // bytes are taken straight from the input now: forget any look-ahead
  while (len > 0) {
    const int32_t avail = s_.InputAvailable();
    if (abortMode_ || avail <= 0 || dataEnded_) {
      // One byte the described way: refill, end of data, abort.
      if (!FetchBits(8)) return false;
      const uint8_t b = bitBuffer_ & 0xFF;
      DropBits(8);
      PutWindowByte(b);
      --len;
      continue;
    }
    const uint32_t chunk = std::min({len, static_cast<uint32_t>(avail), kWindowSize - pos_});
    std::memcpy(window_ + pos_, s_.InputData(), chunk);
    s_.ConsumeInput(static_cast<int32_t>(chunk));
    taken_ += chunk;
    horizon_ = std::max(horizon_, Position());
    pos_ += chunk;
    len -= chunk;
    if (pos_ == kWindowSize) WriteWindow();
  }
  return true;
}

bool TInflater::DecodeFixedBlock() {
  const TFixedTables* f = nullptr;
  try {
    f = &FixedTables();
  } catch (const std::bad_alloc&) {
    Fail(ecOutOfMemory);
  }
  if (f->LiteralResult != kCodeComplete || f->DistanceResult > kCodeIncomplete) Fail(ecIncompleteCodeSet);
  const TBlockTables t{f->Arena.Data(),
                       f->Literal,
                       f->Arena.Data(),
                       f->Distance,
                       f->FastLiteralSlots.data(),
                       f->FastLiteral.RootBits,
                       f->FastDistanceSlots.data(),
                       f->FastDistance.RootBits,
                       TrackMargin(kFixedMatchBits)};
  switch (DecodeSymbols(t)) {
    case TSymbolResult::EndOfBlock:
      return true;
    case TSymbolResult::Invalid:
      Fail(ecBadBlock);
    default:
      return false;
  }
}

bool TInflater::DecodeDynamicBlock() {
  const uint32_t mark = arena_.Mark();
  TCodeLengths c;
  TDecodeTable codeLength;
  if (!ReadCodeLengthCode(c, codeLength)) return false;
  TCodeLengthList list(c);
  if (!ReadCodeLengths(codeLength, list)) return false;
  arena_.ReleaseDecodeTables(mark);

  const TSymbolResult r = DecodeSymbols(BuildDynamicTables(c));
  arena_.ReleaseDecodeTables(mark);
  switch (r) {
    case TSymbolResult::EndOfBlock:
      return true;
    case TSymbolResult::Invalid:
      Fail(ecIncompleteCodeSet);
    default:
      return false;
  }
}

// The block header's counts and the code-length code, as its lookup table.
// False when input stopped.
bool TInflater::ReadCodeLengthCode(TCodeLengths& c, TDecodeTable& codeLength) {
  if (!FetchBits(5)) return false;
  c.LiteralCount = kFirstLengthSymbol + static_cast<int>(bitBuffer_ & 31);
  DropBits(5);
  if (!FetchBits(5)) return false;
  c.DistanceCount = 1 + static_cast<int>(bitBuffer_ & 31);
  DropBits(5);
  if (!FetchBits(4)) return false;
  const int nb = 4 + static_cast<int>(bitBuffer_ & 15);
  DropBits(4);

  uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
  for (int i = 0; i < nb; ++i) {
    if (!FetchBits(3)) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bitBuffer_ & 7);
    DropBits(3);
  }
  int clBits = kCodeLengthBits;
  EnumerateCanonicalCode(codeLengthLengths, kCodeLengthSymbols, codeLengthCode_);
  if (BuildTable(codeLengthCode_, kCodeLengthSymbols, nullptr, nullptr, codeLength, clBits, nullptr) !=
          kCodeComplete ||
      codeLength.Empty())
    Fail(ecIncompleteCodeSet);
  return true;
}

// The block's code lengths through the code-length code: from the buffered
// input while enough of it is there; one code the careful way when it is not,
// at an invalid code, and for every code once the data has ended or input
// has stopped. False when input stopped.
bool TInflater::ReadCodeLengths(const TDecodeTable& codeLength, TCodeLengthList& list) {
  while (!list.Full()) {
    if (!dataEnded_ && !abortMode_) {
      TakeBufferedCodeLengths(codeLength, list);
      if (list.Full()) break;
    }
    if (!TakeCodeLength(codeLength, list)) return false;
  }
  return true;
}

// The code-length code is complete and no longer than 7 bits, so its table
// is one level exactly as wide as its longest code: every lookup fetches
// that many bits from the code's first bit, and a code with its extra bits
// takes at most 14. While that many bits of data are buffered (topped up a
// word at a time from the input block, as the fast loop does), codes are
// read straight from a local bit buffer; the horizon then ends where the
// careful lookups would have left it: at the last code's fetch or at the
// position reached, whichever is further. Stops at an invalid code, which
// the careful way reports.
void TInflater::TakeBufferedCodeLengths(const TDecodeTable& codeLength, TCodeLengthList& list) {
  const DecodeTableEntry* const slots = arena_.Data() + codeLength.Root;
  const uint64_t mask = Mask(static_cast<uint32_t>(codeLength.Bits));
  constexpr uint32_t kLongestCodeLength = 7 + 7;
  uint64_t bb = bitBuffer_;
  uint32_t bc = bitCount_;
  uint64_t taken = taken_;
  uint64_t lastStart = 0;
  bool decoded = false;
  while (!list.Full()) {
    if (bc < kLongestCodeLength) {
      if (s_.InputAvailable() < 8) break;
      uint64_t word;
      std::memcpy(&word, s_.InputData(), 8);
      bb |= word << bc;
      const uint32_t bytes = (63 - bc) >> 3;
      s_.ConsumeInput(static_cast<int32_t>(bytes));
      taken += bytes;
      bc += 8 * bytes;
    }
    const DecodeTableEntry& e = slots[bb & mask];
    if (e.Operation != kOpLiteral) break;
    lastStart = taken * 8 - bc;
    decoded = true;
    bb >>= e.Bits;
    bc -= e.Bits;
    const uint32_t extra = RepeatExtraBits(e.Value);
    const uint32_t value = static_cast<uint32_t>(bb & Mask(extra));
    bb >>= extra;
    bc -= extra;
    if (!list.Take(e.Value, value)) Fail(ecIncompleteCodeSet);
  }
  bitBuffer_ = bb;
  bitCount_ = bc;
  taken_ = taken;
  if (decoded)
    horizon_ = std::max({horizon_, lastStart + static_cast<uint32_t>(codeLength.Bits), Position()});
}

// One code of the code-length code the careful way. False when input stopped.
bool TInflater::TakeCodeLength(const TDecodeTable& codeLength, TCodeLengthList& list) {
  const DecodeTableEntry* e = nullptr;
  const TLookUp r = LookUp(arena_.Data(), codeLength, e);
  if (r == TLookUp::Stopped) return false;
  if (r == TLookUp::Invalid) Fail(ecIncompleteCodeSet);
  uint32_t value = 0;
  if (const uint32_t extra = RepeatExtraBits(e->Value); extra > 0) {
    if (!FetchBits(extra)) return false;
    value = static_cast<uint32_t>(bitBuffer_ & Mask(extra));
    DropBits(extra);
  }
  if (!list.Take(e->Value, value)) Fail(ecIncompleteCodeSet);
  return true;
}

// The block's lookup tables and fast tables from its code lengths, and its
// tracking margin.
TBlockTables TInflater::BuildDynamicTables(const TCodeLengths& c) {
  TDecodeTable literal, distance;
  int lBits = kDynamicLiteralBits, dBits = kDynamicDistanceBits;
  EnumerateCanonicalCode(c.Lengths, c.LiteralCount, literalCode_);
  if (BuildTable(literalCode_, kFirstLengthSymbol, kLengthBase.data(), kLengthExtra.data(), literal, lBits,
                 literalHorizon_) != kCodeComplete ||
      literal.Empty())
    Fail(ecIncompleteCodeSet);
  EnumerateCanonicalCode(c.Lengths + c.LiteralCount, c.DistanceCount, distanceCode_);
  if (BuildTable(distanceCode_, 0, kDistanceBase.data(), kDistanceExtra.data(), distance, dBits,
                 distanceHorizon_) != kCodeComplete)
    Fail(ecIncompleteCodeSet);

  TFastTable fastLiteral, fastDistance;
  BuildFastTable(literalCode_, false, literalHorizon_, fastLiteralSlots_, fastLiteral);
  BuildFastTable(distanceCode_, true, distanceHorizon_, fastDistanceSlots_, fastDistance);
  // Taken only now: building a table may move the arena's slots.
  return {arena_.Data(),
          literal,
          arena_.Data(),
          distance,
          fastLiteralSlots_,
          fastLiteral.RootBits,
          fastDistanceSlots_,
          fastDistance.RootBits,
          TrackMargin(ShortestMatchBits(c, distanceCode_.Shortest))};
}

// One code through a lookup table, as described: fetch the table's width,
// look up, follow links. On Found, `slot` is the code's slot.
TLookUp TInflater::LookUp(const DecodeTableEntry* slots, const TDecodeTable& table,
                          const DecodeTableEntry*& slot) {
  if (!FetchBits(static_cast<uint32_t>(table.Bits))) return TLookUp::Stopped;
  const DecodeTableEntry* e = slots + table.Root + (bitBuffer_ & Mask(static_cast<uint32_t>(table.Bits)));
  while (e->Operation > kOpLiteral) {
    if (e->Operation == kOpInvalid) {
      RequireDataBits(e->Bits);
      return TLookUp::Invalid;
    }
    const uint32_t j = e->Operation - kOpLiteral;
    DropBits(e->Bits);
    if (!FetchBits(j)) return TLookUp::Stopped;
    e = slots + e->SubTable + (bitBuffer_ & Mask(j));
  }
  DropBits(e->Bits);
  slot = e;
  return TLookUp::Found;
}

TSymbolResult TInflater::SlowSymbol(const TBlockTables& t) {
  const DecodeTableEntry* e = nullptr;
  TLookUp r = LookUp(t.LiteralSlots, t.Literal, e);
  if (r != TLookUp::Found) return r == TLookUp::Stopped ? TSymbolResult::Stopped : TSymbolResult::Invalid;
  if (e->Operation == kOpLiteral) {
    PutWindowByte(static_cast<uint8_t>(e->Value));
    return TSymbolResult::Continue;
  }
  if (e->Operation == kOpEndOfBlock) return TSymbolResult::EndOfBlock;
  uint32_t x = e->Operation;
  if (!FetchBits(x)) return TSymbolResult::Stopped;
  const uint32_t length = e->Value + static_cast<uint32_t>(bitBuffer_ & Mask(x));
  DropBits(x);

  if (t.Distance.Empty()) return TSymbolResult::Invalid;
  r = LookUp(t.DistanceSlots, t.Distance, e);
  if (r != TLookUp::Found) return r == TLookUp::Stopped ? TSymbolResult::Stopped : TSymbolResult::Invalid;
  x = e->Operation;
  if (!FetchBits(x)) return TSymbolResult::Stopped;
  const uint32_t dist = e->Value + static_cast<uint32_t>(bitBuffer_ & Mask(x));
  DropBits(x);
  CopyMatch(dist, length);
  return TSymbolResult::Continue;
}

TSymbolResult TInflater::DecodeSymbols(const TBlockTables& t) {
  for (;;) {
    if (!abortMode_ && !dataEnded_) {
      const TSymbolResult r = RunFast(t);
      if (r == TSymbolResult::EndOfBlock) return r;
    }
    const TSymbolResult r = SlowSymbol(t);
    if (r != TSymbolResult::Continue) return r;
  }
}

// Runs the fast loop for as long as its conditions hold; Continue hands the
// next symbol to the careful path.
TSymbolResult TInflater::RunFast(const TBlockTables& t) {
  using namespace inflate_fast;
  const TFastTables ft{t.FastLiteral, static_cast<uint32_t>(t.FastLiteralBits), t.FastDistance,
                       static_cast<uint32_t>(t.FastDistanceBits)};
  for (;;) {
    const int32_t avail = s_.InputAvailable();
    if (avail < kFastInputMargin) return TSymbolResult::Continue;
    const uint8_t* const inBase = s_.InputData();
    const uint8_t* const inLimit = inBase + avail - kFastInputMargin;
    TFastState st{bitBuffer_, bitCount_, pos_, horizon_, inBase};
    TFastExit exit;
    static const TFastLoopFn untracked = ChooseFastLoop<false>();
    static const TFastLoopFn tracked = ChooseFastLoop<true>();
    if (pos_ + t.TrackMargin <= kWindowSize)
      exit = untracked(st, window_, ft, inBase, taken_ * 8, inLimit, kWindowSize - t.TrackMargin);
    else if (pos_ + kFastOutputMargin <= kWindowSize)
      exit = tracked(st, window_, ft, inBase, taken_ * 8, inLimit, kWindowSize - kFastOutputMargin);
    else
      return TSymbolResult::Continue;
    const int32_t used = static_cast<int32_t>(st.In - inBase);
    s_.ConsumeInput(used);
    taken_ += static_cast<uint64_t>(used);
    bitBuffer_ = st.BitBuffer;
    bitCount_ = st.BitCount;
    pos_ = st.Pos;
    horizon_ = st.Horizon;
    if (exit == TFastExit::EndOfBlock) return TSymbolResult::EndOfBlock;
    if (exit == TFastExit::Slow) return TSymbolResult::Continue;
  }
}

}  // namespace

void DecodeDeflate(TDecoderState& s) {
  // The decoder with its window and tables is over 100 KB, too much for the stack.
  const TScopedDecoder<TInflater> inflater(s, s);
  inflater->Run();
}

}  // namespace vlq
