// The Shrink decoder.
//
// Design note
// -----------
// Shrink is LZW whose encoder may widen the code (control code 256, then 1)
// and may free every string that no other string extends (256, then 2: a
// partial clear), so that the table can be refilled. Each code names a string
// through a chain of parents; decoding a code walks the chain from the
// string's last byte to its first, laying the bytes down from the top end of
// a fixed stack, so that the string reads forward and goes out in one copy. The
// table holds a child count per code, which is what a partial clear needs to
// tell leaves from inner strings. Nothing is allocated per string; the tables
// are one block for the whole entry.
//
// A code read while its entry is free names the string being defined: the
// previous string followed by its own first byte (the classic LZW "KwKwK"
// case). Codes handed out after a partial clear come from a free list kept in
// ascending order, so the lowest freed code is used first.
//
// Decisions on the points left open
// ---------------------------------
//  - Code width. Encoders widen up to 13 bits (8192 codes). A sixth widening,
//    which would ask for 14-bit codes, is rejected with 25109 "Bad block" at
//    once: no code of 14 bits or more can name an entry, and reading on would
//    only hand bits of broken data to the table.
//  - A walk that meets a free entry. After unusual data the previous code can
//    be a free entry other than the next one to be defined; a string built on
//    it leads a later walk to a parent of -1. The walk stops there and the
//    entry is rejected with 25109 "Bad block"; it never indexes with -1.
//  - A chain that loops (data can make a code its own ancestor) fills the
//    stack and ends in 25298 "Stack overflow", after the output so far is
//    flushed, like any string longer than the stack.
#include "vlqUnshrink.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "Err_Msgs.h"
#include "vlqLegacyBits.h"

namespace vlq {

namespace {

constexpr int kControlCode = 256;
constexpr int kControlWiden = 1;
constexpr int kControlPartialClear = 2;
constexpr int kFirstCodeSize = 9;
constexpr int kMaxCodeSize = 13;
constexpr int32_t kFreeEntry = -1;

[[noreturn]] void Fail(TDecoderState& s, int32_t code) {
  s.RaiseDecodeError(code);
  std::terminate();  // RaiseDecodeError never returns
}

void ResetTables(TShrinkTables& t) {
  for (int code = 0; code < kShrinkCodes; ++code) {
    t.Parent[code] = kFreeEntry;
    t.Suffix[code] = code < 256 ? static_cast<uint8_t>(code) : 0;
    t.Children[code] = 0;
  }
  for (int i = 0; i < kShrinkCodes - kShrinkFirstFree; ++i)
    t.FreeList[i] = static_cast<uint16_t>(kShrinkFirstFree + i);
  t.NextFree = kShrinkFirstFree;
}

}  // namespace

void PartialClear(TShrinkTables& t) {
  // The leaves are taken before any child count changes, so a parent whose
  // last child goes stays in use. They are collected ascending at the front
  // of the free list, cleared, then moved to its end, which is where handing
  // them back from the highest down would have put them: the lowest freed
  // code is handed out first.
  constexpr int kListSize = kShrinkCodes - kShrinkFirstFree;
  int count = 0;
  for (int code = kShrinkFirstFree; code < kShrinkCodes; ++code) {
    t.FreeList[count] = static_cast<uint16_t>(code);
    count += t.Children[code] == 0;
  }
  for (int i = 0; i < count; ++i) {
    const int code = t.FreeList[i];
    const int32_t parent = t.Parent[code];
    if (parent != kFreeEntry) --t.Children[parent];
    t.Parent[code] = kFreeEntry;
    t.Suffix[code] = 0;
  }
  std::memmove(t.FreeList + (kListSize - count), t.FreeList,
               static_cast<size_t>(count) * sizeof(t.FreeList[0]));
  t.NextFree = kShrinkCodes - count;
}

namespace {

void Unshrink(TDecoderState& s, TShrinkTables& t, TLegacyOutput& out) {
  ResetTables(t);
  TLegacyBitReader bits(s);
  int codeSize = kFirstCodeSize;

  int oldCode = bits.ReadBits(codeSize);
  if (oldCode < 0) Fail(s, ecBadBlock);
  uint8_t lead = static_cast<uint8_t>(oldCode);
  out.Put(lead);

  for (;;) {
    int code = bits.ReadBits(codeSize);
    if (code < 0) return;  // the end of the data
    if (code == kControlCode) {
      const int action = bits.ReadBits(codeSize);
      if (action == kControlWiden) {
        if (++codeSize > kMaxCodeSize) Fail(s, ecBadBlock);
      } else if (action == kControlPartialClear) {
        PartialClear(t);
      } else {
        Fail(s, ecBadBlock);
      }
      continue;
    }
    // Codes are at most 13 bits wide, so every code names a table entry.
    const int inCode = code;
    constexpr int kStackEnd = kShrinkStackSize + 1;
    int top = kStackEnd;
    if (code >= kShrinkFirstFree && t.Parent[code] == kFreeEntry) {
      t.Stack[--top] = lead;
      code = oldCode;
    }
    while (code >= kShrinkFirstFree) {
      if (top == kStackEnd - kShrinkStackSize) {
        out.Flush();
        Fail(s, ecStackOverflow);
      }
      t.Stack[--top] = t.Suffix[code];
      code = t.Parent[code];
      if (code == kFreeEntry) Fail(s, ecBadBlock);
    }
    lead = t.Suffix[code];
    t.Stack[--top] = lead;
    const int length = kStackEnd - top;
    if (length <= out.Free()) {
      // The whole string fits before the block end: no flush can fall inside.
      std::memcpy(out.Append(length), t.Stack + top, static_cast<size_t>(length));
      out.Commit();
    } else {
      for (int i = top; i < kStackEnd; ++i) out.Put(t.Stack[i]);
    }

    if (t.NextFree < kShrinkCodes) {
      const int added = t.FreeList[t.NextFree - kShrinkFirstFree];
      ++t.NextFree;
      t.Parent[added] = oldCode;
      t.Suffix[added] = lead;
      ++t.Children[oldCode];
    }
    oldCode = inCode;
  }
}

}  // namespace

void ExpandShrunk(TDecoderState& s, TShrinkTables& t) {
  TLegacyOutput out(s, t.Output);
  const TSyncOnExit sync([&out] { out.Sync(); });
  Unshrink(s, t, out);
}

void DecodeShrunk(TDecoderState& s) {
  const TScopedDecoder<TShrinkTables> tables(s);  // every part is set before it is read
  ExpandShrunk(s, *tables);
}

}  // namespace vlq
