// The command line of vlqunzip: one list of options parses it, prints its
// usage text and writes options back as a command line.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vlqTypes.h"

namespace vlqunzip {

enum class Overwrite { Ask, Always, Never };
enum class CorruptHeader { Continue, Cancel };
// What a run does with the selected entries.
enum class Mode { Extract, List, Verbose, Test };

// More workers than this only cost memory: each holds an engine and a thread.
inline constexpr int kMaxJobs = 256;

struct CliOptions {
  std::string archive;
  Mode mode = Mode::Extract;                              // -l, -v, -t
  std::vector<std::string> patterns;                      // into FileSpec as given; none means "*.*"
  std::optional<std::string> extractDir;                  // -d
  Overwrite overwrite = Overwrite::Ask;                   // -o, -n
  std::vector<std::string> passwords;                     // -P, repeatable: the Passwords list in order
  bool junkPaths = false;                                 // -j
  std::optional<vlq::TDateAttribute> date;                // --date=
  bool noAttributes = false;                              // --no-attributes
  int32_t commentWindow = 32767;                          // --comment-window=
  bool detect = false;                                    // --detect
  bool trace = false;                                     // --trace
  std::optional<std::set<std::string>> events;            // --events=; nullopt assigns all
  bool askPassword = false;                               // --ask-password
  std::optional<std::vector<std::string>> askPasswords;   // --ask-password=
  CorruptHeader corruptHeader = CorruptHeader::Continue;  // --corrupt-header=
  std::optional<std::string> diskScript;                  // --disk-script: answers the disk prompts
  std::optional<int> jobs;                                // --jobs; nullopt: one per usable processor
  bool quiet = false;                                     // -q
  bool help = false;                                      // -h, --help
  // Indexes into the parsed arguments of those that hold passwords, so
  // the caller can wipe them from the process's visible command line.
  std::vector<size_t> secretArgs;

  bool operator==(const CliOptions&) const = default;
};

// Every event the component publishes, in the order the component lists them.
const std::vector<std::string>& EventNames();

// Parses argv[1..]; false with a one-line reason when the command line is wrong.
bool ParseCommandLine(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The usage text (--help), from the same list of options the parser reads.
const char* UsageText();

// A command line that parses to `options` (but for secretArgs), in one
// canonical form: each option that is set, in the order of the usage text,
// then "--", the archive and the patterns.
std::vector<std::string> CanonicalCommandLine(const CliOptions& options);

// The name the engine is given for ARCHIVE: the first part of a split set
// ("name.z01", any part "name.zNN") stands for the set, whose end record is in
// "name.zip" (same letter case as the part's "z"); exists tells which names
// are there. Any other name is kept as it is.
std::string SplitSetArchive(const std::string& archive, bool (*exists)(const std::string&));

}  // namespace vlqunzip
