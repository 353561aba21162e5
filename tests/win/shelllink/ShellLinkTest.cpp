// TShellLink against Wine's real shell link object: every property through a written and read
// shortcut, the stored show commands and flags checked in the file's own header bytes.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FormStream.h"
#include "ShellLink.h"
#include "WinHandles.h"

namespace vlq::test {
namespace {

// COM is initialised once on the main thread for every test in the program, and released after the
// last one.
class ComEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  void TearDown() override { CoUninitialize(); }
};
// Registration at static initialisation runs before the tests; gtest takes ownership of the
// environment.
testing::Environment* const com_environment = testing::AddGlobalTestEnvironment(new ComEnvironment);

// Fixed fields of the shortcut file's header (little-endian).
constexpr size_t kLinkFlagsOffset = 0x14;
constexpr size_t kShowCommandOffset = 0x3C;
constexpr size_t kHotKeyOffset = 0x40;
// Bit of the flags word at kLinkFlagsOffset that is set only when an icon location is stored.
constexpr uint32_t kHasIconLocation = 0x40;

// A file that cannot be opened yields an empty vector, so callers check the size before reading
// header fields.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Assembles four bytes low first; at() throws on a short vector, and the top byte is widened
// before the 24-bit shift. Example: bytes 03 00 00 00 give 3.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}

// Whether the shell's Load takes the show command stored in a file: Wine 8 leaves a loaded object
// at SW_SHOWNORMAL whatever the file says, so what Read makes of stored commands can only be
// seen through a shell that reports them.
bool ShellReportsStoredShowCommand(const std::string& maximizedLink) {
  // No object means no report, so the caller treats the shell as not reporting stored show
  // commands.
  ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(link.put()))))
    return false;
  ComPtr<IPersistFile> file;
  // show stays 0 when the query or Load fails, which also reads as not reporting.
  int show = 0;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put())))) {
    // Each byte is widened to one wide character to form the path Load takes.
    std::wstring wide(maximizedLink.begin(), maximizedLink.end());
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) link->GetShowCmd(&show);
  }
  return show == SW_SHOWMAXIMIZED;
}

