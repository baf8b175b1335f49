// Large working buffers of the engine (the input's page cache, the sort's
// blocks): uninitialised, and in huge pages where the system lends them, so
// that filling one costs a few page faults instead of one per 4 KiB.
#pragma once

#include <cstddef>
#include <memory>

struct TreeLargeBufferFree {
  void operator()(char* p) const;
};
using TreeLargeBuffer = std::unique_ptr<char, TreeLargeBufferFree>;

// A buffer of at least bytes; null when there is no memory for it.
TreeLargeBuffer treeLargeBuffer(size_t bytes);
