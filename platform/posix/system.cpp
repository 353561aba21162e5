// Clock, waits, the message hooks, the error mode, global memory and string resources on posix.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

#include "common/hooks.h"
#include "common/pe_strings.h"
#include "platform.h"
#include "posix/internal.h"
#include "posix/volumes.h"

namespace plat {
namespace {

std::atomic<std::uint32_t> g_error_mode{0};

// Allocations beyond this are refused outright: no payload comes near it, and sanitizer runtimes
// abort instead of failing for requests in the terabytes.
constexpr std::size_t kLargestBlock = std::size_t{1} << 40;

}  // namespace

std::uint32_t SetErrorMode(std::uint32_t mode) {
  return g_error_mode.exchange(mode);
}

std::uint32_t TickCount() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms =
      static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);  // wraps at 2^32, as the Windows tick does
}

void SleepMs(std::uint32_t ms, bool /*alertable*/) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

// A native program has no window messages to run.
void detail::DefaultProcessMessages() {}

bool detail::DefaultShowMessageBox(const std::string& text, const std::string& caption, MessageKind kind) {
  // No one to ask: say it, and take the answer that changes nothing.
  std::cerr << caption << ": " << text << std::endl;
  return kind == MessageKind::ErrorOk || kind == MessageKind::InfoOk;
}

std::optional<std::string> LoadStringResource(const std::string& module_path, std::uint32_t id) {
  std::ifstream in(posix::ToNativePath(module_path), std::ios::binary);
  if (!in) {
    SetLastError(kErrorFileNotFound);
    return std::nullopt;
  }
  const pe::ByteSource source = [&in](std::uint64_t offset, void* buffer, std::size_t size) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return false;
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
  };
  const auto text = pe::FindString(source, id);
  if (!text || text->empty()) {
    SetLastError(kErrorResourceNameNotFound);
    return std::nullopt;
  }
  return pe::Utf16ToAnsi(*text);
}

std::optional<std::string> LoadOwnStringResource(std::uint32_t /*id*/) {
  SetLastError(kErrorResourceDataNotFound);  // a native program carries no string table
  return std::nullopt;
}

// ------------------------------------------------------------------------------------------------
// GlobalBlock

GlobalBlock GlobalBlock::Allocate(std::size_t size) {
  GlobalBlock block;
  if (size == 0) {
    block.ok_ = true;
    return block;
  }
  void* memory = size <= kLargestBlock ? std::calloc(1, size) : nullptr;
  if (memory == nullptr) {
    SetLastError(kErrorNotEnoughMemory);
    return block;
  }
  block.handle_ = memory;
  block.data_ = static_cast<std::uint8_t*>(memory);
  block.size_ = size;
  block.ok_ = true;
  return block;
}

void GlobalBlock::Reset() noexcept {
  std::free(handle_);
  handle_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  ok_ = false;
}

}  // namespace plat
