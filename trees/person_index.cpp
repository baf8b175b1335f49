#include "trees/person_index.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <cerrno>
#include <cstring>
#include <queue>

#include "core/errors.h"
#include "core/helper_thread.h"
#include "core/charset.h"
#include "core/reporter.h"
#include "core/text.h"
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
  // Over [start, end) of the file fd, read chunk bytes at a time.
  EntryReader(int fd, uint64_t start, uint64_t end, size_t chunk = kReadChunk)
      : fd_(fd), pos_(start), end_(end), chunk_(chunk) {}
  // Over bytes in memory, which outlive the reader.
  explicit EntryReader(const std::string& bytes) : fd_(-1), pos_(0), end_(bytes.size()), memory_(&bytes) {}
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
    if (memory_) {
      std::memcpy(out, memory_->data() + pos_, length);
      pos_ += length;
      return true;
    }
    while (length > 0) {
      if (at_ == buffer_.size()) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(chunk_, end_ - pos_));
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
  size_t chunk_ = kReadChunk;
  const std::string* memory_ = nullptr;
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

std::string personFoldedNames(const std::vector<std::string>& names) {
  std::string folded;
  for (const std::string& name : names) {
    if (!folded.empty()) folded += '\n';
    folded += foldName(name);
  }
  return folded;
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
  r.field[PERSON_FOLDED] = personFoldedNames(names);
  r.field[PERSON_XREF] = xref;
  r.field[PERSON_NAME] = shownName(first);
  r.field[PERSON_BIRTH] = birth;
  r.field[PERSON_DEATH] = death;
  return r;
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

// Bytes that the readers of the runs take at once, shared by all of them, and the least
// each one takes.
constexpr size_t kMergeReadBytes = size_t(8) << 20;
constexpr size_t kMergeReadLeast = 4096;
// Pages of the file each input of the scan caches: it reads on where it is.
constexpr size_t kPartInputPages = 128;

// A stretch of entries sorted by the list's order, as the merge reads it: in the run file,
// or held in memory.
struct SortedRun {
  uint64_t start = 0, end = 0;  // in the run file, unless held
  bool held = false;
  std::string bytes;  // the entries, when held
};

// The work file of the runs, shared by the parts: a run's room is taken under its lock and
// written outside it.
class RunFile {
 public:
  RunFile() = default;
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;
  ~RunFile() {
    if (fd_ >= 0) close(fd_);
  }
  // Makes the file, if it is not made yet: before threads write to it.
  void make() {
    if (fd_ < 0) fd_ = anonymousWorkFile();
  }
  int descriptor() const { return fd_; }
  // Writes bytes as a run of their own; where it lies.
  SortedRun append(const std::string& bytes) {
    uint64_t start = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      make();
      start = end_;
      end_ += bytes.size();
    }
    uint64_t end = start;
    writeAll(fd_, bytes, &end);
    return SortedRun{start, end, false, {}};
  }

 private:
  std::mutex mutex_;
  int fd_ = -1;
  uint64_t end_ = 0;
};

// Entries gathered in memory before they are sorted into a run.
struct EntryBatch {
  std::string bytes;            // entries, one after another
  std::vector<size_t> starts;   // where each begins in bytes
  size_t charged = 0;           // bytes counted against the sort's memory
  void add(const PersonRecord& record) {
    starts.push_back(bytes.size());
    bytes += personEncode(record);
    charged += bytes.size() - starts.back() + kEntryOverhead;
  }
  void clear() {
    bytes.clear();
    starts.clear();
    charged = 0;
  }
};

