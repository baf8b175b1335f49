#include "trees/tree_back_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

#include "core/helper_thread.h"
#include "core/text.h"
#include "index/xref_index.h"
#include "index/volumes.h"
#include "index/xref_map.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"
#include "trees/visited_set.h"

namespace stirpex::trees {

namespace {

// True when the record at place states a family link to key.
bool statesFamilyLinkTo(TreeInput& input, uint64_t place, const std::string& key) {
  char line[TREE_LINE_SIZE];
  char target[TREE_LINE_SIZE];
  input.seek(place);
  for (bool first = true; input.readLine(line) > 0; first = false) {
    if (input.piece()) continue;
    if (!first && levelZeroLine(line)) break;
    int16_t kind = TREE_LINK_OTHER;
    const char* link = std::strchr(line, '@') ? xrefLineKind(line, &kind) : nullptr;
    if (link && kind != TREE_LINK_OTHER && stripXref(target, link) == key.size() && key == target) return true;
  }
  return false;
}

// True when the level-0 line read at start defines no record of the index (an xref defined
// again later).
bool supersededAt(const index::XrefIndex* index, uint64_t start, const char* line) {
  if (!index || index->superseded().empty()) return false;
  uint64_t digit = start + static_cast<uint64_t>(core::lineLead(line) - line);
  return std::binary_search(index->superseded().begin(), index->superseded().end(), digit);
}

}  // namespace

namespace {

// The link kind of a line by the four bytes of its tag at tag, followed by a blank, or
// TREE_LINK_OTHER: a first look that lets most lines pass unparsed.
bool familyTagAt(const char* tag, const char* end) {
  if (end - tag < 6 || (tag[4] != ' ' && tag[4] != '\t')) return false;
  static const char kTags[][5] = {"FAMC", "FAMS", "HUSB", "WIFE", "CHIL"};
  for (const char* t : kTags)
    if (std::memcmp(tag, t, 4) == 0) return true;
  return false;
}

// Where the tag of a line of a level above 0 begins (after its level and blanks), or null.
const char* tagOf(const char* text, const char* end) {
  const char* p = text;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  const char* digits = p;
  while (p < end && core::isLevelDigit(*p)) ++p;
  if (p == digits || p == end || (*p != ' ' && *p != '\t')) return nullptr;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

// The hashes of a set of keys (xrefHash, mixed already) in one flat table of 32-bit tags,
// open addressing: looked up for most lines of a file, so it is kept small. contains() may
// say yes for a key not in the set (two hashes of one tag and slot), never no for one in it.
class HashSet {
 public:
  explicit HashSet(size_t count) {
    size_t size = 16;
    while (size < count + count / 2) size *= 2;
    slots_.assign(size, 0);
  }
  void insert(uint64_t hash) {
    uint32_t tag = tagOf(hash);
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == tag) return;
      if (slots_[i] == 0) return void(slots_[i] = tag);
    }
  }
  bool contains(uint64_t hash) const {
    uint32_t tag = tagOf(hash);
    for (size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == tag) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32) | 1; }  // 0: empty
  std::vector<uint32_t> slots_;
};

// A family pointer line of a record outside the set into a record in it: the place of the
// source's level-0 line, the place of the pointer line, the target's key, the kind.
using MetLink = std::tuple<uint64_t, uint64_t, std::string, int16_t>;

// What the reading of the file needs of the set and the index.
struct LinkScan {
  const index::XrefIndex* index;
  TreeVisitedSet& visited;
  const HashSet& reached;  // the hashes of the keys in visited
  std::vector<MetLink>& met;
  uint64_t source = TREE_NO_PLACE;  // the level-0 line of the record read, when outside the set
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];

  // Takes the line of length bytes at text (text may be line), read at place.
  void take(const char* text, size_t length, uint64_t place) {
    const char* end = text + length;
    bool digit = core::isLevelDigit(text[0]);
    if (text[0] == '0' || !digit) {
      copy(text, length);
      if (levelZeroLine(line)) return record(place);
    }
    if (source == TREE_NO_PLACE || !std::memchr(text, '@', length)) return;
    const char* tag = tagOf(text, end);
    if (!tag || !familyTagAt(tag, end)) return;
    copy(text, length);
    int16_t kind = TREE_LINK_OTHER;
    const char* link = xrefLineKind(line, &kind);
    if (!link || kind == TREE_LINK_OTHER) return;
    size_t n = stripXref(key, link);
    if (reached.contains(index::xrefHash(key, n)) && visited.find(key) >= 0) met.emplace_back(source, place, key, kind);
  }
  // At the level-0 line in line: a record outside the set is a source (its key's hash is not
  // among the reached, or the set has no such key); the header, the trailer and an xref
  // defined again are none.
  void record(uint64_t place) {
    size_t n = recordKey(line, key) ? std::strlen(key) : 0;
    bool outside = n > 0 && (!reached.contains(index::xrefHash(key, n)) || visited.find(key) < 0) &&
                   !supersededAt(index, place, line);
    source = outside ? place : TREE_NO_PLACE;
  }
  void copy(const char* text, size_t length) {
    if (text != line) std::memcpy(line, text, length);
    line[length] = '\0';
  }
};

