// Memory for record trees: nodes, their texts and the buffers they are read into.
// An arena hands memory out in pieces and takes it back only all at once, by a
// reset or its end, so a record's tree costs no frees. Whoever reads or builds a
// tree passes the arena it is to live in.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Under AddressSanitizer the bytes of a block not yet handed out are poisoned, so
// that a write past the end of a piece is caught where it happens.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace stirpex::core {

// Every piece is aligned to this, so that nodes and table entries handed out one
// after another keep their pointer fields aligned.
constexpr size_t ARENA_ALIGN = 8;

class Arena {
 public:
  // An arena whose pieces come from blocks of block_size bytes (at least ARENA_ALIGN);
  // the first block is taken at once.
  explicit Arena(size_t block_size);
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // bytes (any count) of memory, aligned to ARENA_ALIGN, valid until the next reset or
  // the arena's end. Memory that cannot be had takes operator new's failure path: the
  // program's memory error, or std::bad_alloc inside a GedAllocMayFail scope.
  void* allocate(size_t bytes) {
    size_t rounded = (bytes + ARENA_ALIGN - 1) & ~(ARENA_ALIGN - 1);
    if (rounded >= bytes && rounded <= static_cast<size_t>(end_ - cursor_)) {
      char* piece = cursor_;
      cursor_ += rounded;
      ASAN_UNPOISON_MEMORY_REGION(piece, bytes);
      return piece;
    }
    return allocateBeyond(bytes);
  }
  // Takes back every piece; the first block stays for the pieces to come.
  void reset();

 private:
  // A piece that the current block cannot hold: from a new block, or one of its own.
  void* allocateBeyond(size_t bytes);

  size_t blockSize_;
  std::unique_ptr<char[]> first_;              // the block a reset keeps
  std::vector<std::unique_ptr<char[]>> more_;  // blocks taken since, large pieces' included
  char* cursor_;                               // next byte of the current block
  char* end_;                                  // one past the current block
};

}  // namespace stirpex::core
