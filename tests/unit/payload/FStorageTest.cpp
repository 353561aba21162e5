// The payload store: its record in the form stream, reading it back, and its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FStorage.h"
#include "platform.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

// Narrows each int to a byte, so rows can mix 0xFF and character literals.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Bytes cycle with step 7; adding i / 251 shifts the cycle every 251 bytes, so the data does not
// repeat every 256.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

// The extra parentheses keep the first argument from being parsed as a function declaration.
std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Records every message box instead of showing it.
struct MessageBoxes {
  // The hook records each text and kind and returns true in place of a user's answer. The previous
  // hook is kept for the destructor to restore.
  MessageBoxes() {
    previous =
        plat::SetMessageBoxHook([this](const std::string& text, const std::string&, plat::MessageKind kind) {
          shown.push_back(text);
          kinds.push_back(kind);
          return true;
        });
  }
  ~MessageBoxes() { plat::SetMessageBoxHook(previous); }
  plat::MessageBoxHook previous;
  std::vector<std::string> shown;
  std::vector<plat::MessageKind> kinds;
};

class FStorageTest : public ::testing::Test {
 protected:
  // Registered once, before any test in the suite runs.
  static void SetUpTestSuite() { TClassRegistry::Register<TFileStorage>(); }
  // Each test gets its own folder named after it; removing it first clears anything a previous run
  // left behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("fstorage-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The ofstream is a temporary, so it is flushed and closed before the path is returned.
  fs::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }

  // The store as its owner's stream holds it: class, name, properties, two list ends, record.
  static std::vector<uint8_t> Stream(TFileStorage& store) {
    std::vector<uint8_t> out;
    TWriter writer(out);
    writer.WriteComponent(store);
    return out;
  }

  fs::path dir_;
};

