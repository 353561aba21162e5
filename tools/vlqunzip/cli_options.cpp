/*
 * Parses vlqunzip's command line from one table, kOptions. Each entry pairs a spelling and value
 * form with a take function that applies a value to CliOptions, and a given function that recovers
 * the values from them. ParseCommandLine splits bundled one-letter switches, remembering each
 * piece's original argument index. It then finds each option with Find and feeds its value to
 * take; the remaining arguments become the archive and patterns. UsageText prints the same table,
 * CanonicalCommandLine rebuilds arguments from it through given, and SplitSetArchive maps a split
 * part's name to the set's .zip file.
 */
#include "cli_options.h"

#include <algorithm>
#include <charconv>

namespace vlqunzip {
namespace {

using Values = std::vector<std::string>;

// Keeps empty pieces: "" gives no parts, "a,,b" gives {"a","","b"}, and "a," gives {"a",""}.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  if (s.empty()) return parts;
  size_t pos = 0;
  for (;;) {
    const size_t comma = s.find(',', pos);
    parts.push_back(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
    if (comma == std::string::npos) return parts;
    pos = comma + 1;
  }
}

// Takes any range of strings; from a std::set the result is sorted, so "--events=OnEnd,OnBegin"
// comes back as "OnBegin,OnEnd".
std::string JoinCommas(const auto& items) {
  std::string s;
  bool first = true;
  for (const std::string& item : items) {
    s += (first ? "" : ",") + item;
    first = false;
  }
  return s;
}

// Because the loop runs while pos <= size, "a\nb" gives {"a","b"}, a trailing "\n" adds an empty
// last line, and an empty text gives one empty line.
std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> lines;
  const std::string s = text;
  for (size_t pos = 0; pos <= s.size();) {
    const size_t end = std::min(s.find('\n', pos), s.size());
    lines.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

template <class T>
bool ParseNumber(const std::string& v, T& n) {
  // The whole string must be consumed: "12x" and "" are refused, as are a leading "+" or space and
  // values outside T's range.
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  return ec == std::errc() && end == v.data() + v.size();
}

// How an option takes its value.
enum ValueForm : unsigned {
  // The values are bits, so an option may allow both "--jobs 4" and "--jobs=4".
  kNoValue = 0,
  kNextArgument = 1,  // "-d DIR": the argument after it, whatever that looks like
  kAttached = 2,      // "--date=sys"
};

// One option: how it is spelled and shown, how it sets the options, and what
// it takes to give a set of options back.
struct Option {
  const char* name;
  const char* alias = nullptr;  // a second spelling
  unsigned form = kNoValue;     // ValueForm bits
  const char* shown = "";       // what follows the names in the usage text
  const char* help;             // its lines in the usage text
  bool secret = false;          // the argument holding the value is one to wipe
  // The message for "--name=" with nothing after it, when that is refused
  // before the value is looked at; an empty next argument is taken as given.
  const char* emptyAttached = nullptr;
  // Sets the options from the value ("" without one); false with a reason.
  bool (*take)(CliOptions& o, const std::string& value, std::string& error);
  // The values that, given in order, set what `o` holds (one empty value for
  // a switch that is on, none when the option is left out).
  Values (*given)(const CliOptions& o);
};

// One empty value makes CanonicalCommandLine write the switch once; none leaves it out.
Values On(bool on) {
  return on ? Values{""} : Values{};
}

bool SetOverwrite(CliOptions& o, Overwrite mode, std::string& error) {
  // Ask means nothing chosen yet; repeating the same switch is accepted, but -o together with -n
  // in either order is refused.
  if (o.overwrite != Overwrite::Ask && o.overwrite != mode)
    return error = "-o and -n exclude each other", false;
  o.overwrite = mode;
  return true;
}

bool SetMode(CliOptions& o, Mode mode, std::string& error) {
  // -l with -v is the verbose listing, as unzip reads it.
  const bool listings =
      (mode == Mode::List || mode == Mode::Verbose) && (o.mode == Mode::List || o.mode == Mode::Verbose);
  if (o.mode != Mode::Extract && o.mode != mode && !listings)
    return error = "-t cannot be combined with -l or -v", false;
  // Trace: -l then -v gives Verbose, since listings is true and the mode is List; -v then -l keeps
  // Verbose. -l then -t is refused above because List differs from Test and listings is false.
  if (!listings || o.mode != Mode::Verbose) o.mode = mode;
  return true;
}

// In the order of the usage text. "--" is not here: it ends the options
// before anything is looked up.
const Option kOptions[] = {
    {.name = "-d",
     .form = kNextArgument,
     .shown = " DIR",
     .help = "extract into DIR (default: the current folder)",
     .take = [](CliOptions& o, const std::string& v, std::string&) { return o.extractDir = v, true; },
     .given = [](const CliOptions& o) { return o.extractDir ? Values{*o.extractDir} : Values{}; }},
    {.name = "-l",
     .help = "list the files: size, date, name",
     .take = [](CliOptions& o, const std::string&, std::string& e) { return SetMode(o, Mode::List, e); },
     .given = [](const CliOptions& o) { return On(o.mode == Mode::List); }},
    {.name = "-v",
     .help = "list with method, compressed size, ratio, CRC, encryption",
     .take = [](CliOptions& o, const std::string&, std::string& e) { return SetMode(o, Mode::Verbose, e); },
     .given = [](const CliOptions& o) { return On(o.mode == Mode::Verbose); }},
    {.name = "-t",
     .help = "test: decode every file and check its CRC, writing nothing",
     .take = [](CliOptions& o, const std::string&, std::string& e) { return SetMode(o, Mode::Test, e); },
     .given = [](const CliOptions& o) { return On(o.mode == Mode::Test); }},
    {.name = "-o",
     .help = "overwrite existing files without asking",
     .take = [](CliOptions& o, const std::string&,
                std::string& e) { return SetOverwrite(o, Overwrite::Always, e); },
     .given = [](const CliOptions& o) { return On(o.overwrite == Overwrite::Always); }},
    {.name = "-n",
     .help = "never overwrite existing files",
     .take = [](CliOptions& o, const std::string&,
                std::string& e) { return SetOverwrite(o, Overwrite::Never, e); },
     .given = [](const CliOptions& o) { return On(o.overwrite == Overwrite::Never); }},
    {.name = "-j",
     .help = "put every file straight into DIR, without its folders",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.junkPaths = true; },
     .given = [](const CliOptions& o) { return On(o.junkPaths); }},
    {.name = "-P",
     .form = kNextArgument,
     .shown = " PASSWORD",
     .help = "try PASSWORD on encrypted files (repeatable, tried in\n"
             "order); other users of the machine can see a command\n"
             "line, so prefer --ask-password",
     .secret = true,
     .take = [](CliOptions& o, const std::string& v, std::string&) { return o.passwords.push_back(v), true; },
     .given = [](const CliOptions& o) { return o.passwords; }},
    {.name = "--ask-password",
     .help = "when no password fits, ask: on a terminal without echo,\n"
             "otherwise one line of standard input per attempt; an\n"
             "empty answer or the end of input gives up",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.askPassword = true; },
     .given = [](const CliOptions& o) { return On(o.askPassword); }},
    {.name = "--ask-password",
     .form = kAttached,
     .shown = "=P1,P2",
     .help = "the answers to those questions, in order (as visible\n"
             "to other users as -P)",
     .secret = true,
     .take = [](CliOptions& o, const std::string& v,
                std::string&) { return o.askPasswords = SplitCommas(v), true; },
     .given =
         [](const CliOptions& o) { return o.askPasswords ? Values{JoinCommas(*o.askPasswords)} : Values{}; }},
    {.name = "--date",
     .form = kAttached,
     .shown = "=file|sys|max",
     .help = "date each file as stored (default), now, or as the\n"
             "newest file of the archive",
     .take =
         [](CliOptions& o, const std::string& v, std::string& error) {
           if (v == "file")
             o.date = vlq::daFileDate;
           else if (v == "sys")
             o.date = vlq::daSysDate;
           else if (v == "max")
             o.date = vlq::daMaxFileDate;
           else
             return error = "--date takes file, sys or max", false;
           return true;
         },
     .given =
         [](const CliOptions& o) {
           if (!o.date) return Values{};
           // daFileDate, and any other value, comes back as "file".
           return Values{*o.date == vlq::daSysDate ? "sys" : *o.date == vlq::daMaxFileDate ? "max" : "file"};
         }},
    {.name = "--no-attributes",
     .help = "do not restore stored file attributes",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.noAttributes = true; },
     .given = [](const CliOptions& o) { return On(o.noAttributes); }},
    {.name = "--corrupt-header",
     .form = kAttached,
     .shown = "=continue|cancel",
     .help = "when the archive's directory cannot be verified, go on\n"
             "by the files' own headers (default) or stop",
     .take =
         [](CliOptions& o, const std::string& v, std::string& error) {
           if (v == "continue")
             o.corruptHeader = CorruptHeader::Continue;
           else if (v == "cancel")
             o.corruptHeader = CorruptHeader::Cancel;
           else
             return error = "--corrupt-header takes continue or cancel", false;
           return true;
         },
     .given =
         [](const CliOptions& o) {
           // Always gives a value, so the canonical line names --corrupt-header even when it was
           // left out, as "continue" unless Cancel was chosen.
           return Values{o.corruptHeader == CorruptHeader::Cancel ? "cancel" : "continue"};
         }},
    {.name = "--comment-window",
     .form = kAttached,
     .shown = "=N",
     .help = "how far from the end to look for the archive's end\n"
             "record, in bytes (default 32767)",
     .take =
         [](CliOptions& o, const std::string& v, std::string& error) {
           // Refused unless ParseNumber accepts the whole value for the field's type.
           if (!ParseNumber(v, o.commentWindow)) return error = "--comment-window takes a number", false;
           return true;
         },
     .given = [](const CliOptions& o) { return Values{std::to_string(o.commentWindow)}; }},
    {.name = "--detect",
     .help = "only tell the archive's type, as one JSON object",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.detect = true; },
     .given = [](const CliOptions& o) { return On(o.detect); }},
    {.name = "--trace",
     .help = "print every step as one JSON object per line",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.trace = true; },
     .given = [](const CliOptions& o) { return On(o.trace); }},
    {.name = "--events",
     .form = kAttached,
     .shown = "=A,B,...",
     .help = "answer only these steps, named as the trace names them",
     .take =
         [](CliOptions& o, const std::string& v, std::string& error) {
           // A set drops duplicates. "--events=" gives an empty set, which still counts as given
           // and comes back as "--events=". "--events=OnEnd," fails with unknown event '' because
           // the trailing comma leaves an empty name.
           std::set<std::string> events;
           for (const std::string& name : SplitCommas(v)) {
             const auto& known = EventNames();
             if (std::find(known.begin(), known.end(), name) == known.end())
               return error = "unknown event '" + name + "'", false;
             events.insert(name);
           }
           o.events = std::move(events);
           return true;
         },
     .given = [](const CliOptions& o) { return o.events ? Values{JoinCommas(*o.events)} : Values{}; }},
    {.name = "--disk-script",
     .form = kNextArgument | kAttached,
     .shown = "=FILE",
     .help = "answer each disk prompt of a spanned set by running FILE\n"
             "with the prompt (last, first or next) and the disk\n"
             "asked for; exit status 0 means the disk is in,\n"
             "anything else cancels",
     .emptyAttached = "--disk-script needs a file",
     .take = [](CliOptions& o, const std::string& v, std::string&) { return o.diskScript = v, true; },
     .given = [](const CliOptions& o) { return o.diskScript ? Values{*o.diskScript} : Values{}; }},
    {.name = "--jobs",
     .form = kNextArgument | kAttached,
     .shown = " N",
     .help = "extract N files at a time (default: one per processor);\n"
             "whatever N is, traced runs (--trace, --events) and\n"
             "spanned sets take one file at a time",
     .take =
         [](CliOptions& o, const std::string& v, std::string& error) {
           int n = 0;
           // "0", "-2" and "4x" are refused, as is anything above kMaxJobs.
           if (!ParseNumber(v, n) || n < 1 || n > kMaxJobs)
             return error = "--jobs takes a number from 1 to " + std::to_string(kMaxJobs), false;
           o.jobs = n;
           return true;
         },
     .given = [](const CliOptions& o) { return o.jobs ? Values{std::to_string(*o.jobs)} : Values{}; }},
    {.name = "-q",
     .help = "quiet: print failures only",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.quiet = true; },
     .given = [](const CliOptions& o) { return On(o.quiet); }},
    {.name = "-h",
     .alias = "--help",
     .help = "show this help",
     .take = [](CliOptions& o, const std::string&, std::string&) { return o.help = true; },
     .given = [](const CliOptions& o) { return On(o.help); }},
};

