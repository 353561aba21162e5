// The wildcard matching rules transcribed literally, on copies of the strings:
// both dot rules, the empty strings, then the walk ("?" first, then "*" on
// either side trying every start in order, then ASCII case folding), then the
// tails. Obviously the rules, and sharing nothing with the engine's bounded,
// position-based search; memoised on the pair of strings left, so that many
// "*" stay affordable. The engine's matcher must agree with it.
#pragma once

#include <map>
#include <string>
#include <utility>

namespace vlq::test {

class TReferenceWildcard {
 public:
  bool Match(std::string p, std::string n) {
    const auto key = std::make_pair(p, n);
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    const bool result = Walk(std::move(p), std::move(n));
    memo_.emplace(key, result);
    return result;
  }

 private:
  static void DotRule(std::string& a, const std::string& b) {
    if (!a.empty() && a.back() == '.')
      a.pop_back();
    else if (a.find('.') == std::string::npos && b.find(".*") != std::string::npos)
      a += ".*";
  }
  static bool AllStars(const std::string& s) { return s.find_first_not_of('*') == std::string::npos; }
  static char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

  bool Walk(std::string p, std::string n) {
    DotRule(p, n);
    DotRule(n, p);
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
      } else if (Up(p[i]) == Up(n[j])) {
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

inline bool ReferenceMatch(const std::string& pattern, const std::string& name) {
  return TReferenceWildcard().Match(pattern, name);
}

}  // namespace vlq::test
