// The OEM (code page 437) to ANSI (code page 1252) byte table.
#pragma once

#include <cstdint>

namespace plat::detail {
extern const std::uint8_t kOemToAnsi[256];
}  // namespace plat::detail
