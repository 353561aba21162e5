#include "engine_support.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "platform.h"
#ifndef _WIN32
#include "posix/volumes.h"
#endif

namespace vlq::test {

namespace fs = std::filesystem;

uint32_t ReferenceCrc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

namespace {

uint32_t BitwiseCrcStep(uint32_t crc, uint8_t b) {
  crc ^= b;
  for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  return crc;
}

}  // namespace

ReferenceCipher::ReferenceCipher(const std::string& password) : key{0x12345678u, 0x23456789u, 0x34567890u} {
  for (unsigned char c : password) Update(c);
}

void ReferenceCipher::Update(uint8_t plain) {
  key[0] = BitwiseCrcStep(key[0], plain);
  key[1] = (key[1] + (key[0] & 0xFF)) * 134775813u + 1;
  key[2] = BitwiseCrcStep(key[2], static_cast<uint8_t>(key[1] >> 24));
}

namespace {

uint8_t StreamByte(const uint32_t key[3]) {
  const uint16_t t = static_cast<uint16_t>(key[2] | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1u)) >> 8);
}

}  // namespace

uint8_t ReferenceCipher::Encrypt(uint8_t plain) {
  const uint8_t out = plain ^ StreamByte(key);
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
  for (int i = 0; i < 11; ++i) {
    seed = seed * 1103515245u + 12345u;
    plain += static_cast<char>(seed >> 16);
  }
  plain += static_cast<char>(checkByte);
  plain += data;
  ReferenceCipher cipher(password);
  for (char& c : plain) c = static_cast<char>(cipher.Encrypt(static_cast<uint8_t>(c)));
  return plain;
}

std::string PasswordPassingTheCheck(const TestEntry& e) {
  TestArchive single;
  single.entries = {e};
  const std::string header = BuildZip(single).substr(30 + e.name.size(), 12);
  const bool timeRule = ((e.flags | (e.dataDescriptor ? 0x0008 : 0)) & 0x0008) != 0;
  const uint8_t expected = timeRule ? static_cast<uint8_t>(e.dosDateTime >> 8)
                                    : static_cast<uint8_t>(ReferenceCrc32(e.data) >> 24);
  for (int i = 0;; ++i) {
    const std::string candidate = "guess" + std::to_string(i);
    ReferenceCipher cipher(candidate);
    uint8_t last = 0;
    for (char c : header) last = cipher.Decrypt(static_cast<uint8_t>(c));
    if (candidate != e.password && last == expected) return candidate;
  }
}

namespace {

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

constexpr uint32_t kMarker = 0xFFFFFFFFu;

// A Zip64 extended-information block holding the given values in order.
std::string Zip64Block(std::initializer_list<uint64_t> values) {
  std::string block;
  Put16(block, 0x0001);
  Put16(block, static_cast<uint32_t>(values.size() * 8));
  for (uint64_t v : values) Put64(block, v);
  return block;
}

}  // namespace

