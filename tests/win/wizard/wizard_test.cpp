// The wizard's rules and its platform objects, on the real Win32 of Wine: the fade, the title,
// AlignCenter, the registry object and the proposed destination, the timer and the fading label,
// and the whole backdrop driving the four real forms read from their streams.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AHMFadingLabel.h"
#include "Forms.h"
#include "Path.h"
#include "Registry.h"
#include "ThreadedTimer.h"
#include "WinHandles.h"
#include "back.h"
#include "copy.h"
#include "license.h"

using namespace wizard;

namespace vlq::test {
namespace {

// Product name the wizard puts in front of titles and captions, used to build the expected texts.
constexpr char kP[] = "Tarnwick Fenwisp 2000 Pro";

// --- The fade ---------------------------------------------------------------------------------

struct Rgb {
  int32_t r, g, b;
  // Defaulted equality lets EXPECT_EQ compare all three channels at once.
  bool operator==(const Rgb&) const = default;
};

// Each tick takes 16 from every channel, red never below 10: red is 159 - 16*9 = 15 after tick 9
// and would be -1 at tick 10, so it is held at 10; green reaches 255 - 240 = 15 at tick 15, the
// only tick reporting done.
TEST(Fade, EndColourFadesInFifteenTicksWithRedHeldAtTen) {
  Rgb c{159, 255, 255};
  for (int tick = 1; tick <= 15; ++tick) {
    const bool done = FadeEndColorStep(c.r, c.g, c.b);
    const Rgb expected{std::max(159 - 16 * tick, 10), 255 - 16 * tick, 255 - 16 * tick};
    EXPECT_EQ(c, expected) << "tick " << tick;
    EXPECT_EQ(done, tick == 15) << "tick " << tick;
  }
  EXPECT_EQ(c, (Rgb{10, 15, 15}));
}

// Each tick adds 16 and red stops at 144, reached exactly at tick 9 (16*9); green and blue reach
// 240 at tick 15, the tick that reports done.
TEST(Fade, StartColourRisesInFifteenTicksWithRedHeldAt144) {
  Rgb c{0, 0, 0};
  for (int tick = 1; tick <= 15; ++tick) {
    const bool done = RaiseStartColorStep(c.r, c.g, c.b);
    const Rgb expected{std::min(16 * tick, 144), 16 * tick, 16 * tick};
    EXPECT_EQ(c, expected) << "tick " << tick;
    EXPECT_EQ(done, tick == 15) << "tick " << tick;
  }
  EXPECT_EQ(c, (Rgb{144, 240, 240}));
}

// Packs r + 256*g + 65536*b from the low byte of each: 193*256 + 193*65536 = 12697856, while 257
// keeps 1 and -1 becomes 255.
TEST(Fade, ColourPacksLowBytesAsColorref) {
  EXPECT_EQ(RGBColor(0, 193, 193), 12697856);  // the fill's designed end colour
  EXPECT_EQ(RGBColor(10, 15, 15), 10 + 256 * 15 + 65536 * 15);
  EXPECT_EQ(RGBColor(256 + 1, -1, 2), 1 + 256 * 255 + 65536 * 2);
}

// --- The title and the default handler's text ---------------------------------------------------

TEST(Title, FileNameWithoutExtensionInLowerCase) {
  // The rule traced: the name after the last backslash, its last four characters dropped, then
  // only A to Z lowered, so NoExtension (11 characters) keeps NoExten.
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"C:\\Users\\me\\Install.EXE", "install"},
      {"Z:\\work\\Setup.exe", "setup"},
      {"D:\\a.b\\MY-SETUP_2.Exe", "my-setup_2"},
      {"C:\\x\\NoExtension", "noexten"},  // the last four characters go, whatever they are
      {"\\\\server\\share\\ABC", "abc"},  // fewer than four characters left: all kept
      {"Setup.exe", "setup"},
      {"C:\\x\\\xC4RGER.EXE", "\xC4rger"},  // only A to Z change
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFromExeName(c.path), c.title) << c.path;
  // The prefix and the title join with no space between them.
  EXPECT_EQ(std::string(kP) + TitleFromExeName("C:\\Install.EXE"), "Tarnwick Fenwisp 2000 Proinstall");
}

