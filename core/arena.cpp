#include "core/arena.h"

#include <cstdint>
#include <new>

namespace stirpex::core {

namespace {

// A block of size bytes, all poisoned. operator new[] itself, so that a size no
// memory can hold goes to the new-handler like any failed allocation.
std::unique_ptr<char[]> newBlock(size_t size) {
  std::unique_ptr<char[]> block(static_cast<char*>(::operator new[](size)));
  ASAN_POISON_MEMORY_REGION(block.get(), size);
  return block;
}

}  // namespace

Arena::Arena(size_t block_size)
    : blockSize_(block_size < ARENA_ALIGN ? ARENA_ALIGN : (block_size + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1)),
      first_(newBlock(blockSize_)),
      cursor_(first_.get()),
      end_(cursor_ + blockSize_) {}

void Arena::reset() {
  more_.clear();
  cursor_ = first_.get();
  end_ = cursor_ + blockSize_;
  ASAN_POISON_MEMORY_REGION(cursor_, blockSize_);
}

void* Arena::allocateBeyond(size_t bytes) {
  size_t rounded = (bytes + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
  if (rounded < bytes) rounded = SIZE_MAX;  // no memory holds it: the failure path
  if (rounded > blockSize_) {
    more_.push_back(newBlock(rounded));
    ASAN_UNPOISON_MEMORY_REGION(more_.back().get(), bytes);
    return more_.back().get();
  }
  more_.push_back(newBlock(blockSize_));
  cursor_ = more_.back().get();
  end_ = cursor_ + blockSize_;
  return allocate(bytes);
}

}  // namespace stirpex::core