std::string BuildZip(const TestArchive& archive) {
  std::string out = archive.prefix;
  const uint32_t base = archive.offsetsCountPrefix ? 0 : static_cast<uint32_t>(archive.prefix.size());
  std::string central;
  for (const TestEntry& e : archive.entries) {
    std::string stored = e.method == 0 ? e.data : e.packed;
    const uint32_t crc = ReferenceCrc32(e.data);
    uint16_t flags = static_cast<uint16_t>(e.flags | (e.dataDescriptor ? 0x0008 : 0));
    if (e.password) {
      flags |= 0x0001;
      const uint8_t check =
          (flags & 0x0008) ? static_cast<uint8_t>(e.dosDateTime >> 8) : static_cast<uint8_t>(crc >> 24);
      stored = EncryptTraditional(stored, *e.password, check, e.headerSeed);
    }
    const uint32_t offset = e.recordedOffset >= 0 ? static_cast<uint32_t>(e.recordedOffset)
                                                  : static_cast<uint32_t>(out.size()) - base;
    const uint32_t declared =
        e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize) : static_cast<uint32_t>(e.data.size());

    // Local header.
    Put32(out, e.breakLocalSignature ? 0x58585858u : 0x04034B50u);
    Put16(out, 20);  // version needed
    Put16(out, flags);
    Put16(out, e.method);
    Put16(out, e.dosDateTime & 0xFFFF);  // time
    Put16(out, e.dosDateTime >> 16);     // date
    const std::string localExtra = archive.zip64 ? Zip64Block({declared, stored.size()}) : std::string();
    Put32(out, e.dataDescriptor ? 0 : crc);
    Put32(out, e.dataDescriptor ? 0 : archive.zip64 ? kMarker : static_cast<uint32_t>(stored.size()));
    Put32(out, e.dataDescriptor ? 0 : archive.zip64 ? kMarker : declared);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, static_cast<uint32_t>(localExtra.size()));
    out += e.name;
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
  const uint32_t centralOffset = static_cast<uint32_t>(out.size()) - base;
  out += central;
  if (archive.zip64) {
    const uint64_t recordOffset = out.size() - base;
    Put32(out, 0x06064B50u);  // Zip64 end record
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
  // End record.
  Put32(out, 0x06054B50u);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, archive.zip64 ? 0xFFFF : static_cast<uint32_t>(archive.entries.size()));
  Put16(out, archive.zip64 ? 0xFFFF : static_cast<uint32_t>(archive.entries.size()));
  Put32(out, archive.zip64 ? kMarker : static_cast<uint32_t>(central.size()));
  Put32(out, archive.zip64 ? kMarker : centralOffset);
  Put16(out, static_cast<uint32_t>(archive.comment.size()));
  out += archive.comment;
  return out;
}

std::string DeflateStoredBlocks(const std::string& data) {
  std::string out;
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - pos, 0xFFFF);
    out += static_cast<char>(pos + n == data.size() ? 1 : 0);  // BFINAL, BTYPE 00
    Put16(out, static_cast<uint32_t>(n));
    Put16(out, static_cast<uint32_t>(~n & 0xFFFF));
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  return out;
}

std::string LocalRecord(const TestEntry& entry) {
  TestEntry e = entry;
  e.recordedOffset = -1;
  const std::string zip = BuildZip({{e}});
  const std::string& stored = e.method == 0 ? e.data : e.packed;
  const size_t header = e.password ? 12 : 0;  // the encryption header
  return zip.substr(0, 30 + e.name.size() + header + stored.size());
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
  if (f.Write(bytes.data(), bytes.size()) != bytes.size()) throw std::runtime_error("short write to " + path);
  f.Close();
}

std::string ReadFileBytes(const std::string& path) {
  plat::File f = plat::File::OpenRead(path);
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
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string rel = fs::relative(it->path(), root).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    files.push_back(rel);
  }
  std::sort(files.begin(), files.end());
  return files;
}

ScratchDir::ScratchDir() {
  static std::atomic<int> serial{0};
  const std::string base = plat::TempPath();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate =
        base + "vlqengine-" + std::to_string(plat::TickCount()) + "-" + std::to_string(serial++) + "\\";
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
  fs::remove_all(root, ec);
}

std::string PrepareExtraction(vlq::TUnZIP& zip, const ScratchDir& folder, const TestArchive& archive) {
  WriteFileBytes(folder / "test.zip", BuildZip(archive));
  zip.SetArchiveFile(folder / "test.zip");
  zip.SetExtractDir(folder / "out\\");
  zip.FileSpec()->Add("*.*");
  return zip.ExtractDir();
}

void EventLog::Attach(vlq::TUnZIP& zip, const std::vector<std::string>& events) {
  const auto wants = [&](const char* name) {
    return std::find(events.begin(), events.end(), name) != events.end() ||
           (std::find(events.begin(), events.end(), "all") != events.end());
  };
  using vlq::TObject;
  if (wants("OnActivate")) zip.OnActivate = [this](TObject*) { lines.push_back("OnActivate"); };
  if (wants("OnDeactivate")) zip.OnDeactivate = [this](TObject*) { lines.push_back("OnDeactivate"); };
  if (wants("OnBegin"))
    zip.OnBegin = [this](TObject*, const std::string& fn, int32_t count, bool& extract) {
      lines.push_back("OnBegin " + fn + " " + std::to_string(count) + (extract ? "" : " preset-false"));
    };
  if (wants("OnRenameCompressedFile"))
    zip.OnRenameCompressedFile = [this](TObject*, std::string& filename) {
      lines.push_back("OnRenameCompressedFile " + filename);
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
