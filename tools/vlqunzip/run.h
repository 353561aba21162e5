// One run of vlqunzip: the archive detected once, then listed, extracted or
// tested, serially or shared among workers (share.h), and the summary.
//
// Runs that stay serial, whatever --jobs says: traced ones (--trace and
// --events: one engine's events in their order) and spanned sets (one
// drive, disks in turn, including --disk-script).
#pragma once

#include "cli_options.h"

namespace vlqunzip {

// The exit status: 0 all selected entries extracted with good CRCs; 1 some
// entry failed or was reported; 2 the archive could not be read at all or
// Extract raised; 128 + the signal that stopped the run.
int RunCommand(const CliOptions& o);

}  // namespace vlqunzip
