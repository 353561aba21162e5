/*
 * Parses the text form into a TFormObject tree and prints a tree back as text. ParseTextForm hands
 * the text to a TextParser, a recursive-descent parser that reads one root object with its
 * properties and nested children, turns each value into a TValue, and throws ETextFormError with
 * the file and line of the problem. PrintTextForm walks the tree through PrintObject and
 * PrintValue, indenting two blanks per level, and writes strings, integers and binary data in the
 * syntax the parser accepts. While parsing it enforces the limits of the binary stream: names of
 * at most 255 bytes, properties before children, and nesting bounded by kMaxDepth.
 */
#include "FormText.h"

#include <cctype>
#include <cstdio>
#include <limits>

namespace vlq {

// File, line and problem are kept apart as well as joined in the message, so callers can report
// each one on its own.
ETextFormError::ETextFormError(const std::string& file, int line, const std::string& problem)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + problem),
      file_(file),
      line_(line),
      problem_(problem) {}

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching isalpha as negative values, which
// the C library does not allow.
bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

// A recursive-descent parser over the text with one character of look-ahead. Whitespace (line breaks
// included) separates tokens everywhere; lines only matter for messages.
class TextParser {
 public:
  TextParser(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  TFormObject ParseForm() {
    SkipBlanks();
    TFormObject root = ParseObject(0);
    SkipBlanks();
    if (!AtEnd()) Fail("text after the final \"end\"");
    return root;
  }

 private:
  [[noreturn]] void Fail(const std::string& problem) const { throw ETextFormError(file_, line_, problem); }
  [[noreturn]] void FailAt(int line, const std::string& problem) const {
    throw ETextFormError(file_, line, problem);
  }

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Returns '\0' past the end, which no test below takes as a letter, digit, quote or bracket, so
  // every scanning loop stops there.
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  // Reads text_[pos_] without a bound check, so every caller tests AtEnd or Peek first; line_
  // moves forward only here, once for each consumed line break.
  char Next() {
    const char c = text_[pos_++];
    if (c == '\n') ++line_;
    return c;
  }

  // A "//" comment is skipped up to its line break, which the next pass then takes as a blank and
  // counts.
  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        Next();
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (!AtEnd() && Peek() != '\n') Next();
      } else {
        break;
      }
    }
  }

  // An identifier is a letter or underscore followed by letters, digits and underscores, so x1
  // reads as x1 and 1x fails; what names the expected thing in the error.
  std::string ReadIdent(const char* what) {
    SkipBlanks();
    if (!IsIdentStart(Peek())) Fail(std::string("expected ") + what);
    const size_t start = pos_;
    while (!AtEnd() && IsIdentChar(Peek())) Next();
    return std::string(text_.substr(start, pos_ - start));
  }

  // The identifier at the current position, not consumed ("" when none).
  std::string_view PeekIdent() const {
    // Skips no blanks, so callers call SkipBlanks first; the whole identifier is returned, so a
    // value such as Ending is not taken for the keyword end.
    size_t end = pos_;
    while (end < text_.size() && IsIdentChar(text_[end])) ++end;
    return IsIdentStart(Peek()) ? text_.substr(pos_, end - pos_) : std::string_view();
  }

  // A property name: identifiers joined by dots.
  std::string ReadPropName() {
    std::string name = ReadIdent("a property name, an object or \"end\"");
    // No blanks are allowed around the dots: "Font.Style" is one name, while "Font .Style" ends
    // the name at Font and then fails in Expect('=').
    while (Peek() == '.') {
      Next();
      if (!IsIdentStart(Peek())) Fail("expected a name after \".\" in " + name);
      const size_t start = pos_;
      while (!AtEnd() && IsIdentChar(Peek())) Next();
      name.push_back('.');
      name.append(text_.substr(start, pos_ - start));
    }
    return name;
  }

  void Expect(char c, const std::string& what) {
    SkipBlanks();
    if (Peek() != c) Fail("expected " + what);
    Next();
  }

  // depth counts enclosing objects; depths 0 through kMaxDepth are accepted and one more level
  // fails, which bounds recursion on deeply nested text.
  TFormObject ParseObject(int depth) {
    if (depth > kMaxDepth) Fail("objects nested too deeply");
    TFormObject node;
    // Callers skip blanks before calling, so line_ is already the line of the "object" keyword.
    node.Line = line_;
    const std::string keyword = ReadIdent("\"object\"");
    if (!SameText(keyword, "object")) FailAt(node.Line, "expected \"object\", found \"" + keyword + "\"");
    SkipBlanks();
    // The name is optional: "object : TFoo" leaves Name empty.
    if (Peek() != ':') node.Name = ReadIdent("the object's name");
    Expect(':', "\":\" and the class name after the object's name");
    node.ClassName = ReadIdent("a class name after \":\"");
    // 255 is the most that a short string's length byte can hold in the binary stream.
    if (node.Name.size() > 255 || node.ClassName.size() > 255) Fail("name longer than 255 characters");
    for (;;) {
      SkipBlanks();
      if (AtEnd()) FailAt(node.Line, "object " + node.Name + " has no \"end\"");
      const int line = line_;
      const std::string name = ReadPropName();
      // The whole dotted name is compared, so "end.x" is a property name and not the keyword.
      if (SameText(name, "end")) break;
      if (SameText(name, "object")) {
        // Re-read the keyword inside ParseObject so its line is right.
        pos_ -= name.size();
        node.Children.push_back(ParseObject(depth + 1));
        continue;
      }
      // The binary layout writes all properties, then an end-of-list byte, then the children, so a
      // property after a child has no place there.
      if (!node.Children.empty()) {
        FailAt(line, "property " + name + " after a child object; properties come first");
      }
      if (name.size() > 255) FailAt(line, "property name longer than 255 characters");
      Expect('=', "\"=\" after property " + name);
      SkipBlanks();
      // Stops "Caption =" followed directly by the next keyword from being read as an identifier
      // value named end or object.
      if (AtEnd() || SameText(PeekIdent(), "end") || SameText(PeekIdent(), "object")) {
        FailAt(line, "missing value after \"=\" of property " + name);
      }
      TFormProperty prop;
      prop.Name = name;
      prop.Line = line;
      prop.Value = ParseValue(0);
      node.Props.push_back(std::move(prop));
    }
    return node;
  }

  // The first character picks the kind: a quote or # gives a string, a sign, $ or digit an
  // integer, [ a set, { binary data, ( a list, a letter an identifier or boolean; depth bounds
  // nested lists.
  TValue ParseValue(int depth) {
    if (depth > kMaxDepth) Fail("lists nested too deeply");
    SkipBlanks();
    const char c = Peek();
    if (c == '\'' || c == '#') return TValue::String(ParseString());
    if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c)))
      return TValue::Integer(ParseInteger());
    if (c == '[') return TValue::SetOf(ParseSet());
    if (c == '{') return TValue::Binary(ParseBinary());
    if (c == '(') {
      Next();
      std::vector<TValue> items;
      for (;;) {
        SkipBlanks();
        if (AtEnd()) Fail("list without \")\"");
        // Items need only blanks between them: ( 'a' 'b' ) gives two strings.
        if (Peek() == ')') break;
        items.push_back(ParseValue(depth + 1));
      }
      Next();
      return TValue::List(std::move(items));
    }
    if (IsIdentStart(c)) {
      std::string ident = ReadIdent("a value");
      // True and False become booleans, so no identifier value can carry either name.
      if (SameText(ident, "True")) return TValue::Boolean(true);
      if (SameText(ident, "False")) return TValue::Boolean(false);
      if (ident.size() > 255) Fail("identifier longer than 255 characters");
      return TValue::Ident(std::move(ident));
    }
    if (AtEnd()) Fail("missing value at the end of the file");
    Fail(std::string("unexpected \"") + c + "\" where a value belongs");
  }

  // A sign may precede either form, so -$FF is -255. The value builds in 64 bits and is checked
  // after each digit, so it cannot overflow. Decimal may reach 2147483648 so that -2147483648
  // parses; the final check then rejects +2147483648.
  int32_t ParseInteger() {
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') negative = Next() == '-';
    int64_t value = 0;
    int digits = 0;
    // Hex may reach $FFFFFFFF, then wraps into the negative range: $FF000000 is 4278190080 -
    // 4294967296 = -16777216.
    if (Peek() == '$') {
      Next();
      while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
        const char h = Next();
        value =
            value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
        if (value > 0xFFFFFFFFll) Fail("integer out of 32-bit range");
        ++digits;
      }
      // $80000000..$FFFFFFFF are the bit patterns of negative numbers (system colours).
      if (value > std::numeric_limits<int32_t>::max()) value -= 0x100000000ll;
    } else {
      while (std::isdigit(static_cast<unsigned char>(Peek()))) {
        value = value * 10 + (Next() - '0');
        if (value > 0x80000000ll) Fail("integer out of 32-bit range");
        ++digits;
      }
    }
    // Catches a lone sign or a bare "$".
    if (digits == 0) Fail("expected digits");
    // Only decimal can reach this with an 'e' next, because hex has already taken e as a digit.
    if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') Fail("floating-point values are not supported");
    // Rejects 12px or $FFg instead of ending the number before the letters.
    if (IsIdentChar(Peek())) Fail("unexpected character after a number");
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
      Fail("integer out of 32-bit range");
    }
    return static_cast<int32_t>(value);
  }

  // Pieces 'quoted' and #n, adjacent; "+" joins pieces across blanks and lines.
  std::string ParseString() {
    std::string s;
    for (;;) {
      ParseStringPieces(s);
      // Looks past blanks for '+'; when none follows, pos_ and line_ go back together, so the
      // look-ahead consumes nothing and its line breaks are not counted twice.
      const size_t savePos = pos_;
      const int saveLine = line_;
      SkipBlanks();
      if (Peek() != '+') {
        pos_ = savePos;
        line_ = saveLine;
        return s;
      }
      Next();
      SkipBlanks();
      // A "+" must be followed by a string piece, so 'a' + 5 fails here.
      if (Peek() != '\'' && Peek() != '#') Fail("expected a string after \"+\"");
    }
  }

  void ParseStringPieces(std::string& s) {
    while (Peek() == '\'' || Peek() == '#') {
      // #n is decimal from 0 to 255: #13#10 gives CR LF, while #256 and #$0D both fail.
      if (Next() == '#') {
        int code = 0;
        int digits = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
          code = code * 10 + (Next() - '0');
          if (code > 255) Fail("character code above 255");
          ++digits;
        }
        if (digits == 0) Fail("expected a character code after \"#\"");
        s.push_back(static_cast<char>(code));
        continue;
      }
      for (;;) {
        // A quoted piece must close on its own line; longer text is joined with "+" across lines.
        if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("string not closed on its line");
        const char c = Next();
        if (c == '\'') {
          // A doubled quote is one literal quote: 'it''s' gives it's.
          if (Peek() != '\'') break;
          Next();
        }
        s.push_back(c);
      }
    }
  }

  // Elements are identifiers separated by commas, with blanks allowed; [] is empty, and a trailing
  // comma fails because ReadIdent then expects a name.
  std::vector<std::string> ParseSet() {
    Next();  // [
    std::vector<std::string> names;
    SkipBlanks();
    if (Peek() == ']') {
      Next();
      return names;
    }
    for (;;) {
      std::string name = ReadIdent("a set element name");
      if (name.size() > 255) Fail("set element name longer than 255 characters");
      names.push_back(std::move(name));
      SkipBlanks();
      if (Peek() == ']') {
        Next();
        return names;
      }
      Expect(',', "\",\" or \"]\" in a set");
    }
  }

  // Hex digits pair up high nibble first, with blanks and // comments allowed anywhere, even
  // inside a pair: { 50 4B } and {5 04B} both give 0x50 0x4B; pending holds a high nibble, or -1
  // between bytes.
  std::vector<uint8_t> ParseBinary() {
    Next();  // {
    std::vector<uint8_t> bytes;
    int pending = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Fail("binary value without \"}\"");
      const char c = Next();
      if (c == '}') break;
      if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(std::string("\"") + c + "\" in a binary value");
      const int nibble = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
      if (pending < 0) {
        pending = nibble;
      } else {
        bytes.push_back(static_cast<uint8_t>(pending << 4 | nibble));
        pending = -1;
      }
    }
    if (pending >= 0) Fail("odd number of hex digits in a binary value");
    return bytes;
  }

  // Both text_ and file_ refer to the caller's storage; ParseTextForm uses the parser only within
  // its own call.
  std::string_view text_;
  const std::string& file_;
  size_t pos_ = 0;
  // Lines count from 1.
  int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// Printing

