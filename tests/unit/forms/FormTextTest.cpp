// The text form format: whole forms survive text -> binary -> text, values parse as written, and bad
// text is refused with its file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormText.h"

namespace vlq::test {
namespace {

// A page as the wizard writes it: classes the native build does not know, every value kind.
const char* const kPage = R"(object CopyForm: TCopyForm
  Left = 192
  Top = 107
  BorderIcons = []
  BorderStyle = bsSingle
  Caption = ' Installation - Start Installation'
  ClientHeight = 326
  ClientWidth = 471
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  PixelsPerInch = 96
  object Bevel1: TBevel
    Left = 10
    Top = 280
    Width = 455
    Shape = bsTopLine
  end
  object Label1: TLabel
    Left = 124
    Top = 56
    Caption = #13#10'on your computer. Click Finish to finish setup.'
  end
  object Label2: TLabel
    Caption =
      'It is strongly recommended that you exit all Windows programs'#13#10 +
      'before running this setup pregram'
  end
  object AHMFadingLabel1: TAHMFadingLabel
    Left = -600
    Caption = 'Important! Please take your time to look at the updates list'
    Font.Color = clRed
    Font.Style = [fsBold]
    Fade = True
    BetweenColors = 16
    FadeSpeed = 2
  end
  object Panel1: TPanel
    Left = -1
    Top = 152
    BevelOuter = bvNone
    Caption = 'Extracting Files'
    Visible = False
    object Inner: TButton
      Caption = 'It''s inside'
      Tag = 1000
      OnClick = NextClick
    end
  end
  object UnZIP1: TUnZIP
    ConfirmOverwrites = False
    FileSpec.Strings = (
      '*.*')
    ZipCmntBufSize = 2000
    PasswordAttempts = 0
    OnBegin = UnZIP1Begin
    OnProgress = UnZIP1Progress
    Left = 40
    Top = 8
  end
  object Image1: TImage
    Picture.Data = {
      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F
      FF}
    Nested = (
      1
      (
        'a'
        [x])
      ())
  end
end
)";

// The page is parsed, compiled to binary, read back and printed, and the result must equal `kPage`
// character for character. This includes the Caption split over lines with '+', the negative Left
// values, the nested lists and the binary value wrapped over two lines.
TEST(FormText, WholeFormSurvivesTextToBinaryToText) {
  // The second argument is the file name that `ETextFormError` reports, as the bad-text test below
  // shows.
  const TFormObject parsed = ParseTextForm(kPage, "copy.txt");
  const std::vector<uint8_t> stream = WriteFormTree(parsed);
  EXPECT_EQ(PrintTextForm(ReadFormTree(stream)), kPage);
}

// Each value is wrapped in a one-property object. Hex is read as 32 bits, so "$8000000F" wraps to
// a negative number. "-2147483648" is accepted, but "2147483648" is refused further below. True
// and False are matched regardless of case. #n codes and quoted parts join into one string, and
// '+' joins strings across lines.
TEST(FormText, ValuesParseAsWritten) {
  struct Case {
    const char* text;
    TValue expected;
  };
  const std::vector<Case> cases = {
      {"-11", TValue::Integer(-11)},
      {"+7", TValue::Integer(7)},
      {"$FF", TValue::Integer(255)},
      {"$8000000F", TValue::Integer(static_cast<int32_t>(0x8000000Fu))},
      {"-2147483648", TValue::Integer(-2147483647 - 1)},
      {"'it''s'", TValue::String("it's")},
      {"''", TValue::String("")},
      {"'a'#13#10'b'", TValue::String("a\r\nb")},
      {"#65#66", TValue::String("AB")},
      {"'first' +\n   'second'", TValue::String("firstsecond")},
      {"'\xE9t\xE9'", TValue::String("\xE9t\xE9")},  // ANSI bytes are kept as they are
      {"clBtnFace", TValue::Ident("clBtnFace")},
      {"true", TValue::Boolean(true)},
      {"False", TValue::Boolean(false)},
      {"[ fsBold ,fsItalic ]", TValue::SetOf({"fsBold", "fsItalic"})},
      {"[]", TValue::SetOf({})},
      {"{ 0a Ff\n 10 }", TValue::Binary({0x0A, 0xFF, 0x10})},
      {"{}", TValue::Binary({})},
      {"( 'a' 1 ( x ) )",
       TValue::List({TValue::String("a"), TValue::Integer(1), TValue::List({TValue::Ident("x")})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("object A: TA\n  P = ") + c.text + "\nend\n";
    const TFormObject form = ParseTextForm(text, "t.txt");
    ASSERT_EQ(form.Props.size(), 1u);
    EXPECT_TRUE(form.Props[0].Value == c.expected);
  }
}

TEST(FormText, CommentsAndLinesAreTracked) {
  const TFormObject form = ParseTextForm(
      "// a page\nobject A: TA // the root\n  P = 1 // one\n\n  object B: TB\n    Q = 'x // not a comment'\n "
      " end\nend",
      "t.txt");
  EXPECT_EQ(form.Line, 2);
  EXPECT_EQ(form.Props[0].Line, 3);
  ASSERT_EQ(form.Children.size(), 1u);
  EXPECT_EQ(form.Children[0].Line, 5);
  EXPECT_EQ(form.Children[0].Props[0].Value.Str, "x // not a comment");
}

TEST(FormText, BadTextIsRefusedWithFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"", 1, "expected \"object\""},
      {"objekt A: TA\nend", 1, "expected \"object\", found \"objekt\""},
      {"object A TA\nend", 1, "expected \":\""},
      {"object A: TA\n  P = 1\n", 1, "object A has no \"end\""},
      {"object A: TA\n  P 1\nend", 2, "expected \"=\" after property P"},
      {"object A: TA\n  P =\nend", 2, "missing value after \"=\" of property P"},
      {"object A: TA\n  P = ;\nend", 2, "unexpected \";\" where a value belongs"},
      {"object A: TA\n  P = 'open\nend", 2, "string not closed on its line"},
      {"object A: TA\n  P = 4294967296\nend", 2, "integer out of 32-bit range"},
      {"object A: TA\n  P = 2147483648\nend", 2, "integer out of 32-bit range"},
      {"object A: TA\n  P = 1.5\nend", 2, "floating-point values are not supported"},
      {"object A: TA\n  P = #300\nend", 2, "character code above 255"},
      {"object A: TA\n  P = [a b]\nend", 2, "\",\" or \"]\""},
      {"object A: TA\n  P = {ABC}\nend", 2, "odd number of hex digits"},
      {"object A: TA\n  P = {AG}\nend", 2, "\"G\" in a binary value"},
      {"object A: TA\n  P = (1 2\nend", 3, "list without \")\""},
      {"object A: TA\n  P = 'a' +\nend", 3, "expected a string after \"+\""},
      {"object A: TA\n  object B: TB\n  end\n  P = 1\nend", 4, "property P after a child object"},
      {"object A: TA\nend\nobject B: TB\nend", 3, "text after the final \"end\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseTextForm(c.text, "page.txt");
      ADD_FAILURE() << "accepted";
    } catch (const ETextFormError& e) {
      EXPECT_EQ(e.File(), "page.txt");
      EXPECT_EQ(e.Line(), c.line);
      EXPECT_NE(e.Problem().find(c.problem), std::string::npos) << e.what();
      // Calling `rfind` with position 0 only matches at the start, so this checks that `what()`
      // begins with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("page.txt:" + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace vlq::test
