// DOS date-time fields, shared by both sides.
//
// A DOS date-time is one 32-bit value, the date in the high half and the time in the low half:
//   bits 31..25 year - 1980, 24..21 month 1-12, 20..16 day 1-31,
//   bits 15..11 hour 0-23,   10..5 minute 0-59,  4..0 seconds / 2 (0-29).
#pragma once

#include <cstdint>

namespace plat::detail {

struct DosFields {
  int year, month, day, hour, minute, second;
};

inline DosFields SplitDosDateTime(std::uint32_t v) {
  return DosFields{static_cast<int>(v >> 25) + 1980,   static_cast<int>((v >> 21) & 0x0F),
                   static_cast<int>((v >> 16) & 0x1F), static_cast<int>((v >> 11) & 0x1F),
                   static_cast<int>((v >> 5) & 0x3F),  static_cast<int>(v & 0x1F) * 2};
}

// Packs calendar fields; false when the year lies outside 1980..2107 (seconds round down to even).
inline bool PackDosDateTime(const DosFields& f, std::uint32_t& out) {
  if (f.year < 1980 || f.year > 2107) return false;
  out = (static_cast<std::uint32_t>(f.year - 1980) << 25) | (static_cast<std::uint32_t>(f.month) << 21) |
        (static_cast<std::uint32_t>(f.day) << 16) | (static_cast<std::uint32_t>(f.hour) << 11) |
        (static_cast<std::uint32_t>(f.minute) << 5) | static_cast<std::uint32_t>(f.second / 2);
  return true;
}

}  // namespace plat::detail
