// Differential fuzz target of the file-mask matcher.
//
// Input: one byte n, then a pattern of n bytes (fewer when the input ends),
// then the name. The engine's matcher runs on every input; on short ones (both
// strings of at most kCompared bytes, far inside the engine's try budget) its
// answer must equal that of the literal transcription of the rules the unit
// tests use (ReferenceWildcard.h). MatchesFileSpec must agree with both for a
// list of that one pattern.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ReferenceWildcard.h"
#include "vlqGbls.h"

namespace {

constexpr size_t kCompared = 40;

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
    const bool reference = vlq::test::ReferenceMatch(pattern, name);
    if (engine != reference) {
      std::fprintf(stderr, "pattern \"%s\" name \"%s\": engine %d, reference %d\n", pattern.c_str(),
                   name.c_str(), engine, reference);
      std::abort();
    }
  }
  return 0;
}
