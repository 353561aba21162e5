// Fuzz target of vlqunzip's command-line parser.
//
// Input: the arguments after the program name, each ended by a NUL byte (the
// last one by the end of the input). Whatever they are, parsing must end with
// either options or a one-line reason, and:
//  - every password that reaches the options came from an argument listed in
//    secretArgs, so the tool wipes each one from its visible command line;
//  - the options written back as a command line in one canonical form parse
//    to the same options (no option is read one way in one place and another
//    way elsewhere, and patterns that look like options survive after "--").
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

std::string Join(const auto& items) {
  std::string s;
  bool first = true;
  for (const std::string& item : items) {
    s += (first ? "" : ",") + item;
    first = false;
  }
  return s;
}

std::vector<std::string> Canonical(const CliOptions& o) {
  std::vector<std::string> args;
  if (o.extractDir) args.insert(args.end(), {"-d", *o.extractDir});
  if (o.mode == vlqunzip::Mode::List) args.push_back("-l");
  if (o.mode == vlqunzip::Mode::Verbose) args.push_back("-v");
  if (o.mode == vlqunzip::Mode::Test) args.push_back("-t");
  if (o.overwrite == vlqunzip::Overwrite::Always) args.push_back("-o");
  if (o.overwrite == vlqunzip::Overwrite::Never) args.push_back("-n");
  for (const std::string& p : o.passwords) args.insert(args.end(), {"-P", p});
  if (o.junkPaths) args.push_back("-j");
  if (o.date == vlq::daFileDate) args.push_back("--date=file");
  if (o.date == vlq::daSysDate) args.push_back("--date=sys");
  if (o.date == vlq::daMaxFileDate) args.push_back("--date=max");
  if (o.noAttributes) args.push_back("--no-attributes");
  args.push_back("--comment-window=" + std::to_string(o.commentWindow));
  if (o.detect) args.push_back("--detect");
  if (o.trace) args.push_back("--trace");
  if (o.events) args.push_back("--events=" + Join(*o.events));
  if (o.askPassword) args.push_back("--ask-password");
  if (o.askPasswords) args.push_back("--ask-password=" + Join(*o.askPasswords));
  args.push_back(o.corruptHeader == vlqunzip::CorruptHeader::Cancel ? "--corrupt-header=cancel"
                                                                    : "--corrupt-header=continue");
  if (o.diskScript) args.insert(args.end(), {"--disk-script", *o.diskScript});
  if (o.jobs) args.insert(args.end(), {"--jobs", std::to_string(*o.jobs)});
  if (o.quiet) args.push_back("-q");
  args.push_back("--");
  args.push_back(o.archive);
  args.insert(args.end(), o.patterns.begin(), o.patterns.end());
  return args;
}

bool Same(const CliOptions& a, const CliOptions& b) {
  return a.archive == b.archive && a.mode == b.mode && a.patterns == b.patterns &&
         a.extractDir == b.extractDir && a.overwrite == b.overwrite && a.passwords == b.passwords &&
         a.junkPaths == b.junkPaths && a.date == b.date && a.noAttributes == b.noAttributes &&
         a.commentWindow == b.commentWindow && a.detect == b.detect && a.trace == b.trace &&
         a.events == b.events && a.askPassword == b.askPassword && a.askPasswords == b.askPasswords &&
         a.corruptHeader == b.corruptHeader && a.diskScript == b.diskScript && a.jobs == b.jobs &&
         a.quiet == b.quiet && a.help == b.help;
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
  if (!vlqunzip::ParseCommandLine(Canonical(o), again, error) || !Same(o, again))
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
