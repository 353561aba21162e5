#include "vlqGbls.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_set>
#include <utility>

#include "Err_Msgs.h"
#include "platform.h"

namespace vlq {

std::string AddTrailingBackslash(const std::string& path) {
  if (path.empty() || path.back() == '\\') return path;
  return path + '\\';
}

std::string ToBackslashes(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string OemNameToAnsi(const std::string& stored) {
  if (stored.empty()) return stored;
  return ToBackslashes(plat::OemToAnsi(stored));
}

std::string NormalizeStoredName(std::string raw) {
  for (char& c : raw)
    if (c == '\0') c = ' ';
  return OemNameToAnsi(raw);
}

bool IsUncName(const std::string& path) {
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool DirPathExists(const std::string& path) {
  const uint32_t attr = plat::FileGetAttr(path);
  return attr != plat::kInvalidAttributes && (attr & plat::faDirectory) != 0;
}

std::optional<size_t> LastCharOf(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s.size() - 1;
}

namespace {

// Position just past the last "\" or ":", 0 when there is none.
size_t NameStart(const std::string& path) {
  const size_t p = path.find_last_of("\\:");
  return p == std::string::npos ? 0 : p + 1;
}

}  // namespace

std::string NamePart(const std::string& path) {
  return path.substr(NameStart(path));
}

std::string DirPart(const std::string& path) {
  return path.substr(0, NameStart(path));
}

std::string DrivePart(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
  if (IsUncName(path)) {
    // "\\server\share": up to the separator that ends the share name.
    const size_t server_end = path.find('\\', 2);
    if (server_end == std::string::npos) return path;
    const size_t share_end = path.find('\\', server_end + 1);
    return share_end == std::string::npos ? path : path.substr(0, share_end);
  }
  return {};
}

namespace {

// Length of the level above the one of length `len`: its directory part with
// one trailing "\" taken off; `len` itself when the level ends in ":", which
// has no parent.
size_t ParentLevel(const std::string& path, size_t len) {
  const size_t sep = path.find_last_of("\\:", len - 1);
  if (sep == std::string::npos) return 0;
  if (path[sep] == ':') return sep + 1;
  return sep;
}

}  // namespace

bool CreateDirChain(const std::string& dir, std::vector<std::string>* made) {
  if (dir.empty()) throw E_RAISE(ecCreateDirFailed);
  std::string path = dir;
  if (auto last = LastCharOf(path); last && path[*last] == '\\') path.erase(*last);

  // A stored name may nest thousands of folders, so a level is kept as the
  // length of its prefix of `path`, never as a path of its own: memory stays
  // linear in the name's length. Levels are listed top first. A drive or a
  // share is never made, so the walk stops above it; below it a folder can
  // only exist where its parent does, which lets the search below skip.
  const size_t root = DrivePart(path).size();
  std::vector<size_t> levels;
  for (size_t len = path.size(); len >= 3 && len > root;) {
    levels.push_back(len);
    const size_t parent = ParentLevel(path, len);
    if (parent == len) break;
    len = parent;
  }
  std::reverse(levels.begin(), levels.end());

  std::string level;  // one buffer for every level looked at
  auto isFolder = [&](size_t i) {
    level.assign(path, 0, levels[i]);
    return DirPathExists(level);
  };
  if (levels.empty()) return DirPathExists(path);
  // The deepest existing level: usually the folder itself or its parent, so
  // the search steps up from the bottom in growing strides, then halves the
  // last stride. A few looks answer even a name of 32 000 levels, which
  // looked at one by one would cost time quadratic in its length.
  size_t missing = levels.size() - 1;  // first level known not to exist
  if (isFolder(missing)) return true;
  ptrdiff_t found = -1;  // deepest level known to exist, -1 for none
  for (size_t stride = 1; stride <= missing; stride *= 2) {
    if (isFolder(missing - stride)) {
      found = static_cast<ptrdiff_t>(missing - stride);
      break;
    }
    missing -= stride;
  }
  while (static_cast<ptrdiff_t>(missing) - found > 1) {
    const size_t mid = static_cast<size_t>(found + (static_cast<ptrdiff_t>(missing) - found) / 2);
    if (isFolder(mid)) {
      found = static_cast<ptrdiff_t>(mid);
    } else {
      missing = mid;
    }
  }

  for (size_t i = missing; i < levels.size(); ++i) {
    level.assign(path, 0, levels[i]);
    // Another thread or process may make the same folder meanwhile: what
    // counts is that it is a folder now. Below a level that is not, nothing
    // can be made, and opening the output file tells why.
    if (plat::CreateDir(level)) {
      if (made) made->push_back(level);
    } else if (!DirPathExists(level)) {
      return false;
    }
  }
  return true;
}

std::string DriveOfPath(const std::string& path) {
  const size_t colon = path.find(':');
  if (IsUncName(path) || (colon != std::string::npos && colon >= 1)) return DrivePart(path);
  return DrivePart(plat::GetCurrentDir());
}

std::string TempDirectory(std::string& rememberedDir) {
  if (rememberedDir.empty() || !DirPathExists(rememberedDir)) {
    std::string system = plat::TempPath();
    if (system.size() > 259) system.clear();  // the system's answer must fit a MAX_PATH buffer
    rememberedDir = system;
  }
  return rememberedDir;
}

std::string MakeTempFileName(std::string& rememberedDir, const TReportErrorFn& reportError) {
  std::string name = plat::TempFileName(TempDirectory(rememberedDir), "vlq");
  if (name.empty() && reportError) reportError("TempFile", "", "0", ecOpenError);
  return name;
}

std::string SplitAtMarker(std::string& s, const std::string& marker) {
  const size_t p = s.find(marker);
  if (p == std::string::npos) {
    std::string head = std::move(s);
    s.clear();
    return head;
  }
  std::string head = s.substr(0, p);
  s.erase(0, p + marker.size());
  return head;
}

bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// ---------------------------------------------------------------------------
// The wildcard matcher.
//
// The rules are applied afresh to every pair of rests that a "*" tries, dot
// rules included, so a rest is not simply a suffix of the input: its end may
// have lost trailing dots and it may carry appended ".*" pairs. A string in
// play is therefore described as
//
//     text = base[0, end) + ".*" repeated tail times, read from start
//
// which keeps every call O(1) to set up and makes the state small enough to
// remember. Rests that failed are remembered, and so is the point from which
// every further start of a "*" fails, so the backtracking of "*" in both
// strings stays polynomial instead of exponential; the nesting of "*" tries
// and their total number are bounded, so hostile names can neither exhaust
// the stack nor stall the scan.

namespace {

// Bounds for hostile inputs: how deep "*" tries may nest, and how many rests
// one match may try in all. Names and patterns of ordinary files stay far
// below both (a few rests per "*"); beyond them the answer is "no match".
constexpr int kMaxWildcardDepth = 2000;
constexpr long kMaxWildcardSteps = 100000;

struct TMatchBase {
  const std::string& Chars;
  std::vector<uint32_t> Dots;   // Dots[i]: count of "." in Chars[0, i)
  std::vector<uint32_t> Pairs;  // Pairs[i]: count of ".*" starting in Chars[0, i)

  explicit TMatchBase(const std::string& str)
      : Chars(str), Dots(str.size() + 1, 0), Pairs(str.size() + 1, 0) {
    for (size_t i = 0; i < Chars.size(); ++i) {
      Dots[i + 1] = Dots[i] + (Chars[i] == '.');
      Pairs[i + 1] = Pairs[i] + (Chars[i] == '.' && i + 1 < Chars.size() && Chars[i + 1] == '*');
    }
  }
};

struct TMatchText {
  const TMatchBase* Base;
  uint32_t Start;
  uint32_t End;
  uint32_t Tail;

  uint32_t Size() const { return End + 2 * Tail - Start; }
  bool Empty() const { return Size() == 0; }
  char At(uint32_t i) const {  // i counts from Start
    const uint32_t x = Start + i;
    return x < End ? Base->Chars[x] : ((x - End) % 2 == 0 ? '.' : '*');
  }
  char Back() const { return At(Size() - 1); }
  bool HasDot() const {
    if (Start < End && Base->Dots[End] - Base->Dots[Start] > 0) return true;
    // Tail dots sit at End, End+2, ...: one lies at or after Start unless Start is past the last.
    return Tail > 0 && Start <= End + 2 * (Tail - 1);
  }
  bool HasDotStar() const {
    // A pair inside the base must also end inside it, and no pair straddles
    // the base's end, since the tail begins with ".".
    if (Start < End && End >= 1) {
      const uint32_t lastPairStart = End - 1;  // Pairs[] counts pairs starting before an index
      if (lastPairStart > Start && Base->Pairs[lastPairStart] - Base->Pairs[Start] > 0) return true;
    }
    return Tail > 0 && Start <= End + 2 * (Tail - 1);
  }
  bool AllStars() const {
    for (uint32_t i = 0; i < Size(); ++i)
      if (At(i) != '*') return false;
    return true;
  }
  TMatchText From(uint32_t i) const { return TMatchText{Base, Start + i, End, Tail}; }
};

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

struct StateHash {
  size_t operator()(const std::array<uint32_t, 6>& k) const {
    // Two fields per 64-bit word, each word mixed in with the splitmix64 finaliser.
    uint64_t h = 0;
    for (size_t i = 0; i < k.size(); i += 2) {
      uint64_t x = h ^ ((uint64_t{k[i]} << 32) | k[i + 1]);
      x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
      x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
      h = x ^ (x >> 31);
    }
    return static_cast<size_t>(h);
  }
};

class Matcher {
 public:
  bool Match(TMatchText p, TMatchText n, int depth) {
    if (depth > kMaxWildcardDepth || ++steps_ > kMaxWildcardSteps) return false;
    // Dot rule for the pattern, then for the name against the pattern as left.
    if (!p.Empty() && p.Back() == '.' && p.Tail == 0) {
      --p.End;
    } else if (!p.HasDot() && n.HasDotStar()) {
      ++p.Tail;
    }
    if (!n.Empty() && n.Back() == '.' && n.Tail == 0) {
      --n.End;
    } else if (!n.HasDot() && p.HasDotStar()) {
      ++n.Tail;
    }
    if (p.Empty() && n.Empty()) return true;
    if (p.Empty()) return n.AllStars();
    if (n.Empty()) return p.AllStars();

    uint32_t i = 0, j = 0;
    const uint32_t ps = p.Size(), ns = n.Size();
    while (i < ps && j < ns) {
      const char pc = p.At(i), nc = n.At(j);
      if (pc == '?' || nc == '?') {
        ++i;
        ++j;
      } else if (pc == '*') {
        ++i;
        if (i == ps) return true;
        return TryEach(p.From(i), n, j, ns, false, depth);
      } else if (nc == '*') {
        ++j;
        if (j == ns) return true;
        return TryEach(n.From(j), p, i, ps, true, depth);
      } else if (UpperAscii(pc) == UpperAscii(nc)) {
        ++i;
        ++j;
      } else {
        return false;
      }
    }
    if (i >= ps) {
      while (j < ns && n.At(j) == '*') ++j;
      return j >= ns;
    }
    while (i < ps && p.At(i) == '*') ++i;
    return i >= ps;
  }

 private:
  using Key = std::array<uint32_t, 6>;
  static Key KeyOf(const TMatchText& p, const TMatchText& n) {
    return Key{p.Start, p.End, p.Tail, n.Start, n.End, n.Tail};
  }

  bool Try(TMatchText p, TMatchText n, int depth) {
    const Key key = KeyOf(p, n);
    if (failed_.count(key)) return false;
    if (Match(p, n, depth + 1)) return true;
    failed_.insert(key);
    return false;
  }

  // The loop of a "*": `rest` (what follows the "*") against `other` from
  // each position k in [from, size). When it fails from some k on, it fails
  // from every later k too, which is remembered per starting point, so a
  // later loop over the same rest stops where an earlier one already failed.
  bool TryEach(TMatchText rest, TMatchText other, uint32_t from, uint32_t size, bool restIsName, int depth) {
    auto pairAt = [&](uint32_t k) {
      const TMatchText o = other.From(k);
      return restIsName ? std::make_pair(o, rest) : std::make_pair(rest, o);
    };
    auto& tailFailed = restIsName ? nameTailFailed_ : patternTailFailed_;
    uint32_t k = from;
    for (; k < size; ++k) {
      if (steps_ > kMaxWildcardSteps) return false;  // out of budget: stop trying, remember nothing
      const auto [p, n] = pairAt(k);
      if (tailFailed.count(KeyOf(p, n))) break;
      if (Try(p, n, depth)) return true;
    }
    for (uint32_t m = from; m < k; ++m) {
      const auto [p, n] = pairAt(m);
      tailFailed.insert(KeyOf(p, n));
    }
    return false;
  }

  long steps_ = 0;
  std::unordered_set<Key, StateHash> failed_;
  std::unordered_set<Key, StateHash> patternTailFailed_;  // loops of a "*" in the pattern
  std::unordered_set<Key, StateHash> nameTailFailed_;     // loops of a "*" in the name
};

}  // namespace

bool MatchWildcard(const std::string& pattern, const std::string& name) {
  const TMatchBase pb(pattern), nb(name);
  Matcher m;
  return m.Match(TMatchText{&pb, 0, static_cast<uint32_t>(pattern.size()), 0},
                 TMatchText{&nb, 0, static_cast<uint32_t>(name.size()), 0}, 0);
}

bool MatchesFileSpec(const std::vector<std::string>& fileSpec, const std::string& name) {
  for (const std::string& pattern : fileSpec)
    if (pattern == "*.*" || MatchWildcard(pattern, name)) return true;
  return false;
}

bool KeepScanning(const std::vector<std::string>& fileSpec) {
  if (fileSpec.size() != 1) return fileSpec.size() > 1;
  return fileSpec[0].find_first_of("*?") != std::string::npos;
}

std::vector<std::string> NormalizeFileSpecList(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const std::string& line : list)
    if (!line.empty()) out.push_back(NamePart(ToBackslashes(line)));
  return out;
}

std::string DropDotComponents(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  size_t pos = 0;
  while (pos <= name.size()) {
    size_t sep = name.find('\\', pos);
    const bool last = sep == std::string::npos;
    if (last) sep = name.size();
    const size_t len = sep - pos;
    const bool dots =
        (len == 1 && name[pos] == '.') || (len == 2 && name[pos] == '.' && name[pos + 1] == '.');
    if (!dots) out.append(name, pos, last ? len : len + 1);
    if (last) break;
    pos = sep + 1;
  }
  return out;
}

std::string BuildEntryPath(const std::string& extractDir, const std::string& name, bool useStoredDirs) {
  std::string rel = name;
  if (useStoredDirs) {
    if (rel.find(':') != std::string::npos) {
      const size_t first_sep = rel.find('\\');
      rel.erase(0, first_sep == 2 ? 3 : 2);
    } else if (!rel.empty() && rel[0] == '\\') {
      rel.erase(0, 1);
    }
  }
  rel = DropDotComponents(rel);

  std::string folder = AddTrailingBackslash(extractDir);
  if (useStoredDirs) {
    const size_t last_sep = rel.rfind('\\');
    if (last_sep != std::string::npos) folder += rel.substr(0, last_sep + 1);
  }
  if (folder.find(':') == std::string::npos && (folder.empty() || folder[0] != '\\'))
    folder.insert(0, 1, '\\');

  std::string file = NamePart(rel);
  // A name part behind a ":" is not a "\"-separated component, so check it too.
  if (file == "." || file == "..") file.clear();
  return folder + file;
}

}  // namespace vlq