// Bytes of the file read at a time where it is read as one run of bytes.
constexpr size_t kScanChunk = size_t(256) << 10;
// Bytes of the file for each part read on a thread of its own (a smaller file is one part),
// and parts at most.
constexpr uint64_t kScanPartBytes = uint64_t(64) << 20;
constexpr size_t kScanParts = 4;
// The source of the lines of a part before its first level-0 line: the part before's last.
constexpr uint64_t kSourceBefore = TREE_NO_PLACE - 1;

// Reads up to n bytes of fd at offset into out (fewer only at its end); a failed read ends
// the run with its message.
size_t readAt(int fd, char* out, size_t n, uint64_t offset, const std::string& path) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) treeFail("Error reading file\n", "reading", path, errno);
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// The first place at or after from where a line begins: after an LF, or after a CR that no
// LF follows; 0 for 0.
uint64_t lineStartFrom(int fd, uint64_t from, const std::string& path) {
  if (from == 0) return 0;
  char bytes[4096];
  for (uint64_t at = from - 1;; at += sizeof bytes - 1) {
    size_t got = readAt(fd, bytes, sizeof bytes, at, path);
    for (size_t i = 0; i + 1 < got; ++i)
      if (bytes[i] == '\n' || (bytes[i] == '\r' && bytes[i + 1] != '\n')) return at + i + 1;
    if (got < sizeof bytes) return at + got;
  }
}

// Feeds the lines of the file (one without volumes) that begin in [from, to) and hold an "@"
// to scan, a chunk of bytes at a time: most lines hold none and are passed over by the search
// for the next one. (A level-0 line without one, such as the trailer, is not seen: sourceOf
// tells.) The bytes are read straight from the file: the input's cache would only copy them
// once more, and a file changed meanwhile is told by the split's check when it ends.
void scanBytes(int fd, const std::string& path, uint64_t from, uint64_t to, LinkScan& scan) {
  std::vector<char> chunk(kScanChunk + 1);
  size_t held = 0;      // bytes of chunk from the last read's unfinished line on
  uint64_t base = from;  // the place of chunk[0]
  for (bool eof = false, done = false; !eof && !done;) {
    size_t want = kScanChunk - held;
    size_t got = readAt(fd, chunk.data() + held, want, base + held, path);
    eof = got < want;
    size_t n = held + got;
    const char* p = chunk.data();
    // The lines that end in the chunk (all of them at the end of the file).
    size_t whole = n;
    if (!eof) {
      while (whole > 0 && !core::isLineEnd(p[whole - 1])) --whole;
      // A CR at the end may have its LF in the next chunk; a line longer than a chunk is
      // passed as pieces are: never looked at.
      if (whole > 0 && p[whole - 1] == '\r') --whole;
      if (whole == 0) whole = n;
    }
    size_t at = 0;
    while (at < whole) {
      // The first line from at that holds an "@".
      const char* mark = static_cast<const char*>(std::memchr(p + at, '@', whole - at));
      if (!mark) break;
      size_t lineStart = static_cast<size_t>(mark - p);
      while (lineStart > at && !core::isLineEnd(p[lineStart - 1])) --lineStart;
      if (base + lineStart >= to) {
        done = true;
        break;
      }
      size_t lineEnd = static_cast<size_t>(mark - p);
      while (lineEnd < whole && !core::isLineEnd(p[lineEnd])) ++lineEnd;
      size_t length = lineEnd - lineStart;
      if (length > 0 && length < TREE_LINE_SIZE) scan.take(p + lineStart, length, base + lineStart);
      at = lineEnd + 1;
    }
    if (base + whole >= to) done = true;
    held = n - whole;
    std::memmove(chunk.data(), p + whole, held);
    base += whole;
  }
}

// The same, a line at a time through the input's own reading (a file with volumes).
void scanLines(TreeInput& input, LinkScan& scan) {
  char line[TREE_LINE_SIZE];
  input.seek(0);
  for (;;) {
    uint64_t start = input.tell();
    const char* text = nullptr;
    size_t length = input.viewLine(line, &text);
    if (length == 0) break;
    if (!input.piece()) scan.take(text, length, start);
  }
}

// The key of the record whose level-0 line is at source, when the line at place is one of
// its lines; "" when a level-0 line stands between them.
std::string sourceOf(TreeInput& input, uint64_t source, uint64_t place) {
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  input.seek(source);
  if (input.readLine(line) == 0 || !recordKey(line, key)) return "";
  while (input.tell() < place) {
    if (input.readLine(line) == 0) return "";
    if (!input.piece() && levelZeroLine(line)) return "";
  }
  return key;
}