std::string QuoteString(const std::string& s, const std::string& indent) {
  // Quoted runs hold only bytes 32 to 126; every other byte, including those above 126, becomes
  // #n, so the output is plain ASCII.
  if (s.empty()) return "''";
  // Text of several lines starts on a line of its own and continues there after each line break,
  // so it reads as it shows.
  // Only breaks between two pieces of text count: a caption that merely starts or ends with one
  // stays on its line.
  auto innerBreak = [&s](size_t cr) {
    // In "a\r\nb", cr = 1 counts as a break; in "abc\r\n", cr = 3 does not, because 3 + 2 is not
    // below 5.
    return cr > 0 && cr + 2 < s.size() && s[cr] == '\r' && s[cr + 1] == '\n';
  };
  bool multiLine = false;
  for (size_t i = 0; i < s.size() && !multiLine; ++i) multiLine = innerBreak(i);
  // With an indent of two blanks, "a\r\nb" prints as a line break, four blanks and 'a'#13#10 +,
  // then a line break, four blanks and 'b'; the leading break makes PrintObject end the property
  // line at " =".
  const std::string continuation = "\n" + indent + "  ";
  std::string out = multiLine ? continuation : "";
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127) {
      if (!quoted) out += '\'';
      quoted = true;
      out += static_cast<char>(c);
      if (c == '\'') out += '\'';
    } else {
      if (quoted) out += '\'';
      quoted = false;
      out += '#' + std::to_string(c);
      // The " +" goes only after the LF of an inner CR LF, so a lone LF or a trailing CR LF stays
      // on the same line.
      if (multiLine && c == '\n' && i > 0 && innerBreak(i - 1)) out += " +" + continuation;
    }
  }
  if (quoted) out += '\'';
  return out;
}

