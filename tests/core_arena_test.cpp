// What a caller of an arena sees: every piece usable to its last byte and apart
// from every other, whatever its size; a reset that serves the next record from
// the same memory; memory that runs out taking the program's memory error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "core/arena.h"
#include "core/low_memory.h"
#include "support/test_support.h"

using namespace stirpex::core;

#if defined(__SANITIZE_ADDRESS__)
#define ARENA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_TEST_ASAN 1
#endif
#endif

namespace {

using stirpex::core::Arena;
using stirpex::core::ARENA_ALIGN;

constexpr size_t kBlock = 64;
// Sizes around the block size and far beyond it, the zero-byte request among them.
const std::vector<size_t> kSizes = {0, 1, 7, 8, 9, kBlock - 1, kBlock, kBlock + 1, 3, 40, 70000, 1 << 20, 5};

struct Piece {
  unsigned char* at;
  size_t size;
  unsigned char fill;
};

// Takes a piece of each size from arena and fills it with a byte of its own.
std::vector<Piece> takeAndFill(Arena& arena) {
  std::vector<Piece> pieces;
  for (size_t size : kSizes) {
    auto* at = static_cast<unsigned char*>(arena.allocate(size));
    auto fill = static_cast<unsigned char>(pieces.size() + 1);
    std::memset(at, fill, size);
    pieces.push_back({at, size, fill});
  }
  return pieces;
}

// Every piece aligned and still holding its own bytes: none overlaps another.
void expectIntact(const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.size);
    ASSERT_NE(p.at, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.at) % ARENA_ALIGN, 0u);
    for (size_t i = 0; i < p.size; ++i)
      if (p.at[i] != p.fill) {
        ADD_FAILURE() << "byte " << i << " overwritten";
        break;
      }
  }
}

TEST(Arena, PiecesOfAnySizeAreAlignedAndApart) {
  Arena arena(kBlock);
  expectIntact(takeAndFill(arena));
  Arena tiny(0);  // a block size below the alignment still serves every size
  expectIntact(takeAndFill(tiny));
}

// After a reset the arena serves a new record's pieces as it served the first, beginning
// again at the memory it kept; another arena's pieces are not touched by it.
TEST(Arena, ResetServesTheNextRecordFromTheSameMemory) {
  Arena arena(kBlock);
  Arena other(kBlock);
  std::vector<Piece> kept = takeAndFill(other);
  void* first = nullptr;
  for (int record = 0; record < 3; ++record) {
    std::vector<Piece> pieces = takeAndFill(arena);
    if (record == 0) first = pieces.front().at;
    EXPECT_EQ(pieces.front().at, first) << "record " << record;
    expectIntact(pieces);
    arena.reset();
  }
  expectIntact(kept);
}

#ifndef ARENA_TEST_ASAN
// A request no memory can hold, inside a scope that lets allocations fail: std::bad_alloc
// to the caller, and the arena goes on serving.
TEST(Arena, RequestBeyondMemoryThrowsWhereFailureIsAllowed) {
  Arena arena(kBlock);
  for (size_t size : {size_t(1) << 50, SIZE_MAX - 3, SIZE_MAX}) {
    SCOPED_TRACE(size);
    GedAllocMayFail mayFail;
    EXPECT_THROW(arena.allocate(size), std::bad_alloc);
  }
  expectIntact(takeAndFill(arena));
}

// Elsewhere memory that runs out is the program's memory error 3, which unwinds to the
// boundary that ends the program.
TEST(Arena, RequestBeyondMemoryIsTheMemoryError) {
  installMemoryHandler();
  Arena arena(kBlock);
  EXPECT_EQ(thrownText([&] { arena.allocate(size_t(1) << 50); }),
            "GEDCOM ERROR:  Memory Error Number 3 has occurred");
  std::set_new_handler(nullptr);
  expectIntact(takeAndFill(arena));
}
#endif

#ifdef ARENA_TEST_ASAN
// Under AddressSanitizer a write one byte past a piece is caught where it happens.
TEST(ArenaDeath, WritePastAPieceIsCaught) {
  EXPECT_DEATH(
      {
        Arena arena(100);
        volatile char* p = static_cast<char*>(arena.allocate(7));
        p[6] = 'x';
        p[7] = 'y';
      },
      "use-after-poison");
}
#endif

}  // namespace