// Reads the file (one without volumes) in parts on threads of their own into met, in file
// order; the lookups in visited and the index only read, so the parts may share them.
void scanParts(TreeInput& input, const index::XrefIndex* index, TreeVisitedSet& visited, const HashSet& reached,
               std::vector<MetLink>& met) {
  int fd = input.descriptor();
  const std::string& path = input.path();
  struct stat info {};
  uint64_t size = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  size_t count = static_cast<size_t>(std::clamp<uint64_t>(size / kScanPartBytes, 1, kScanParts));
  std::vector<uint64_t> bounds = {0};
  for (size_t k = 1; k < count; ++k) bounds.push_back(std::max(bounds.back(), lineStartFrom(fd, size / count * k, path)));
  bounds.push_back(UINT64_MAX);
  std::vector<std::vector<MetLink>> found(count);
  std::vector<std::unique_ptr<LinkScan>> scans;
  for (size_t k = 0; k < count; ++k)
    scans.push_back(std::make_unique<LinkScan>(
        LinkScan{index, visited, reached, found[k], k == 0 ? TREE_NO_PLACE : kSourceBefore, {}, {}}));
  auto scanPart = [&](size_t k) { scanBytes(fd, path, bounds[k], bounds[k + 1], *scans[k]); };
  std::vector<core::GedHelperThread> helpers(count);
  std::vector<bool> started(count, false);
  for (size_t k = 1; k < count; ++k) started[k] = helpers[k].start([&, k] {
      scanPart(k);
      return true;
    });
  scanPart(0);
  for (size_t k = 1; k < count; ++k) {
    if (started[k] && helpers[k].join()) continue;
    found[k].clear();  // read again here, where a failure is told as any other
    scans[k]->source = kSourceBefore;
    scanPart(k);
  }
  // The lines before a part's first level-0 line are the record's that the part before ended in.
  uint64_t last = TREE_NO_PLACE;
  for (size_t k = 0; k < count; ++k) {
    for (MetLink& link : found[k]) {
      if (std::get<0>(link) == kSourceBefore) std::get<0>(link) = last;
      if (std::get<0>(link) != TREE_NO_PLACE) met.push_back(std::move(link));
    }
    if (scans[k]->source != kSourceBefore) last = scans[k]->source;
  }
}

}  // namespace

size_t addOneSidedLinksInto(TreeInput& input, const index::XrefIndex* index, TreeVisitedSet& visited,
                            TreeBackLinks& links) {
  // The hashes of the keys reached: most pointer lines lead elsewhere, and are passed at a
  // look into a set that the cache holds.
  HashSet reached(visited.size());
  visited.forEach([&](const char* key, int32_t, uint64_t, bool) { reached.insert(index::xrefHash(key, std::strlen(key))); });
  std::vector<MetLink> met;
  if (index::volumeExists(input.path(), 0)) {
    auto scan = std::make_unique<LinkScan>(LinkScan{index, visited, reached, met, TREE_NO_PLACE, {}, {}});
    scanLines(input, *scan);
  } else {
    scanParts(input, index, visited, reached, met);
  }
  // Of those, the links that the record reached does not state back.
  size_t before = links.size();
  for (const auto& [source, at, to, kind] : met) {
    std::string from = sourceOf(input, source, at);
    if (from.empty()) continue;
    uint64_t place = index ? index->find(to).place : TREE_NO_PLACE;
    if (place != TREE_NO_PLACE && !statesFamilyLinkTo(input, place, from)) links.addBack(from, to, kind);
  }
  return links.size() - before;
}

void TreeBackLinks::addBack(const std::string& source, const std::string& target, int16_t kind) {
  if (source.empty() || target.empty()) return;  // a record without a key has no link back
  std::vector<Link>& back = links_[target];
  for (const Link& link : back)
    if (link.target == source) return;
  back.push_back({source, reverseLinkKind(kind)});
  ++count_;
}

const std::vector<TreeBackLinks::Link>* TreeBackLinks::of(const std::string& key) const {
  auto found = links_.find(key);
  return found == links_.end() ? nullptr : &found->second;
}

int16_t reverseLinkKind(int16_t kind) {
  switch (kind) {
    case TREE_LINK_HUSB:
    case TREE_LINK_WIFE: return TREE_LINK_FAMS;
    case TREE_LINK_CHIL: return TREE_LINK_FAMC;
    case TREE_LINK_FAMS: return TREE_LINK_HUSB;
    case TREE_LINK_FAMC: return TREE_LINK_CHIL;
    default: return kind;
  }
}

}  // namespace stirpex::trees
