#include "trees/person_index.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>

#include "core/errors.h"
#include "core/helper_thread.h"
#include "core/charset.h"
#include "core/reporter.h"
#include "core/name_fold.h"
#include "trees/ged_date.h"
#include "trees/temp_file.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"

using namespace stirpex::core;

namespace stirpex::trees {

namespace {

// Bytes a reader of the list takes from the file at a time.
constexpr size_t kReadChunk = 1 << 16;
// Memory charged for an entry beyond its texts.
constexpr size_t kEntryOverhead = 64;
// Records scanned (or entries merged) between two looks at the status box: its spinner, how
// far the scan is, and a stop asked for.
constexpr uint64_t kScanTickRecords = 256;

// Closes a descriptor when the scope ends, also when a stopped job unwinds it.
struct ClosedAtEnd {
  int fd;
  ~ClosedAtEnd() {
    if (fd >= 0) close(fd);
  }
};

// Reads the entries of one stretch of a work file in order.
class EntryReader {
 public:
  EntryReader(int fd, uint64_t start, uint64_t end) : fd_(fd), pos_(start), end_(end) {}
  // The next entry's bytes, head and body, into entry(), and the place it starts at; false at
  // the stretch's end.
  bool nextEntry(uint64_t* place) {
    if (pos_ + PERSON_ENTRY_HEAD > end_) return false;
    *place = pos_;
    entry_.resize(PERSON_ENTRY_HEAD);
    if (!take(entry_.data(), PERSON_ENTRY_HEAD)) return false;
    uint32_t length = personBodyLength(reinterpret_cast<const unsigned char*>(entry_.data()));
    if (pos_ + length > end_) return false;
    entry_.resize(PERSON_ENTRY_HEAD + length);
    return take(entry_.data() + PERSON_ENTRY_HEAD, length);
  }
  // The entry that nextEntry() read, head and body.
  const std::string& entry() const { return entry_; }
  const char* body() const { return entry_.data() + PERSON_ENTRY_HEAD; }
  size_t bodyLength() const { return entry_.size() - PERSON_ENTRY_HEAD; }

 private:
  bool take(char* out, size_t length) {
    while (length > 0) {
      if (at_ == buffer_.size()) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(kReadChunk, end_ - pos_));
        buffer_.resize(want);
        ssize_t got = pread(fd_, buffer_.data(), want, static_cast<off_t>(pos_));
        if (got <= 0) return false;
        buffer_.resize(static_cast<size_t>(got));
        at_ = 0;
      }
      size_t n = std::min(length, buffer_.size() - at_);
      std::memcpy(out, buffer_.data() + at_, n);
      at_ += n;
      pos_ += n;
      out += n;
      length -= n;
    }
    return true;
  }

  int fd_;
  uint64_t pos_;
  uint64_t end_;
  std::vector<char> buffer_;
  size_t at_ = 0;
  std::string entry_;
};

// A work file that no name points to: made, then its name removed at once.
int anonymousWorkFile() {
  TreeTempFile file("findlist", "findlist");
  int fd = dup(file.descriptor());
  if (fd < 0) throw core::Error("Error opening findlist");
  return fd;  // the file's name goes with the object, the descriptor stays
}

void writeAll(int fd, const std::string& bytes, uint64_t* end) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(*end + done));
    if (n <= 0) treeFail("fwrite error in efwrite\n", "writing", "the list of people (findlist)", n < 0 ? errno : ENOSPC);
    done += static_cast<size_t>(n);
  }
  *end += bytes.size();
}

// What the scan gathers of the individual it is in.
struct PersonScan {
  bool active = false;
  std::string xref;
  std::vector<std::string> names;
  std::string rawName;  // the last NAME's bytes, its CONC pieces joined on
  bool inName = false;  // the last level-1 line was a NAME
  std::string birth, death;
  enum { NONE, BIRTH, DEATH } event = NONE;
};

}  // namespace

std::string shownName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '/' || c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

PersonRecord personRecord(const std::string& xref, const std::vector<std::string>& names,
                          const std::string& birth, const std::string& death) {
  PersonRecord r;
  std::string first = names.empty() ? std::string() : names.front();
  size_t open = first.find('/');
  std::string surname, given = first;
  if (open != std::string::npos) {
    size_t close = first.find('/', open + 1);
    size_t end = close == std::string::npos ? first.size() : close;
    surname = first.substr(open + 1, end - open - 1);
    given = first.substr(0, open) + " " + (close == std::string::npos ? "" : first.substr(close + 1));
  }
  r.field[PERSON_SURNAME] = foldName(surname);
  r.field[PERSON_GIVEN] = foldName(given);
  for (const std::string& name : names) {
    if (!r.field[PERSON_FOLDED].empty()) r.field[PERSON_FOLDED] += '\n';
    r.field[PERSON_FOLDED] += foldName(name);
  }
  r.field[PERSON_XREF] = xref;
  r.field[PERSON_NAME] = shownName(first);
  r.field[PERSON_BIRTH] = birth;
  r.field[PERSON_DEATH] = death;
  return r;
}

