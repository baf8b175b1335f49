#include "index/index_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/charset.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/line_scan.h"
#include "core/reporter.h"
#include "index/index_entry.h"
#include "index/volumes.h"
#include "index/xref_index.h"
#include "index/xref_map.h"

using namespace stirpex::core;

namespace stirpex::index {

namespace {

constexpr int16_t kErrLongXref = 405;
constexpr int16_t kErrDuplicate = 406;
// Characters of an xref that raise no complaint.
constexpr uint32_t kXrefQuiet = 11;
// Characters of an xref kept in its key: far beyond any xref a program writes, so that an
// "@" never closed (the xref runs on through line ends) does not take the file into memory.
constexpr size_t kXrefKept = size_t(1) << 20;
// Bytes of a GEDCOM file for each record, about, for the first size of the xref map.
constexpr uint64_t kBytesPerRecord = 160;
// Bytes scanned between two ticks of the status box.
constexpr long kTickBytes = 16 * 1024;

constexpr char kTrailer[] = "TRLR";

// A build stopped by a read error would leave an incomplete index: the program ends instead.
constexpr char kGedReadFailed[] = "Could not read the GEDCOM file.";
inline constexpr char kStatusText[] = "Please wait...indexing GEDCOM file";
// Only a level-0 line defines a record: one deeper that begins with an xref (a program that
// writes a note's xref again on its continuation lines) is said once per build.
constexpr char kDeeperXref[] =
    "A line below level 0 begins with a cross-reference: it defines no record and is read by "
    "its tag and value.";

enum State { kSeekLevel, kAfterLevel, kInXref, kRestTag, kRestXref, kTrailerTag };

// Bytes of an xref that a message shows; a longer one is shown cut, with "...".
constexpr size_t kXrefShown = 80;

// The 406 warning: it names the first xref found defined again and where both of its lines
// stand, and is said once for every duplicate, so that its count is theirs.
class DuplicateWarning {
 public:
  DuplicateWarning(const VolumeFiles& volumes, core::Reporter* reporter) : volumes_(volumes), reporter_(reporter) {}
  // A key found again as the file is read: said at once.
  void found(std::string_view key, uint64_t earlier, uint64_t later) {
    if (text_.empty()) text_ = describe(key, earlier, later);
    say();
  }
  // One found when the build ends, in no order: said by sayHeld, each named by the first of
  // them in the file unless one was said before.
  void hold(std::string_view key, uint64_t earlier, uint64_t later) {
    ++held_;
    if (text_.empty() && later < heldLater_) {
      heldLater_ = later;
      heldText_ = describe(key, earlier, later);
    }
  }
  void sayHeld() {
    if (text_.empty()) text_ = heldText_;
    for (; held_ > 0; --held_) say();
  }

 private:
  void say() {
    if (reporter_)
      raiseErrorBecause(*reporter_, kErrDuplicate, text_);
    else
      raiseErrorBecause(kErrDuplicate, text_);
  }
  // "byte N" of the base file, "byte N of NAME.G00" of a volume.
  std::string placeText(uint64_t place) const {
    std::string text = "byte " + std::to_string(placeOffset(place));
    if (placeVolume(place) < 0) return text;
    std::string path = volumes_.path(placeVolume(place));
    return text + " of " + decodeToUtf8(path.substr(path.rfind('/') + 1).c_str(), GedCharset::Utf8);
  }
  std::string describe(std::string_view key, uint64_t earlier, uint64_t later) const {
    std::string shown(key.substr(0, kXrefShown));
    shown = decodeToUtf8(shown.c_str(), GedCharset::Utf8) + (key.size() > kXrefShown ? "..." : "");
    std::string where = earlier == GED_NO_PLACE ? "again at " + placeText(later)
                                                : "at " + placeText(earlier) + " and at " + placeText(later);
    return "The first xref defined twice: @" + shown + "@, " + where + "; the last definition is taken.";
  }

