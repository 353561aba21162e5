// OEM to ANSI conversion on posix: the fixed CP437 -> CP1252 table.
#include "common/oem_table.h"
#include "platform.h"

namespace plat {

std::string OemToAnsi(const std::string& oem) {
  std::string ansi(oem.size(), '\0');
  for (std::size_t i = 0; i < oem.size(); ++i)
    ansi[i] = static_cast<char>(detail::kOemToAnsi[static_cast<unsigned char>(oem[i])]);
  return ansi;
}

}  // namespace plat
