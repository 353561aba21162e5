/*
 * Mutates zip archives by their structure for libFuzzer. Parse reads the bytes into an Archive
 * model: a prefix, entries with matching local and central records, a comment and Zip64 flags.
 * MutateModel makes one change to that model or picks a Lie. Write then serializes the model
 * again, recomputing every offset and size field, adding Zip64 fields where a value needs them and
 * applying the lie to the numbers it writes. MutateZip and CrossOverZip are the entry points; when
 * parsing fails or the result does not fit, they fall back to libFuzzer's byte mutation or a plain
 * byte splice.
 */
#include "ZipMutator.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "zip_writer.h"

// libFuzzer's own byte-level mutator: it changes `size` bytes in place, may grow them up to
// `maxSize`, and returns the new length.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace vlq::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Random = std::minstd_rand;

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;
// A 32-bit size or offset holding this value tells a reader that the real value sits in the Zip64
// extra field.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
// Caps the entries Parse reads and MutateModel's insertions, so one mutant's work stays bounded.
constexpr size_t kMaxEntries = 512;

// Little-endian reads over a byte span. Has checks `len <= n - at` only after `at <= n`, so `at +
// len` is never computed and cannot wrap; for example, with n=10, Has(8,4) fails. The U16/U32/U64
// reads check nothing, so each caller calls Has first.
struct Reader {
  const uint8_t* p;
  size_t n;
  bool Has(uint64_t at, uint64_t len) const { return at <= n && len <= n - at; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
  uint32_t U32(size_t at) const { return U16(at) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  uint64_t U64(size_t at) const { return U32(at) | static_cast<uint64_t>(U32(at + 4)) << 32; }
  Bytes Slice(size_t at, size_t len) const { return Bytes(p + at, p + at + len); }
};

// Appends little-endian; for example, Put32 of 0x12345678 appends the bytes 78 56 34 12.
void Put16(Bytes& b, uint64_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint64_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, (v >> 16) & 0xFFFF);
}
void Put64(Bytes& b, uint64_t v) {
  Put32(b, v & kMax32);
  Put32(b, v >> 32);
}
void PutBytes(Bytes& b, const Bytes& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// The tests' reference CRC, apart from the engine's, so a fault there cannot make its own mutants look right.
uint32_t Crc32(const Bytes& data) {
  return ReferenceCrc32(std::string(data.begin(), data.end()));
}

// The fields a local header and a central record share. Sizes are what the
// record says once its Zip64 field is folded in; the writer makes that field
// again whenever a size needs it.
struct Record {
  // These defaults also describe the "new.txt" entry MutateModel creates in an empty archive.
  uint16_t version = 20;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t unpacked = 0;
  Bytes name;
  Bytes extra;  // without the Zip64 field
};

struct Entry {
  Record local, central;
  uint16_t madeBy = 20;
  uint16_t disk = 0;
  uint16_t internalAttr = 0;
  uint32_t externalAttr = 0;
  Bytes comment;
  // Parse takes its length from the central packed size, clipped at the end of the file.
  Bytes data;  // between the local header and the descriptor
  bool descriptor = false;
  // Matters only when `descriptor` is set: whether the descriptor's optional signature is written.
  bool descriptorSig = true;
  bool zip64 = false;  // Zip64 fields even where the values fit
};

struct Archive {
  Bytes prefix;                  // before the first local header (a stub)
  // When false, Write counts offsets from the end of the prefix (base = prefix size) instead of
  // from byte 0.
  bool offsetsFromStart = true;  // offsets count from the file's start, not the prefix's end
  std::vector<Entry> entries;
  Bytes comment;
  bool zip64 = false;  // Zip64 end record and locator
};

// A deliberate inconsistency, applied while the archive is written.
struct Lie {
  // LocalOffset shifts one entry's offset in its central record; the other three shift the end
  // record's values. Count doubles as the number of kinds, which is how `rnd() % 4` picks one.
  enum Kind { LocalOffset, DirectoryOffset, DirectorySize, Count } kind;
  size_t entry;
  int64_t delta;
};

// Takes the Zip64 field out of `extra`, filling the values that are saturated.
void FoldZip64(const Reader& in, size_t at, size_t len, Bytes& extra, uint64_t& unpacked, uint64_t& packed,
               uint64_t* offset) {
  Bytes kept;
  size_t pos = at;
  const size_t end = at + len;
  while (pos + 4 <= end) {
    const uint16_t id = in.U16(pos), size = in.U16(pos + 2);
    if (pos + 4 + size > end) break;
    if (id == 1) {
      size_t q = pos + 4;
      auto take = [&](uint64_t& v) {
        if (v == kMax32 && q + 8 <= pos + 4 + size) v = in.U64(q), q += 8;
      };
      take(unpacked);
      take(packed);
      if (offset) take(*offset);
    } else {
      const Bytes field = in.Slice(pos, 4 + size);
      PutBytes(kept, field);
    }
    pos += 4 + size;
  }
  if (pos < end) PutBytes(kept, in.Slice(pos, end - pos));  // a torn last field stays as it was
  extra = std::move(kept);
}

// Fills only the fixed fields; the sizes are the 32-bit ones, and the caller folds Zip64 in
// afterwards. Returns false unless the fixed part, the name and the extra all fit in the input.
bool ReadRecord(const Reader& in, size_t at, bool central, Record& r) {
  const size_t fixed = central ? 46 : 30;
  const size_t o = central ? 2 : 0;  // central records have "version made by" first
  if (!in.Has(at, fixed)) return false;
  r.version = in.U16(at + 4 + o);
  r.flags = in.U16(at + 6 + o);
  r.method = in.U16(at + 8 + o);
  r.time = in.U16(at + 10 + o);
  r.date = in.U16(at + 12 + o);
  r.crc = in.U32(at + 14 + o);
  r.packed = in.U32(at + 18 + o);
  r.unpacked = in.U32(at + 22 + o);
  const size_t nameLen = in.U16(at + 26 + o), extraLen = in.U16(at + 28 + o);
  return in.Has(at + fixed, nameLen + extraLen);
}

// Any malformed central or local header rejects the whole input, which sends MutateZip to plain
// byte mutation. `base` lets an archive sit behind a stub, with its offsets counting from after
// the stub.
std::optional<Archive> Parse(const uint8_t* data, size_t size) {
  const Reader in{data, size};
  if (size < 22) return std::nullopt;
  size_t end = 0;
  bool found = false;
  // Scans backwards for the end record, starting at size-22 (the last place it fits), and goes no
  // farther back than 22+65535 bytes from the end, the longest a comment can make it. A match
  // counts only if its comment length fits the bytes that follow it.
  for (size_t pos = size - 22 + 1; pos-- > 0 && size - pos <= 22 + 65535;) {
    if (in.U32(pos) == kEndSig && in.U16(pos + 20) <= size - pos - 22) {
      end = pos;
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  Archive a;
  const size_t commentLen = in.U16(end + 20);
  a.comment = in.Slice(end + 22, commentLen);
  uint64_t count = in.U16(end + 10), dirSize = in.U32(end + 12), dirOffset = in.U32(end + 16);
  uint64_t dirEnd = end;
  // The Zip64 locator sits right before the end record; its 8 bytes at offset 8 are taken as the
  // position of the Zip64 end record in the file.
  if (end >= 20 && in.U32(end - 20) == kZip64LocatorSig) {
    const uint64_t at = in.U64(end - 20 + 8);
    if (in.Has(at, 56) && in.U32(at) == kZip64EndSig) {
      a.zip64 = true;
      count = in.U64(at + 32);
      dirSize = in.U64(at + 40);
      dirOffset = in.U64(at + 48);
      dirEnd = at;
    }
  }
  // Worked example: end record at 1000 with dirSize 200 gives dirStart 800; a dirOffset of 760
  // then gives base 40, a 40-byte stub.
  if (dirSize > dirEnd) return std::nullopt;
  const uint64_t dirStart = dirEnd - dirSize;
  if (dirOffset > dirStart) return std::nullopt;
  const uint64_t base = dirStart - dirOffset;  // where offset 0 lies in the file

  uint64_t firstLocal = dirStart;
  size_t pos = dirStart;
  // Entries past kMaxEntries are left out of the model, even when `count` says more.
  for (uint64_t i = 0; i < count && i < kMaxEntries; ++i) {
    if (!in.Has(pos, 46) || in.U32(pos) != kCentralSig) return std::nullopt;
    Entry e;
    if (!ReadRecord(in, pos, true, e.central)) return std::nullopt;
    e.madeBy = in.U16(pos + 4);
    const size_t nameLen = in.U16(pos + 28), extraLen = in.U16(pos + 30), commentLen2 = in.U16(pos + 32);
    if (!in.Has(pos + 46, nameLen + extraLen + commentLen2)) return std::nullopt;
    e.disk = in.U16(pos + 34);
    e.internalAttr = in.U16(pos + 36);
    e.externalAttr = in.U32(pos + 38);
    uint64_t offset = in.U32(pos + 42);
    // Remembers saturated central values, so Write emits Zip64 fields again even when the folded
    // values would fit.
    e.zip64 = e.central.packed == kMax32 || e.central.unpacked == kMax32 || offset == kMax32;
    e.central.name = in.Slice(pos + 46, nameLen);
    FoldZip64(in, pos + 46 + nameLen, extraLen, e.central.extra, e.central.unpacked, e.central.packed,
              &offset);
    e.comment = in.Slice(pos + 46 + nameLen + extraLen, commentLen2);
    pos += 46 + nameLen + extraLen + commentLen2;

    const uint64_t local = base + offset;
    // `local < base` catches `base + offset` wrapping past 2^64.
    if (local < base || !in.Has(local, 30) || in.U32(local) != kLocalSig) return std::nullopt;
    if (!ReadRecord(in, local, false, e.local)) return std::nullopt;
    const size_t localName = in.U16(local + 26), localExtra = in.U16(local + 28);
    e.local.name = in.Slice(local + 30, localName);
    FoldZip64(in, local + 30 + localName, localExtra, e.local.extra, e.local.unpacked, e.local.packed,
              nullptr);
    const uint64_t dataAt = local + 30 + localName + localExtra;
    // dataAt cannot pass `size`, since ReadRecord checked that the name and extra fit, so `size -
    // dataAt` does not underflow.
    const uint64_t dataLen = std::min<uint64_t>(e.central.packed, size - dataAt);
    e.data = in.Slice(dataAt, dataLen);
    e.descriptor = (e.local.flags & 8) != 0;
    // Only the presence of the optional signature is read; Write rebuilds the descriptor's
    // contents from the central fields.
    if (e.descriptor)
      e.descriptorSig = in.Has(dataAt + dataLen, 4) && in.U32(dataAt + dataLen) == kDescriptorSig;
    firstLocal = std::min(firstLocal, local);
    a.entries.push_back(std::move(e));
  }
  // The prefix is everything before the lowest local header. Bytes between entries or after their
  // data are not in the model and are not written again.
  a.prefix = in.Slice(0, firstLocal);
  a.offsetsFromStart = base == 0;
  return a;
}

// Zip64 field of a local header (both sizes) or a central record (both
// sizes and the offset).
Bytes Zip64Field(uint64_t unpacked, uint64_t packed, const uint64_t* offset) {
  Bytes f;
  Put16(f, 1);
  Put16(f, offset ? 24 : 16);
  Put64(f, unpacked);
  Put64(f, packed);
  if (offset) Put64(f, *offset);
  return f;
}

// Writes the fields from version through extra length, with no signature or madeBy. The lengths
// are clamped to 0xFFFF, matching the truncation in PutNameAndExtra.
void PutRecord(Bytes& out, const Record& r, bool z64, const Bytes& zip64Field) {
  Put16(out, r.version);
  Put16(out, r.flags);
  Put16(out, r.method);
  Put16(out, r.time);
  Put16(out, r.date);
  Put32(out, r.crc);
  Put32(out, z64 ? kMax32 : r.packed);
  Put32(out, z64 ? kMax32 : r.unpacked);
  Put16(out, std::min<size_t>(r.name.size(), 0xFFFF));
  Put16(out, std::min<size_t>(r.extra.size() + zip64Field.size(), 0xFFFF));
}

// The Zip64 field goes first, then the other extra fields, and the whole extra is cut to 0xFFFF
// bytes so it matches the length PutRecord wrote.
void PutNameAndExtra(Bytes& out, const Record& r, const Bytes& zip64Field) {
  out.insert(out.end(), r.name.begin(), r.name.begin() + std::min<size_t>(r.name.size(), 0xFFFF));
  Bytes extra = zip64Field;
  PutBytes(extra, r.extra);
  extra.resize(std::min<size_t>(extra.size(), 0xFFFF));
  PutBytes(out, extra);
}

// Uses >= because kMax32 itself already means "see Zip64".
bool Big(uint64_t v) {
  return v >= kMax32;
}

// First pass: writes the local headers, data and descriptors, recording offsets relative to base.
// Second pass: writes the central records, then an optional Zip64 end record and locator, then the
// end record. A lie changes only a written number, never the layout.
Bytes Write(const Archive& a, const std::optional<Lie>& lie) {
  Bytes out = a.prefix;
  const uint64_t base = a.offsetsFromStart ? 0 : a.prefix.size();
  std::vector<uint64_t> offsets;
  for (const Entry& e : a.entries) {
    offsets.push_back(out.size() - base);
    const bool z64 = e.zip64 || Big(e.local.packed) || Big(e.local.unpacked);
    const Bytes field = z64 ? Zip64Field(e.local.unpacked, e.local.packed, nullptr) : Bytes{};
    Put32(out, kLocalSig);
    PutRecord(out, e.local, z64, field);
    PutNameAndExtra(out, e.local, field);
    PutBytes(out, e.data);
    if (e.descriptor) {
      if (e.descriptorSig) Put32(out, kDescriptorSig);
      Put32(out, e.central.crc);
      // The descriptor has 8-byte sizes exactly when its local header got a Zip64 field.
      if (z64) {
        Put64(out, e.central.packed);
        Put64(out, e.central.unpacked);
      } else {
        Put32(out, e.central.packed);
        Put32(out, e.central.unpacked);
      }
    }
  }
  const uint64_t dirOffset = out.size() - base;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const Entry& e = a.entries[i];
    uint64_t offset = offsets[i];
    // The lied offset also decides Zip64; for example, a delta of -1 on offset 0 wraps to 2^64-1,
    // so Big forces a Zip64 field.
    if (lie && lie->kind == Lie::LocalOffset && lie->entry == i) offset += lie->delta;
    const bool z64 = e.zip64 || Big(e.central.packed) || Big(e.central.unpacked) || Big(offset);
    const Bytes field = z64 ? Zip64Field(e.central.unpacked, e.central.packed, &offset) : Bytes{};
    Put32(out, kCentralSig);
    Put16(out, e.madeBy);
    PutRecord(out, e.central, z64, field);
    Put16(out, std::min<size_t>(e.comment.size(), 0xFFFF));
    Put16(out, e.disk);
    Put16(out, e.internalAttr);
    Put32(out, e.externalAttr);
    Put32(out, z64 ? kMax32 : offset);
    PutNameAndExtra(out, e.central, field);
    out.insert(out.end(), e.comment.begin(), e.comment.begin() + std::min<size_t>(e.comment.size(), 0xFFFF));
  }
  uint64_t dirSize = out.size() - base - dirOffset;
  uint64_t count = a.entries.size();
  uint64_t writtenOffset = dirOffset;
  if (lie && lie->kind == Lie::DirectoryOffset) writtenOffset += lie->delta;
  if (lie && lie->kind == Lie::DirectorySize) dirSize += lie->delta;
  if (lie && lie->kind == Lie::Count) count += lie->delta;
  // A count of 0xFFFF or more needs Zip64, because 0xFFFF in the end record itself means "see
  // Zip64".
  const bool z64 = a.zip64 || count >= 0xFFFF || Big(writtenOffset) || Big(dirSize);
  if (z64) {
    // Like the other offsets, `at` counts from base.
    const uint64_t at = out.size() - base;
    Put32(out, kZip64EndSig);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, count);
    Put64(out, count);
    Put64(out, dirSize);
    Put64(out, writtenOffset);
    Put32(out, kZip64LocatorSig);
    Put32(out, 0);
    Put64(out, at);
    Put32(out, 1);
  }
  Put32(out, kEndSig);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, z64 ? 0xFFFF : count);
  Put16(out, z64 ? 0xFFFF : count);
  Put32(out, z64 ? kMax32 : dirSize);
  Put32(out, z64 ? kMax32 : writtenOffset);
  Put16(out, std::min<size_t>(a.comment.size(), 0xFFFF));
  out.insert(out.end(), a.comment.begin(), a.comment.begin() + std::min<size_t>(a.comment.size(), 0xFFFF));
  return out;
}

// libFuzzer's byte mutation of one field, within `room` extra bytes.
void MutateBytes(Bytes& b, size_t room) {
  const size_t size = b.size();
  b.resize(size + room);
  b.resize(LLVMFuzzerMutate(b.data(), size, b.size()));
}

template <typename T>
const T& Pick(Random& rnd, const std::vector<T>& choices) {
  return choices[rnd() % choices.size()];
}

// Returns one past or one before the actual size, a multiple of it (which can wrap past 2^64), or
// a boundary value near the 16-, 32- and 64-bit limits. For example, actual 10 with a multiplier
// of 5 gives 50.
uint64_t InterestingSize(Random& rnd, uint64_t actual) {
  static const std::vector<uint64_t> fixed = {0,
                                              1,
                                              2,
                                              0x7FFF,
                                              0x8000,
                                              0xFFFF,
                                              0x10000,
                                              0x7FFFFFFF,
                                              0x80000000,
                                              0xFFFFFFFE,
                                              kMax32,
                                              0x100000000,
                                              0x7FFFFFFFFFFFFFFF,
                                              0xFFFFFFFFFFFFFFFF};
  switch (rnd() % 4) {
    case 0:
      return actual + 1;
    case 1:
      return actual ? actual - 1 : 0;
    case 2:
      return actual * (2 + rnd() % 1000);
    default:
      return Pick(rnd, fixed);
  }
}

// The string's bytes without its terminator.
Bytes Text(const char* s) {
  return Bytes(s, s + std::strlen(s));
}

// One change to the model; false when it did not apply. `lie` is set for an
// inconsistency the writer is to make.
bool MutateModel(Archive& a, Random& rnd, size_t room, std::optional<Lie>& lie) {
  if (a.entries.empty()) {
    Entry e;
    e.local.name = e.central.name = Text("new.txt");
    a.entries.push_back(e);
  }
  Entry& e = a.entries[rnd() % a.entries.size()];
  const bool both = rnd() % 4 != 0;  // else only one of local and central: they disagree
  Record& one = rnd() % 2 ? e.local : e.central;
  auto each = [&](auto&& f) {
    if (both) {
      f(e.local);
      f(e.central);
    } else {
      f(one);
    }
  };
  switch (rnd() % 16) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4: {
      // The entry's data, behind headers that agree with it: what the decoders see.
      MutateBytes(e.data, std::min<size_t>(room, e.data.size() + 64));
      // In one case in eight the old sizes stay, so the headers no longer match the data.
      if (rnd() % 8 == 0) return true;  // the sizes left as they were
      e.local.packed = e.central.packed = e.data.size();
      // Only for stored, unencrypted entries (method 0, flag bit 0 clear) are the data the
      // contents, so that the unpacked size and the CRC can be recomputed.
      if (e.local.method == 0 && e.central.method == 0 && (e.local.flags & 1) == 0) {
        e.local.unpacked = e.central.unpacked = e.data.size();
        e.local.crc = e.central.crc = Crc32(e.data);
      }
      return true;
    }
    case 5: {
      static const std::vector<uint16_t> methods = {0,  1,  2,  3,  4,  5,  6,  8,  9,
                                                    10, 12, 14, 19, 95, 96, 97, 98, 99};
      const uint16_t m = rnd() % 8 ? Pick(rnd, methods) : static_cast<uint16_t>(rnd());
      each([&](Record& r) { r.method = m; });
      return true;
    }
    case 6: {
      static const std::vector<int> bits = {0, 1, 2, 3, 4, 5, 6, 11, 13};
      // In three cases out of four the bit comes from the list; otherwise it is any of the 16.
      const uint16_t bit = static_cast<uint16_t>(1u << (rnd() % 4 ? Pick(rnd, bits) : rnd() % 16));
      each([&](Record& r) { r.flags ^= bit; });
      // Descriptor presence follows bit 3 only when both records changed; a one-sided flip leaves
      // the flag and the layout at odds.
      if (bit == 8 && both) e.descriptor = (e.local.flags & 8) != 0;
      return true;
    }
    case 7: {
      const bool packed = rnd() % 2;
      // Bases packed on the real data length and unpacked on the chosen record's value.
      const uint64_t v = InterestingSize(rnd, packed ? e.data.size() : one.unpacked);
      each([&](Record& r) { (packed ? r.packed : r.unpacked) = v; });
      return true;
    }
    case 8: {
      const uint32_t crc = rnd() % 2 ? Crc32(e.data) : static_cast<uint32_t>(rnd());
      each([&](Record& r) { r.crc = crc; });
      return true;
    }
    case 9: {
      static const std::vector<const char*> names = {"../up.txt",
                                                     "a/../../up.txt",
                                                     "/abs.txt",
                                                     "C:\\drive.txt",
                                                     "C:rel.txt",
                                                     "dir/",
                                                     "dir\\",
                                                     "a\\b\\c.txt",
                                                     "",
                                                     ".",
                                                     "..",
                                                     "a/./b",
                                                     "CON",
                                                     "x:y",
                                                     " ",
                                                     "a//b",
                                                     "\\\\srv\\share\\f",
                                                     "nested/deeper/deepest/f.txt"};
      Bytes name = e.central.name;
      if (rnd() % 2)
        name = Text(Pick(rnd, names));
      else
        MutateBytes(name, 64);
      each([&](Record& r) { r.name = name; });
      return true;
    }
    case 10: {
      Bytes& extra = one.extra;
      if (rnd() % 3 == 0) {
        extra.clear();
      } else if (rnd() % 2) {
        static const std::vector<uint16_t> ids = {0x0001, 0x000a, 0x5455, 0x7075, 0x7875, 0x9901, 0x0017};
        Bytes content(rnd() % 40);
        for (uint8_t& b : content) b = static_cast<uint8_t>(rnd());
        Put16(extra, Pick(rnd, ids));
        Put16(extra, content.size());
        PutBytes(extra, content);
      } else {
        MutateBytes(extra, 64);
      }
      return true;
    }
    case 11: {
      // Another entry's data and the fields that describe it.
      const Entry& other = a.entries[rnd() % a.entries.size()];
      // Copied first because `other` may be `e` itself.
      const Bytes data = other.data;
      const Record local = other.local, central = other.central;
      e.data = data;
      for (Record* r : {&e.local, &e.central}) {
        const Record& from = r == &e.local ? local : central;
        r->method = from.method;
        r->flags = from.flags;
        r->crc = from.crc;
        r->packed = from.packed;
        r->unpacked = from.unpacked;
      }
      e.descriptor = other.descriptor;
      return true;
    }
    case 12: {
      const size_t i = rnd() % a.entries.size(), j = rnd() % a.entries.size();
      switch (rnd() % 3) {
        case 0:
          // The only case where MutateModel reports that nothing applied.
          if (a.entries.size() >= kMaxEntries) return false;
          a.entries.insert(a.entries.begin() + i, a.entries[j]);
          return true;
        case 1:
          // May empty the archive; the next call then adds "new.txt".
          a.entries.erase(a.entries.begin() + i);
          return true;
        default:
          std::swap(a.entries[i], a.entries[j]);
          return true;
      }
    }
    case 13: {
      switch (rnd() % 6) {
        case 0:
          e.zip64 = !e.zip64;
          break;
        case 1:
          a.zip64 = !a.zip64;
          break;
        case 2:
          e.descriptorSig = !e.descriptorSig;
          break;
        case 3:
          e.descriptor = !e.descriptor;
          break;
        case 4:
          e.externalAttr = static_cast<uint32_t>(rnd());
          e.madeBy = static_cast<uint16_t>(rnd() % 2 ? (3 << 8 | 30) : rnd());
          break;
        default:
          e.disk = static_cast<uint16_t>(rnd() % 3);
          one.version = static_cast<uint16_t>(rnd() % 2 ? 45 : rnd());
          one.time = static_cast<uint16_t>(rnd());
          one.date = static_cast<uint16_t>(rnd());
          break;
      }
      return true;
    }
    case 14: {
      switch (rnd() % 3) {
        case 0:
          MutateBytes(a.comment, 64);
          break;
        case 1:
          MutateBytes(e.comment, 64);
          break;
        default:
          MutateBytes(a.prefix, 64);
          // Flipping this changes base in Write, so every written offset moves by the prefix
          // length.
          if (rnd() % 2) a.offsetsFromStart = !a.offsetsFromStart;
          break;
      }
      return true;
    }
    default: {
      static const std::vector<int64_t> deltas = {-1, 1, -4, 4, -30, 30, -46, 46, 0x10000, -0x10000};
      // A delta from the list, or in one case in four a random signed 32-bit value.
      const int64_t delta = rnd() % 4 ? Pick(rnd, deltas) : static_cast<int32_t>(rnd());
      // The entry index comes from e's position in the vector; only LocalOffset uses it.
      lie = Lie{static_cast<Lie::Kind>(rnd() % 4), static_cast<size_t>(&e - a.entries.data()), delta};
      return true;
    }
  }
}

}  // namespace