// The batch's entries in list order (equal keys in the order they came): a copy.
std::string sortedEntries(const EntryBatch& batch) {
  // Sorted by number, not moved. Most pairs differ in the first bytes of the surname,
  // compared as one number; the rest compare their keys in full.
  size_t n = batch.starts.size();
  std::vector<PersonKey> keys(n);
  struct Item {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Item> order(n);
  auto length = [&](size_t i) { return (i + 1 < n ? batch.starts[i + 1] : batch.bytes.size()) - batch.starts[i]; };
  for (uint32_t i = 0; i < n; ++i) {
    const char* body = batch.bytes.data() + batch.starts[i] + PERSON_ENTRY_HEAD;
    personBodyKey(body, length(i) - PERSON_ENTRY_HEAD, &keys[i]);
    order[i] = {personSurnamePrefix(keys[i].surname), i};
  }
  std::stable_sort(order.begin(), order.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return personBefore(keys[a.index], keys[b.index]);
  });
  std::string out;
  out.reserve(batch.bytes.size());
  for (const Item& item : order) out.append(batch.bytes, batch.starts[item.index], length(item.index));
  return out;
}

// One part of the file: the records whose level-0 lines begin in [start, stop), read into
// sorted runs in file order.
struct ScanPart {
  uint64_t start = 0;
  uint64_t stop = UINT64_MAX;
  bool holdLast = true;  // its last run stays in memory (else it goes to the run file)
  std::vector<SortedRun> runs;
  uint32_t count = 0;            // individuals listed
  std::exception_ptr failure;    // what ended it on a thread
  bool again = false;            // memory ran out on its thread: read on the calling thread
  void reset() {
    runs.clear();
    count = 0;
    failure = nullptr;
    again = false;
  }
};

// What every part of one scan shares.
struct ScanJob {
  const core::CharsetDecoder& names;
  const std::string* only;  // folded text a listed individual's names hold, or null
  size_t runBytes;          // of each part's batch
  RunFile& runFile;
  core::Reporter* reporter;            // on the calling thread only, else null
  const std::atomic<bool>* stop;       // ends the part early, or null
  std::atomic<uint64_t>* records;      // records read, counted for the status box, or null
  const std::vector<uint64_t>* superseded = nullptr;  // see PersonListOptions, or null for none
};

// True when the level-0 line read at start into line defines no record of the index.
bool notTaken(const ScanJob& job, uint64_t start, const char* line) {
  if (!job.superseded) return false;
  uint64_t digit = start + static_cast<uint64_t>(lineLead(line) - line);
  return std::binary_search(job.superseded->begin(), job.superseded->end(), digit);
}

// The individual as its entry, when the list takes it.
void takePerson(const ScanJob& job, PersonScan& person, EntryBatch& batch, ScanPart& part) {
  if (job.only) {
    std::string folded = personFoldedNames(person.names);
    // The entry keeps as many bytes of them as it can: the search looks in those.
    if (folded.size() > PERSON_FIELD_MAX) folded.resize(PERSON_FIELD_MAX);
    if (folded.find(*job.only) == std::string::npos) return;
  }
  batch.add(personRecord(person.xref, person.names, person.birth, person.death));
  ++part.count;
  if (batch.charged >= job.runBytes) {
    part.runs.push_back(job.runFile.append(sortedEntries(batch)));
    batch.clear();
  }
}

// Reads part from input into its runs.
void scanPart(const ScanJob& job, TreeInput& input, ScanPart& part) {
  input.seek(part.start);
  EntryBatch batch;
  PersonScan person;
  uint64_t records = 0;
  auto finish = [&] {
    if (person.active) takePerson(job, person, batch, part);
    person = PersonScan{};
  };
  char line[TREE_LINE_SIZE];
  for (;;) {
    uint64_t at = input.tell();
    if (input.readLine(line) == 0) break;
    if (input.piece()) continue;
    int level = treeLineLevel(line);
    if (level != 0) {
      if (person.active) notePersonLine(person, line, level, job.names);
      continue;
    }
    if (at >= part.stop) break;  // the next part's first record
    finish();
    if (++records % kScanTickRecords == 0) {
      if (job.reporter) job.reporter->progress(records, 0);
      if (job.records) *job.records += kScanTickRecords;
      if (job.stop && *job.stop) return;
    }
    char key[TREE_LINE_SIZE];
    if (!isTagInLine(line, "INDI") || !recordKey(line, key) || notTaken(job, at, line)) continue;
    person.active = true;
    person.xref = key;
  }
  finish();
  if (batch.starts.empty()) return;
  if (part.holdLast)
    part.runs.push_back(SortedRun{0, 0, true, sortedEntries(batch)});
  else
    part.runs.push_back(job.runFile.append(sortedEntries(batch)));
}