// The option `arg` names, with the value it carries after "="; null for none.
const Option* Find(const std::string& arg, std::optional<std::string>& attached) {
  // Scans the table in order, name before alias, and returns the first match. A bare spelling
  // matches only options with no value or a next-argument value, so "--date" alone is not found
  // and is an unknown option. Bare "--ask-password" finds the first of its two entries, and
  // "--ask-password=a,b" the second.
  for (const Option& opt : kOptions)
    for (const char* name : {opt.name, opt.alias}) {
      if (!name) continue;
      if (arg == name && (opt.form == kNoValue || opt.form & kNextArgument)) return &opt;
      const size_t n = std::char_traits<char>::length(name);
      // "--jobs=4": n is 6 and arg[6] is '=', so attached becomes "4". A no-value switch written
      // with "=", such as "-q=1", is not found. attached is left untouched on a bare match, so
      // callers pass an empty one.
      if (opt.form & kAttached && arg.size() > n && arg[n] == '=' && arg.compare(0, n, name) == 0) {
        attached = arg.substr(n + 1);
        return &opt;
      }
    }
  return nullptr;
}

// Whether `arg` is an option whose value is the next argument.
bool TakesNext(const std::string& arg) {
  std::optional<std::string> attached;
  const Option* opt = Find(arg, attached);
  // True for bare "-d", "-P", "--disk-script" and "--jobs"; false for "--jobs=4", whose value is
  // already in the argument.
  return opt && !attached && opt->form & kNextArgument;
}

