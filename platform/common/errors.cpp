// The input/output error and its texts, the same on both sides.
#include "platform.h"

namespace plat {

std::string EInOutError::TextFor(std::uint32_t code) {
  // The run-time library's own wording; every other code falls back to the numbered form.
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default: {
      std::string text = "I/O error ";
      text += std::to_string(code);
      return text;
    }
  }
}

EInOutError::EInOutError(std::uint32_t code) : std::runtime_error(TextFor(code)), code_(code) {}

EInOutError::EInOutError(std::uint32_t code, const std::string& text)
    : std::runtime_error(text), code_(code) {}

}  // namespace plat
