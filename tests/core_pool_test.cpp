/*
 * Checks the pool allocator: how a pool is laid out, how requests are rounded and placed, how its
 * chain of blocks grows and shrinks, and which errors end a call. Nearly everything turns on one
 * shared state, the current pool: creation leaves it alone, ged_pool_set_current() changes it, and
 * allocation, reset and destruction act on it. Tests therefore create a pool, make it current and
 * only then allocate. Errors are seen in the shared list of raised codes or as the number
 * raisedBy() returns, where 0 means none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/pool.h"
#include "support/test_support.h"

namespace {

std::vector<int16_t>& raised = raisedCodes();


class PoolTest : public ::testing::Test {
 protected:
  // The list outlives a test, so it is emptied first; otherwise codes from an earlier test would
  // fail the checks that nothing was raised.
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
  }
  void TearDown() override {
    // Only the current pool is released here. A test that has several pools must destroy the
    // others itself and leave the last one current.
    if (ged_pool_current()) ged_pool_destroy();
    recordRaisedCodes(false);
  }
  // Creates a pool and makes it current.
  static GedPool* make(uint16_t blockSize, uint16_t nodeSize = 0) {
    return ged_pool_set_current(ged_pool_create(blockSize, nodeSize));
  }
  // Counts the first block too, so a pool that has not grown gives 1.
  static int blocks(GedPool* pool) {
    int n = 0;
    for (GedPoolBlock* b = pool->first_block; b; b = b->next) ++n;
    return n;
  }
};

// Both sizes are rounded up to even numbers: 101 becomes 102 and 17 becomes 18. The block header
// sits right behind the pool head, and the data right behind that header. The closing
// ged_pool_set_current() also hands the pool to TearDown().
TEST_F(PoolTest, CreateLaysOutHeadAndFirstBlockInOneAllocation) {
  GedPool* pool = ged_pool_create(101, 17);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(ged_pool_current(), nullptr) << "creation does not make it current";
  EXPECT_EQ(pool->block_size, 102);
  EXPECT_EQ(pool->node_size, 18);
  GedPoolBlock* first = pool->first_block;
  EXPECT_EQ(reinterpret_cast<char*>(first), reinterpret_cast<char*>(pool) + sizeof(GedPool));
  EXPECT_EQ(first->size, 102u);
  EXPECT_EQ(first->remaining, 102u);
  EXPECT_EQ(first->start, reinterpret_cast<char*>(first + 1));
  EXPECT_EQ(first->cursor, first->start);
  EXPECT_EQ(first->end, first->start + 102);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_EQ(ged_pool_set_current(pool), pool) << "returns the pool just set";
  EXPECT_TRUE(raised.empty());
}

TEST_F(PoolTest, RequestsAreRoundedAndAligned) {
  GedPool* pool = make(1000);
  GedPoolBlock* first = pool->first_block;
  char* a = static_cast<char*>(ged_pool_alloc(7));
  char* b = static_cast<char*>(ged_pool_alloc(3));
  // A request of 0 returns the present cursor, so the next request gets the same address. Only the
  // 7 and the 3 bytes count, 8 each, which leaves 1000 - 16.
  char* c = static_cast<char*>(ged_pool_alloc(0));
  char* d = static_cast<char*>(ged_pool_alloc(0));
  EXPECT_EQ(a, first->start);
  EXPECT_EQ(b, a + 8) << "7 bytes take 8";
  EXPECT_EQ(c, b + GED_POOL_ALIGN);
  EXPECT_EQ(d, c) << "a request of 0 does not advance";
  EXPECT_EQ(first->remaining, 1000u - 16);
  for (uint32_t n : {1u, 2u, 5u, 8u, 9u, 40u, 41u}) {
    void* p = ged_pool_alloc(n);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % GED_POOL_ALIGN, 0u) << n;
  }
}

// The request of 100 is rounded to 104, more than the block size of 64, so its block is 104 bytes
// and full at once. The 16 bytes then find no room in either block and open one of 64, with 48
// left.
TEST_F(PoolTest, NewBlocksTakeTheLargerOfRequestAndBlockSize) {
  GedPool* pool = make(64);
  ASSERT_NE(ged_pool_alloc(64), nullptr);  // first block full
  ged_pool_alloc(100);
  ASSERT_EQ(blocks(pool), 2);
  EXPECT_EQ(pool->first_block->next->size, 104u) << "exactly the (rounded) request";
  EXPECT_EQ(pool->first_block->next->remaining, 0u);
  ged_pool_alloc(16);
  ASSERT_EQ(blocks(pool), 3);
  EXPECT_EQ(pool->first_block->next->size, 64u) << "the pool's block size";
  EXPECT_EQ(pool->first_block->next->remaining, 48u);
}

TEST_F(PoolTest, ChainOrderIsFirstNewestOlder) {
  GedPool* pool = make(64);
  GedPoolBlock* p = pool->first_block;
  ged_pool_alloc(64);                        // P full
  ged_pool_alloc(32);                        // Q: 32 left
  GedPoolBlock* q = p->next;
  // A new block is linked right behind the first, not at the tail, so the chain is now P, R, Q.
  ged_pool_alloc(56);                        // R: 8 left (Q cannot hold 56)
  GedPoolBlock* r = p->next;
  ASSERT_NE(r, q);
  EXPECT_EQ(r->next, q) << "newest behind the first";
  char* fromR = static_cast<char*>(ged_pool_alloc(8));
  EXPECT_GE(fromR, r->start);
  EXPECT_LT(fromR, r->end);
  // The 8 bytes before this filled R, so 24 bytes can only come from the 32 left in Q; no block is
  // added although Q is the oldest behind P.
  char* fromQ = static_cast<char*>(ged_pool_alloc(24));  // R tried, then Q
  EXPECT_GE(fromQ, q->start);
  EXPECT_LT(fromQ, q->end);
  EXPECT_EQ(blocks(pool), 3);
}

TEST_F(PoolTest, ResetKeepsOnlyTheFirstBlockWithItsData) {
  GedPool* pool = make(64);
  char* a = static_cast<char*>(ged_pool_alloc(16));
  std::strcpy(a, "kept text");
  ged_pool_alloc(200);
  // 60 rounds to 64, which the 48 bytes left in the first block cannot hold, and the block of 200
  // is full, so a third block is made.
  ged_pool_alloc(60);
  ASSERT_EQ(blocks(pool), 3);
  EXPECT_EQ(ged_pool_reset(), 1);
  EXPECT_EQ(blocks(pool), 1);
  EXPECT_EQ(pool->first_block->remaining, pool->first_block->size);
  EXPECT_STREQ(a, "kept text") << "data bytes are not cleared";
  // Pointers from before a reset share their memory with what is allocated afterwards; here the
  // new request gets the address of the old text.
  EXPECT_EQ(ged_pool_alloc(4), a) << "allocation starts again at the start";
  EXPECT_TRUE(raised.empty());
}

TEST_F(PoolTest, NoCurrentPoolGivesNullAndZeroSilently) {
  ged_pool_set_current(nullptr);
  EXPECT_EQ(ged_pool_alloc(10), nullptr);
  EXPECT_EQ(ged_pool_reset(), 0);
  ged_pool_destroy();
  ged_pool_check();
  EXPECT_TRUE(raised.empty());
}

TEST_F(PoolTest, DestroyClearsTheCurrentPool) {
  make(64);
  ged_pool_alloc(500);
  ged_pool_destroy();
  EXPECT_EQ(ged_pool_current(), nullptr);
  EXPECT_EQ(ged_pool_alloc(8), nullptr);
}

// The functions reached through a pool head ignore which head they were called through. With b
// current, a->alloc(8) takes its bytes from b and leaves a at 64, and a has to be made current
// before a->destroy() can release it.
TEST_F(PoolTest, OperationsInTheHeadActOnTheCurrentPool) {
  GedPool* a = ged_pool_create(64, 0);
  GedPool* b = ged_pool_create(64, 0);
  ged_pool_set_current(b);
  char* p = static_cast<char*>(a->alloc(8));
  EXPECT_EQ(p, b->first_block->start);
  EXPECT_EQ(a->first_block->remaining, 64u);
  b->destroy();
  ged_pool_set_current(a);
  a->destroy();
  EXPECT_EQ(ged_pool_current(), nullptr);
}

// A block whose bounds no longer agree is memory error 1, which ends the program; each block
// is checked, the cursor and the end alike.
TEST_F(PoolTest, InconsistentBlockIsFatalError1) {
  GedPool* pool = make(64);
  ged_pool_alloc(64);
  ged_pool_alloc(64);
  ged_pool_alloc(64);
  ASSERT_EQ(blocks(pool), 3);
  GedPoolBlock* second = pool->first_block->next;
  GedPoolBlock* third = second->next;
  uint32_t remaining = second->remaining;
  // The block is full, so its remaining count was 0; 3 contradicts the cursor. The true value is
  // put back below, since later calls and TearDown() use the same chain.
  second->remaining = 3;  // cursor no longer agrees
  EXPECT_EQ(raisedBy([] { ged_pool_alloc(8); }), 1);
  EXPECT_EQ(raisedBy([] { ged_pool_reset(); }), 1);
  second->remaining = remaining;
  // This is the last block of the chain, so the check has to walk past two good ones to find it.
  third->end += 2;  // end no longer agrees
  EXPECT_EQ(raisedBy([] { ged_pool_alloc(8); }), 1);
  third->end -= 2;
  EXPECT_EQ(raisedBy([] { ged_pool_alloc(8); }), 0) << "consistent again";
}

TEST_F(PoolTest, OversizedRequestsAreRefused) {
  GedPool* pool = make(5000);
  EXPECT_NE(ged_pool_alloc(GED_POOL_MAX_REQUEST), nullptr);
  EXPECT_TRUE(raised.empty());
  int before = blocks(pool);
  // 70000 would shrink to 4464 in 16 bits, and rounding 0xFFFFFFFF up would wrap past zero in 32
  // bits, so the limit has to hold for the request as given.
  for (uint32_t n : {GED_POOL_MAX_REQUEST + 1, 65535u, 70000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(raisedBy([n] { ged_pool_alloc(n); }), 3) << n;
  }
  EXPECT_EQ(blocks(pool), before) << "the pool is unchanged";
}

// A large request gets a block of its own, usable to its last byte and released by a reset;
// one beyond what a record buffer may take is refused.
TEST_F(PoolTest, LargeRequestsGetABlockOfTheirOwn) {
  GedPool* pool = make(5000);
  void* small = ged_pool_alloc(100);
  auto* big = static_cast<char*>(ged_pool_alloc_large(300001));
  ASSERT_NE(big, nullptr);
  std::memset(big, 'x', 300001);
  EXPECT_EQ(blocks(pool), 2);
  EXPECT_EQ(static_cast<char*>(ged_pool_alloc(100)), static_cast<char*>(small) + 104)
      << "small requests go on in the first block";
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(raisedBy([] { ged_pool_alloc_large(0x80000000u); }), 3);
  ged_pool_reset();
  EXPECT_EQ(blocks(pool), 1);
}

TEST_F(PoolTest, BlockSizeBeyondOneAllocationFailsCreation) {
  EXPECT_EQ(raisedBy([] { ged_pool_create(65535, 0); }), 2);
  // The code just provoked would otherwise still be in the list when it is checked below.
  raised.clear();
  GedPool* largest = ged_pool_create(GED_POOL_MAX_BLOCK_SIZE, 0);
  ASSERT_NE(largest, nullptr);
  EXPECT_TRUE(raised.empty());
  ged_pool_set_current(largest);
}

TEST_F(PoolTest, ScopeOwnsAPoolAndRestoresThePrevious) {
  GedPool* outer = make(64);
  {
    GedPoolScope scope(5000, 18);
    EXPECT_EQ(ged_pool_current(), scope.pool());
    EXPECT_NE(scope.pool(), outer);
    EXPECT_EQ(scope.pool()->node_size, 18);
    ged_pool_alloc(6000);
    ged_pool_set_current(outer);  // switching inside the scope is undone at its end
  }
  EXPECT_EQ(ged_pool_current(), outer);
  {
    // No pool at all is also a state to restore: the scope must end with null current, not with
    // its own destroyed pool. Afterwards outer is made current again for TearDown().
    ged_pool_set_current(nullptr);
    GedPoolScope scope(100, 0);
  }
  EXPECT_EQ(ged_pool_current(), nullptr);
  ged_pool_set_current(outer);
}

// Switching to a pool that someone else owns: it stays; an owned one is destroyed (its
// data zero-filled) unless kept; the previous pool comes back, also when an exception
// leaves the scope, and none comes back when the previous one was the pool destroyed.
TEST_F(PoolTest, ScopeSwitchesToAGivenPool) {
  GedPool* outer = make(64);
  GedPool* table = ged_pool_create(128, 0);
  {
    GedPoolScope scope(table);
    EXPECT_EQ(ged_pool_current(), table);
    EXPECT_NE(ged_pool_alloc(16), nullptr);
  }
  EXPECT_EQ(ged_pool_current(), outer);
  EXPECT_EQ(table->first_block->remaining, 112u) << "a switched-to pool is left as it was";

  GedPool* kept = nullptr;
  try {
    GedPoolScope scope(ged_pool_create(128, 0), true);
    kept = scope.keep();
    // The destructor runs while the exception unwinds, after keep() has ended the scope's
    // ownership, so outer returns and the pool survives.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(ged_pool_current(), outer);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->block_size, 128) << "a kept pool outlives its scope";

  // Makes the pool to be destroyed also the one the scope would restore; bringing it back would
  // leave a dangling current pool.
  ged_pool_set_current(table);
  { GedPoolScope gone(table, true); }
  EXPECT_EQ(ged_pool_current(), nullptr) << "the previous pool was the one destroyed";
  { GedPoolScope gone(kept, true); }
  EXPECT_EQ(raised, std::vector<int16_t>{});
  ged_pool_set_current(outer);
}

// Creation fails inside the inner scope, so there is nothing to switch to and outer's pool must
// stay current.
TEST(PoolScope, ScopeWithoutPoolIsFatalError2AndLeavesTheCurrentPool) {
  GedPoolScope outer(100, 0);
  EXPECT_EQ(raisedBy([] { GedPoolScope scope(65535, 0); }), 2);
  EXPECT_EQ(ged_pool_current(), outer.pool());
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature; that test is nested
// because a compiler without it could not parse the expression.
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif

#ifdef POOL_TEST_ASAN
namespace {
// Under AddressSanitizer a write one byte past a pool allocation is caught.
TEST(PoolPoisonDeath, WritePastAnAllocationIsCaught) {
  // The 7 bytes are rounded to 8, yet only the 7 asked for may be touched: p[6] passes and p[7],
  // the padding byte, must abort. volatile keeps the compiler from dropping the writes.
  EXPECT_DEATH(
      {
        GedPoolScope scope(100, 0);
        volatile char* p = static_cast<char*>(ged_pool_alloc(7));
        p[6] = 'x';
        p[7] = 'y';
      },
      "use-after-poison");
}
}  // namespace
#endif