// The switches that may come bundled: one letter, no value.
std::string BundleLetters() {
  std::string letters;
  for (const Option& opt : kOptions)
    for (const char* name : {opt.name, opt.alias})
      if (name && opt.form == kNoValue && name[0] == '-' && name[1] != '-' && name[1] && !name[2])
        letters += name[1];
  return letters;
}

}  // namespace

// Built once on first call; --events accepts only these names.
const std::vector<std::string>& EventNames() {
  static const std::vector<std::string> names = {
      "OnActivate",
      "OnDeactivate",
      "OnBegin",
      "OnRenameCompressedFile",
      "OnEnd",
      "OnFileExists",
      "OnProgress",
      "OnError",
      "OnGetPassword",
      "OnGetZipFirstDisk",
      "OnGetZipLastDisk",
      "OnGetZipNextDisk",
      "OnCorruptZipHeader",
      "OnElapsedTime",
  };
  return names;
}

// Built on first call and kept in a function-local static, so the returned pointer stays valid for
// the rest of the program.
const char* UsageText() {
  static const std::string text = [] {
    // Descriptions start in one column; a longer synopsis gets a line of its own.
    constexpr size_t kColumn = 24;
    std::string s =
        "usage: vlqunzip [options] ARCHIVE [PATTERN ...]\n"
        "Extracts the files of a ZIP archive that match the patterns (all by default).\n"
        "\n";
    for (const Option& opt : kOptions) {
      std::string line =
          std::string("  ") + opt.name + (opt.alias ? std::string(", ") + opt.alias : "") + opt.shown;
      // A synopsis longer than 22 characters would leave less than a two-space gap before the
      // column, so it gets a line of its own. "  --ask-password=P1,P2" is exactly 22 and stays; "
      // --corrupt-header=continue|cancel" moves.
      if (line.size() + 2 > kColumn) {
        s += line + "\n";
        line.clear();
      }
      // Pads the synopsis, or the emptied line, out to the column; each further help line starts
      // with kColumn spaces.
      line.resize(kColumn, ' ');
      for (const std::string& part : SplitLines(opt.help)) {
        s += line + part + "\n";
        line.assign(kColumn, ' ');
      }
    }
    s += "\n"
         "Exit status: 0 every selected file extracted (or tested) good, 1 some file\n"
         "failed, 2 the archive could not be read or the command line is wrong.\n";
    return s;
  }();
  return text.c_str();
}

