// A run shared among workers: the archive is walked once, its entries are
// grouped by the output paths the walk built, and workers that only extract
// take the groups from one queue.
//
//   walk     the first engine walks the archive (TUnZIP::Walk); what the walk
//            reports is kept with the entry it comes before.
//   plan     entries whose outputs meet form a group (plan.h).
//   extract  each worker is an engine of its own that adopts the first one's
//            detection and passwords and extracts the entries of the groups
//            it takes (TUnZIP::ExtractWalked); the first engine is one of
//            them, on the calling thread.
//   print    entry n's lines wait until entry n is done and every entry
//            before it has been printed; whichever worker finishes the entry
//            next in line prints it, and what follows it that is done.
//
// When the run may ask a person something, or may end at an entry no
// password fits, the entries take turns with their questions (prompts.h):
// the questions, their answers and where the run ends are a serial run's.
#pragma once

#include <cstdint>

#include "cli_options.h"
#include "prompts.h"
#include "reports.h"
#include "screen.h"
#include "vlqUnZIP.h"

namespace vlqunzip {

struct RunResult {
  int32_t count = 0;  // entries begun
  int failures = 0;
};

// Sets up an engine as the command line says (its archive is already set).
void Configure(vlq::TUnZIP& zip, const CliOptions& o);

// Extracts or tests, on at most `workers` workers, the archive `first` has
// detected; `first` is configured and `reporter` assigned to it. An
// exception that leaves Extract on any engine leaves here.
RunResult RunShared(const CliOptions& o, Screen& screen, Broker& broker, vlq::TUnZIP& first,
                    Reporter& reporter, int workers);

}  // namespace vlqunzip
