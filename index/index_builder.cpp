#include "index/index_builder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_names.h"
#include "core/screen.h"
#include "index/hash_table.h"
#include "index/index_entry.h"
#include "index/volumes.h"

namespace {

constexpr int16_t kErrLongXref = 405;
constexpr int16_t kErrDuplicate = 406;
// Characters of an xref that raise no complaint.
constexpr uint32_t kXrefQuiet = 11;
// Characters of an overlong xref that are still kept in its key.
constexpr uint32_t kXrefKept = 512;
constexpr size_t kReadChunk = 256 * 1024;
// Bytes scanned between two ticks of the status box.
constexpr long kTickBytes = 16 * 1024;
constexpr uint64_t kMaxVolumeBytes = uint64_t(1) << 32;
constexpr char kTrailer[] = "TRLR";

// A build stopped by a read error would leave an incomplete index: the program ends instead.
constexpr char kGedReadFailed[] = "Could not read the GEDCOM file.";
inline constexpr char kStatusText[] = "Please wait...indexing GEDCOM file";

enum State { kSeekLevel, kAfterLevel, kInXref, kRestTag, kRestXref, kTrailerTag };

// Bytes of the base file and every continuation volume.
uint64_t bytesOfAllVolumes(const std::string& base) {
  uint64_t total = 0;
  struct stat st {};
  if (::stat(base.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  for (int32_t v = 0; v <= INT16_MAX; ++v) {
    if (gedhash_volume_is_base(base, int16_t(v))) continue;
    if (!gedhash_volume_exists(base, int16_t(v))) break;
    if (::stat(gedhash_volume_path(base, int16_t(v)).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

class IndexBuilder {
 public:
  IndexBuilder(GedHashTable* table, GedStatusBox* status)
      : t_(table), status_(status), chunk_(kReadChunk), total_(bytesOfAllVolumes(table->ged_base_path)) {}

  // Scans to the trailer or the end of the last volume; leaves the stream behind what was read.
  // What stopped it early, or "".
  std::string run() {
    if (!t_->ged_stream) return "";
    for (;;) {
      long n = readChunk();
      if (n < 0) return ged_failure("reading", t_->ged_path, errno);
      for (long k = 0; k < n; ++k) {
        if (k % kTickBytes == 0) {
          status_->progress(done_ + static_cast<uint64_t>(k), total_);
          status_->tick();
        }
        if (state_ == kRestTag || state_ == kRestXref) k = lineEnd(k, n);
        if (k < n && step(static_cast<unsigned char>(chunk_[k]), static_cast<uint32_t>(base_ + uint64_t(k)))) {
          std::fseek(t_->ged_stream, static_cast<long>(base_) + k + 1, SEEK_SET);
          return "";
        }
      }
      base_ += static_cast<uint64_t>(n);
      done_ += static_cast<uint64_t>(n);
      if (n > 0) continue;
      if (!nextVolume()) return "";
    }
  }

 private:
  // The next chunk of the current volume at base_: bytes read, 0 at its end, -1 on a read error.
  long readChunk() {
    // Offsets are 32-bit: a volume is read no further than 4 GiB.
    size_t want = static_cast<size_t>(std::min<uint64_t>(chunk_.size(), kMaxVolumeBytes - base_));
    if (want == 0) return 0;
    long n;
    do {
      n = ::pread(fileno(t_->ged_stream), chunk_.data(), want, static_cast<off_t>(base_));
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Index of the first line end in chunk_[from, n), or n.
  long lineEnd(long from, long n) const {
    const char* p = chunk_.data();
    while (from < n && p[from] != '\n' && p[from] != '\r') ++from;
    return from;
  }

  // Moves on to the next volume when it exists; false at the end of the last one.
  bool nextVolume() {
    int32_t next = t_->volume + 1;
    if (next <= INT16_MAX && gedhash_volume_is_base(t_->ged_base_path, int16_t(next))) ++next;
    if (next > INT16_MAX || !gedhash_volume_exists(t_->ged_base_path, int16_t(next))) {
      if (t_->ged_stream) std::fseek(t_->ged_stream, 0, SEEK_END);
      return false;
    }
    gedhash_switch_volume(t_, static_cast<int16_t>(next));
    base_ = 0;
    return t_->ged_stream != nullptr;
  }

  void enterXref() {
    if (xref_.empty()) return;
    uint8_t data[GED_INDEX_DATA_SIZE];
    ged_index_entry_encode(GedIndexEntry{line_offset_, line_volume_}, data);
    if (gedhash_insert(t_, xref_.data(), static_cast<uint16_t>(xref_.size()), data, sizeof data) != 1)
      ged_error(kErrDuplicate, nullptr);
  }

  // Acts on character c at offset pos of the current volume; true when the trailer is complete.
  bool step(unsigned char c, uint32_t pos) {
    bool line_end = c == '\n' || c == '\r';
    switch (state_) {
      case kSeekLevel:
        if (c >= '0' && c <= '9') {
          line_offset_ = pos;
          line_volume_ = t_->volume;
          state_ = kAfterLevel;
        }
        break;
      case kAfterLevel:
        if (c == '@') {
          state_ = kInXref;
          xref_.clear();
          xref_len_ = 0;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
          state_ = c == static_cast<unsigned char>(kTrailer[j_]) ? (++j_, kTrailerTag) : kRestTag;
        }
        break;
      case kInXref:
        if (c == '@') {
          enterXref();
          state_ = kRestXref;
          break;
        }
        if (xref_len_ < kXrefKept) xref_.push_back(static_cast<char>(c));
        if (++xref_len_ > kXrefQuiet) ged_error(kErrLongXref, nullptr);
        break;
      case kRestTag:
      case kRestXref:
        if (line_end) state_ = kSeekLevel;
        break;
      case kTrailerTag:
        if (line_end) {
          state_ = kSeekLevel;
          j_ = 0;
        } else if (c == static_cast<unsigned char>(kTrailer[j_])) {
          if (j_ == 3) return true;
          ++j_;
        } else {
          state_ = kRestTag;
          j_ = 0;
        }
        break;
    }
    return false;
  }

  GedHashTable* t_;
  GedStatusBox* status_;
  std::vector<char> chunk_;
  uint64_t total_;     // bytes of all volumes
  uint64_t done_ = 0;  // bytes read so far
  uint64_t base_ = 0;  // offset of chunk_[0] in the current volume
  State state_ = kSeekLevel;
  uint32_t j_ = 0;
  uint32_t xref_len_ = 0;
  std::string xref_;
  uint32_t line_offset_ = 0;
  int16_t line_volume_ = -1;  // volume in which the line's level digit stands
};

}  // namespace

GedHashTable* gedhash_build_index(GedHashTable* destination, const char* path,
                                  uint32_t bucket_request, int32_t budget) {
  std::string kind = path ? ged_unreadable_kind(path) : "";
  if (!kind.empty()) fatalError((std::string(kGedReadFailed) + "\n" + kind).c_str());
  GedHashTable table;
  gedhash_create(&table, bucket_request, budget);
  // Lost pairs would make records missing: a failed index file ends the program, also later.
  table.failure_is_fatal = true;
  try {
    gedhash_attach(&table, path, "rb");
    auto status = ged_screen().openStatus(kStatusText, "Status");
    std::string failure = IndexBuilder(&table, status.get()).run();
    if (!failure.empty()) fatalError((std::string(kGedReadFailed) + "\n" + failure).c_str());
  } catch (...) {
    // A stopped build leaves nothing: no index file, no open stream.
    gedhash_destroy(&table);
    if (table.ged_stream) std::fclose(table.ged_stream);
    throw;
  }
  if (destination) *destination = table;
  return destination;
}
