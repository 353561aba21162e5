// Folder chains: a name nested as deep as a stored name can go, and several
// threads making overlapping chains at once.
//
// Memory is measured by counting the live bytes of this program's heap while
// the call runs: a chain that kept each missing level's whole path would hold
// bytes quadratic in the name's length (about 1 GB for 32 000 levels).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine_support.h"
#include "platform.h"
#include "vlqGbls.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

// Each block carries its size in front, so a delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* CountedAlloc(std::size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (p == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(p) = n;
  if (g_counting.load(std::memory_order_relaxed)) {
    const long long now = g_live += static_cast<long long>(n);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
  }
  return p + kHeader;
}

void CountedFree(void* q) noexcept {
  if (q == nullptr) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  if (g_counting.load(std::memory_order_relaxed))
    g_live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(p));
  std::free(p);
}

// Peak of the bytes allocated during fn and not yet freed at that moment.
template <class Fn>
long long PeakHeapDuring(Fn fn) {
  g_live = 0;
  g_peak = 0;
  g_counting = true;
  fn();
  g_counting = false;
  return g_peak.load();
}

}  // namespace

void* operator new(std::size_t n) {
  return CountedAlloc(n);
}
void* operator new[](std::size_t n) {
  return CountedAlloc(n);
}
void operator delete(void* p) noexcept {
  CountedFree(p);
}
void operator delete[](void* p) noexcept {
  CountedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  CountedFree(p);
}

namespace vlq::test {
namespace {

std::string Nested(const std::string& base, int levels) {
  std::string dir = base;
  for (int i = 0; i < levels; ++i) dir += "d\\";
  return dir;
}

TEST(CreateDirChain, DeepNameNeedsMemoryLinearInItsLength) {
  ScratchDir scratch;
  // 32 000 levels below a file: every level is missing and none can be made,
  // the worst case for the search and for what it keeps (and the test is
  // spared making and removing thousands of folders).
  WriteFileBytes(scratch / "file", "x");
  const std::string deep = Nested(scratch / "file\\", 32000);
  bool made = true;
  const long long peak = PeakHeapDuring([&] { made = CreateDirChain(deep); });
  EXPECT_FALSE(made);
  EXPECT_FALSE(PathExists(scratch / "file\\d"));
  EXPECT_EQ(ReadFileBytes(scratch / "file"), "x");
  EXPECT_LT(peak, 16LL * static_cast<long long>(deep.size()))
      << "bytes held at once for a name of " << deep.size();

  // A chain the system can take is made whole, and again without complaint.
  const std::string fits = Nested(scratch / "fits\\", 40);
  EXPECT_TRUE(CreateDirChain(fits));
  EXPECT_TRUE(DirPathExists(fits));
  EXPECT_TRUE(CreateDirChain(fits));
}

// Thread t's chain: its own last levels below the shared ones, two of every
// three threads sharing them with another.
std::string Leaf(const std::string& shared, int t) {
  std::string leaf = shared;
  leaf += 't';
  leaf += std::to_string(t % 3);
  leaf += "\\e";
  return leaf;
}

TEST(CreateDirChain, ThreadsMakingOverlappingChainsAllSucceed) {
  ScratchDir scratch;
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  for (int round = 0; round < kRounds; ++round) {
    // Every thread's chain shares the first levels with all others and its
    // own last level, so the shared ones are raced for.
    std::string shared = scratch / std::to_string(round);
    shared += "\\a\\b\\c\\d\\";
    std::latch start(kThreads);
    std::vector<char> ok(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        ok[t] = CreateDirChain(Leaf(shared, t));
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_TRUE(ok[t]) << "round " << round << ", thread " << t;
      EXPECT_TRUE(DirPathExists(Leaf(shared, t)));
    }
  }
}

}  // namespace
}  // namespace vlq::test
