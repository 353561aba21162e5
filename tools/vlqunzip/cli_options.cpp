#include "cli_options.h"

#include <algorithm>
#include <charconv>

namespace vlqunzip {
namespace {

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

// "--name=value": the value when arg starts with "--name=".
std::optional<std::string> ValueOf(const std::string& arg, const char* name) {
  const std::string prefix = std::string(name) + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return arg.substr(prefix.size());
}

}  // namespace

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

const char* UsageText() {
  return "usage: vlqunzip [options] ARCHIVE [PATTERN ...]\n"
         "Extracts the files of a ZIP archive that match the patterns (all by default).\n"
         "\n"
         "  -d DIR                extract into DIR (default: the current folder)\n"
         "  -l                    list the files: size, date, name\n"
         "  -v                    list with method, compressed size, ratio, CRC, encryption\n"
         "  -t                    test: decode every file and check its CRC, writing nothing\n"
         "  -o                    overwrite existing files without asking\n"
         "  -n                    never overwrite existing files\n"
         "  -j                    put every file straight into DIR, without its folders\n"
         "  -P PASSWORD           try PASSWORD on encrypted files (repeatable, tried in\n"
         "                        order); other users of the machine can see a command\n"
         "                        line, so prefer --ask-password\n"
         "  --ask-password        when no password fits, ask: on a terminal without echo,\n"
         "                        otherwise one line of standard input per attempt; an\n"
         "                        empty answer or the end of input gives up\n"
         "  --ask-password=P1,P2  the answers to those questions, in order (as visible\n"
         "                        to other users as -P)\n"
         "  --date=file|sys|max   date each file as stored (default), now, or as the\n"
         "                        newest file of the archive\n"
         "  --no-attributes       do not restore stored file attributes\n"
         "  --corrupt-header=continue|cancel\n"
         "                        when the archive's directory cannot be verified, go on\n"
         "                        by the files' own headers (default) or stop\n"
         "  --comment-window=N    how far from the end to look for the archive's end\n"
         "                        record, in bytes (default 32767)\n"
         "  --detect              only tell the archive's type, as one JSON object\n"
         "  --trace               print every step as one JSON object per line\n"
         "  --events=A,B,...      answer only these steps, named as the trace names them\n"
         "  --disk-script=FILE    answer each disk prompt of a spanned set by running FILE\n"
         "                        with the prompt (last, first or next) and the disk\n"
         "                        asked for; exit status 0 means the disk is in,\n"
         "                        anything else cancels\n"
         "  --jobs N              extract N files at a time (default: one per processor);\n"
         "                        traced runs, runs that may ask something and spanned\n"
         "                        sets go one file at a time\n"
         "  -q                    quiet: print failures only\n"
         "  -h, --help            show this help\n"
         "\n"
         "Exit status: 0 every selected file extracted (or tested) good, 1 some file\n"
         "failed, 2 the archive could not be read or the command line is wrong.\n";
}

bool ParseCommandLine(const std::vector<std::string>& given, CliOptions& o, std::string& error) {
  // Switches without a value may come bundled ("-tq"), as unzip users write
  // them; each keeps the index of the argument it came from. The value of an
  // option is never a bundle: "-P -ot" is the password "-ot".
  std::vector<std::string> args;
  std::vector<size_t> origin;
  bool isValue = false;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    const bool value = isValue;
    isValue = !value && (a == "-d" || a == "-P" || a == "--disk-script" || a == "--jobs");
    const bool bundle = !value && a.size() > 2 && a[0] == '-' && a[1] != '-' &&
                        a.find_first_not_of("lvtonjqh", 1) == std::string::npos;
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
    auto next = [&](const char* what) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = std::string(what) + " needs a value";
        return std::nullopt;
      }
      return args[++i];
    };
    if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnd = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "-d") {
      auto v = next("-d");
      if (!v) return false;
      o.extractDir = *v;
    } else if (a == "-o" || a == "-n") {
      const Overwrite mode = a == "-o" ? Overwrite::Always : Overwrite::Never;
      if (o.overwrite != Overwrite::Ask && o.overwrite != mode) {
        error = "-o and -n exclude each other";
        return false;
      }
      o.overwrite = mode;
    } else if (a == "-P") {
      auto v = next("-P");
      if (!v) return false;
      o.passwords.push_back(*v);
      o.secretArgs.push_back(origin[i]);
    } else if (a == "-l" || a == "-v" || a == "-t") {
      const Mode mode = a == "-t" ? Mode::Test : a == "-v" ? Mode::Verbose : Mode::List;
      // -l with -v is the verbose listing, as unzip reads it.
      const bool listings =
          (mode == Mode::List || mode == Mode::Verbose) && (o.mode == Mode::List || o.mode == Mode::Verbose);
      if (o.mode != Mode::Extract && o.mode != mode && !listings)
        return error = "-t cannot be combined with -l or -v", false;
      if (!listings || o.mode != Mode::Verbose) o.mode = mode;
    } else if (a == "-j") {
      o.junkPaths = true;
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--detect") {
      o.detect = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--no-attributes") {
      o.noAttributes = true;
    } else if (auto v = ValueOf(a, "--date")) {
      if (*v == "file")
        o.date = vlq::daFileDate;
      else if (*v == "sys")
        o.date = vlq::daSysDate;
      else if (*v == "max")
        o.date = vlq::daMaxFileDate;
      else
        return error = "--date takes file, sys or max", false;
    } else if (auto v = ValueOf(a, "--comment-window")) {
      int32_t n = 0;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size())
        return error = "--comment-window takes a number", false;
      o.commentWindow = n;
    } else if (auto v = ValueOf(a, "--events")) {
      std::set<std::string> events;
      for (const std::string& name : SplitCommas(*v)) {
        const auto& known = EventNames();
        if (std::find(known.begin(), known.end(), name) == known.end())
          return error = "unknown event '" + name + "'", false;
        events.insert(name);
      }
      o.events = std::move(events);
    } else if (a == "--ask-password") {
      o.askPassword = true;
    } else if (auto v = ValueOf(a, "--ask-password")) {
      o.askPasswords = SplitCommas(*v);
      o.secretArgs.push_back(origin[i]);
    } else if (a == "--jobs" || a.rfind("--jobs=", 0) == 0) {
      std::optional<std::string> v = a == "--jobs" ? next("--jobs") : ValueOf(a, "--jobs");
      if (!v) return false;
      int n = 0;
      const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
      if (ec != std::errc() || end != v->data() + v->size() || n < 1 || n > kMaxJobs)
        return error = "--jobs takes a number from 1 to " + std::to_string(kMaxJobs), false;
      o.jobs = n;
    } else if (a == "--disk-script") {
      auto v = next("--disk-script");
      if (!v) return false;
      o.diskScript = *v;
    } else if (auto v = ValueOf(a, "--disk-script")) {
      if (v->empty()) return error = "--disk-script needs a file", false;
      o.diskScript = *v;
    } else if (auto v = ValueOf(a, "--corrupt-header")) {
      if (*v == "continue")
        o.corruptHeader = CorruptHeader::Continue;
      else if (*v == "cancel")
        o.corruptHeader = CorruptHeader::Cancel;
      else
        return error = "--corrupt-header takes continue or cancel", false;
    } else {
      error = "unknown option '" + a + "'";
      return false;
    }
  }
  if (o.help) return true;
  if (positional.empty()) {
    error = "no archive given";
    return false;
  }
  o.archive = positional.front();
  o.patterns.assign(positional.begin() + 1, positional.end());
  return true;
}

std::string SplitSetArchive(const std::string& archive, bool (*exists)(const std::string&)) {
  // "name.z" followed by digits only; the part after the last separator.
  const size_t dot = archive.rfind('.');
  if (dot == std::string::npos || archive.find_first_of("/\\", dot) != std::string::npos) return archive;
  const std::string ext = archive.substr(dot + 1);
  if (ext.size() < 2 || (ext[0] != 'z' && ext[0] != 'Z')) return archive;
  if (!std::all_of(ext.begin() + 1, ext.end(), [](char c) { return c >= '0' && c <= '9'; })) return archive;
  const std::string last = archive.substr(0, dot + 1) + (ext[0] == 'z' ? "zip" : "ZIP");
  return exists(last) ? last : archive;
}

}  // namespace vlqunzip
