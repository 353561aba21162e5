/*
 * Builds ZIP archives byte by byte for the tests, together with the CRC-32, the traditional cipher
 * and the stored-block deflate they need. Put16, Put32 and Put64 append the little-endian fields
 * from which every record is assembled. BuildZip walks the entries once. It appends each local
 * record to the output while collecting the matching central header in a separate string, then
 * appends that directory, an optional Zip64 end record with its locator, and the end record.
 * ZipLayout reports where each of these landed. Encryption runs before any size is written, so
 * recorded sizes include the 12-byte header, and LocalRecord reuses BuildZip and cuts out its
 * first record.
 */
#include "zip_writer.h"

#include <algorithm>
#include <initializer_list>

namespace vlq::test {

namespace {

// Little-endian: 0x1234 appends 0x34 then 0x12, and any bits above 16 are dropped.
void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}

// Written into a 32-bit size or offset field when the real value is carried in a Zip64 extra block
// instead.
constexpr uint32_t kMarker = 0xFFFFFFFFu;

// A Zip64 extended-information block holding the given values in order.
std::string Zip64Block(std::initializer_list<uint64_t> values) {
  std::string block;
  Put16(block, 0x0001);
  // The data size counts only the values, 8 bytes each, and not the 4-byte ID and size fields, so
  // two values give 16 and a 20-byte block.
  Put16(block, static_cast<uint32_t>(values.size() * 8));
  for (uint64_t v : values) Put64(block, v);
  return block;
}

uint8_t StreamByte(const uint32_t key[3]) {
  // Only the low 16 bits of the third key matter; bits 8 to 15 of the product of t and t^1 become
  // the keystream byte.
  const uint16_t t = static_cast<uint16_t>(key[2] | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1u)) >> 8);
}

}  // namespace

