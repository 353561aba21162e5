/*
 * Appends fields to one JSON object's text, each as key, colon and value after a comma when a
 * field came before; setters return the line so calls chain.
 */
#include "json.h"

#include <cmath>
#include <cstdio>

#include "common/json_text.h"

namespace vlqunzip {

using plat::JsonString;

void JsonLine::Key(const char* key) {
  if (text_.size() > 1) text_ += ',';
  text_ += JsonString(key);
  text_ += ':';
}

JsonLine& JsonLine::Str(const char* key, const std::string& ansi) {
  Key(key);
  text_ += JsonString(ansi);
  return *this;
}

JsonLine& JsonLine::Int(const char* key, int64_t value) {
  Key(key);
  text_ += std::to_string(value);
  return *this;
}

JsonLine& JsonLine::Num(const char* key, double value, int digits) {
  Key(key);
  // JSON has no NaN or infinity, so those values go out as null.
  if (!std::isfinite(value)) {
    text_ += "null";
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*g", digits, value);
    text_ += buf;
  }
  return *this;
}

JsonLine& JsonLine::Bool(const char* key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

}  // namespace vlqunzip
