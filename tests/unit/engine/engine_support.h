// Test support for the extraction engine: a scratch folder in Windows path
// syntax, files in and out, and an event recorder. Archives come from the
// tests' own writer (tests/support).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vlqUnZIP.h"
#include "zip_writer.h"

namespace vlq::test {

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
// The same with the archive's bytes as given, for archives damaged after writing.
std::string PrepareExtractionOfBytes(vlq::TUnZIP& zip, const ScratchDir& folder, const std::string& bytes);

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