// Reflected polynomial, one bit per pass, with no inversion at either end, so the cipher can run
// its keys through it directly.
uint32_t ReferenceCrc32Step(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

uint32_t ReferenceCrc32(const std::string& bytes) {
  // Starts at all ones and inverts at the end, which is the usual CRC-32 framing; an empty string
  // gives 0.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) crc = ReferenceCrc32Step(crc, c);
  return crc ^ 0xFFFFFFFFu;
}

std::string DeflateStoredBlocks(const std::string& data) {
  std::string out;
  size_t pos = 0;
  // A do-while, so that empty data still yields one final block of length 0. For example, 70 000
  // bytes give a 65 535-byte block with BFINAL 0 and then a 4 465-byte block with BFINAL 1.
  do {
    const size_t n = std::min<size_t>(data.size() - pos, 0xFFFF);
    // The 3-bit block header takes one whole byte, the rest of it padding, because a stored
    // block's length fields start at the next byte boundary.
    out += static_cast<char>(pos + n == data.size() ? 1 : 0);  // BFINAL, BTYPE 00
    Put16(out, static_cast<uint32_t>(n));
    // NLEN is the one's complement of LEN, which a decoder compares against LEN.
    Put16(out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  return out;
}

ReferenceCipher::ReferenceCipher(const std::string& password) : key{0x12345678u, 0x23456789u, 0x34567890u} {
  // The password goes through Update before any byte is enciphered; an empty password leaves the
  // starting keys as they are.
  for (unsigned char c : password) Update(c);
}

void ReferenceCipher::Update(uint8_t plain) {
  key[0] = ReferenceCrc32Step(key[0], plain);
  // Unsigned arithmetic wraps modulo 2^32.
  key[1] = (key[1] + (key[0] & 0xFF)) * 134775813u + 1;
  key[2] = ReferenceCrc32Step(key[2], static_cast<uint8_t>(key[1] >> 24));
}

uint8_t ReferenceCipher::Encrypt(uint8_t plain) {
  const uint8_t out = plain ^ StreamByte(key);
  // The keys advance on the plaintext byte in both Encrypt and Decrypt, so a decryptor holding the
  // same password stays in step.
  Update(plain);
  return out;
}

uint8_t ReferenceCipher::Decrypt(uint8_t cipher) {
  const uint8_t plain = cipher ^ StreamByte(key);
  Update(plain);
  return plain;
}

std::string EncryptTraditional(const std::string& data, const std::string& password, uint8_t checkByte,
                               uint32_t seed) {
  std::string plain;
  // Eleven filler bytes come from a linear congruential generator, each being bits 16 to 23 of the
  // new seed after the char cast, so the same seed always gives the same header.
  for (int i = 0; i < 11; ++i) {
    seed = seed * 1103515245u + 12345u;
    plain += static_cast<char>(seed >> 16);
  }
  plain += static_cast<char>(checkByte);
  plain += data;
  ReferenceCipher cipher(password);
  // Header and data run through one cipher, so the data's keystream depends on the header bytes
  // before it; the result is 12 bytes longer than data.
  for (char& c : plain) c = static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(c)));
  return plain;
}

std::string BuildZip(const TestArchive& archive, ZipLayout* layout) {
  ZipLayout where;
  std::string out = archive.prefix;
  // When offsetsCountPrefix is false, recorded offsets are measured from the end of the prefix, as
  // though the prefix had been added later.
  const uint32_t base = archive.offsetsCountPrefix ? 0 : static_cast<uint32_t>(archive.prefix.size());
  std::string central;
  for (const TestEntry& e : archive.entries) {
    std::string stored = e.method == 0 ? e.data : e.packed;
    const uint32_t crc = e.declaredCrc ? *e.declaredCrc : ReferenceCrc32(e.data);
    uint16_t flags = static_cast<uint16_t>(e.flags | (e.dataDescriptor ? 0x0008 : 0));
    if (e.password) {
      flags |= 0x0001;
      // With bit 3 set, the check byte is the high byte of the DOS time (the low half of
      // dosDateTime); otherwise it is the CRC's top byte.
      const uint8_t check =
          (flags & 0x0008) ? static_cast<uint8_t>(e.dosDateTime >> 8) : static_cast<uint8_t>(crc >> 24);
      // Encrypted before any size is taken, so stored.size() below includes the 12-byte header.
      stored = EncryptTraditional(stored, *e.password, check, e.headerSeed);
    }
    where.localHeaders.push_back(out.size());
    // A non-negative recordedOffset lets a test point the central header anywhere at all.
    const uint32_t offset = e.recordedOffset >= 0 ? static_cast<uint32_t>(e.recordedOffset)
                                                  : static_cast<uint32_t>(out.size()) - base;
    const uint32_t declared =
        e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize) : static_cast<uint32_t>(e.data.size());
    const std::string& localName = e.localName ? *e.localName : e.name;

    // Local header.
    Put32(out, e.breakLocalSignature ? 0x58585858u : 0x04034B50u);
    Put16(out, 20);  // version needed
    Put16(out, flags | e.localOnlyFlags);
    Put16(out, e.method);
    Put16(out, e.dosDateTime & 0xFFFF);  // time
    Put16(out, e.dosDateTime >> 16);     // date
    // The local Zip64 block holds the uncompressed size and then the compressed size; the central
    // block adds the offset as a third value.
    const std::string localExtra = archive.zip64 ? Zip64Block({declared, stored.size()}) : std::string();
    // With a data descriptor, CRC and both sizes are zero here and appear only after the data.
    Put32(out, e.dataDescriptor ? 0 : crc);
    Put32(out, e.dataDescriptor ? 0 : archive.zip64 ? kMarker : static_cast<uint32_t>(stored.size()));
    Put32(out, e.dataDescriptor ? 0 : archive.zip64 ? kMarker : declared);
    Put16(out, static_cast<uint32_t>(localName.size()));
    Put16(out, static_cast<uint32_t>(localExtra.size()));
    out += localName;
    out += localExtra;
    out += stored;
    if (e.dataDescriptor) {
      Put32(out, 0x08074B50u);
      Put32(out, crc);
      Put32(out, static_cast<uint32_t>(stored.size()));
      Put32(out, declared);
    }

    // Central header.
    Put32(central, 0x02014B50u);
    Put16(central, 20);  // version made by
    Put16(central, 20);  // version needed
    // The central flags leave out localOnlyFlags, so a test can make the two headers disagree.
    Put16(central, flags);
    Put16(central, e.method);
    Put16(central, e.dosDateTime & 0xFFFF);
    Put16(central, e.dosDateTime >> 16);
    const std::string centralExtra =
        archive.zip64 ? Zip64Block({declared, stored.size(), offset}) : std::string();
    Put32(central, crc);
    Put32(central, archive.zip64 ? kMarker : static_cast<uint32_t>(stored.size()));
    Put32(central, archive.zip64 ? kMarker : declared);
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, static_cast<uint32_t>(centralExtra.size()));
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk number start
    Put16(central, 0);  // internal attributes
    Put32(central, e.externalAttr);
    Put32(central, archive.zip64 ? kMarker : offset);
    central += e.name;
    central += centralExtra;
  }
  where.centralDirectory = out.size();
  // Relative to base, like the entry offsets, while where.centralDirectory above is absolute.
  const uint32_t centralOffset = static_cast<uint32_t>(out.size()) - base;
  out += central;
  if (archive.zip64) {
    const uint64_t recordOffset = out.size() - base;
    Put32(out, 0x06064B50u);  // Zip64 end record
    // 44 counts the fields that follow up to the directory offset: 2+2+4+4+8+8+8+8.
    Put64(out, 44);           // size of the rest
    Put16(out, 45);           // version made by
    Put16(out, 45);           // version needed
    Put32(out, 0);            // this disk
    Put32(out, 0);            // disk of the directory
    Put64(out, archive.entries.size());
    Put64(out, archive.entries.size());
    Put64(out, central.size());
    Put64(out, centralOffset);
    Put32(out, 0x07064B50u);  // locator
    Put32(out, 0);
    Put64(out, recordOffset);
    Put32(out, 1);
  }
  where.endRecord = out.size();
  Put32(out, 0x06054B50u);
  Put16(out, 0);
  Put16(out, 0);
  // The 0xFFFF counts and the markers below leave the real counts, size and offset to the Zip64
  // end record.
  Put16(out, archive.zip64 ? 0xFFFF : static_cast<uint32_t>(archive.entries.size()));
  Put16(out, archive.zip64 ? 0xFFFF : static_cast<uint32_t>(archive.entries.size()));
  Put32(out, archive.zip64 ? kMarker : static_cast<uint32_t>(central.size()));
  Put32(out, archive.zip64 ? kMarker : centralOffset);
  Put16(out, static_cast<uint32_t>(archive.comment.size()));
  out += archive.comment;
  // The layout is written only once the whole archive is complete, and only when a pointer was
  // given.
  if (layout) *layout = std::move(where);
  return out;
}

std::string LocalRecord(const TestEntry& entry) {
  TestEntry e = entry;
  // Reset so that the offset is computed; it only reaches the central header, which is cut off
  // anyway.
  e.recordedOffset = -1;
  const std::string zip = BuildZip({{e}});
  const std::string& stored = e.method == 0 ? e.data : e.packed;
  const size_t header = e.password ? 12 : 0;  // the encryption header
  const size_t name = e.localName ? e.localName->size() : e.name.size();
  // 30 is the fixed local-header length. No extra field is counted because this archive is never
  // Zip64, and a data descriptor falls outside the cut. "a.txt" with 3 stored bytes gives 38.
  return zip.substr(0, 30 + name + header + stored.size());
}

}  // namespace vlq::test
