// formc: text forms with a payload store compile into streams whose record the store reads back;
// bad input names file, line and problem.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FStorage.h"
#include "FormCompiler.h"

namespace vlq::test {
namespace {

namespace fs = std::filesystem;

// A registered root, so the compiled stream can be read back into live components.
class TPayloadForm : public TComponent {
  VLQ_PUBLISHED(TPayloadForm)
 public:
  // The store field is bound under the name "FStorage". Reading a stream whose child is named
  // FStorage then sets this pointer, as the first test checks.
  explicit TPayloadForm(TComponent* owner) : TComponent(owner) { bindings_.AddField("FStorage", &FStorage); }
  const TBindings* Bindings() const override { return &bindings_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& v) { caption_ = v; }
  // This stays null until a stream read binds a store to it.
  TFileStorage* FStorage = nullptr;

 private:
  TBindings bindings_;
  std::string caption_;
};

// Caption is published as a string property through its getter and setter. This lets the compiler
// accept the page's Caption line and lets a reader set it on a live form.
const TClassInfo& TPayloadForm::StaticClassInfo() {
  static const TClassInfo info = TPublisher<TPayloadForm>("TPayloadForm", &TComponent::StaticClassInfo())
                                     .String("Caption", &TPayloadForm::Caption, &TPayloadForm::SetCaption)
                                     .Build();
  return info;
}

// Bytes shaped like the installer's archive: a ZIP local-header signature, then a fixed pattern.
std::vector<uint8_t> Payload(size_t size) {
  std::vector<uint8_t> bytes(size);
  // A xorshift generator with shifts 13, 17 and 5 runs from a fixed seed, so the payload is the
  // same on every run. Each byte is the low 8 bits of the state at that step.
  uint32_t x = 2463534242u;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  const uint8_t signature[] = {0x50, 0x4B, 0x03, 0x04};
  // The first four bytes are overwritten with the signature. `min` keeps this from running past
  // the end when the payload is shorter than 4 bytes.
  std::copy_n(signature, std::min<size_t>(4, size), bytes.begin());
  return bytes;
}

class FormcTest : public ::testing::Test {
 protected:
  // These registrations run once for the suite, before any test compiles a page naming
  // `TPayloadForm`.
  static void SetUpTestSuite() {
    formc::RegisterKnownClasses();
    TClassRegistry::Register<TPayloadForm>();
  }
  // Each test gets its own directory named after it. The directory is emptied first so files left
  // from an earlier run cannot change the result. The "data" folder is needed because the page's
  // FileName points into it.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("formc-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Both overloads write in binary mode, so text and payload bytes reach the file with no newline
  // translation.
  void WriteFile(const fs::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) const {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }

  fs::path dir_;
};

// The FileName uses a backslash. The first test expects it to resolve to `dir_`/data/payload.zip,
// so the compiler must read it as a path separator.
const char* const kPayloadPage = R"(object CopyForm: TPayloadForm
  Caption = ' Installation - Start Installation'
  object FStorage: TFileStorage
    FileName = 'data\payload.zip'
    Left = 8
    Top = 16
  end
end
)";

// 770412 = 0x000BC16C. After tag 0x04 this becomes the int32 bytes 6C C1 0B 00, the same bytes as
// in the stream encoding test.
TEST_F(FormcTest, StoreRecordFollowsItsListEndsAndReadsBackTheSameBytes) {
  const std::vector<uint8_t> payload = Payload(770412);
  WriteFile(dir_ / "data" / "payload.zip", payload);
  WriteFile(dir_ / "copy.txt", std::string(kPayloadPage));

  const std::vector<uint8_t> stream = formc::CompileFile((dir_ / "copy.txt").string());

  // ... the store's end-of-list bytes, 0x08, 0x04 6C C1 0B 00, the file's bytes, the form's end of list.
  std::vector<uint8_t> tail = {0x00, 0x00, 0x08, 0x04, 0x6C, 0xC1, 0x0B, 0x00};
  tail.insert(tail.end(), payload.begin(), payload.end());
  tail.push_back(0x00);
  ASSERT_GE(stream.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stream.end() - static_cast<std::ptrdiff_t>(tail.size())));

  // The streamed properties: the resolved source path, the size, the design position.
  const TFormObject tree = ReadFormTree(stream);
  ASSERT_EQ(tree.Children.size(), 1u);
  const TFormObject& store = tree.Children[0];
  // There are four properties although the page gives only three. The compiler adds DataSize after
  // FileName and keeps Left and Top in order after it.
  ASSERT_EQ(store.Props.size(), 4u);
  EXPECT_EQ(store.Props[0].Name, "FileName");
  EXPECT_EQ(fs::path(store.Props[0].Value.Str),
            fs::absolute(dir_ / "data" / "payload.zip").lexically_normal());
  EXPECT_EQ(store.Props[1].Name, "DataSize");
  EXPECT_EQ(store.Props[1].Value.Int, 770412);
  EXPECT_EQ(store.Props[2].Name, "Left");
  EXPECT_EQ(store.Props[3].Name, "Top");
  // The 6 bytes are the 0x08 plus the 5-byte integer. The list-end bytes before them and the
  // form's final 0x00 are not part of `OwnState`.
  EXPECT_EQ(store.OwnState.size(), 6 + payload.size());

