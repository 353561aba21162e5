/*
 * Implements the engine tests' helpers: byte-exact file reading and writing through the platform
 * layer, conversion between the engine's Windows-syntax paths and native paths, a self-removing
 * scratch folder, archive setup for a TUnZIP, and a recorder of its events. A test creates a
 * ScratchDir, hands it to PrepareExtraction, which builds the archive with BuildZip and writes it
 * as test.zip, then attaches an EventLog, calls Extract and compares the recorded lines. Every
 * handler Attach installs captures the EventLog by pointer, so the log must outlive each Extract
 * that raises those handlers.
 */
#include "engine_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform.h"
#ifndef _WIN32
#include "posix/volumes.h"
#endif

namespace vlq::test {

namespace fs = std::filesystem;

// Builds a one-entry archive and takes the 12 bytes after the 30-byte local header and the name,
// which are the encryption header when there is no local extra field. Each candidate deciphers
// them, and its last deciphered byte is compared with the check value.
std::string PasswordPassingTheCheck(const TestEntry& e) {
  TestArchive single;
  single.entries = {e};
  const std::string header = BuildZip(single).substr(30 + e.name.size(), 12);
  // A data descriptor sets flag bit 3 in the written header, so it counts like the flag itself.
  // With that bit the check value is the high byte of the DOS time, otherwise the high byte of the
  // CRC.
  const bool timeRule = ((e.flags | (e.dataDescriptor ? 0x0008 : 0)) & 0x0008) != 0;
  const uint8_t expected = timeRule ? static_cast<uint8_t>(e.dosDateTime >> 8)
                                    : static_cast<uint8_t>(ReferenceCrc32(e.data) >> 24);
  // The loop has no bound; it returns at the first "guessN" that differs from the entry's own
  // password and still matches the check value.
  for (int i = 0;; ++i) {
    const std::string candidate = "guess" + std::to_string(i);
    ReferenceCipher cipher(candidate);
    uint8_t last = 0;
    for (char c : header) last = cipher.Decrypt(static_cast<uint8_t>(c));
    if (candidate != e.password && last == expected) return candidate;
  }
}

std::string NativePath(const std::string& windowsPath) {
#ifdef _WIN32
  return windowsPath;
#else
  return plat::posix::ToNativePath(windowsPath);
#endif
}

std::string WindowsPath(const std::string& nativePath) {
#ifdef _WIN32
  return nativePath;
#else
  return plat::posix::FromNativePath(nativePath);
#endif
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  plat::File f = plat::File::CreateWrite(path);
  if (!f.IsOpen()) throw std::runtime_error("cannot create " + path);
  // A short write throws, so a test never goes on with a half-written archive.
  if (f.Write(bytes.data(), bytes.size()) != bytes.size()) throw std::runtime_error("short write to " + path);
  f.Close();
}

std::string ReadFileBytes(const std::string& path) {
  plat::File f = plat::File::OpenRead(path);
  // A missing or unopenable file reads as "", the same as an empty one.
  if (!f.IsOpen()) return {};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const size_t n = f.Read(buffer, sizeof buffer);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

bool PathExists(const std::string& path) {
  return plat::FileGetAttr(path) != plat::kInvalidAttributes;
}

std::vector<std::string> ListFiles(const std::string& folder) {
  std::vector<std::string> files;
  const fs::path root(NativePath(folder));
  std::error_code ec;
  // Any iteration error ends the walk silently, so a missing folder yields an empty list.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), root).generic_string();
    // generic_string gives '/' separators; they become '\' so results compare with the engine's
    // path syntax.
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files.push_back(rel);
  }
  std::sort(files.begin(), files.end());
  return files;
}

ScratchDir::ScratchDir() {
  // The counter is shared by every ScratchDir in the process, so two folders made within one tick
  // still get different names.
  static std::atomic<int> serial{0};
  const std::string base = plat::TempPath();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate =
        base + "vlqengine-" + std::to_string(plat::TickCount()) + "-" + std::to_string(serial++) + "\\";
    // The trailing '\' is dropped for CreateDir. A failed create, such as a name already taken,
    // moves on to the next candidate, up to 1000 attempts before throwing.
    if (plat::CreateDir(candidate.substr(0, candidate.size() - 1))) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder under " + base);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  const fs::path root(NativePath(path_));
  // Read-only files left by attribute tests must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
  // Errors are ignored in both steps, so a destructor never throws even when removal fails.
  fs::remove_all(root, ec);
}

std::string PrepareExtraction(vlq::TUnZIP& zip, const ScratchDir& folder, const TestArchive& archive) {
  return PrepareExtractionOfBytes(zip, folder, BuildZip(archive));
}

std::string PrepareExtractionOfBytes(vlq::TUnZIP& zip, const ScratchDir& folder, const std::string& bytes) {
  // The archive is always folder\test.zip; a second call in the same folder replaces it.
  WriteFileBytes(folder / "test.zip", bytes);
  zip.SetArchiveFile(folder / "test.zip");
  zip.SetExtractDir(folder / "out\\");
  zip.FileSpec()->Add("*.*");
  // Returns the component's own reading of the folder rather than the string passed in, so tests
  // compare against the engine's form of the path.
  return zip.ExtractDir();
}

void EventLog::Attach(vlq::TUnZIP& zip, const std::vector<std::string>& events) {
  // "all" matches every name checked with this lambda; OnElapsedTime is checked separately at the
  // end and so is assigned only when named.
  const auto wants = [&](const char* name) {
    return std::find(events.begin(), events.end(), name) != events.end() ||
           (std::find(events.begin(), events.end(), "all") != events.end());
  };
  using vlq::TObject;
  if (wants("OnActivate")) zip.OnActivate = [this](TObject*) { lines.push_back("OnActivate"); };
  if (wants("OnDeactivate")) zip.OnDeactivate = [this](TObject*) { lines.push_back("OnDeactivate"); };
  if (wants("OnBegin"))
    zip.OnBegin = [this](TObject*, const std::string& fn, int32_t count, bool& extract) {
      // The handler never changes extract; " preset-false" only records that it arrived false.
      lines.push_back("OnBegin " + fn + " " + std::to_string(count) + (extract ? "" : " preset-false"));
    };
  if (wants("OnRenameCompressedFile"))
    zip.OnRenameCompressedFile = [this](TObject*, std::string& filename) {
      lines.push_back("OnRenameCompressedFile " + filename);
      // An empty renameTo leaves the engine's computed name in place.
      if (!renameTo.empty()) filename = renameTo;
    };
  if (wants("OnEnd"))
    zip.OnEnd = [this](TObject*, const std::string& fn, bool crcPass) {
      lines.push_back("OnEnd " + fn + (crcPass ? " pass" : " fail"));
    };
  if (wants("OnFileExists"))
    zip.OnFileExists = [this](TObject*, const std::string& fn, vlq::TDateTime, vlq::TOverwriteMode& mode) {
      lines.push_back("OnFileExists " + fn);
      mode = fileExistsAnswer;
    };
  if (wants("OnProgress"))
    zip.OnProgress = [this](TObject*, uint8_t byFile, uint8_t byArchive) {
      lines.push_back("OnProgress " + std::to_string(byFile) + " " + std::to_string(byArchive));
    };
  if (wants("OnError"))
    zip.OnError = [this](TObject*, const std::string& fn, const std::string& msgEx,
                         const std::string& volumeId, int32_t code) {
      // msgEx is appended only when non-empty and the volume only when it is not "0", giving lines
      // such as "OnError <FN> 25108 offset 40".
      lines.push_back("OnError " + fn + " " + std::to_string(code) + (msgEx.empty() ? "" : " " + msgEx) +
                      (volumeId == "0" ? "" : " vol=" + volumeId));
    };
  if (wants("OnCorruptZipHeader"))
    zip.OnCorruptZipHeader = [this](TObject*, uint8_t headFlag, bool& cancel) {
      lines.push_back("OnCorruptZipHeader " + std::to_string(headFlag));
      cancel = corruptHeaderCancel;
    };
  if (std::find(events.begin(), events.end(), "OnElapsedTime") != events.end())
    zip.OnElapsedTime = [this](TObject*, float) { lines.push_back("OnElapsedTime"); };
}

std::vector<std::string> EventLog::Only(const std::string& event) const {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line == event || line.rfind(event + " ", 0) == 0) out.push_back(line);
  return out;
}

}  // namespace vlq::test