// A full stop is added when the last character's code is above '.': '?', '5' and '/' are, ')' and
// '-' are below, '.' is equal, and empty text stays empty.
TEST(DefaultHandler, AddsFullStopWhenLastCharacterSortsAfterIt) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"File not found", "File not found."},
      {"Done.", "Done."},
      {"Really?", "Really?."},
      {"Error 5", "Error 5."},
      {"(x)", "(x)"},
      {"", ""},
      {"a-", "a-"},
      {"a/", "a/."},
  };
  for (const auto& c : cases) EXPECT_EQ(TApplication::WithFullStop(c.text), c.shown) << c.text;
}

// --- AlignCenter ------------------------------------------------------------------------------

TEST(AlignCenter, HalfTheDifferenceTruncatedTowardZero) {
  // (parent - width) / 2 in integer division: (477 - 320) / 2 gives 78 from 78.5, and (100 - 105)
  // / 2 gives -2, not -3, as C++ truncates toward zero.
  const struct {
    int parent, width, left;
  } cases[] = {{477, 320, 78}, {477, 321, 78}, {1024, 569, 227}, {100, 105, -2}, {100, 106, -3}, {0, 1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(CenteredLeft(c.parent, c.width), c.left) << c.parent << " " << c.width;
}

// Control and wizard component classes are registered before any test builds a form.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterControlClasses();
    RegisterWizardComponents();
  }
};

TEST_F(FormFixture, AlignCenterUsesTheParentsOuterWidthAndMovesOnlyLeft) {
  Tbackform back(nullptr);
  TForm page(nullptr);
  // A single border without border icons makes the outer width exceed the client width, so the
  // test can tell which one AlignCenter reads.
  page.SetBorderStyle(bsSingle);
  page.SetBorderIcons(0);
  page.SetClientWidth(471);
  page.SetClientHeight(326);
  page.CreateHandle();
  ASSERT_GT(page.Width(), page.ClientWidth());  // the border counts

  TLabel* label = new TLabel(&page);
  label->SetParent(&page);
  label->SetAutoSize(false);
  label->SetBounds(5, 17, 321, 13);
  // Only Left may change: Top and Width are checked to stay as set.
  back.AlignCenter(label);
  EXPECT_EQ(label->Left(), (page.Width() - 321) / 2);
  EXPECT_EQ(label->Top(), 17);
  EXPECT_EQ(label->Width(), 321);

  // Five pixels wider than the page: (-5) / 2 truncates to -2.
  label->SetWidth(page.Width() + 5);
  back.AlignCenter(label);
  EXPECT_EQ(label->Left(), -2);
}

TEST_F(FormFixture, AutoSizedLabelTakesItsNewWidthBeforeBeingCentred) {
  Tbackform back(nullptr);
  TForm page(nullptr);
  page.SetClientWidth(471);
  page.SetClientHeight(326);
  page.CreateHandle();
  TLabel* label = new TLabel(&page);
  label->SetParent(&page);
  label->SetCaption(" in the following folder.");
  const int before = label->Width();
  // AutoSize is on by default, so the longer caption widens the label; centring must use the width
  // after that change.
  label->SetCaption(std::string("Setup will install ") + kP + label->Caption());
  EXPECT_GT(label->Width(), before);
  back.AlignCenter(label);
  EXPECT_EQ(label->Left(), (page.Width() - label->Width()) / 2);
}

// --- The registry object and the proposed destination -----------------------------------------

constexpr char kTestKey[] = "Software\\VlqWizardTest";

