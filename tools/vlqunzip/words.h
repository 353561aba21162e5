// What vlqunzip shows people: method names, dates, sizes and failures in words.
#pragma once

#include <cstdint>
#include <string>

namespace vlqunzip {

// The short method name listings show ("Stored", "Defl:N", "Unk:093").
std::string MethodName(int32_t method, uint16_t generalFlag);

// A DOS date-time as "YYYY-MM-DD HH:MM".
std::string DosDateText(uint32_t dosDateTime);

// Compressed size against size as a percentage saved, "-12%" when it grew.
std::string RatioText(int64_t compressed, int64_t size);

// A byte count for the progress line: "512 B", "12.3 MB".
std::string BytesText(double bytes);

// A name as it may reach a terminal: each control character (bytes 0 to 31
// and 127) in caret notation ("^[" for ESC, "^J" for a line feed, "^?" for
// DEL), so that a name can neither drive the terminal nor pass for two lines.
std::string Printable(const std::string& text);

// The failure an engine code stands for, in plain words.
std::string PlainError(int32_t code);

}  // namespace vlqunzip
