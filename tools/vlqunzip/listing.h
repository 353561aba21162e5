// -l and -v: one row per selected entry, then the totals.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "vlqUnZIP.h"

namespace vlqunzip {

// The listing of the entries `zip` (configured, its events assigned) selects:
// rows as the engine's List hands them on, printed after the walk with a
// header and the totals (none of them when quiet; only a Result line when
// traced). An exception from the engine leaves as it came.
void ListEntries(const CliOptions& o, vlq::TUnZIP& zip);

}  // namespace vlqunzip