bool ParseCommandLine(const std::vector<std::string>& given, CliOptions& o, std::string& error) {
  // Switches without a value may come bundled ("-tq"), as unzip users write
  // them; each keeps the index of the argument it came from. The value of an
  // option is never a bundle: "-P -ot" is the password "-ot".
  static const std::string bundleLetters = BundleLetters();
  std::vector<std::string> args;
  std::vector<size_t> origin;
  bool isValue = false;
  // isValue marks an argument as the value of the option before it, and such a value is never
  // split or read as "--". "-tq" becomes "-t" and "-q", both with origin i. "-dq" is not a bundle,
  // because d takes a value, and later fails as an unknown option.
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    const bool value = isValue;
    isValue = !value && TakesNext(a);
    const bool bundle = !value && a.size() > 2 && a[0] == '-' && a[1] != '-' &&
                        a.find_first_not_of(bundleLetters, 1) == std::string::npos;
    // "--" and everything after it are copied unsplit. "--" itself is kept so the second pass ends
    // the options there. In "-d --", the "--" is the folder.
    if (a == "--" && !value) {
      for (; i < given.size(); ++i) args.push_back(given[i]), origin.push_back(i);
      break;
    }
    if (!bundle) {
      args.push_back(a), origin.push_back(i);
      continue;
    }
    for (size_t k = 1; k < a.size(); ++k) args.push_back(std::string("-") + a[k]), origin.push_back(i);
  }
  std::vector<std::string> positional;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-", an empty argument and anything after "--" are positional.
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
      continue;
    }
    std::optional<std::string> value;
    const Option* opt = Find(a, value);
    if (!opt) return error = "unknown option '" + a + "'", false;
    // Only options with emptyAttached, here --disk-script, refuse "name="; elsewhere an empty
    // attached value goes to take as "".
    if (value && value->empty() && opt->emptyAttached) return error = opt->emptyAttached, false;
    if (!value && opt->form & kNextArgument) {
      if (i + 1 >= args.size()) return error = a + " needs a value", false;
      // i now indexes the value's own argument, so origin[i] below records the argument holding
      // the password, not the "-P" before it. For "--ask-password=a,b" it is that argument itself.
      value = args[++i];
    }
    if (!opt->take(o, value.value_or(""), error)) return false;
    if (opt->secret) o.secretArgs.push_back(origin[i]);
  }
  // With -h no archive is needed, and archive and patterns are left as they were.
  if (o.help) return true;
  if (positional.empty()) return error = "no archive given", false;
  o.archive = positional.front();
  o.patterns.assign(positional.begin() + 1, positional.end());
  return true;
}

