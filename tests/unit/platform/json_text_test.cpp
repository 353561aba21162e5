// ANSI text as JSON: what the extractor's trace, the form inspector and the
// test driver all print.
#include "common/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vlq::test {
namespace {

TEST(JsonString, EscapesAndConvertsEveryByteClass) {
  struct TCase {
    const char* Name;
    std::string Ansi;
    std::string Json;
  };
  const TCase cases[] = {
      {"empty", "", "\"\""},
      {"plain ASCII", "a.txt", "\"a.txt\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", "\n\r\t", "\"\\n\\r\\t\""},
      {"other controls as \\u", std::string("\x01\x1f", 2) + std::string(1, '\0'),
       "\"\\u0001\\u001f\\u0000\""},
      {"DEL stays", "\x7f", "\"\x7f\""},
      {"Windows-1252 euro and trade mark", "\x80\x99", "\"\xE2\x82\xAC\xE2\x84\xA2\""},
      {"unassigned 0x81 is the C1 control", "\x81", "\"\xC2\x81\""},
      {"Latin-1 range", "caf\xE9 \xFF", "\"caf\xC3\xA9 \xC3\xBF\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(plat::JsonString(c.Ansi), c.Json) << c.Name;
}

}  // namespace
}  // namespace vlq::test
