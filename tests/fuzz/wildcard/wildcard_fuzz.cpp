// Differential fuzz target of the file-mask matcher.
//
// Input: one byte n, then a pattern of n bytes (fewer when the input ends),
// then the name. The engine's matcher runs on every input; on short ones (both
// strings of at most kCompared bytes, far inside the engine's try budget) its
// answer must equal that of the plain recursive matcher below, which applies
// the rules word for word on copies of the strings (dot rules, then the walk
// with "?" first, then "*" on either side, then ASCII case folding, then the
// tails) and only memoises, so it shares nothing with the engine's bounded,
// position-based search. MatchesFileSpec must agree with both for a list of
// that one pattern.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "vlqGbls.h"

namespace {

constexpr size_t kCompared = 40;

bool AllStars(const std::string& s) {
  return s.find_first_not_of('*') == std::string::npos;
}

char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

class Reference {
 public:
  bool Match(std::string p, std::string n) {
    const auto key = std::make_pair(p, n);
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    const bool result = Walk(std::move(p), std::move(n));
    memo_.emplace(key, result);
    return result;
  }

 private:
  bool Walk(std::string p, std::string n) {
    if (!p.empty() && p.back() == '.')
      p.pop_back();
    else if (p.find('.') == std::string::npos && n.find(".*") != std::string::npos)
      p += ".*";
    if (!n.empty() && n.back() == '.')
      n.pop_back();
    else if (n.find('.') == std::string::npos && p.find(".*") != std::string::npos)
      n += ".*";
    if (p.empty()) return AllStars(n);
    if (n.empty()) return AllStars(p);

    size_t i = 0, j = 0;
    while (i < p.size() && j < n.size()) {
      if (p[i] == '?' || n[j] == '?') {
        ++i, ++j;
      } else if (p[i] == '*') {
        if (++i == p.size()) return true;
        for (size_t k = j; k < n.size(); ++k)
          if (Match(p.substr(i), n.substr(k))) return true;
        return false;
      } else if (n[j] == '*') {
        if (++j == n.size()) return true;
        for (size_t k = i; k < p.size(); ++k)
          if (Match(p.substr(k), n.substr(j))) return true;
        return false;
      } else if (Fold(p[i]) == Fold(n[j])) {
        ++i, ++j;
      } else {
        return false;
      }
    }
    if (i >= p.size()) return AllStars(n.substr(j));
    return AllStars(p.substr(i));
  }

  std::map<std::pair<std::string, std::string>, bool> memo_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t patternSize = std::min<size_t>(data[0], size - 1);
  const std::string pattern(reinterpret_cast<const char*>(data + 1), patternSize);
  const std::string name(reinterpret_cast<const char*>(data + 1 + patternSize), size - 1 - patternSize);

  const bool engine = vlq::MatchWildcard(pattern, name);
  if (vlq::MatchesFileSpec({pattern}, name) != (pattern == "*.*" || engine)) {
    std::fprintf(stderr, "MatchesFileSpec disagrees with MatchWildcard\n");
    std::abort();
  }
  if (pattern.size() <= kCompared && name.size() <= kCompared) {
    const bool reference = Reference().Match(pattern, name);
    if (engine != reference) {
      std::fprintf(stderr, "pattern \"%s\" name \"%s\": engine %d, reference %d\n", pattern.c_str(),
                   name.c_str(), engine, reference);
      std::abort();
    }
  }
  return 0;
}