  // A form reading the stream gets the bytes back in its store.
  TPayloadForm form(nullptr);
  TReader reader(stream);
  // Reading into a live form sets Caption, creates the store and binds it to `FStorage`. The store
  // then holds the bytes and DataSize, and its FileName reads back empty.
  reader.ReadRootComponent(&form);
  ASSERT_NE(form.FStorage, nullptr);
  EXPECT_EQ(form.Caption(), " Installation - Start Installation");
  EXPECT_FALSE(form.FStorage->Empty());
  EXPECT_EQ(form.FStorage->FileName(), "");
  EXPECT_EQ(form.FStorage->DataSize(), 770412);
  EXPECT_EQ(form.FStorage->DesignTop(), 16);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), form.FStorage->Data()));
}

// 1004 is the 1000 payload bytes plus 4 bytes of header. The size 1000 fits the two-byte integer
// form (03 E8 03), so with the 0x08 the header comes to 4 bytes. In the first test, 770412 needs
// the 5-byte form, which makes 6.
TEST_F(FormcTest, TextOfACompiledFormShowsTheStoreAndItsRecordSize) {
  WriteFile(dir_ / "data" / "payload.zip", Payload(1000));
  WriteFile(dir_ / "copy.txt", std::string(kPayloadPage));
  const std::string text = formc::Decompile(formc::CompileFile((dir_ / "copy.txt").string()));
  const std::string expected_store =
      "    DataSize = 1000\n    Left = 8\n    Top = 16\n"
      "    // followed by 1004 bytes of TFileStorage's own state\n  end\nend\n";
  EXPECT_NE(text.find(expected_store), std::string::npos) << text;
  EXPECT_EQ(
      text.rfind("object CopyForm: TPayloadForm\n  Caption = ' Installation - Start Installation'\n", 0), 0u)
      << text;
}

TEST_F(FormcTest, BadStoresAreRefusedWithTheirLine) {
  WriteFile(dir_ / "data" / "payload.zip", Payload(10));
  struct Case {
    const char* store;  // the lines of the store object, starting on line 2
    int line;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"  object S: TFileStorage\n    FileName = 'data/missing.zip'\n  end\n", 3, "cannot read payload file"},
      {"  object S: TFileStorage\n    Left = 8\n  end\n", 2, "payload store S names no FileName"},
      {"  object S: TFileStorage\n    FileName = ''\n  end\n", 3, "FileName of S must be a non-empty string"},
      {"  object S: TFileStorage\n    FileName = 'data/payload.zip'\n    DataSize = 'big'\n  end\n", 4,
       "property DataSize of TFileStorage: Invalid property value"},
      {"  object S: TFileStorage\n    Bogus = 1\n  end\n", 3, "Property Bogus does not exist"},
      {"  object S: TFileStorage\n    FileName = 'data/payload.zip'\n    object T: TThing\n    end\n  end\n",
       4, "object S: TFileStorage cannot hold objects"},
      {"  object S: TThing\n    P = 1\n  end\n  object S: TFileStorage\n  end\n", 5, "names no FileName"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    const std::string text = std::string("object F: TPayloadForm\n") + c.store + "end\n";
    try {
      // The third argument is the directory that relative FileNames are resolved against. The
      // Payload(10) file is written there.
      formc::CompileText(text, "page.txt", dir_.string());
      ADD_FAILURE() << "accepted";
    } catch (const ETextFormError& e) {
      EXPECT_EQ(e.Line(), c.line) << e.what();
      EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.what();
    }
  }
}

#ifdef FORMC_EXE
}  // namespace
}  // namespace vlq::test

#include <sys/wait.h>

namespace vlq::test {
namespace {

// The command runs through the shell with stderr merged into stdout, and all output is collected
// in 4096-byte reads. `status` is set to the process exit code, or to -1 when the process did not
// exit normally.
std::string RunFormc(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  status = pclose(pipe);
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

// The exit codes are 0 when compiling or printing succeeds and 1 for bad text, in which case no
// output file may be left behind. Running `--to-text` on a file that is not a stream also gives 1.
// Compiling without "-o" gives 2.
TEST_F(FormcTest, CommandLineCompilesPrintsAndRefuses) {
  const std::string formc = FORMC_EXE;
  WriteFile(dir_ / "data" / "payload.zip", Payload(300));
  WriteFile(dir_ / "copy.txt", std::string(kPayloadPage));
  int status = 0;
  RunFormc(formc + " " + (dir_ / "copy.txt").string() + " -o " + (dir_ / "copy.bin").string(), status);
  ASSERT_EQ(status, 0);
  const std::string text = RunFormc(formc + " --to-text " + (dir_ / "copy.bin").string(), status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(text.find("    DataSize = 300\n"), std::string::npos) << text;

  WriteFile(dir_ / "bad.txt", std::string("object F: TForm\n  Caption = 'x'\n  Width = 1.5\nend\n"));
  const std::string message =
      RunFormc(formc + " " + (dir_ / "bad.txt").string() + " -o " + (dir_ / "bad.bin").string(), status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(message.find("bad.txt:3: floating-point values are not supported"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(dir_ / "bad.bin"));

  const std::string refused = RunFormc(formc + " --to-text " + (dir_ / "copy.txt").string(), status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(refused.find("not a form stream"), std::string::npos) << refused;

  RunFormc(formc + " " + (dir_ / "copy.txt").string(), status);
  EXPECT_EQ(status, 2);
}
#endif

}  // namespace
}  // namespace vlq::test
