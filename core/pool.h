// Arena memory pools. Exactly one pool is current; the allocating operations
// of the record layer take their memory from it. Nothing is freed singly: a
// pool is reset or destroyed as a whole.
#pragma once

#include <cstdint>

struct GedPoolBlock {
  uint32_t size;       // data bytes of the block
  uint32_t remaining;  // data bytes not yet handed out
  char* start;         // first data byte, directly behind this header
  char* cursor;        // next byte to hand out
  char* end;           // one past the last data byte
  GedPoolBlock* next;  // next block of the chain, or null
};

struct GedPool {
  void* (*alloc)(uint32_t bytes);
  int (*reset)();
  void (*destroy)();
  uint16_t block_size;  // data size of a new block, even
  uint16_t node_size;   // bytes of one record-tree node, even (0 for table pools)
  GedPoolBlock* first_block;
};

// Largest single allocation (head, header and data) a pool makes.
constexpr uint32_t GED_POOL_MAX_ALLOCATION = 65535;
// Every request is rounded up to this multiple so that nodes and table entries
// handed out one after another stay aligned for their pointer fields.
constexpr uint32_t GED_POOL_ALIGN = 8;
// Largest block size a pool accepts: head, first header and data in one allocation.
constexpr uint32_t GED_POOL_MAX_BLOCK_SIZE =
    (GED_POOL_MAX_ALLOCATION - sizeof(GedPool) - sizeof(GedPoolBlock)) & ~1u;
// Largest single request: a block of its own (header and data) within one allocation.
constexpr uint32_t GED_POOL_MAX_REQUEST =
    (GED_POOL_MAX_ALLOCATION - sizeof(GedPoolBlock)) & ~(GED_POOL_ALIGN - 1);

// New pool (not made current), or null after error 2 (reported twice); a block size
// above GED_POOL_MAX_BLOCK_SIZE is refused the same way.
GedPool* ged_pool_create(uint16_t block_size, uint16_t node_size);
// The current pool, or null.
GedPool* ged_pool_current();
// Makes pool current (null accepted) and returns it.
GedPool* ged_pool_set_current(GedPool* pool);
// Takes bytes (rounded up to GED_POOL_ALIGN) from the current pool; null without a
// current pool, or after error 3 when no block can be had or bytes > GED_POOL_MAX_REQUEST.
void* ged_pool_alloc(uint32_t bytes);
// Takes a block of its own of bytes (rounded up to GED_POOL_ALIGN) from the current pool
// for one request of any size up to INT32_MAX (a record buffer beyond GED_POOL_MAX_REQUEST);
// null without a current pool, or after error 3 when there is no memory for it.
void* ged_pool_alloc_large(uint32_t bytes);
// Drops everything in the current pool but its first block; 0 without a current pool.
int ged_pool_reset();
// Releases the current pool; the current-pool pointer is cleared.
void ged_pool_destroy();
// Consistency test of the current pool's blocks: error 1 once per bad block.
void ged_pool_check();

// The one way the current pool is switched: a pool is current while the scope
// lives, and the previous current pool comes back at its end, however the scope
// is left. A pool the scope owns is destroyed at its end.
class GedPoolScope {
 public:
  // A new pool of its own for one piece of work; ends the program with 255 when it
  // cannot be made.
  GedPoolScope(uint16_t block_size, uint16_t node_size);
  // Makes pool current (null accepted); with owned the scope destroys it at its end.
  explicit GedPoolScope(GedPool* pool, bool owned = false);
  // Destroys an owned pool and makes the previous current pool current again (none,
  // when that was the pool destroyed).
  ~GedPoolScope();
  GedPoolScope(const GedPoolScope&) = delete;
  GedPoolScope& operator=(const GedPoolScope&) = delete;
  GedPool* pool() const { return pool_; }
  // The pool outlives the scope: it is no longer destroyed at its end. Returns it.
  GedPool* keep() {
    owned_ = false;
    return pool_;
  }

 private:
  GedPool* previous_;
  GedPool* pool_;
  bool owned_;
};
