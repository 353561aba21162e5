// Windows-only checks of the seam: the calls the posix side imitates must give what the tables and
// readers there assume. <windows.h> comes first on purpose: platform.h must survive its macros.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "WinHandles.h"
#include "common/oem_table.h"
#include "common/pe_strings.h"
#include "pe_builder.h"
#include "platform.h"
#include "test_folder.h"

namespace {

using vlq::test::TestFolder;

// Every OEM byte from 0 to 255 goes through the Windows call, and the portable table must give the
// same ANSI byte for each; the message names any byte that differs.
TEST(WindowsPlatform, PortableOemTableEqualsOemToCharBuff) {
  char oem[256], ansi[256];
  for (int i = 0; i < 256; ++i) oem[i] = static_cast<char>(i);
  ASSERT_TRUE(::OemToCharBuffA(oem, ansi, 256));
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(static_cast<unsigned char>(ansi[i]), plat::detail::kOemToAnsi[i]) << "OEM byte " << i;
  // OemToAnsi is also a <winuser.h> macro; the call still reaches the seam.
  EXPECT_EQ(plat::OemToAnsi(std::string(oem, 256)), std::string(ansi, 256));
}

// Each id is read three ways: from the running module, from the module's file by path, and by the
// portable PE reader through a read callback; all three must give the same text.
TEST(WindowsPlatform, OwnStringTableLoadsByIdThroughEveryPath) {
  const std::string self = plat::ModulePath();
  // Id 16 starts the second block of sixteen ids in a string table, and id 200 carries a byte
  // above ASCII through the conversion.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {1, "1234"}, {2, "98765"}, {3, "not a number"}, {16, "second block"}, {200, "euro \x80 sign"},
  };
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(plat::LoadOwnStringResource(id), std::string(text));
    EXPECT_EQ(plat::LoadStringResource(self, id), std::string(text));
    const auto portable = plat::pe::FindString(
        [&](std::uint64_t offset, void* buffer, std::size_t size) {
          // The callback opens the file anew for each read and fails unless the seek lands on the
          // offset and the whole size is read.
          plat::File f = plat::File::OpenRead(self);
          return f && f.Seek(static_cast<std::int64_t>(offset)) == static_cast<std::int64_t>(offset) &&
                 f.Read(buffer, size) == size;
        },
        id);
    ASSERT_TRUE(portable);
    EXPECT_EQ(plat::pe::Utf16ToAnsi(*portable), text);
  }
  // Ids with no string, including 0 and ids next to present ones, must give no value rather than
  // an empty string.
  for (std::uint32_t id : {0u, 4u, 17u, 199u}) EXPECT_EQ(plat::LoadOwnStringResource(id), std::nullopt) << id;
}

// The portable reader against the loader, over every id of a real third-party stub and of the
// built test image (which also proves the builder makes images the loader accepts).
TEST(WindowsPlatform, PortableReaderAgreesWithTheLoader) {
  TestFolder dir;
  const std::string built = dir / "built.exe";
  const std::map<std::uint32_t, std::u16string> strings = {
      {1, u"1234"}, {3, u"caf\u00E9"}, {31, u"x"}, {32, u"\u0416"}, {4095, u"end"}};
  const auto image = vlq::test::BuildStringTableImage(strings);
  vlq::test::WriteFile(built, std::string(image.bytes.begin(), image.bytes.end()));
  std::vector<std::string> modules = {built};
  // A real self-extractor as well, when the folder of real archives is there.
  if (std::filesystem::is_directory(VLQ_FIXTURES_DIR))
    modules.push_back(std::string(VLQ_FIXTURES_DIR) + "\\node-stream-zip\\sfx.exe");

  for (const std::string& module : modules) {
    SCOPED_TRACE(module);
    // Loading as a data file maps the resources without running the module's code.
    const vlq::ModuleHandle loaded(::LoadLibraryExA(module.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(loaded);
    const std::string bytes = vlq::test::ReadFile(module);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    int agreed = 0;
    for (std::uint32_t id = 0; id < 4200; ++id) {
      char buffer[4096];
      const int n = ::LoadStringA(loaded.get(), id, buffer, sizeof buffer);
      const auto portable = plat::pe::FindString(data, bytes.size(), id);
      // An empty string from the portable reader counts as absent, matching LoadStringA, which
      // returns 0 for it.
      const std::optional<std::string> mine =
          portable && !portable->empty() ? std::optional(plat::pe::Utf16ToAnsi(*portable)) : std::nullopt;
      const std::optional<std::string> loader = n > 0 ? std::optional(std::string(buffer, n)) : std::nullopt;
      EXPECT_EQ(mine, loader) << "id " << id;
      agreed += loader.has_value();
    }
    // The built image alone has five present ids, so more than four agreements show the loop did
    // not pass with both sides absent everywhere.
    EXPECT_GT(agreed, 4);
  }
}

// Counts WM_APP messages into the int whose address the test stores in the window's user data; all
// other messages go to the default procedure.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP) {
    ++*reinterpret_cast<int*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

TEST(WindowsPlatform, DefaultProcessMessagesDispatchesPendingMessagesAndKeepsQuit) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "VlqPlatformTestWindow";
  ::RegisterClassA(&wc);
  const vlq::WindowHandle owned(
      ::CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr));
  ASSERT_TRUE(owned);
  const HWND window = owned.get();
  int count = 0;
  ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&count));

  ::PostMessageA(window, WM_APP, 0, 0);
  ::PostMessageA(window, WM_APP, 0, 0);
  plat::ProcessMessages();
  EXPECT_EQ(count, 2);

  ::PostQuitMessage(7);
  // ProcessMessages must dispatch what is queued but leave WM_QUIT in the queue, so the peek below
  // still finds it with exit code 7.
  plat::ProcessMessages();
  MSG msg;
  ASSERT_TRUE(::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit request survives";
  EXPECT_EQ(msg.wParam, 7u);
}

TEST(WindowsPlatform, GlobalBlockIsAMovableBlockHeldLocked) {
  plat::GlobalBlock block = plat::GlobalBlock::Allocate(4096);
  ASSERT_TRUE(block.ok());
  const HGLOBAL handle = ::GlobalHandle(block.data());
  ASSERT_NE(handle, nullptr);
  // GlobalHandle recovers the handle from the data pointer; a lock count of 1 shows the block is
  // held locked once, and GlobalSize may round up, hence the lower bound.
  EXPECT_EQ(::GlobalFlags(handle) & GMEM_LOCKCOUNT, 1u);
  EXPECT_GE(::GlobalSize(handle), 4096u);
}

}  // namespace
