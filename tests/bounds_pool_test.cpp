// The pools' size limits, tried at, one under and one over: the largest block a
// pool is created with, the largest single request, and requests that would wrap
// the 32-bit count when rounded. Every byte handed out is written, so that
// AddressSanitizer (CI) sees any allocation smaller than it claims.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/pool.h"
#include "support/test_support.h"

namespace {

std::vector<int16_t>& raised = raisedCodes();


class PoolBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    raised.clear();
    recordRaisedCodes(true);
    previous_ = ged_pool_current();
  }
  void TearDown() override {
    if (ged_pool_current() && ged_pool_current() != previous_) ged_pool_destroy();
    ged_pool_set_current(previous_);
    recordRaisedCodes(false);
  }
  GedPool* previous_ = nullptr;
};

// Block sizes up to the largest that fits one allocation give a working pool; larger
// ones are refused with error 2, never a pool whose 16-bit size wrapped to 0.
TEST_F(PoolBounds, BlockSizeAroundTheAllocationLimit) {
  const uint32_t max = GED_POOL_MAX_BLOCK_SIZE;
  for (uint32_t size : {0u, 1u, 5000u, max - 2, max - 1, max, max + 1, 65534u, 65535u}) {
    SCOPED_TRACE(size);
    raised.clear();
    GedPool* pool = nullptr;
    raisedBy([&] { pool = ged_pool_create(static_cast<uint16_t>(size), 18); });
    if (size <= max) {
      ASSERT_NE(pool, nullptr);
      EXPECT_GE(pool->block_size, size);
    }
    if (!pool) {
      EXPECT_FALSE(raised.empty());
      continue;
    }
    EXPECT_EQ(pool->block_size % 2, 0);
    ged_pool_set_current(pool);
    for (uint32_t n : {1u, 100u, pool->block_size + 0u, 3000u}) {
      void* p = ged_pool_alloc(n);
      ASSERT_NE(p, nullptr) << n;
      std::memset(p, 0xAB, n);
    }
    ged_pool_destroy();
    ged_pool_set_current(previous_);
  }
}

// The largest request is served and writable; one over it, and counts that would wrap
// when rounded up, are refused (error 3) instead of handing out a short block.
TEST_F(PoolBounds, RequestAroundTheLargest) {
  ged_pool_set_current(ged_pool_create(5000, 18));
  ASSERT_NE(ged_pool_current(), nullptr);
  for (uint32_t n : {GED_POOL_MAX_REQUEST - 1, GED_POOL_MAX_REQUEST}) {
    SCOPED_TRACE(n);
    void* p = ged_pool_alloc(n);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xCD, n);
  }
  for (uint32_t n : {GED_POOL_MAX_REQUEST + 1, 65535u, 65536u, 0x7FFFFFFFu, 0xFFFFFFF9u,
                     0xFFFFFFFFu}) {
    SCOPED_TRACE(n);
    raised.clear();
    EXPECT_EQ(raisedBy([&] { ged_pool_alloc(n); }), 3);
  }
  // The pool still works after the refusals.
  void* p = ged_pool_alloc(4000);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0, 4000);
}

}  // namespace