// The test key is deleted before and after each test so no values pass from one test to the next.
class RegistryFixture : public ::testing::Test {
 protected:
  void SetUp() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }
  void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, kTestKey); }

  // Writes a value of any type directly, as another program would have.
  static void Put(const char* name, DWORD type, const void* data, DWORD size) {
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    RegKeyHandle key;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  static void PutText(const char* name, DWORD type, const std::string& text) {
    // The size counts the terminating zero, as REG_SZ and REG_EXPAND_SZ data include it.
    Put(name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
  }
  // A leading backslash makes OpenKey start from the root key instead of below the open key; no
  // root is set in these tests, which rely on TRegistry starting at HKEY_CURRENT_USER, where Put
  // writes.
  static std::string Absolute() { return std::string("\\") + kTestKey; }
};

TEST_F(RegistryFixture, TextValuesReadBackAsStored) {
  PutText("Plain", REG_SZ, "C:\\Program Files");
  PutText("Expandable", REG_EXPAND_SZ, "%ProgramFiles%\\x");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Absolute(), false));
  EXPECT_EQ(reg.ReadString("Plain"), "C:\\Program Files");
  // REG_EXPAND_SZ text comes back unexpanded.
  EXPECT_EQ(reg.ReadString("Expandable"), "%ProgramFiles%\\x");
  EXPECT_EQ(reg.ReadString("Absent"), "");
}

TEST_F(RegistryFixture, NonTextValueRaisesTheRegistryError) {
  const DWORD number = 7;
  Put("Number", REG_DWORD, &number, sizeof number);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Absolute(), false));
  try {
    reg.ReadString("Number");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'Number'");
  }
}

TEST_F(RegistryFixture, WritesPlainTextAndCreatesKeysOnlyWhenAsked) {
  TRegistry reg;
  // With no key open, reading gives empty text and writing throws rather than writing anywhere.
  EXPECT_FALSE(reg.OpenKey(Absolute() + "\\Sub", false));
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_EQ(reg.ReadString("Anything"), "");  // no key open
  EXPECT_THROW(reg.WriteString("Value", "x"), ERegistryException);

  ASSERT_TRUE(reg.OpenKey(Absolute() + "\\Sub", true));
  reg.WriteString("Value", "C:\\Dest");
  reg.WriteString("Value", "C:\\Dest2");  // overwritten, not duplicated
  RegKeyHandle key;
  ASSERT_EQ(
      ::RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(kTestKey) + "\\Sub").c_str(), 0, KEY_READ, key.put()),
      ERROR_SUCCESS);
  char data[64] = {};
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(::RegQueryValueExA(key.get(), "Value", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Nine bytes: the eight characters of C:\Dest2 and the zero.
  EXPECT_EQ(size, sizeof("C:\\Dest2"));  // the stored data includes the terminating zero
  EXPECT_STREQ(data, "C:\\Dest2");
}

TEST_F(RegistryFixture, FailedOpenKeepsTheOpenKeyAndANewRootClosesIt) {
  PutText("Here", REG_SZ, "yes");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(Absolute(), false));
  // The failed open leaves the earlier key open, so Here is still readable.
  EXPECT_FALSE(reg.OpenKey("\\Software\\VlqWizardTest\\Missing", false));
  EXPECT_EQ(reg.ReadString("Here"), "yes");

  ASSERT_TRUE(reg.OpenKey("Child", true));  // relative: below the open key
  EXPECT_EQ(reg.CurrentPath(), std::string(kTestKey) + "\\Child");

  // Setting the root it already has keeps the key open; a different root closes it.
  reg.SetRootKey(HKEY_CURRENT_USER);  // the same root: nothing changes
  EXPECT_NE(reg.CurrentKey(), nullptr);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
}

TEST_F(RegistryFixture, ProposedDestinationExpandsTheStoredFolder) {
  ::SetEnvironmentVariableA("VLQ_TEST_ROOT", "E:\\Apps");
  // Cases cover expansion, an unknown variable left as written, and a trailing backslash that ends
  // up doubled before the product name.
  const struct {
    DWORD type;
    const char* stored;
    std::string proposed;
  } cases[] = {
      {REG_SZ, "C:\\Program Files", std::string("C:\\Program Files\\") + kP},
      {REG_EXPAND_SZ, "%VLQ_TEST_ROOT%\\Programs", std::string("E:\\Apps\\Programs\\") + kP},
      {REG_EXPAND_SZ, "%VLQ_NO_SUCH_VARIABLE%", std::string("%VLQ_NO_SUCH_VARIABLE%\\") + kP},
      {REG_SZ, "D:\\Trailing\\", std::string("D:\\Trailing\\\\") + kP},  // not trimmed
  };
  for (const auto& c : cases) {
    // Every case overwrites the same value with its own type.
    PutText("ProgramFilesPath", c.type, c.stored);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute(), false));
    EXPECT_EQ(ProposedDestination(reg), c.proposed) << c.stored;
  }
}

