#include "trees/large_buffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void TreeLargeBufferFree::operator()(char* p) const { std::free(p); }

TreeLargeBuffer treeLargeBuffer(size_t bytes) {
  if (bytes < kHugePage) return TreeLargeBuffer(static_cast<char*>(std::malloc(bytes ? bytes : 1)));
  size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  auto* p = static_cast<char*>(std::aligned_alloc(kHugePage, rounded));
  if (p) ::madvise(p, rounded, MADV_HUGEPAGE);
  return TreeLargeBuffer(p);
}
