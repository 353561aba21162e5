// The tests' own ZIP writer, with the reference CRC-32 and traditional cipher
// it needs. Written from the record tables of the ZIP application note and
// sharing nothing with the engine (not its record structs, CRC or cipher), so
// an offset or checksum mistake in the engine shows as a disagreement instead
// of cancelling out against the same mistake here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlq::test {

// CRC-32 of ZIP, bit by bit from the definition. The step takes and returns
// the running value as the cipher's keys hold it (not inverted at the ends).
uint32_t ReferenceCrc32Step(uint32_t crc, uint8_t byte);
uint32_t ReferenceCrc32(const std::string& bytes);

// Raw deflate of `data` in stored blocks of at most 65 535 bytes, so tests
// make deflated entries of any size, with block edges they can count on,
// without a compressor.
std::string DeflateStoredBlocks(const std::string& data);

// The traditional ZIP cipher, bit by bit from the application note.
class ReferenceCipher {
 public:
  explicit ReferenceCipher(const std::string& password);
  uint8_t Encrypt(uint8_t plain);
  uint8_t Decrypt(uint8_t cipher);
  uint32_t key[3];

 private:
  void Update(uint8_t plain);
};

// An encrypted entry's stored bytes: the 12-byte header (eleven filler bytes
// drawn from seed, then checkByte) and the data, enciphered with password.
std::string EncryptTraditional(const std::string& data, const std::string& password, uint8_t checkByte,
                               uint32_t seed = 1);

// 15 June 2021, 12:30:00 as a DOS date-time (date in the high half).
inline constexpr uint32_t kSampleDosDateTime =
    (((2021u - 1980u) << 9 | 6u << 5 | 15u) << 16) | (12u << 11 | 30u << 5);

struct TestEntry {
  std::string name;     // as stored ("/" separators allowed)
  std::string data;     // uncompressed bytes
  uint16_t method = 0;  // 0 stored; any other value stores `packed` under that method
  std::string packed;   // the data as stored when method != 0
  uint16_t flags = 0;
  uint32_t externalAttr = 0x20;
  uint32_t dosDateTime = kSampleDosDateTime;
  bool dataDescriptor = false;       // bit 3: zero CRC and sizes locally, a signed descriptor after the data
  bool breakLocalSignature = false;  // overwrite the local header's signature
  int64_t recordedOffset = -1;       // >= 0: the central header's local-header offset, whatever is there
  int64_t declaredSize = -1;         // >= 0: the uncompressed size both headers declare
  // When set (even to ""), the stored bytes are enciphered with it (flag bit 0
  // set, a 12-byte header in front whose check byte follows flag bit 3).
  std::optional<std::string> password;
  uint32_t headerSeed = 1;  // picks the header's eleven filler bytes
  // Further lies, each written only where named.
  std::optional<uint32_t> declaredCrc;   // the CRC both headers (and the descriptor) declare
  std::optional<std::string> localName;  // the local header's name, when it differs from the central one
  uint16_t localOnlyFlags = 0;           // flag bits the local header has and the central one lacks
};

struct TestArchive {
  std::vector<TestEntry> entries;
  std::string prefix;              // bytes before the first local header
  bool offsetsCountPrefix = true;  // false: recorded offsets ignore the prefix (a stub added later)
  std::string comment;
  // Every size and offset field holds the Zip64 marker, with the values in
  // Zip64 extra fields and the directory's place in a Zip64 end record.
  bool zip64 = false;
};

// Where BuildZip put things, as offsets in the bytes it returned.
struct ZipLayout {
  std::vector<size_t> localHeaders;
  size_t centralDirectory = 0;
  size_t endRecord = 0;
};

std::string BuildZip(const TestArchive& archive, ZipLayout* layout = nullptr);

// The bytes of one local header with its name and data, as BuildZip writes them.
std::string LocalRecord(const TestEntry& entry);

}  // namespace vlq::test
