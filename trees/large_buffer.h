// Large working buffers of the engine (the input's page cache, the sort's
// blocks): uninitialised, and in huge pages where the system lends them, so
// that filling one costs a few page faults instead of one per 4 KiB.
#pragma once

#include <cstddef>

namespace stirpex::trees {

class TreeLargeBuffer {
 public:
  TreeLargeBuffer() = default;
  TreeLargeBuffer(TreeLargeBuffer&& other) noexcept;
  TreeLargeBuffer& operator=(TreeLargeBuffer&& other) noexcept;
  TreeLargeBuffer(const TreeLargeBuffer&) = delete;
  TreeLargeBuffer& operator=(const TreeLargeBuffer&) = delete;
  ~TreeLargeBuffer() { reset(); }

  char* get() const { return bytes_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  // Gives the buffer back.
  void reset();

 private:
  friend TreeLargeBuffer treeLargeBuffer(size_t bytes);
  char* bytes_ = nullptr;
  size_t size_ = 0;  // bytes allocated
};

// A buffer of at least bytes. Without memory for it, as operator new: the program's memory
// error, or std::bad_alloc inside a GedAllocMayFail scope.
TreeLargeBuffer treeLargeBuffer(size_t bytes);

}  // namespace stirpex::trees
