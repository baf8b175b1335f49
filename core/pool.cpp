#include "core/pool.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/errors.h"

// Under AddressSanitizer the bytes of a block not yet handed out are poisoned,
// so that a write past the end of a pool allocation is caught where it happens.
#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

static_assert(sizeof(GedPool) % GED_POOL_ALIGN == 0, "first block header must stay aligned");
static_assert(sizeof(GedPoolBlock) % GED_POOL_ALIGN == 0, "block data must stay aligned");

namespace {

GedPool* currentPool = nullptr;

constexpr int16_t kErrChain = 1;
constexpr int16_t kErrCreate = 2;
constexpr int16_t kErrBlock = 3;

// Data bytes of a block, directly behind its header.
inline char* blockData(GedPoolBlock* block) { return reinterpret_cast<char*>(block + 1); }

// Sets a fresh block of size data bytes: nothing handed out, no successor.
void initBlock(GedPoolBlock* block, uint32_t size) {
  block->size = size;
  block->remaining = size;
  block->start = blockData(block);
  block->cursor = block->start;
  block->end = block->start + size;
  block->next = nullptr;
  ASAN_POISON_MEMORY_REGION(block->start, size);
}

// Zero-fills a block (header and data) and releases it.
void releaseBlock(GedPoolBlock* block) {
  ASAN_UNPOISON_MEMORY_REGION(block->start, block->size);
  std::memset(block, 0, sizeof(GedPoolBlock) + block->size);
  std::free(block);
}

// True when the block's header agrees with its position and its counters.
bool blockConsistent(GedPoolBlock* block) {
  return block->start == blockData(block) && block->end == block->start + block->size &&
         block->remaining <= block->size &&
         block->cursor == block->start + (block->size - block->remaining);
}

// The one allocation of head, first header and data; error 2 when there is no
// memory or the sizes exceed what a pool may hold.
GedPool* allocateHead(uint32_t blockSize, uint32_t nodeSize) {
  void* memory = nullptr;
  if (blockSize <= GED_POOL_MAX_BLOCK_SIZE && nodeSize <= 0xFFFFu)
    memory = std::malloc(sizeof(GedPool) + sizeof(GedPoolBlock) + blockSize);
  if (!memory) ged_error(kErrCreate);
  return static_cast<GedPool*>(memory);
}

// A new block of size data bytes linked in behind the first one; null after error 3.
GedPoolBlock* addBlock(GedPool* pool, uint32_t size) {
  auto* block = static_cast<GedPoolBlock*>(std::malloc(sizeof(GedPoolBlock) + size));
  if (!block) {
    ged_error(kErrBlock);
    return nullptr;
  }
  initBlock(block, size);
  block->next = pool->first_block->next;
  pool->first_block->next = block;
  return block;
}

// Hands out bytes (already rounded) of the block; requested of them are made usable.
char* takeFrom(GedPoolBlock* block, uint32_t bytes, uint32_t requested) {
  char* result = block->cursor;
  ASAN_UNPOISON_MEMORY_REGION(result, requested);
  block->cursor += bytes;
  block->remaining -= bytes;
  return result;
}

void* poolAlloc(uint32_t bytes) {
  GedPool* pool = currentPool;
  if (!pool) return nullptr;
  ged_pool_check();
  if (bytes > GED_POOL_MAX_REQUEST) {
    ged_error(kErrBlock);
    return nullptr;
  }
  uint32_t requested = bytes;
  bytes = (bytes + GED_POOL_ALIGN - 1) & ~(GED_POOL_ALIGN - 1);
  GedPoolBlock* first = pool->first_block;
  GedPoolBlock* block = first;
  while (block->remaining < bytes && block->next) block = block->next;
  if (block->remaining < bytes) {
    block = addBlock(pool, bytes > pool->block_size ? bytes : pool->block_size);
    if (!block) return nullptr;
  }
  return takeFrom(block, bytes, requested);
}

int poolReset() {
  GedPool* pool = currentPool;
  if (!pool) return 0;
  ged_pool_check();
  GedPoolBlock* first = pool->first_block;
  first->cursor = first->start;
  first->remaining = first->size;
  GedPoolBlock* block = first->next;
  while (block) {
    GedPoolBlock* next = block->next;
    releaseBlock(block);
    block = next;
  }
  first->next = nullptr;
  return 1;
}

void poolDestroy() {
  GedPool* pool = currentPool;
  if (!pool) return;
  poolReset();
  ASAN_UNPOISON_MEMORY_REGION(pool->first_block->start, pool->first_block->size);
  std::memset(pool, 0, sizeof(GedPool) + sizeof(GedPoolBlock) + pool->first_block->size);
  std::free(pool);
  currentPool = nullptr;
}

}  // namespace

GedPool* ged_pool_create(uint16_t block_size, uint16_t node_size) {
  uint32_t blockSize = (block_size + 1u) & ~1u;
  uint32_t nodeSize = (node_size + 1u) & ~1u;
  GedPool* pool = allocateHead(blockSize, nodeSize);
  if (!pool) {
    ged_error(kErrCreate);
    return nullptr;
  }
  GedPoolBlock* first = reinterpret_cast<GedPoolBlock*>(pool + 1);
  initBlock(first, blockSize);
  pool->alloc = poolAlloc;
  pool->reset = poolReset;
  pool->destroy = poolDestroy;
  pool->block_size = static_cast<uint16_t>(blockSize);
  pool->node_size = static_cast<uint16_t>(nodeSize);
  pool->first_block = first;
  return pool;
}

GedPool* ged_pool_current() { return currentPool; }

GedPool* ged_pool_set_current(GedPool* pool) {
  currentPool = pool;
  return pool;
}

void* ged_pool_alloc(uint32_t bytes) { return currentPool ? currentPool->alloc(bytes) : nullptr; }

void* ged_pool_alloc_large(uint32_t bytes) {
  if (!currentPool) return nullptr;
  ged_pool_check();
  if (bytes > static_cast<uint32_t>(INT32_MAX)) {
    ged_error(kErrBlock);
    return nullptr;
  }
  uint32_t rounded = (bytes + GED_POOL_ALIGN - 1) & ~(GED_POOL_ALIGN - 1);
  GedPoolBlock* block = addBlock(currentPool, rounded);
  return block ? takeFrom(block, rounded, bytes) : nullptr;
}

int ged_pool_reset() { return currentPool ? currentPool->reset() : 0; }

void ged_pool_destroy() {
  if (currentPool) currentPool->destroy();
}

void ged_pool_check() {
  if (!currentPool) return;
  for (GedPoolBlock* block = currentPool->first_block; block; block = block->next)
    if (!blockConsistent(block)) ged_error(kErrChain);
}

GedPoolScope::GedPoolScope(uint16_t block_size, uint16_t node_size)
    : previous_(ged_pool_current()), pool_(ged_pool_create(block_size, node_size)), owned_(true) {
  ged_pool_set_current(pool_);
}

GedPoolScope::GedPoolScope(GedPool* pool, bool owned)
    : previous_(ged_pool_current()), pool_(pool), owned_(owned && pool) {
  ged_pool_set_current(pool_);
}

GedPoolScope::~GedPoolScope() {
  if (owned_) {
    ged_pool_set_current(pool_);
    ged_pool_destroy();
    if (previous_ == pool_) previous_ = nullptr;
  }
  ged_pool_set_current(previous_);
}
