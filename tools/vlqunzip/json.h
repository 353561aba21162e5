// One JSON object per line, built field by field in the order given.
//
// Engine strings are bytes in the ANSI code page (Windows-1252); string
// values go out as plat::JsonString makes them.
#pragma once

#include <cstdint>
#include <string>

namespace vlqunzip {

class JsonLine {
 public:
  JsonLine& Str(const char* key, const std::string& ansi);
  JsonLine& Int(const char* key, int64_t value);
  // digits: significant digits (17 keeps a double exact, 7 a float).
  JsonLine& Num(const char* key, double value, int digits = 17);
  JsonLine& Bool(const char* key, bool value);
  // The finished object, without a line break.
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(const char* key);
  std::string text_ = "{";
};

}  // namespace vlqunzip