// After the two list ends comes the head: a lone 0x09 for an empty store, or else 0x08, a size tag
// and the size in the fewest little-endian bytes. 100 fits one byte (tag 0x02) and 1000 is E8 03
// (tag 0x03). 770412 is 0x000BC16C, written 6C C1 0B 00 (tag 0x04).
TEST_F(FStorageTest, RecordFollowsTheListEndsWithTheSmallestSizeTag) {
  struct Case {
    int size;  // -1: the store stays empty
    std::vector<uint8_t> head;
  };
  const std::vector<Case> cases = {
      {-1, Bytes({0x09})},
      {0, Bytes({0x08, 0x02, 0x00})},
      {100, Bytes({0x08, 0x02, 0x64})},
      {1000, Bytes({0x08, 0x03, 0xE8, 0x03})},
      {770412, Bytes({0x08, 0x04, 0x6C, 0xC1, 0x0B, 0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TFileStorage store(nullptr);
    store.SetName("FStorage");
    std::vector<uint8_t> payload;
    if (c.size >= 0) {
      payload = Pattern(static_cast<size_t>(c.size));
      const fs::path path = WriteFile("payload.bin", payload);
      store.LoadFromFile(path.string());
      EXPECT_FALSE(store.Empty());
      EXPECT_EQ(store.FileName(), path.string());
      EXPECT_EQ(store.DataSize(), c.size);
    }
    const std::vector<uint8_t> stream = Stream(store);

    // The expected tail: the two list ends, the head, then the payload bytes themselves.
    std::vector<uint8_t> record = {0x00, 0x00};
    record.insert(record.end(), c.head.begin(), c.head.end());
    record.insert(record.end(), payload.begin(), payload.end());
    ASSERT_GE(stream.size(), record.size());
    // Only the end of the stream is compared; what comes before holds the class, the name and the
    // properties.
    EXPECT_TRUE(
        std::equal(record.begin(), record.end(), stream.end() - static_cast<std::ptrdiff_t>(record.size())));

    // Read back by a fresh store: the record decides, the streamed FileName does not.
    TFileStorage copy(nullptr);
    TReader reader(stream);
    // The class name and the component name are read by hand, leaving ReadState at the properties.
    EXPECT_EQ(reader.ReadStr(), "TFileStorage");
    EXPECT_EQ(reader.ReadStr(), "FStorage");
    copy.ReadState(reader);
    // ReadState must consume everything up to the last payload byte.
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_EQ(copy.Empty(), c.size < 0);
    EXPECT_EQ(copy.FileName(), "");
    EXPECT_EQ(copy.DataSize(), std::max(c.size, 0));
    if (!payload.empty()) {
      EXPECT_TRUE(std::equal(payload.begin(), payload.end(), copy.Data()));
    }
  }
}

// A hand-written stream whose FileName and DataSize properties disagree with the record. After the
// two list ends come the flag, size 3 and three bytes, and only these may count.
TEST_F(FStorageTest, StreamedFileNameAndDataSizeAreIgnoredWhenRead) {
  std::vector<uint8_t> stream;
  TWriter writer(stream);
  writer.WriteStr("FileName");
  writer.WriteString("C:\\design\\payload.zip");
  writer.WriteStr("DataSize");
  writer.WriteInteger(770412);
  writer.WriteListEnd();
  writer.WriteListEnd();
  writer.WriteBoolean(false);
  writer.WriteInteger(3);
  writer.Write("abc", 3);

  TFileStorage store(nullptr);
  TReader reader(stream);
  store.ReadState(reader);
  EXPECT_EQ(store.FileName(), "");
  EXPECT_EQ(store.DataSize(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(store.Data()), 3), "abc");
}

// Each record follows the two list ends and must raise EReadError with its message, while the
// store stays empty with no buffer.
TEST_F(FStorageTest, CorruptRecordsAreRefusedBeforeMemoryIsTaken) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    const char* message;
  };
  // A string tag is refused as a size. 1000 (E8 03) and 0x7FFFFFFF promise more bytes than follow,
  // so they fail as read errors. The one-byte 0xFF is taken as signed, -1.
  const std::vector<Case> cases = {
      {"size with a string tag", Bytes({0x08, 0x06, 0x01, 'a'}), "Invalid property value"},
      {"size larger than the stream", Bytes({0x08, 0x03, 0xE8, 0x03, 1, 2, 3}), "Stream read error"},
      {"size of 2 GB", Bytes({0x08, 0x04, 0xFF, 0xFF, 0xFF, 0x7F, 1}), "Stream read error"},
      {"negative size", Bytes({0x08, 0x02, 0xFF}), "Invalid property value"},
      {"stream ends before the flag", Bytes({}), "Stream read error"},
      {"stream ends inside the size", Bytes({0x08, 0x04, 0x01}), "Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> stream = {0x00, 0x00};
    stream.insert(stream.end(), c.record.begin(), c.record.end());
    TFileStorage store(nullptr);
    TReader reader(stream);
    try {
      store.ReadState(reader);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(store.Empty());
    EXPECT_EQ(store.Data(), nullptr);
  }
}

// Saving shows no message box. Success writes the exact bytes, an empty store truncates the file
// to nothing, and a missing folder gives false.
TEST_F(FStorageTest, SaveToFileWritesTheBytesOrReportsFalseQuietly) {
  MessageBoxes boxes;
  TFileStorage store(nullptr);

  // An empty store writes an empty file, replacing what was there.
  const fs::path existing = WriteFile("out.bin", Pattern(50));
  EXPECT_TRUE(store.SaveToFile(existing.string()));
  EXPECT_EQ(fs::file_size(existing), 0u);

  const std::vector<uint8_t> payload = Pattern(70000);
  store.LoadFromFile(WriteFile("in.bin", payload).string());
  EXPECT_TRUE(store.SaveToFile(existing.string()));
  EXPECT_EQ(ReadAll(existing), payload);
  EXPECT_TRUE(store.SaveToFile(existing.string()));  // the store is unchanged by a save
  EXPECT_EQ(ReadAll(existing), payload);

  EXPECT_FALSE(store.SaveToFile((dir_ / "no such folder" / "temp.zip").string()));
  EXPECT_TRUE(boxes.shown.empty());
}

// A failed load throws with the file-not-found code and also drops the ten bytes loaded before it,
// without showing a box.
TEST_F(FStorageTest, LoadFromFileOfAMissingFileRaisesAndLeavesTheStoreEmpty) {
  MessageBoxes boxes;
  TFileStorage store(nullptr);
  store.LoadFromFile(WriteFile("in.bin", Pattern(10)).string());
  ASSERT_FALSE(store.Empty());
  try {
    store.LoadFromFile((dir_ / "missing.bin").string());
    ADD_FAILURE() << "no exception";
  } catch (const plat::EInOutError& e) {
    EXPECT_EQ(e.Code(), plat::kErrorFileNotFound);
  }
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.Data(), nullptr);
  EXPECT_TRUE(boxes.shown.empty());
}

#ifdef __linux__
// Files under /sys report a size of a page but hold a few bytes: a real short read.
TEST_F(FStorageTest, ShortReadShowsTheReadErrorAndLeavesTheStoreEmpty) {
  // Runs only where the reported size exceeds the bytes really read; otherwise no short read can
  // happen here and the test is skipped.
  const std::string path = "/sys/devices/system/cpu/online";
  std::error_code ec;
  const auto reported = fs::file_size(path, ec);
  if (ec || reported <= ReadAll(path).size()) GTEST_SKIP() << path << " does not read short here";

  MessageBoxes boxes;
  TFileStorage store(nullptr);
  // No exception here: the short read is reported through one error box, and the store is left as
  // if never loaded.
  store.LoadFromFile(path);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], "Read error or disk is corrupted.");
  EXPECT_EQ(boxes.kinds[0], plat::MessageKind::ErrorOk);
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.DataSize(), 0);
  EXPECT_EQ(store.FileName(), "");
  // A streamed empty store ends in the lone 0x09, as in the first test.
  EXPECT_EQ(Stream(store).back(), 0x09);
}
#endif

}  // namespace
}  // namespace vlq::test