// The first place at or after from where a line begins for every reader of the file: after
// an LF, or after a CR that no LF follows; size when there is none before it.
uint64_t lineStartFrom(int fd, uint64_t from, uint64_t size, const std::string& name) {
  std::vector<char> bytes(kMergeReadLeast);
  for (uint64_t at = from - 1; at + 1 < size;) {
    size_t got = treeReadAt(fd, bytes.data(), bytes.size(), at, "Error reading file\n", name);
    for (size_t i = 0; i + 1 < got; ++i) {
      if (bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n')) return at + i + 1;
    }
    if (got < 2) break;
    at += got - 1;  // the last byte again, with the one after it
  }
  return size;
}

// Parts of about partBytes each (0: as PersonListOptions says), at most the bytes of the base
// file allow, each from a line's start; the last reads on to the end of the last volume.
std::vector<ScanPart> splitIntoParts(TreeInput& input, uint64_t partBytes) {
  struct stat st {};
  uint64_t size = fstat(input.descriptor(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (partBytes == 0) partBytes = std::max(PERSON_PART_BYTES, size / PERSON_MOST_PARTS + 1);
  uint64_t count = std::max<uint64_t>(1, size / partBytes);
  std::vector<ScanPart> parts(1);
  for (uint64_t k = 1; k < count; ++k) {
    // A place before the last part's start finds that start again: each byte is looked at
    // once, however long a line is and however small the parts.
    if (size * k / count < parts.back().start) continue;
    uint64_t start = lineStartFrom(input.descriptor(), size * k / count, size, input.path());
    if (start <= parts.back().start || start >= size) continue;
    parts.back().stop = start;
    parts.emplace_back().start = start;
  }
  return parts;
}

// Threads to read parts on: the processors this process may run on, within bounds.
size_t scanThreads(size_t parts) {
  cpu_set_t set;
  CPU_ZERO(&set);
  size_t cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<size_t>(CPU_COUNT(&set)) : 1;
  return std::max<size_t>(1, std::min({parts, cpus, PERSON_SCAN_THREADS}));
}

// Reads the parts on threads, each thread the parts k, k + threads, ... in turn; this thread
// turns the status box meanwhile, and when that ends the job, stops the parts and waits for
// them before it goes on. A part a thread could not read is read here afterwards; the first
// failure of a part (in file order) is thrown here.
void scanOnThreads(const ScanJob& shared, std::vector<std::unique_ptr<TreeInput>>& inputs,
                   std::vector<ScanPart>& parts) {
  size_t threads = inputs.size();
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> records{0};
  ScanJob job{shared.names, shared.only, shared.runBytes, shared.runFile, nullptr, &stop, &records};
  auto read = [&](size_t t) {
    for (size_t k = t; k < parts.size() && !stop; k += threads) {
      try {
        scanPart(job, *inputs[t], parts[k]);
      } catch (const std::bad_alloc&) {
        parts[k].again = true;
      } catch (...) {
        parts[k].failure = std::current_exception();
        stop = true;
      }
    }
  };
  auto tick = [&] {
    if (shared.reporter) shared.reporter->progress(records, 0);
  };
  // The parts of threads that could not be had are read here afterwards.
  for (size_t t = runOnHelperThreads(threads, read, tick, &stop); t < threads; ++t)
    for (size_t k = t; k < parts.size(); k += threads) parts[k].again = true;
  for (ScanPart& part : parts)
    if (part.failure) std::rethrow_exception(part.failure);
  ScanJob here{shared.names, shared.only, shared.runBytes, shared.runFile, shared.reporter, nullptr, nullptr};
  for (ScanPart& part : parts) {
    if (!part.again) continue;
    part.reset();
    part.holdLast = false;
    scanPart(here, *inputs[0], part);
  }
}

// Merges the runs into the list's file fd, ties to the earlier run; reporter is told how
// far it is of count entries.
void mergeRuns(const std::vector<SortedRun>& runs, int runFd, int fd, uint32_t count, core::Reporter* reporter) {
  size_t chunk = std::clamp(kMergeReadBytes / std::max<size_t>(1, runs.size()), kMergeReadLeast, kReadChunk);
  std::vector<EntryReader> readers;
  readers.reserve(runs.size());
  for (const SortedRun& run : runs) {
    if (run.held)
      readers.emplace_back(run.bytes);
    else
      readers.emplace_back(runFd, run.start, run.end, chunk);
  }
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
      writeAll(fd, out, &end);
      out.clear();
    }
    if (advance(run)) heads.push(run);
    if (++merged % kScanTickRecords == 0 && reporter) reporter->progress(merged, count);
  }
  writeAll(fd, out, &end);
}

}  // namespace

