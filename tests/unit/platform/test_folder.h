// A scratch folder under the system's temporary folder, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "platform.h"
#ifndef _WIN32
#include "posix/volumes.h"
#endif

namespace vlq::test {

// The path as the host's own file APIs want it (for set-up and clean-up outside the seam).
inline std::filesystem::path Native(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(path);
#else
  return std::filesystem::path(plat::posix::ToNativePath(path));
#endif
}

class TestFolder {
 public:
  TestFolder() {
    const std::string temp = plat::TempPath();
    for (unsigned n = plat::TickCount();; ++n) {
      path_ = temp + "vlqplat" + std::to_string(n % 100000000u);
      if (plat::CreateDir(path_)) break;
    }
  }
  ~TestFolder() {
    std::error_code ignored;
    // Read-only files would stop remove_all on Windows.
    for (auto& entry : std::filesystem::recursive_directory_iterator(Native(path_), ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(Native(path_), ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The folder in Windows form, without a trailing backslash.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

 private:
  std::string path_;
};

// Writes bytes to a new file through the seam.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  plat::File f = plat::File::CreateWrite(path);
  if (!f) throw std::runtime_error("cannot create " + path);
  f.Write(bytes.data(), bytes.size());
  f.Close();
}

inline std::string ReadFile(const std::string& path) {
  plat::File f = plat::File::OpenRead(path);
  if (!f) throw std::runtime_error("cannot open " + path);
  std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
  bytes.resize(f.Read(bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace vlq::test
