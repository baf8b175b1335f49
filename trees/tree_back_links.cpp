#include "trees/tree_back_links.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <tuple>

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

// A set of key hashes (xrefHash, mixed already) in one flat table, open addressing: looked up
// for nearly every line of a file, so it is kept small and cache-friendly.
class HashSet {
 public:
  explicit HashSet(size_t count) {
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, 0);
  }
  void insert(uint64_t hash) {
    uint64_t h = hash | 1;  // 0 marks an empty slot
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == h) return;
      if (slots_[i] == 0) return void(slots_[i] = h);
    }
  }
  bool contains(uint64_t hash) const {
    uint64_t h = hash | 1;
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == h) return true;
      if (slots_[i] == 0) return false;
    }
  }

 private:
  std::vector<uint64_t> slots_;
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
constexpr size_t kScanChunk = size_t(1) << 20;

// Feeds the lines of the file (one without volumes) that hold an "@" to scan, a chunk of
// bytes at a time: most lines hold none and are passed over by the search for the next one.
// (A level-0 line without one, such as the trailer, is not seen: sourceOf tells.)
void scanBytes(TreeInput& input, LinkScan& scan) {
  std::vector<char> chunk(kScanChunk + 1);
  size_t held = 0;      // bytes of chunk from the last read's unfinished line on
  uint64_t base = 0;    // the place of chunk[0]
  // Read straight from the file: the input's cache would only copy the bytes once more. (A
  // file changed meanwhile is told by the split's check when it ends.)
  uint64_t offset = 0;
  for (bool eof = false; !eof;) {
    size_t want = kScanChunk - held, got = 0;
    while (got < want) {
      ssize_t n = ::pread(input.descriptor(), chunk.data() + held + got, want - got, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) treeFail("Error reading file\n", "reading", input.path(), errno);
      if (n == 0) break;
      got += static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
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
      // The first line from at that holds an "@", or the rest of the lines.
      const char* mark = static_cast<const char*>(std::memchr(p + at, '@', whole - at));
      size_t stop = mark ? static_cast<size_t>(mark - p) : whole;
      size_t lineStart = stop;
      while (lineStart > at && !core::isLineEnd(p[lineStart - 1])) --lineStart;
      if (!mark) break;
      size_t lineEnd = stop;
      while (lineEnd < whole && !core::isLineEnd(p[lineEnd])) ++lineEnd;
      size_t length = lineEnd - lineStart;
      if (length > 0 && length < TREE_LINE_SIZE) scan.take(p + lineStart, length, base + lineStart);
      at = lineEnd + 1;
    }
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

}  // namespace

size_t addOneSidedLinksInto(TreeInput& input, const index::XrefIndex* index, TreeVisitedSet& visited,
                            TreeBackLinks& links) {
  // The hashes of the keys reached: most pointer lines lead elsewhere, and are passed at a
  // look into a set that the cache holds.
  HashSet reached(visited.size());
  visited.forEach([&](const char* key, int32_t, uint64_t, bool) { reached.insert(index::xrefHash(key, std::strlen(key))); });
  std::vector<MetLink> met;
  auto scan = std::make_unique<LinkScan>(LinkScan{index, visited, reached, met, TREE_NO_PLACE, {}, {}});
  if (index::volumeExists(input.path(), 0))
    scanLines(input, *scan);
  else
    scanBytes(input, *scan);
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