// Children print two blanks deeper than their parent. Own state is written as a // comment, which
// the parser skips, so parsing the printed text gives a node without OwnState.
void PrintObject(const TFormObject& node, const std::string& indent, std::string& out) {
  out += indent + "object " + node.Name + ": " + node.ClassName + "\n";
  const std::string inner = indent + "  ";
  for (const TFormProperty& p : node.Props) {
    const std::string value = PrintValue(p.Value, inner);
    out += inner + p.Name + (value.front() == '\n' ? " =" : " = ") + value + "\n";
  }
  for (const TFormObject& child : node.Children) PrintObject(child, inner, out);
  if (!node.OwnState.empty()) {
    out += inner + "// followed by " + std::to_string(node.OwnState.size()) + " bytes of " + node.ClassName +
           "'s own state\n";
  }
  out += indent + "end\n";
}

}  // namespace

TFormObject ParseTextForm(std::string_view text, const std::string& file) {
  TextParser parser(text, file);
  return parser.ParseForm();
}

// Integers print in decimal, so a colour read as $FF000000 prints as -16777216, which ParseInteger
// reads back to the same value; identifiers print as stored.
std::string PrintValue(const TValue& value, const std::string& indent) {
  switch (value.kind) {
    case TValue::Kind::Integer:
      return std::to_string(value.Int);
    case TValue::Kind::String:
      return QuoteString(value.Str, indent);
    case TValue::Kind::Ident:
      return value.Str;
    case TValue::Kind::Boolean:
      return value.Bool ? "True" : "False";
    case TValue::Kind::Set: {
      std::string out = "[";
      for (size_t i = 0; i < value.Names.size(); ++i) out += (i ? ", " : "") + value.Names[i];
      return out + "]";
    }
    case TValue::Kind::Binary: {
      // 32 bytes a line, as a hex dump is read.
      static const char kHex[] = "0123456789ABCDEF";
      std::string out = "{";
      for (size_t i = 0; i < value.Bytes.size(); ++i) {
        // 40 bytes print as {, a line of 32 bytes, a line of 8 and }, each line two blanks deeper
        // than indent; no bytes print as {}.
        if (i % 32 == 0) out += "\n" + indent + "  ";
        out += kHex[value.Bytes[i] >> 4];
        out += kHex[value.Bytes[i] & 15];
      }
      return out + "}";
    }
    case TValue::Kind::List: {
      if (value.Items.empty()) return "()";
      std::string out = "(";
      // Each item takes its own line, and each level of nested list goes two blanks deeper.
      for (const TValue& item : value.Items) out += "\n" + indent + "  " + PrintValue(item, indent + "  ");
      return out + ")";
    }
  }
  // Reached only for a kind outside the enum's listed values.
  return {};
}

std::string PrintTextForm(const TFormObject& root) {
  std::string out;
  PrintObject(root, "", out);
  return out;
}

}  // namespace vlq