TEST_F(RegistryFixture, ProposedDestinationWithoutValueOrKey) {
  TRegistry reg;
  // No key open, so the value reads empty and the proposal is just a backslash and the product
  // name.
  EXPECT_EQ(ProposedDestination(reg), std::string("\\") + kP);
  const DWORD number = 1;
  Put("ProgramFilesPath", REG_DWORD, &number, sizeof number);
  ASSERT_TRUE(reg.OpenKey(Absolute(), false));
  // A non-text value is not treated as missing; the registry error reaches the caller.
  EXPECT_THROW(ProposedDestination(reg), ERegistryException);
}

// --- Timer and fading label -------------------------------------------------------------------

void Pump(DWORD ms) {
  const DWORD until = ::GetTickCount() + ms;
  MSG msg;
  // The unsigned difference cast to int stays right across a GetTickCount wrap.
  while (static_cast<int>(until - ::GetTickCount()) > 0) {
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(1);
  }
}

TEST(ThreadedTimer, TicksOnTheGuiThreadOneAtATimeAndStopsFromInsideItsHandler) {
  TThreadedTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetInterval(1);
  timer.SetPriority(tpHighest);
  const DWORD gui = ::GetCurrentThreadId();
  int ticks = 0;
  int running = 0;
  bool overlapped = false;
  bool elsewhere = false;
  // running counts handlers in progress, so a tick starting while it is non-zero marks an overlap.
  timer.OnTimer = [&](TObject*) {
    overlapped |= running != 0;
    ++running;
    elsewhere |= ::GetCurrentThreadId() != gui;
    Pump(2);  // messages processed inside the handler must not start another tick
    // Disabling from inside the handler must stop further ticks; the pumping after the loop would
    // catch a sixth.
    if (++ticks == 5) timer.SetEnabled(false);
    --running;
  };
  timer.SetEnabled(true);
  // Bounded to about 2000 rounds of 5 ms, so a timer that never ticks fails instead of hanging.
  for (int i = 0; i < 2000 && ticks < 5; ++i) Pump(5);
  // Extra pumping gives any tick after the fifth time to arrive.
  Pump(100);
  EXPECT_EQ(ticks, 5);
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(elsewhere);
}

TEST(FadingLabel, PulsesBetweenBackgroundAndFontColourInBetweenColorsMinusOneSteps) {
  TAHMFadingLabel label(nullptr);
  label.SetFade(false);  // stepped by hand here, not by its timer
  label.SetColor(clWhite);
  label.Font()->SetColor(clRed);
  // Sixteen colours between the ends give 15 steps each way: red is reached at step 15 (index 14)
  // and white again at step 30.
  label.SetBetweenColors(16);
  label.SetFade(true);
  label.SetFadeSpeed(100000);
  EXPECT_EQ(label.CurrentColor(), RGB(255, 255, 255));
  std::vector<COLORREF> seen;
  for (int i = 0; i < 30; ++i) {
    label.Step();
    seen.push_back(label.CurrentColor());
  }
  EXPECT_EQ(seen[14], RGB(255, 0, 0));      // 15 steps up
  EXPECT_EQ(seen[29], RGB(255, 255, 255));  // 15 steps down
  // From white (255,255,255) to red (255,0,0) green must never rise on the way up.
  for (int i = 1; i < 15; ++i) EXPECT_LE(GetGValue(seen[i]), GetGValue(seen[i - 1]));
}

// --- The backdrop driving the real forms ------------------------------------------------------

class Wizard : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    app_.Initialize();
    app_.SetTitle(" Setup");
    app_.CreateForm(backform);
    app_.CreateForm(licform);
    app_.CreateForm(pathform);
    app_.CreateForm(CopyForm);
  }
  void TearDown() override { app_.DestroyForms(); }
  TApplication app_;
};

