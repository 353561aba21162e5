// A folder of its own for the detection tests, in Windows path syntax.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace vlq::test {

// A folder of its own under the system's temporary folder (Windows form).
class TempFolder {
 public:
  TempFolder() {
    const std::string file = plat::TempFileName(plat::TempPath(), "det");
    plat::RemoveFile(file);
    path_ = file + "d";
    plat::CreateDir(path_);
  }
  ~TempFolder() {
    for (const std::string& f : files_) plat::RemoveFile(f);
    plat::RemoveDir(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string full = path_ + "\\" + name;
    plat::File f = plat::File::CreateWrite(full);
    if (!bytes.empty()) f.Write(bytes.data(), bytes.size());
    f.Close();
    files_.push_back(full);
    return full;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace vlq::test