PersonIndex::PersonIndex(const char* path, GedCharset charset, const PersonListOptions& options,
                         core::Reporter* reporter)
    : reporter_(reporter) {
  try {
    scan(path, charset, options);
  } catch (...) {  // the user stopped the job (or memory ran out): the list's file goes
    if (fd_ >= 0) close(fd_);
    throw;
  }
}

PersonIndex::PersonIndex(const char* path, GedCharset charset, size_t runBytes, core::Reporter* reporter,
                         const std::vector<uint64_t>* superseded)
    : PersonIndex(path, charset, PersonListOptions{runBytes, 0, std::nullopt, superseded}, reporter) {}

PersonIndex::PersonIndex(const char* path, size_t runBytes, core::Reporter* reporter)
    : PersonIndex(path, detectCharsetOfPath(path), runBytes, reporter) {}

PersonIndex::~PersonIndex() {
  if (fd_ >= 0) close(fd_);
}

void PersonIndex::scan(const char* path, GedCharset charset, const PersonListOptions& options) {
  std::vector<std::unique_ptr<TreeInput>> inputs;
  inputs.push_back(std::make_unique<TreeInput>(path, kPartInputPages));
  if (!inputs[0]->ok()) return;
  std::vector<ScanPart> parts = splitIntoParts(*inputs[0], options.partBytes);
  size_t threads = scanThreads(parts.size());
  for (size_t t = 1; t < threads; ++t) {
    inputs.push_back(std::make_unique<TreeInput>(path, kPartInputPages));
    if (!inputs.back()->ok()) return;
  }
  const core::CharsetDecoder names(charset);
  std::optional<std::string> only;
  if (options.only) only = foldName(*options.only);
  RunFile runFile;
  // The parts read at once share the sort's memory; a thread's last part alone is held.
  ScanJob job{names, only ? &*only : nullptr, std::max<size_t>(1, options.runBytes / threads), runFile,
              reporter_, nullptr, nullptr,
              options.superseded && !options.superseded->empty() ? options.superseded : nullptr};
  for (size_t k = 0; k + threads < parts.size(); ++k) parts[k].holdLast = false;
  if (threads == 1) {
    for (ScanPart& part : parts) scanPart(job, *inputs[0], part);
  } else {
    runFile.make();
    scanOnThreads(job, inputs, parts);
  }
  inputs.clear();
  std::vector<SortedRun> runs;
  for (ScanPart& part : parts) {
    count_ += part.count;
    for (SortedRun& run : part.runs) runs.push_back(std::move(run));
  }
  parts_ = static_cast<uint32_t>(parts.size());
  runs_ = static_cast<uint32_t>(std::max<size_t>(1, runs.size()));
  fd_ = anonymousWorkFile();
  if (runs.size() == 1 && runs[0].held) {  // sorted in memory at once: written as the list
    uint64_t end = 0;
    writeAll(fd_, runs[0].bytes, &end);
  } else if (!runs.empty()) {
    mergeRuns(runs, runFile.descriptor(), fd_, count_, reporter_);
  }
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
