/*
 * Checks that a packed DOS date-time names a real calendar date and time, field by field.
 */
#include "common/dos_time.h"

#include "platform.h"

namespace plat {

bool IsValidDosDateTime(std::uint32_t dos_date_time) {
  const detail::DosFields f = detail::SplitDosDateTime(dos_date_time);
  if (f.month < 1 || f.month > 12 || f.day < 1) return false;
  if (f.hour > 23 || f.minute > 59 || f.second > 58) return false;
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
  // The year 2100 is in range but not a leap year, so day 29 of month 2 fails.
  const int days = (f.month == 2 && !leap) ? 28 : kDays[f.month - 1];
  return f.day <= days;
}

}  // namespace plat
