#include "trees/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace stirpex::trees {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

TreeLargeBuffer::TreeLargeBuffer(TreeLargeBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

TreeLargeBuffer& TreeLargeBuffer::operator=(TreeLargeBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    bytes_ = std::exchange(other.bytes_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void TreeLargeBuffer::reset() {
  if (!bytes_) return;
  if (size_ >= kHugePage)
    std::free(std::exchange(bytes_, nullptr));
  else
    ::operator delete(std::exchange(bytes_, nullptr));
  size_ = 0;
}

TreeLargeBuffer treeLargeBuffer(size_t bytes) {
  TreeLargeBuffer buffer;
  if (bytes < kHugePage) {
    buffer.bytes_ = static_cast<char*>(::operator new(bytes ? bytes : 1));
    buffer.size_ = bytes;
    return buffer;
  }
  size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // As operator new does: the program's handler of no memory is asked (it ends the program,
  // or throws std::bad_alloc where the caller has its own way round), and the request tried
  // again.
  while (!(buffer.bytes_ = static_cast<char*>(std::aligned_alloc(kHugePage, rounded)))) {
    std::new_handler handler = std::get_new_handler();
    if (!handler) return buffer;
    handler();
  }
  ::madvise(buffer.bytes_, rounded, MADV_HUGEPAGE);
  buffer.size_ = rounded;
  return buffer;
}

}  // namespace stirpex::trees