  const VolumeFiles& volumes_;
  core::Reporter* reporter_;
  std::string text_;  // what is said
  uint32_t held_ = 0;
  uint64_t heldLater_ = GED_NO_PLACE;
  std::string heldText_;
};

// Bytes of the base file and every continuation volume.
uint64_t bytesOfAllVolumes(const std::string& base) {
  uint64_t total = 0;
  struct stat st {};
  if (::stat(base.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  for (int32_t v = 0; v <= INT16_MAX; ++v) {
    if (volumeIsBase(base, int16_t(v))) continue;
    if (!volumeExists(base, int16_t(v))) break;
    if (::stat(volumeFilePath(base, int16_t(v)).c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  }
  return total;
}

class IndexBuilder {
 public:
  IndexBuilder(XrefIndex& index, VolumeFiles& volumes, core::Reporter* status, DuplicateWarning& duplicates)
      : index_(index), volumes_(volumes), status_(status), duplicates_(duplicates), chunk_(GED_INDEX_READ_CHUNK),
        total_(bytesOfAllVolumes(volumes.basePath())) {}

  // Scans to the trailer or the end of the last volume. What stopped it early, or "".
  std::string run() {
    std::string stopped = scan();
    enterPending();
    return stopped;
  }

 private:
  std::string scan() {
    if (fd() < 0) return "";
    readsAhead();
    for (;;) {
      long n = readChunk();
      if (n < 0) return failureText("reading", volumes_.path(volume_), errno);
      ends_.reset(chunk_.data(), static_cast<size_t>(n));
      long nextTick = 0;
      for (long k = 0; k < n; ++k) {
        if (k >= nextTick) {
          if (status_) status_->progress(done_ + static_cast<uint64_t>(k), total_);
          nextTick = k + kTickBytes;
        }
        // Whole lines of the usual forms are taken a line at a time; runs of bytes that change
        // nothing in their state are passed at once.
        if (state_ == kSeekLevel) k = plainLines(k, n, nextTick);
        if (state_ == kRestTag || state_ == kRestXref)
          k = lineEnd(k, n);
        else if (state_ == kInXref)
          k = xrefRun(k, n);
        else if (state_ == kSeekLevel)
          k = levelRun(k, n);
        else if (state_ == kAfterLevel)
          k = fieldRun(k, n);
        if (k < n && step(static_cast<unsigned char>(chunk_[k]), base_ + uint64_t(k))) return "";
      }
      base_ += static_cast<uint64_t>(n);
      done_ += static_cast<uint64_t>(n);
      if (n > 0) continue;
      if (!nextVolume()) return "";
    }
  }

  // The next chunk of the current volume at base_: bytes read, 0 at its end, -1 on a read error.
  long readChunk() {
    size_t want = chunk_.size();
    skipHole();
    long n;
    do {
      n = ::pread(fd(), chunk_.data(), want, static_cast<off_t>(base_));
    } while (n < 0 && errno == EINTR);
    return n;
  }

  // Passes over a hole of the file (a sparse file's unwritten bytes, which read as NULs) in a
  // state on which NULs have no effect, without reading it.
  void skipHole() {
    if (state_ == kInXref || state_ == kTrailerTag) return;
    off_t data = ::lseek(fd(), static_cast<off_t>(base_), SEEK_DATA);
    if (data > static_cast<off_t>(base_)) base_ = static_cast<uint64_t>(data);
  }

  // Takes the lines that begin in chunk_[from, stop) and end in the chunk, as long as each is a
  // level, then a tag other than the trailer's or an xref of at most 11 characters closed on
  // its line; from kSeekLevel at from. Returns where the byte machine goes on, in state_ (the
  // level of a line not taken is read, so that the machine goes on just after it).
  long plainLines(long from, long n, long stop) {
    const char* p = chunk_.data();
    while (from < stop) {
      long level = levelRun(from, n);
      if (level == n) return n;
      long end = lineEnd(level + 1, n);
      long field = level + 1;
      while (field < end && !isFieldStart(static_cast<unsigned char>(p[field]))) ++field;
      bool plain = field < end && p[field] != kTrailer[0];
      long close = field;
      if (plain && p[field] == core::XREF_MARK) {
        // Only a short xref is taken here: its "@" is looked for no further than its 12th byte.
        long last = std::min<long>(end, field + 2 + long(kXrefQuiet));
        for (close = field + 1; close < last && p[close] != core::XREF_MARK; ++close) {
        }
        plain = close < last;
      }
      line_offset_ = base_ + uint64_t(level);
      line_volume_ = volume_;
      level_zero_ = p[level] == '0' && (level + 1 == n || !core::isLevelDigit(p[level + 1]));
      level_end_ = base_ + uint64_t(level) + 1;
      if (!plain || end == n) {
        state_ = kAfterLevel;
        return level + 1;
      }
      if (close > field + 1) {
        xref_.assign(p + field + 1, static_cast<size_t>(close - field - 1));
        enterRecordXref();
      }
      from = end + 1;
    }
    return from;
  }

  // True for the bytes that end the run after a level: "@" and the letters.
  static bool isFieldStart(unsigned char c) {
    return c == core::XREF_MARK || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  }

  // Index of the first digit in chunk_[from, n), or n.
  long levelRun(long from, long n) const {
    const char* p = chunk_.data();
    while (from < n && !core::isLevelDigit(p[from])) ++from;
    return from;
  }

  // Index of the first "@" or letter in chunk_[from, n), or n; a digit just after the level's
  // first makes it no level 0.
  long fieldRun(long from, long n) {
    const char* p = chunk_.data();
    if (from < n && base_ + uint64_t(from) == level_end_ && core::isLevelDigit(p[from])) level_zero_ = false;
    while (from < n && !isFieldStart(static_cast<unsigned char>(p[from]))) ++from;
    return from;
  }

  // Takes the characters of an xref in chunk_[from, n) up to its closing "@" (405 for each one
  // past the 11th); the index of that "@", or n.
  long xrefRun(long from, long n) {
    const char* p = chunk_.data();
    long end = from + long(core::findXrefMark(p + from, static_cast<size_t>(n - from)));
    size_t run = static_cast<size_t>(end - from);
    if (xref_.size() < kXrefKept) xref_.append(p + from, std::min(run, kXrefKept - xref_.size()));
    for (size_t i = 0; i < run; ++i)
      if (++xref_len_ > kXrefQuiet) longXref();
    return end;
  }

  // Index of the first line end in chunk_[from, n), or n.
  long lineEnd(long from, long n) {
    return static_cast<long>(std::min(ends_.next(static_cast<size_t>(from)), static_cast<size_t>(n)));
  }

  // Moves on to the next volume when it exists; false at the end of the last one.
  bool nextVolume() {
    int32_t next = volume_ + 1;
    const std::string& base = volumes_.basePath();
    if (next <= INT16_MAX && volumeIsBase(base, int16_t(next))) ++next;
    if (next > INT16_MAX || !volumeExists(base, int16_t(next))) return false;
    volume_ = static_cast<int16_t>(next);
    base_ = 0;
    if (!volumes_.open(volume_)) return false;
    readsAhead();
    return true;
  }

  // The descriptor of the volume being read.
  int fd() const { return volumes_.descriptor(volume_); }

  // Tells the system that the current volume is read from start to end (a hint: the build
  // reads it so whatever the answer).
  void readsAhead() const { ::posix_fadvise(fd(), 0, 0, POSIX_FADV_SEQUENTIAL); }

  // An xref read is entered a few xrefs later (or when the scan ends): its slot is asked for
  // now and is in the cache by then. The messages keep their order: a long xref's complaint
  // enters the ones before it first.
  void enterXref() {
    if (xref_.empty()) return;
    uint64_t hash = index_.prefetch(xref_.data(), xref_.size());
    if (pendingCount_ == kPending) enterOne();
    Pending& p = pending_[(pendingFirst_ + pendingCount_++) % kPending];
    p.key.swap(xref_);
    p.place = makePlace(line_volume_, line_offset_);
    p.hash = hash;
  }

  // Enters the xref read when its line is of level 0; a deeper line's is only said.
  void enterRecordXref() {
    if (level_zero_) return enterXref();
    xref_.clear();
    enterPending();
    if (status_) status_->warning(kDeeperXref);
  }

  // Enters the oldest xref not yet entered.
  void enterOne() {
    Pending& p = pending_[pendingFirst_];
    pendingFirst_ = (pendingFirst_ + 1) % kPending;
    --pendingCount_;
    uint64_t earlier = GED_NO_PLACE;
    if (!index_.add(p.key.data(), p.key.size(), p.place, p.hash, &earlier))
      duplicates_.found(p.key, earlier, p.place);
    p.key.clear();
  }

  void enterPending() {
    while (pendingCount_ > 0) enterOne();
  }

  void longXref() {
    enterPending();
    warn(kErrLongXref);
  }

  // Says numbered warning code through the reporter (without one, on standard error).
  void warn(int16_t code) {
    if (status_)
      raiseError(*status_, code);
    else
      raiseError(code);
  }

  // Acts on character c at offset pos of the current volume; true when the trailer is complete.
  bool step(unsigned char c, uint64_t pos) {
    bool line_end = core::isLineEnd(c);
    switch (state_) {
      case kSeekLevel:
        if (core::isLevelDigit(c)) {
          line_offset_ = pos;
          line_volume_ = volume_;
          level_zero_ = c == '0';
          level_end_ = pos + 1;
          state_ = kAfterLevel;
        }
        break;
      case kAfterLevel:
        if (c == core::XREF_MARK) {
          state_ = kInXref;
          xref_.clear();
          xref_len_ = 0;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
          state_ = c == static_cast<unsigned char>(kTrailer[j_]) ? (++j_, kTrailerTag) : kRestTag;
        }
        break;
      case kInXref:
        if (c == core::XREF_MARK) {
          enterRecordXref();
          state_ = kRestXref;
          break;
        }
        if (xref_.size() < kXrefKept) xref_.push_back(static_cast<char>(c));
        if (++xref_len_ > kXrefQuiet) longXref();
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

  XrefIndex& index_;
  VolumeFiles& volumes_;
  int16_t volume_ = -1;  // the volume being read
  core::Reporter* status_;  // or null
  DuplicateWarning& duplicates_;
  std::vector<char> chunk_;
  core::LineEnds ends_;  // of the bytes read into chunk_
  uint64_t total_;     // bytes of all volumes
  uint64_t done_ = 0;  // bytes read so far
  uint64_t base_ = 0;  // offset of chunk_[0] in the current volume
  State state_ = kSeekLevel;
  uint32_t j_ = 0;
  uint32_t xref_len_ = 0;
  std::string xref_;
  // The xrefs read and not yet entered, oldest first.
  static constexpr uint32_t kPending = 8;
  struct Pending {
    std::string key;
    uint64_t place = 0;
    uint64_t hash = 0;  // xrefHash of key
  };
  Pending pending_[kPending];
  uint32_t pendingFirst_ = 0;
  uint32_t pendingCount_ = 0;
  uint64_t line_offset_ = 0;
  int16_t line_volume_ = -1;  // volume in which the line's level digit stands
  bool level_zero_ = false;   // the line's level is 0
  uint64_t level_end_ = 0;    // offset just past the level's digits read so far
};

}  // namespace

size_t xrefBudgetFromEnvironment() {
  const char* bytes = std::getenv("STIRPEX_INDEX_MEMORY");
  return bytes && *bytes ? static_cast<size_t>(std::strtoull(bytes, nullptr, 10)) : GED_XREF_MEMORY_BUDGET;
}

std::unique_ptr<XrefIndex> buildIndex(VolumeFiles& volumes, size_t mapBudget, core::Reporter* reporter) {
  const std::string& path = volumes.basePath();
  std::string kind = unreadableKind(path.c_str());
  if (!kind.empty()) throw core::Error(std::string(kGedReadFailed) + "\n" + kind);
  size_t expected = 0;
  struct stat st {};
  if (volumes.open(-1) && ::fstat(volumes.descriptor(-1), &st) == 0)
    expected = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size) / kBytesPerRecord, UINT32_MAX));
  auto index = std::make_unique<XrefIndex>(mapBudget, expected, reporter);
  std::optional<core::Reporter::Status> status;
  if (reporter) status.emplace(*reporter, kStatusText, "Status");
  DuplicateWarning duplicates(volumes, reporter);
  std::string failure = IndexBuilder(*index, volumes, reporter, duplicates).run();
  if (!failure.empty()) throw core::Error(std::string(kGedReadFailed) + "\n" + failure);
  index->seal([&duplicates](std::string_view key, uint64_t earlier, uint64_t later) {
    duplicates.hold(key, earlier, later);
  }, [reporter] {
    if (reporter) reporter->tick();
  });
  duplicates.sayHeld();
  return index;
}

}  // namespace stirpex::index