// A scratch folder with two real target programs in folders of their own.
class ShellLinkTest : public testing::Test {
 protected:
  // The folder name joins the process id and the test name so runs and tests do not share a
  // folder; a '/' in a test name would otherwise make a subfolder.
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "shelllink-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : dir_)
      if (c == '/') c = '_';
    // A folder left behind by an earlier run is reused.
    ASSERT_TRUE(CreateDirectoryA(dir_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    program_ = MakeTarget("Program Folder", "Fenwisp.exe");
    otherProgram_ = MakeTarget("Other Folder", "Other.exe");
  }
  // Files go first, then folders in reverse order of creation, since RemoveDirectoryA only removes
  // empty folders; the scratch folder comes last.
  void TearDown() override {
    for (const std::string& f : createdFiles_) DeleteFileA(f.c_str());
    for (auto it = createdDirs_.rbegin(); it != createdDirs_.rend(); ++it) RemoveDirectoryA(it->c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  // Writes two bytes so the target exists as a file, and records the folder and file for TearDown.
  std::string MakeTarget(const std::string& folder, const std::string& name) {
    std::string sub = dir_ + "\\" + folder;
    CreateDirectoryA(sub.c_str(), nullptr);
    createdDirs_.push_back(sub);
    std::string path = sub + "\\" + name;
    std::ofstream(path, std::ios::binary) << "MZ";
    createdFiles_.push_back(path);
    return path;
  }
  // The path is recorded for cleanup whether or not a shortcut is ever written there.
  std::string LinkPath(const std::string& name) {
    std::string path = dir_ + "\\" + name;
    createdFiles_.push_back(path);
    return path;
  }
  static bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  std::string dir_, program_, otherProgram_;
  std::vector<std::string> createdFiles_, createdDirs_;
};

TEST_F(ShellLinkTest, NewComponentHasEmptyTextsAndNormalState) {
  TShellLink link(nullptr);
  EXPECT_EQ(link.Arguments(), "");
  EXPECT_EQ(link.Description(), "");
  EXPECT_EQ(link.IconFile(), "");
  EXPECT_EQ(link.ProgramFile(), "");
  EXPECT_EQ(link.LinkFile(), "");
  EXPECT_EQ(link.WorkingDirectory(), "");
  EXPECT_EQ(link.IconIndex(), 0u);
  EXPECT_EQ(link.HotKey(), 0u);
  EXPECT_EQ(link.WindowState(), wsNormal);
}

struct RoundTripCase {
  const char* name;
  std::string arguments, description;
  bool with_icon;
  uint32_t icon_index;
  uint16_t hot_key;
  TWindowState state;
  // Empty here means Write fills it with the target's folder, which the check at the end of the
  // round trip expects.
  std::string working_directory;  // empty: left for Write to fill
};

TEST_F(ShellLinkTest, ReadGivesBackEveryWrittenProperty) {
  const std::string work = dir_ + "\\Other Folder\\";
  const RoundTripCase cases[] = {
      {"plain", "", "Fenwisp", false, 0, 0, wsNormal, ""},
      {"arguments", "/quiet \"C:\\a b\\c.txt\"", "Uninstall Tarnwick Fenwisp 2000 Pro", false, 0, 0, wsNormal,
       ""},
      {"icon", "-x", "with icon", true, 3, 0, wsMaximized, ""},
      {"hot key ctrl+alt+F", "", "hot", false, 0, (HOTKEYF_CONTROL | HOTKEYF_ALT) << 8 | 'F', wsMinimized,
       ""},
      {"given working folder", "", "work", true, 0, 0, wsNormal, work},
  };
  // Only the maximized case sets this, so the earlier cases always check the state and the later
  // ones check it only if the shell reports stored show commands.
  bool shell_reports_show = true;
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.name);
    TShellLink writer(nullptr);
    writer.SetLinkFile(LinkPath(std::string(c.name) + ".lnk"));
    writer.SetProgramFile(program_);
    writer.SetArguments(c.arguments);
    writer.SetDescription(c.description);
    if (c.with_icon) writer.SetIconFile(otherProgram_);
    writer.SetIconIndex(c.icon_index);
    writer.SetHotKey(c.hot_key);
    writer.SetWindowState(c.state);
    writer.SetWorkingDirectory(c.working_directory);
    writer.Write();
    ASSERT_TRUE(Exists(writer.LinkFile()));
    if (c.state == wsMaximized) shell_reports_show = ShellReportsStoredShowCommand(writer.LinkFile());

    TShellLink reader(nullptr);
    reader.SetLinkFile(writer.LinkFile());
    // The reader starts in a state other than the expected one, so a Read that left the state
    // untouched would fail; for example a wsNormal case starts at wsMaximized.
    reader.SetWindowState(c.state == wsNormal ? wsMaximized : wsNormal);
    reader.Read();
    EXPECT_EQ(reader.LinkFile(), writer.LinkFile());
    EXPECT_TRUE(SameText(reader.ProgramFile(), program_)) << reader.ProgramFile();
    EXPECT_EQ(reader.Arguments(), c.arguments);
    EXPECT_EQ(reader.Description(), c.description);
    EXPECT_EQ(reader.IconFile(), c.with_icon ? otherProgram_ : "");
    EXPECT_EQ(reader.IconIndex(), c.icon_index);
    EXPECT_EQ(reader.HotKey(), c.hot_key);
    if (shell_reports_show) {
      EXPECT_EQ(reader.WindowState(), c.state);
    }
    // An empty working folder comes back as the target's folder with its trailing backslash.
    EXPECT_EQ(reader.WorkingDirectory(), c.working_directory.empty() ? dir_ + "\\Program Folder\\" : work);
  }
}

TEST_F(ShellLinkTest, StoresShowCommandAndHotKeyAsTheShellDoes) {
  const struct {
    TWindowState state;
    uint32_t show;
  } cases[] = {{wsNormal, 1}, {wsMinimized, 6}, {wsMaximized, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.show);
    // States map to the show commands 1, 6 and 3, and the same number must appear in the file
    // header.
    EXPECT_EQ(ShowCommandOf(c.state), static_cast<int>(c.show));
    TShellLink link(nullptr);
    link.SetLinkFile(LinkPath("show" + std::to_string(c.show) + ".lnk"));
    link.SetProgramFile(program_);
    link.SetWindowState(c.state);
    link.SetHotKey(0x0670);  // F1 with Shift|Ctrl|Alt: passed through as the word it is
    link.Write();
    std::vector<uint8_t> bytes = ReadBytes(link.LinkFile());
    // 0x4C bytes covers every fixed header field read here.
    ASSERT_GE(bytes.size(), 0x4Cu);
    EXPECT_EQ(Le32(bytes, kShowCommandOffset), c.show);
    // The hot key word is stored low byte first: bytes 0x70 then 0x06 reassemble to 0x0670.
    EXPECT_EQ(bytes[kHotKeyOffset] | bytes[kHotKeyOffset + 1] << 8, 0x0670);
  }
}

TEST(ShellLinkShowCommand, OnlyTheThreeKnownCommandsChangeTheState) {
  const struct {
    int stored;
    TWindowState before, after;
  } cases[] = {
      {1, wsMaximized, wsNormal},    {3, wsNormal, wsMaximized},    {6, wsNormal, wsMinimized},
      {2, wsMaximized, wsMaximized}, {7, wsMinimized, wsMinimized}, {0, wsMaximized, wsMaximized},
      {-1, wsNormal, wsNormal},
  };
  // Only 1, 3 and 6 set a state; any other value, 0 and negatives included, keeps the state held
  // before, so 2 after wsMaximized stays wsMaximized.
  for (const auto& c : cases) EXPECT_EQ(WindowStateFromShowCommand(c.stored, c.before), c.after) << c.stored;
}

// Read takes the show command through the shell's Load, which Wine does not fill from the file, so
// the way back is checked on the stored field itself: what Write stores for a state reads back as
// that state, whatever state the reading component held before.
TEST_F(ShellLinkTest, StoredShowCommandReadsBackAsTheWrittenState) {
  const TWindowState states[] = {wsNormal, wsMinimized, wsMaximized};
  for (const TWindowState written : states) {
    TShellLink link(nullptr);
    link.SetLinkFile(LinkPath("state" + std::to_string(written) + ".lnk"));
    link.SetProgramFile(program_);
    link.SetWindowState(written);
    link.Write();
    const std::vector<uint8_t> bytes = ReadBytes(link.LinkFile());
    ASSERT_GE(bytes.size(), 0x4Cu);
    const int stored = static_cast<int>(Le32(bytes, kShowCommandOffset));
    // Each written state is checked against all three prior states, nine pairs in all.
    for (const TWindowState before : states)
      EXPECT_EQ(WindowStateFromShowCommand(stored, before), written)
          << "stored " << stored << ", before " << before;
  }
}

TEST_F(ShellLinkTest, EmptyWorkingFolderBecomesTheTargetsFolderAndStays) {
  const struct {
    std::string program, folder;
  } cases[] = {
      {"C:\\Program Files\\Tarnwick Fenwisp\\Fenwisp.exe", "C:\\Program Files\\Tarnwick Fenwisp\\"},
      {"C:Fenwisp.exe", "C:"},
      {"D:\\x:y\\Fenwisp.exe", "D:\\x:y\\"},
      {"\\\\server\\share\\Fenwisp.exe", "\\\\server\\share\\"},
      {"Fenwisp.exe", ""},
      {"", ""},
  };
  // The folder runs up to and including the last backslash or drive colon: "C:Fenwisp.exe" gives
  // "C:", the later backslash in "D:\x:y\" wins over the colon, and a bare name gives "".
  for (const auto& c : cases) EXPECT_EQ(LinkWorkingFolderOf(c.program), c.folder) << c.program;

  // Two shortcuts in a row without a reset: both start in the first target's folder, as the
  // installer's two Start-menu shortcuts do.
  TShellLink link(nullptr);
  link.SetProgramFile(program_);
  link.SetLinkFile(LinkPath("first.lnk"));
  link.Write();
  const std::string first_folder = dir_ + "\\Program Folder\\";
  EXPECT_EQ(link.WorkingDirectory(), first_folder);
  link.SetProgramFile(otherProgram_);
  link.SetLinkFile(LinkPath("second.lnk"));
  link.Write();
  // The first Write filled the working folder, so it is no longer empty and the second Write keeps
  // it instead of taking the other target's folder.
  EXPECT_EQ(link.WorkingDirectory(), first_folder);

  // Reading both files confirms that the kept folder is what was stored, not only what the
  // component holds.
  for (const char* name : {"first.lnk", "second.lnk"}) {
    TShellLink reader(nullptr);
    reader.SetLinkFile(dir_ + "\\" + name);
    reader.Read();
    EXPECT_EQ(reader.WorkingDirectory(), first_folder) << name;
  }
}

TEST_F(ShellLinkTest, TargetWithoutFolderGivesNoWorkingFolder) {
  TShellLink link(nullptr);
  link.SetProgramFile("notepad.exe");
  link.SetLinkFile(LinkPath("bare.lnk"));
  link.Write();
  EXPECT_EQ(link.WorkingDirectory(), "");
  TShellLink reader(nullptr);
  reader.SetLinkFile(link.LinkFile());
  // The stale value shows that Read overwrites the working folder with the empty stored one.
  reader.SetWorkingDirectory("stale");
  reader.Read();
  EXPECT_EQ(reader.WorkingDirectory(), "");
}

TEST_F(ShellLinkTest, EmptyTextsWriteNoIconLocationAndReadBackEmpty) {
  TShellLink writer(nullptr);
  writer.SetLinkFile(LinkPath("empty.lnk"));
  writer.SetProgramFile(program_);
  writer.SetIconIndex(5);  // ignored without an icon file
  writer.Write();
  std::vector<uint8_t> bytes = ReadBytes(writer.LinkFile());
  ASSERT_GE(bytes.size(), 0x4Cu);
  // With no icon file, the icon index set above is not stored and the icon location flag stays
  // clear.
  EXPECT_EQ(Le32(bytes, kLinkFlagsOffset) & kHasIconLocation, 0u);

  TShellLink reader(nullptr);
  reader.SetLinkFile(writer.LinkFile());
  // Stale values set before Read must all be replaced by the empty stored texts and a zero index.
  reader.SetArguments("stale");
  reader.SetDescription("stale");
  reader.SetIconFile("stale");
  reader.SetIconIndex(9);
  reader.Read();
  EXPECT_EQ(reader.Arguments(), "");
  EXPECT_EQ(reader.Description(), "");
  EXPECT_EQ(reader.IconFile(), "");
  EXPECT_EQ(reader.IconIndex(), 0u);
}

TEST_F(ShellLinkTest, LongTextsReadBackCutAtTheBuffer) {
  const std::string long_arguments(300, 'a');
  const std::string long_description = std::string(200, 'd') + std::string(100, 'e');
  TShellLink writer(nullptr);
  writer.SetLinkFile(LinkPath("long.lnk"));
  writer.SetProgramFile(program_);
  writer.SetArguments(long_arguments);
  writer.SetDescription(long_description);
  writer.Write();

  TShellLink reader(nullptr);
  reader.SetLinkFile(writer.LinkFile());
  reader.Read();
  // Texts of 300 characters come back cut to 255 or 256; the range accepts either, and the prefix
  // compare shows the kept part is the text's start, which for the description ends among the
  // 'e's.
  EXPECT_GE(reader.Arguments().size(), 255u);
  EXPECT_LE(reader.Arguments().size(), 256u);
  EXPECT_EQ(long_arguments.compare(0, reader.Arguments().size(), reader.Arguments()), 0);
  EXPECT_GE(reader.Description().size(), 255u);
  EXPECT_LE(reader.Description().size(), 256u);
  EXPECT_EQ(long_description.compare(0, reader.Description().size(), reader.Description()), 0);
}

TEST_F(ShellLinkTest, WritingOverAShortcutReplacesIt) {
  TShellLink link(nullptr);
  link.SetLinkFile(LinkPath("replaced.lnk"));
  link.SetProgramFile(program_);
  link.SetDescription("first");
  link.SetArguments("one");
  link.Write();
  link.SetProgramFile(otherProgram_);
  link.SetDescription("second");
  link.SetArguments("");
  // The second Write must replace the file as a whole, clearing the earlier arguments rather than
  // keeping them.
  link.Write();

  TShellLink reader(nullptr);
  reader.SetLinkFile(link.LinkFile());
  reader.Read();
  EXPECT_TRUE(SameText(reader.ProgramFile(), otherProgram_)) << reader.ProgramFile();
  EXPECT_EQ(reader.Description(), "second");
  EXPECT_EQ(reader.Arguments(), "");
}

// Only creating the shell object raises; shell calls that fail are passed over.
TEST_F(ShellLinkTest, OnlyCreatingTheObjectRaises) {
  TShellLink missing_folder(nullptr);
  missing_folder.SetProgramFile(program_);
  missing_folder.SetLinkFile(dir_ + "\\no such folder\\x.lnk");
  // A shell call that fails, here saving into a missing folder, is passed over without an
  // exception and leaves no file.
  EXPECT_NO_THROW(missing_folder.Write());
  EXPECT_FALSE(Exists(missing_folder.LinkFile()));

  TShellLink missing_file(nullptr);
  missing_file.SetLinkFile(dir_ + "\\absent.lnk");
  missing_file.SetDescription("stale");
  missing_file.SetProgramFile("stale");
  // Reading an absent shortcut does not throw and leaves the texts empty rather than stale.
  EXPECT_NO_THROW(missing_file.Read());
  EXPECT_EQ(missing_file.Description(), "");
  EXPECT_EQ(missing_file.ProgramFile(), "");

  // A thread that never initialised COM cannot create the object.
  std::string error;
  int32_t code = 0;
  // A fresh thread has not initialised COM, so creating the object fails; the error is captured by
  // reference and checked after join.
  std::thread([&] {
    TShellLink link(nullptr);
    link.SetProgramFile(program_);
    link.SetLinkFile(LinkPath("never.lnk"));
    try {
      link.Write();
    } catch (const EOleSysError& e) {
      error = e.what();
      code = e.ErrorCode();
    }
  }).join();
  EXPECT_EQ(code, static_cast<int32_t>(CO_E_NOTINITIALIZED));
  EXPECT_FALSE(error.empty());
  // LinkPath names this file, so its absence shows the failed Write created nothing.
  EXPECT_FALSE(Exists(dir_ + "\\never.lnk"));
}

// The form stream carries every published property, the way the install page's design data does.
TEST(ShellLinkStreaming, PublishedPropertiesTravelThroughAFormStream) {
  // Every published property gets a value other than its default, so a property the stream dropped
  // would show as a default after reading.
  TShellLink source(nullptr);
  source.SetName("LinkCreator");
  source.SetArguments("-a");
  source.SetDescription("Fenwisp");
  source.SetIconFile("C:\\icons.dll");
  source.SetProgramFile("C:\\P\\Fenwisp.exe");
  source.SetLinkFile("C:\\L\\Fenwisp.lnk");
  source.SetWorkingDirectory("C:\\P\\");
  source.SetIconIndex(4);
  source.SetHotKey(0x0241);
  source.SetWindowState(wsMaximized);
  std::vector<uint8_t> stream;
  TWriter writer(stream);
  writer.WriteRootComponent(source);

  TShellLink target(nullptr);
  TReader reader(stream);
  reader.ReadRootComponent(&target);
  EXPECT_EQ(target.Name(), "LinkCreator");
  EXPECT_EQ(target.Arguments(), "-a");
  EXPECT_EQ(target.Description(), "Fenwisp");
  EXPECT_EQ(target.IconFile(), "C:\\icons.dll");
  EXPECT_EQ(target.ProgramFile(), "C:\\P\\Fenwisp.exe");
  EXPECT_EQ(target.LinkFile(), "C:\\L\\Fenwisp.lnk");
  EXPECT_EQ(target.WorkingDirectory(), "C:\\P\\");
  EXPECT_EQ(target.IconIndex(), 4u);
  EXPECT_EQ(target.HotKey(), 0x0241u);
  EXPECT_EQ(target.WindowState(), wsMaximized);

  // Registration lets the registry create the class by name; the created component starts at its
  // default wsNormal.
  TClassRegistry::Register<TShellLink>();
  std::unique_ptr<TComponent> created(TClassRegistry::Create("TShellLink", nullptr));
  ASSERT_NE(dynamic_cast<TShellLink*>(created.get()), nullptr);
  EXPECT_EQ(static_cast<TShellLink*>(created.get())->WindowState(), wsNormal);
}

}  // namespace
}  // namespace vlq::test
