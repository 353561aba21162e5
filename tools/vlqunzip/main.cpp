// vlqunzip: extracts ZIP archives with the installer's own engine.
//
// A thin host over TUnZIP. The tool's files by job:
//
//   cli_options   the command line: options, usage text
//   run           one run: detection, listing or extraction, the summary
//   share         a run shared among workers: one walk, groups, a queue
//   plan          which entries must stay together, and the queue's order
//   reports       engine events as trace lines and as what a person sees
//   prompts       the questions (replace?, password, disk), one at a time
//   screen        lines, the progress line and prompts on the console
//   listing       -l and -v
//   console_*     the console of each platform; words: names and numbers in words
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli_options.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace vlqunzip;
  CliOptions options;
  std::string error;
  if (!ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "vlqunzip: " << error << "; try 'vlqunzip --help'" << std::endl;
    return 2;
  }
  // What the kernel shows of this process's command line is the argument
  // memory itself: the passwords given there stop showing from here on.
  for (size_t i : options.secretArgs) std::memset(argv[i + 1], 0, std::strlen(argv[i + 1]));
  if (options.help) {
    std::cout << UsageText();
    return 0;
  }
  return RunCommand(options);
}
