// The parts of GlobalBlock that are the same on every system: ownership moves,
// and the destructor releases through the system's own Reset.
#include <utility>

#include "platform.h"

namespace plat {

GlobalBlock::~GlobalBlock() {
  Reset();
}

GlobalBlock::GlobalBlock(GlobalBlock&& other) noexcept
    : handle_(other.handle_), data_(other.data_), size_(other.size_), ok_(other.ok_) {
  other.handle_ = nullptr;
  other.data_ = nullptr;
  other.size_ = 0;
  other.ok_ = false;
}

GlobalBlock& GlobalBlock::operator=(GlobalBlock&& other) noexcept {
  if (this != &other) {
    Reset();
    std::swap(handle_, other.handle_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(ok_, other.ok_);
  }
  return *this;
}

}  // namespace plat
