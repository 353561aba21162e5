// The payload store on Windows: a form holding a store of the installer's archive size compiles
// into a stream whose record reads back, through GlobalAlloc'd memory, into the same bytes, and the
// store writes them to a file with the real file API.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FStorage.h"
#include "FormCompiler.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

// The form's root class: its bindings tie the name FStorage to the pointer field, so a child
// object of that name in the stream fills the field, which stays null until then.
class TCopyPage : public TComponent {
  VLQ_PUBLISHED(TCopyPage)
 public:
  explicit TCopyPage(TComponent* owner) : TComponent(owner) { bindings_.AddField("FStorage", &FStorage); }
  const TBindings* Bindings() const override { return &bindings_; }
  TFileStorage* FStorage = nullptr;

 private:
  TBindings bindings_;
};

// The class info is built once, on first call, under the name TCopyPage with TComponent's info as
// its parent.
const TClassInfo& TCopyPage::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TCopyPage>("TCopyPage", &TComponent::StaticClassInfo()).Build();
  return info;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PayloadWin, ArchiveSizedStoreRoundTripsThroughTheFormStream) {
  // The classes the form text names must be registered before compiling and reading, since both
  // look them up by name.
  formc::RegisterKnownClasses();
  TClassRegistry::Register<TCopyPage>();
  const fs::path dir = fs::temp_directory_path() / "payload-win-test";
  // Clearing the leftovers of an earlier run lets the file checks below start from an empty
  // folder.
  fs::remove_all(dir);
  fs::create_directories(dir);

  std::vector<uint8_t> payload(770412);
  // A fixed-seed linear congruential step, keeping the top byte each time, makes the same
  // pseudo-random payload on every run.
  uint32_t x = 88172645u;
  for (uint8_t& b : payload) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const uint8_t signature[] = {0x50, 0x4B, 0x03, 0x04};
  std::copy(std::begin(signature), std::end(signature), payload.begin());
  std::ofstream(dir / "payload.zip", std::ios::binary)
      .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  std::ofstream(dir / "copy.txt") << "object CopyForm: TCopyPage\n"
                                     "  object FStorage: TFileStorage\n"
                                     "    FileName = 'payload.zip'\n"
                                     "    Left = 8\n"
                                     "    Top = 8\n"
                                     "  end\n"
                                     "end\n";

  const std::vector<uint8_t> stream = formc::CompileFile((dir / "copy.txt").string());
  // The stream must end with this fixed prefix, the payload bytes unchanged and the closing zero,
  // which shows the store's data is embedded verbatim.
  std::vector<uint8_t> tail = {0x08, 0x04, 0x6C, 0xC1, 0x0B, 0x00};
  tail.insert(tail.end(), payload.begin(), payload.end());
  tail.push_back(0x00);  // the form's own end of list
  // Checking the size first keeps the end-minus-size iterator inside the stream.
  ASSERT_GT(stream.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stream.end() - static_cast<std::ptrdiff_t>(tail.size())));

  TCopyPage page(nullptr);
  TReader reader(stream);
  reader.ReadRootComponent(&page);
  ASSERT_NE(page.FStorage, nullptr);
  EXPECT_EQ(page.FStorage->DataSize(), 770412);
  // The store read back holds the bytes but no file name.
  EXPECT_EQ(page.FStorage->FileName(), "");
  ASSERT_NE(page.FStorage->Data(), nullptr);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), page.FStorage->Data()));

  const fs::path out = dir / "temp.zip";
  EXPECT_TRUE(page.FStorage->SaveToFile(out.string()));
  EXPECT_EQ(ReadAll(out), payload);
  // Saving into a folder that does not exist reports false rather than creating the folder.
  EXPECT_FALSE(page.FStorage->SaveToFile((dir / "missing" / "temp.zip").string()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vlq::test