PersonIndex::PersonIndex(const char* path, GedCharset charset, size_t runBytes, core::Reporter* reporter)
    : reporter_(reporter) {
  try {
    scan(path, charset, runBytes);
  } catch (...) {  // the user stopped the job (or memory ran out): the list's file goes
    if (fd_ >= 0) close(fd_);
    throw;
  }
}

PersonIndex::PersonIndex(const char* path, size_t runBytes, core::Reporter* reporter)
    : PersonIndex(path, detectCharsetOfPath(path), runBytes, reporter) {}

PersonIndex::~PersonIndex() {
  if (fd_ >= 0) close(fd_);
}

void PersonIndex::writeRun(std::vector<PersonRecord>& batch, int fd, uint64_t* end) {
  // Sorted by number, not moved: a record is seven strings. Most pairs differ in the first
  // bytes of the surname, compared as one number; the rest compare their keys in full.
  std::vector<PersonKey> keys(batch.size());
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> order(batch.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    keys[i] = personKey(batch[i]);
    order[i] = {personSurnamePrefix(keys[i].surname), i};
  }
  std::stable_sort(order.begin(), order.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return personBefore(keys[a.index], keys[b.index]);
  });
  std::string bytes;
  for (const Item& item : order) bytes += personEncode(batch[item.index]);
  writeAll(fd, bytes, end);
  batch.clear();
}

namespace {

// Takes a line after the level-0 line of an individual's record into the scan.
void notePersonLine(PersonScan& person, const char* line, int level, const core::CharsetDecoder& names) {
  if (level == 1) {
    TreeLineFields fields = treeLineFields(line);
    person.event = PersonScan::NONE;
    person.inName = isTag(fields, "NAME");
    if (person.inName) {
      person.rawName = trimmedValue(line);
      person.names.push_back(names.decode(person.rawName.data(), person.rawName.size()));
    }
    if (isTag(fields, "BIRT")) person.event = PersonScan::BIRTH;
    if (isTag(fields, "DEAT")) person.event = PersonScan::DEATH;
  } else if (level == 2 && person.inName && isTagInLine(line, "CONC")) {
    // Joined before decoding: a piece may end inside a character.
    person.rawName += trimmedValue(line);
    person.names.back() = names.decode(person.rawName.data(), person.rawName.size());
  } else if (level == 2 && person.event != PersonScan::NONE && isTagInLine(line, "DATE")) {
    std::string& year = person.event == PersonScan::BIRTH ? person.birth : person.death;
    if (year.empty()) year = dateYear(trimmedValue(line));
  }
}

}  // namespace

void PersonIndex::scan(const char* path, GedCharset charset, size_t runBytes) {
  TreeInput input(path);
  if (!input.ok()) return;
  ClosedAtEnd runs{-1};  // the run file, made when a first run is written: most lists are one run
  uint64_t runEnd = 0;
  uint64_t records = 0;
  std::vector<PersonRecord> batch;
  size_t batchBytes = 0;
  // A batch sorted into a run by a helper thread while the scan fills the next: the helper
  // alone touches it, runEnd and runBounds_ until it is joined. Made last, joined first.
  std::vector<PersonRecord> sorting;
  GedHelperThread sorter;
  auto writeSorting = [this, &sorting, &runs, &runEnd] {
    uint64_t start = runEnd;
    writeRun(sorting, runs.fd, &runEnd);
    runBounds_.push_back({start, runEnd});
  };
  // Waits for the run before; one the helper could not write is written here, where a failure
  // is told as any other.
  auto runWritten = [&] {
    if (!sorter.join() && !sorting.empty()) writeSorting();
  };
  // Sorts what memory holds into a run of the run file.
  auto spill = [&] {
    if (runs.fd < 0) runs.fd = anonymousWorkFile();
    runWritten();
    sorting.swap(batch);
    batchBytes = 0;
    if (!sorter.start([&] {
          writeSorting();
          return true;
        }))
      writeSorting();
  };
  PersonScan person;
  auto finish = [&] {
    if (!person.active) return;
    batch.push_back(personRecord(person.xref, person.names, person.birth, person.death));
    for (const std::string& f : batch.back().field) batchBytes += f.size();
    batchBytes += kEntryOverhead;
    ++count_;
    person = PersonScan{};
    if (batchBytes >= runBytes) spill();
  };
  const core::CharsetDecoder names(charset);
  char line[TREE_LINE_SIZE];
  while (input.readLine(line) > 0) {
    if (input.piece()) continue;
    int level = treeLineLevel(line);
    if (level != 0) {
      if (person.active) notePersonLine(person, line, level, names);
      continue;
    }
    finish();
    if (++records % kScanTickRecords == 0 && reporter_) reporter_->progress(records, 0);
    char key[TREE_LINE_SIZE];
    if (!isTagInLine(line, "INDI") || !recordKey(line, key)) continue;
    person.active = true;
    person.xref = key;
  }
  finish();
  runWritten();
  fd_ = anonymousWorkFile();
  if (runBounds_.empty()) {  // one run: sorted in memory, written as the list
    runs_ = 1;
    uint64_t end = 0;
    writeRun(batch, fd_, &end);
  } else {
    if (!batch.empty()) spill();
    runWritten();
    merge(runs.fd);
  }
}

