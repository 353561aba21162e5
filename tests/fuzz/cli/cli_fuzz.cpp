// Fuzz target of vlqunzip's command-line parser.
//
// Input: the arguments after the program name, each ended by a NUL byte (the
// last one by the end of the input). Whatever they are, parsing must end with
// either options or a one-line reason, and:
//  - every password that reaches the options came from an argument listed in
//    secretArgs, so the tool wipes each one from its visible command line;
//  - the options written back as a command line in the canonical form parse
//    to the same options (each option writes back what it reads, every field
//    of the options is written by some option, and patterns that look like
//    options survive after "--").
// SplitSetArchive is fed the archive name too: it either keeps the name or
// names the set's last part beside it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_options.h"

namespace {

using vlqunzip::CliOptions;

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// The options but for which arguments held the passwords.
CliOptions WithoutArgs(CliOptions o) {
  o.secretArgs.clear();
  return o;
}

bool Exists(const std::string& name) {
  return name.size() % 2 == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::vector<std::string> args;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (p < end) {
    const char* stop = std::find(p, end, '\0');
    args.emplace_back(p, stop);
    p = stop + 1;
  }

  CliOptions o;
  std::string error;
  if (!vlqunzip::ParseCommandLine(args, o, error)) {
    if (error.empty()) Fail("a refused command line without a reason");
    return 0;
  }
  if (!error.empty()) Fail("an accepted command line with a reason");

  // Each -P value and each --ask-password= list sits in an argument to wipe.
  size_t next = 0;
  for (const std::string& password : o.passwords) {
    while (next < o.secretArgs.size() && args.at(o.secretArgs[next]) != password) ++next;
    if (next++ == o.secretArgs.size()) Fail("a -P password outside secretArgs");
  }
  if (o.askPasswords) {
    bool wiped = false;
    for (size_t i : o.secretArgs) wiped |= args.at(i).rfind("--ask-password=", 0) == 0;
    if (!wiped) Fail("--ask-password= answers outside secretArgs");
  }
  if (o.help) return 0;

  CliOptions again;
  if (!vlqunzip::ParseCommandLine(vlqunzip::CanonicalCommandLine(o), again, error) ||
      WithoutArgs(o) != WithoutArgs(again))
    Fail("the canonical form reads differently");

  const std::string set = vlqunzip::SplitSetArchive(o.archive, Exists);
  if (set != o.archive) {
    const size_t dot = o.archive.rfind('.');
    if (dot == std::string::npos || set.compare(0, dot + 1, o.archive, 0, dot + 1) != 0 ||
        (set.substr(dot + 1) != "zip" && set.substr(dot + 1) != "ZIP") || !Exists(set))
      Fail("SplitSetArchive named something else than the set's last part");
  }
  return 0;
}