std::vector<std::string> CanonicalCommandLine(const CliOptions& o) {
  std::vector<std::string> args;
  // Writes options in table order, once per value from given. A switch is its bare name. An option
  // that allows the next-argument form becomes two arguments, so "--jobs=4" comes back as
  // "--jobs", "4". Any other is written "name=value". -h is written as "-h", never "--help".
  for (const Option& opt : kOptions)
    for (const std::string& value : opt.given(o)) {
      if (opt.form == kNoValue)
        args.push_back(opt.name);
      else if (opt.form & kNextArgument)
        args.insert(args.end(), {opt.name, value});
      else
        args.push_back(std::string(opt.name) + "=" + value);
    }
  // The "--" keeps an archive or pattern that starts with "-" from being read as an option.
  args.push_back("--");
  args.push_back(o.archive);
  args.insert(args.end(), o.patterns.begin(), o.patterns.end());
  return args;
}

std::string SplitSetArchive(const std::string& archive, bool (*exists)(const std::string&)) {
  // "name.z" followed by digits only; the part after the last separator.
  const size_t dot = archive.rfind('.');
  // A dot inside a folder name does not count: "dir.z1/a" is returned unchanged.
  if (dot == std::string::npos || archive.find_first_of("/\\", dot) != std::string::npos) return archive;
  const std::string ext = archive.substr(dot + 1);
  if (ext.size() < 2 || (ext[0] != 'z' && ext[0] != 'Z')) return archive;
  if (!std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; })) return archive;
  // "backup.z01" becomes "backup.zip" and "b.Z02" becomes "b.ZIP", but only when exists reports
  // that file; "a.z" and "a.zip" were returned unchanged above.
  const std::string last = archive.substr(0, dot + 1) + (ext[0] == 'z' ? "zip" : "ZIP");
  return exists(last) ? last : archive;
}

}  // namespace vlqunzip
