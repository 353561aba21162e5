// The text form format: one readable, diff-friendly file per form, turned into the binary form stream
// at build time (tools/formc) and printed back from one for inspection.
//
//   object CopyForm: TCopyForm              a component: name, class
//     Caption = ' Installation - Start'     property = value, one per line
//     Font.Style = [fsBold]                 dotted names reach sub-objects
//     OnCreate = FormCreate                 events name their handler (an identifier)
//     object Next: TButton                  children follow the properties
//       Caption = 'Finish'
//     end
//   end
//
// Values:
//   integer     -11   1000   $FF                (32-bit signed; hex with "$")
//   string      'text'  'it''s'  'line 1'#13#10'line 2'   (#n is the byte n; pieces may be joined
//               with "+" across lines; bytes between quotes are taken as they are, ANSI)
//   identifier  clBtnFace   poScreenCenter       (True and False are booleans)
//   set         [fsBold, fsItalic]   []
//   binary      { 504B0304 ... }                 (hex digits, spaces and line breaks ignored)
//   list        ( 'a' 'b' )                      (any values; a string list is Name.Strings = (...))
// "//" starts a comment that runs to the end of the line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "FormStream.h"

namespace vlq {

// A problem in a text form: what() is "FILE:LINE: problem".
class ETextFormError : public std::runtime_error {
 public:
  ETextFormError(const std::string& file, int line, const std::string& problem);
  const std::string& File() const { return file_; }
  int Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string file_;
  int line_;
  std::string problem_;
};

// Parses a whole text form (exactly one root object). file names the source in error messages.
TFormObject ParseTextForm(std::string_view text, const std::string& file);

// Prints a tree in the text form format. A component's own state cannot be shown as properties; it
// is noted by a comment with its size.
std::string PrintTextForm(const TFormObject& root);

// Prints one value as it would stand after "Name = " (indent: the property line's indentation).
std::string PrintValue(const TValue& value, const std::string& indent);

}  // namespace vlq
