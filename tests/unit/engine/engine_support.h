// Test support for the extraction engine: a small ZIP writer, a scratch
// folder in Windows path syntax, and an event recorder.
//
// The writer is deliberately independent of the engine (its own bitwise
// CRC-32, its own record layout), so a fault in the engine's parsing or CRC
// shows as a disagreement rather than cancelling out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vlqUnZIP.h"

namespace vlq::test {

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
};

// Raw deflate of `data` in stored blocks (no compression), so tests can make
// deflated entries of any size without a compressor.
std::string DeflateStoredBlocks(const std::string& data);

// The bytes of one local header with its name and data, as BuildZip writes them.
std::string LocalRecord(const TestEntry& entry);

struct TestArchive {
  std::vector<TestEntry> entries;
  std::string prefix;              // bytes before the first local header
  bool offsetsCountPrefix = true;  // false: recorded offsets ignore the prefix (a stub added later)
  std::string comment;
  // Every size and offset field holds the Zip64 marker, with the values in
  // Zip64 extra fields and the directory's place in a Zip64 end record.
  bool zip64 = false;
};

// Bitwise CRC-32 of ZIP, written from the definition.
uint32_t ReferenceCrc32(const std::string& bytes);

std::string BuildZip(const TestArchive& archive);

// The traditional ZIP cipher written from the application note, bit by bit,
// sharing nothing with the engine's: a mistake in either shows as a
// disagreement.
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

// The same bytes the engine builds its paths from, as a native path for std::filesystem.
std::string NativePath(const std::string& windowsPath);
// The inverse: a native path as the engine names it.
std::string WindowsPath(const std::string& nativePath);

void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string ReadFileBytes(const std::string& path);  // "" when missing
bool PathExists(const std::string& path);

// Every regular file below a folder, as paths relative to it with "\" separators, sorted.
std::vector<std::string> ListFiles(const std::string& folder);

// A fresh folder below the system's temporary folder, removed with its
// contents at destruction. Path() ends with "\".
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// A password other than the entry's own whose deciphered check byte still
// agrees, so the entry is accepted and its data deciphered into garbage.
std::string PasswordPassingTheCheck(const TestEntry& entry);

// Writes `archive` as folder\test.zip, points the component at it with every
// entry selected, and returns the extraction folder it set (folder\out\).
std::string PrepareExtraction(vlq::TUnZIP& zip, const ScratchDir& folder, const TestArchive& archive);

// Assigns every event of a component and records each call as one line,
// e.g. "OnBegin <FN> 1", "OnProgress 100 25", "OnError <FN> 25109".
struct EventLog {
  std::vector<std::string> lines;
  // Answers the recorder gives.
  vlq::TOverwriteMode fileExistsAnswer = vlq::omOverwrite;
  bool corruptHeaderCancel = false;
  std::string renameTo;  // non-empty: OnRenameCompressedFile answers it

  // Assigns the named events. "all" assigns every one except OnGetPassword
  // and the disk events, which change behaviour merely by being assigned, and
  // OnElapsedTime, which has to be named.
  void Attach(vlq::TUnZIP& zip, const std::vector<std::string>& events = {"all"});
  // The lines of one event kind, in order.
  std::vector<std::string> Only(const std::string& event) const;
};

}  // namespace vlq::test