void PersonIndex::merge(int runFd) {
  runs_ = static_cast<uint32_t>(runBounds_.size());
  std::vector<EntryReader> readers;
  readers.reserve(runBounds_.size());
  for (auto [start, end] : runBounds_) readers.emplace_back(runFd, start, end);
  // The key of the entry at the head of each run, a view of its reader's bytes, which are
  // copied out as they are: no entry is decoded. The queue holds run numbers.
  std::vector<PersonKey> head(readers.size());
  // Ties go to the earlier run, so entries of equal keys keep the order of the file.
  auto later = [&](size_t a, size_t b) {
    int c = personCompare(head[a], head[b]);
    return c != 0 ? c > 0 : a > b;
  };
  auto advance = [&](size_t run) {
    uint64_t place = 0;
    EntryReader& r = readers[run];
    return r.nextEntry(&place) && personBodyKey(r.body(), r.bodyLength(), &head[run]);
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heads(later);
  for (size_t i = 0; i < readers.size(); ++i)
    if (advance(i)) heads.push(i);
  uint64_t end = 0;
  uint64_t merged = 0;
  std::string out;
  while (!heads.empty()) {
    size_t run = heads.top();
    heads.pop();
    out += readers[run].entry();
    if (out.size() >= kReadChunk) {
      writeAll(fd_, out, &end);
      out.clear();
    }
    if (advance(run)) heads.push(run);
    if (++merged % kScanTickRecords == 0 && reporter_) reporter_->progress(merged, count_);
  }
  writeAll(fd_, out, &end);
  runBounds_.clear();
}

void PersonIndex::find(const std::string& text,
                       const std::function<void(uint64_t, const PersonRecord&)>& found) const {
  if (fd_ < 0) return;
  std::string folded = foldName(text);
  off_t size = lseek(fd_, 0, SEEK_END);
  EntryReader reader(fd_, 0, size < 0 ? 0 : static_cast<uint64_t>(size));
  PersonRecord record;
  uint64_t place = 0;
  // Only the folded names are looked at in place; an entry is decoded when it is found.
  while (reader.nextEntry(&place)) {
    std::string_view names;
    if (!personBodyField(reader.body(), reader.bodyLength(), PERSON_FOLDED, &names)) return;
    if (names.find(folded) == std::string_view::npos) continue;
    if (!personDecode(reader.body(), reader.bodyLength(), &record)) return;
    found(place, record);
  }
}

bool PersonIndex::at(uint64_t place, PersonRecord* record) const {
  if (fd_ < 0) return false;
  // One entry only: its head, then its body (a list window reads a few per row drawn).
  unsigned char head[PERSON_ENTRY_HEAD];
  if (pread(fd_, head, sizeof head, static_cast<off_t>(place)) != static_cast<ssize_t>(sizeof head)) return false;
  off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0 || personBodyLength(head) > static_cast<uint64_t>(size) - place - sizeof head) return false;
  std::string body(personBodyLength(head), '\0');
  ssize_t got = pread(fd_, body.data(), body.size(), static_cast<off_t>(place + sizeof head));
  return got == static_cast<ssize_t>(body.size()) && personDecode(body.data(), body.size(), record);
}

}  // namespace stirpex::trees