TEST_F(Wizard, FadePersonalisesOnceOnTheFifteenthTickAndCentresOnTheThirtieth) {
  ASSERT_NE(backform, nullptr);
  const std::string exe_title = TitleFromExeName(app_.ExeName());
  EXPECT_EQ(app_.Title(), exe_title);
  EXPECT_EQ(backform->LMDGraphicLabel1->Left(), -1000);
  EXPECT_FALSE(backform->THTimer->Enabled());  // only showing the backdrop starts it
  const std::string copy_caption = CopyForm->Caption();

  // Ticks 1 to 14 show nothing; the fifteenth is the one where the end colour, as in the fade
  // test, reaches (10,15,15) and reports done.
  for (int tick = 1; tick <= 14; ++tick) backform->OnTHTimer(backform->THTimer);
  EXPECT_FALSE(licform->Visible());
  EXPECT_EQ(backform->THTimer->Tag(), 0);
  backform->OnTHTimer(backform->THTimer);
  EXPECT_TRUE(licform->Visible());
  // Tag turns to 1 at the fifteenth tick; the checks at the end show no caption got the prefix a
  // second time.
  EXPECT_EQ(backform->THTimer->Tag(), 1);
  EXPECT_EQ(backform->Fill->EndColor(), RGBColor(10, 15, 15));
  EXPECT_EQ(app_.Title(), kP + exe_title);
  EXPECT_EQ(CopyForm->Caption(), kP + copy_caption);
  EXPECT_EQ(backform->LMDGraphicLabel1->Caption(), std::string(kP) + " Installation");
  // Personalising sets the heading's caption but leaves it off screen at -1000 until the thirtieth
  // tick.
  EXPECT_EQ(backform->LMDGraphicLabel1->Left(), -1000);
  EXPECT_EQ(pathform->Label1->Left(), (pathform->Width() - pathform->Label1->Width()) / 2);
  EXPECT_EQ(CopyForm->Label1->Left(), (CopyForm->Width() - CopyForm->Label1->Width()) / 2);
  EXPECT_EQ(CopyForm->AHMFadingLabel2->Caption(), std::string("In the Settings-->About menu of ") + kP);

  for (int tick = 16; tick <= 29; ++tick) backform->OnTHTimer(backform->THTimer);
  EXPECT_EQ(backform->LMDGraphicLabel1->Left(), -1000);
  backform->OnTHTimer(backform->THTimer);
  // The thirtieth tick is the fifteenth of the rise, ending at (144,240,240) as in the rise test,
  // and only then is the heading centred.
  EXPECT_EQ(backform->Fill->Color(), RGBColor(144, 240, 240));
  EXPECT_EQ(backform->LMDGraphicLabel1->Left(), (Screen->Width() - 569) / 2);
  EXPECT_EQ(backform->LMDGraphicLabel1->Top(), 24);

  // No caption ever gets the prefix twice.
  EXPECT_EQ(CopyForm->Caption(), kP + copy_caption);
  EXPECT_EQ(licform->Caption(), std::string(kP) + " Installation - Licence Agreement");
}

TEST_F(Wizard, DestinationPageProposesFromTheMachinesRegistry) {
  // Wine stores the folder as "%ProgramFiles%", which expands for this 64-bit program.
  char expected[MAX_PATH] = {};
  ::ExpandEnvironmentStringsA("%ProgramFiles%", expected, MAX_PATH);
  EXPECT_EQ(pathform->path->Caption(), std::string(expected) + "\\" + kP);
  EXPECT_TRUE(pathform->CheckBox1->Checked());
  ASSERT_NE(pathform->Registry, nullptr);
  EXPECT_EQ(pathform->Registry->GetRootKey(), HKEY_LOCAL_MACHINE);
  // The page's registry object is left on HKEY_LOCAL_MACHINE at the CurrentVersion key after
  // proposing.
  EXPECT_EQ(pathform->Registry->CurrentPath(), "Software\\Microsoft\\Windows\\CurrentVersion");
}

}  // namespace
}  // namespace vlq::test
