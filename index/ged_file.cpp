#include "index/ged_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/file_handle.h"
#include "core/reporter.h"
#include "core/reader.h"
#include "index/index_builder.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

// Bytes of a volume read for a record at first: most records take far fewer.
constexpr size_t kFirstRead = 16 * 1024;

// The key of xref: without its "@" signs.
std::string_view keyOf(std::string_view xref) {
  if (!xref.empty() && xref.front() == '@') xref.remove_prefix(1);
  size_t at = xref.find('@');
  return at == std::string_view::npos ? xref : xref.substr(0, at);
}

// Reads up to n bytes at offset of fd into bytes; the count read (less only at the end).
size_t readAt(int fd, char* bytes, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

// The record at offset of fd, read by the record reader from a copy of its bytes; a copy
// that ends inside the record is made again twice as long.
GedNode* readRecordAt(core::Arena& arena, int fd, uint64_t offset, int32_t buffer_size,
                      core::Reporter& reporter) {
  for (size_t want = kFirstRead;; want *= 2) {
    std::vector<char> bytes(want);
    size_t n = readAt(fd, bytes.data(), want, offset);
    if (n == 0) return nullptr;
    GedFileHandle stream(fmemopen(bytes.data(), n, "rb"));
    if (!stream) return nullptr;
    int16_t status = GED_READ_NONE;
    GedNode* record = readRecordWhole(arena, stream.get(), &status, buffer_size, reporter);
    if (status == GED_READ_END && n == want) continue;  // the record may go on
    // Nothing but white space from the offset on (a file changed since it was indexed).
    return status == GED_READ_NONE ? nullptr : record;
  }
}

}  // namespace

GedFile::GedFile(const std::string& path, size_t xrefBudget, core::Reporter* reporter)
    : GedFile(path, IndexLater{}) {
  buildIndex(xrefBudget, reporter);
}

GedFile::GedFile(const std::string& path, IndexLater)
    : source_(path), charset_(detectCharsetOfPath(source_.readPath().c_str())), volumes_(source_.readPath()) {}

void GedFile::buildIndex(size_t xrefBudget, core::Reporter* reporter) {
  if (!source_.ok()) {
    index_ = std::make_unique<XrefIndex>(0, 0);
    return;
  }
  std::optional<core::Reporter::Operation> indexing;  // each warning of the build once
  if (reporter) indexing.emplace(*reporter);
  index_ = stirpex::index::buildIndex(volumes_, xrefBudget, reporter);
}

GedFile::~GedFile() = default;

uint64_t GedFile::lookup(std::string_view xref) const { return index_->find(keyOf(xref)).place; }

GedNode* GedFile::fetch(core::Arena& arena, std::string_view xref, int32_t buffer_size,
                        core::Reporter& reporter) const {
  uint64_t place = lookup(xref);
  int fd = place == GED_NO_PLACE ? -1 : volumes_.descriptor(placeVolume(place));
  return fd < 0 ? nullptr : readRecordAt(arena, fd, placeOffset(place), buffer_size, reporter);
}

}  // namespace stirpex::index