size_t MutateZip(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  Random rnd(seed);
  // One call in ten skips parsing, so plain byte mutation still runs on zip inputs.
  std::optional<Archive> parsed = rnd() % 10 ? Parse(data, size) : std::nullopt;
  if (!parsed) return LLVMFuzzerMutate(data, size, maxSize);
  for (int attempt = 0; attempt < 4; ++attempt) {
    Archive a = *parsed;
    std::optional<Lie> lie;
    const size_t room = maxSize > size ? maxSize - size : 0;
    // Usually 1 change; in one case in four, 1 to 3.
    const int changes = 1 + (rnd() % 4 == 0 ? static_cast<int>(rnd() % 3) : 0);
    bool changed = false;
    for (int i = 0; i < changes; ++i) changed |= MutateModel(a, rnd, room, lie);
    if (!changed) continue;
    const Bytes out = Write(a, lie);
    // A mutant that is too large or empty costs an attempt; after four failed attempts, the byte
    // mutator runs instead, and `data` is written only on success.
    if (out.size() > maxSize || out.empty()) continue;
    std::memcpy(data, out.data(), out.size());
    return out.size();
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}

// When both inputs parse and the second has entries, the result keeps the first k entries of the
// first (k from 0 to all) followed by a contiguous run of the second, written with no lie.
// Otherwise it splices bytes.
size_t CrossOverZip(const uint8_t* a, size_t sizeA, const uint8_t* b, size_t sizeB, uint8_t* out,
                    size_t maxOutSize, unsigned int seed, bool asArchives) {
  Random rnd(seed);
  std::optional<Archive> first = asArchives ? Parse(a, sizeA) : std::nullopt;
  std::optional<Archive> second = asArchives ? Parse(b, sizeB) : std::nullopt;
  if (first && second && !second->entries.empty()) {
    // Some entries of the first, then some of the second.
    Archive mixed = *first;
    mixed.entries.resize(rnd() % (first->entries.size() + 1));
    const size_t from = rnd() % second->entries.size();
    // `count` ranges from 1 to what remains after `from`, so the run stays inside the second
    // archive.
    const size_t count = 1 + rnd() % (second->entries.size() - from);
    mixed.entries.insert(mixed.entries.end(), second->entries.begin() + from,
                         second->entries.begin() + from + count);
    if (mixed.entries.size() <= kMaxEntries) {
      const Bytes bytes = Write(mixed, std::nullopt);
      if (bytes.size() <= maxOutSize) {
        std::memcpy(out, bytes.data(), bytes.size());
        return bytes.size();
      }
    }
  }
  // The head of one, the tail of the other.
  const size_t head = std::min(maxOutSize, sizeA ? rnd() % (sizeA + 1) : 0);
  std::memcpy(out, a, head);
  const size_t tailStart = sizeB ? rnd() % (sizeB + 1) : 0;
  const size_t tail = std::min(maxOutSize - head, sizeB - tailStart);
  std::memcpy(out + head, b + tailStart, tail);
  return head + tail;
}

}  // namespace vlq::test
