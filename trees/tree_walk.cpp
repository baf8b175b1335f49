#include "trees/tree_walk.h"

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/charset.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/reporter.h"
#include "index/index_entry.h"
#include "index/xref_index.h"
#include "index/xref_map.h"
#include "trees/tree_input.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

std::string missingRecordText(const char* key, const std::string& gedFileName) {
  return std::string(TREE_MSG_SEEK_JUMP) + "no record " + decodeToUtf8(key, GedCharset::Utf8) + " in " +
         decodeToUtf8(gedFileName.c_str(), GedCharset::Utf8) + "\n";
}

bool omitsLine(const TreePlaceSet* omit, uint64_t place) { return omit && omit->contains(place); }

uint64_t indexOffset(const index::XrefIndex* index, const char* key) {
  return index ? index->find(key).place : GED_NO_PLACE;
}

void warnMissingRecord(TreeWalk& walk, const char* key) {
  if (walk.missing) return walk.missing(key);
  if (!walk.reporter || !walk.reporter->firstTime(TREE_MSG_SEEK_JUMP)) return;
  walk.reporter->notice(missingRecordText(key, walk.sourceName));
}

uint64_t jumpRecord(TreeWalk& walk, const char* xref) {
  char key[TREE_LINE_SIZE];
  stripXref(key, xref);
  uint64_t offset = indexOffset(walk.index, key);
  if (offset == TREE_NO_PLACE)
    warnMissingRecord(walk, key);
  else
    walk.input->seek(offset);
  return offset;
}

bool linkAllowed(const TreeWalk& walk, const char* line) { return linkKindAllowed(walk, evaluateXrefTag(line)); }

int32_t generationLimit(int32_t generations) {
  if (generations >= trees::GENERATIONS_ALL) return INT32_MAX;
  return 2 * generations;
}

bool linkKindAllowed(const TreeWalk& walk, int16_t kind) {
  if (walk.direction == Direction::All) return true;
  bool atStart = walk.depth == 0;
  bool direct = walk.spouses == trees::Spouses::Direct;
  if (walk.direction == Direction::Ancestors) {
    if (direct) return kind != TREE_LINK_FAMS && kind != TREE_LINK_CHIL;
    return !(kind == TREE_LINK_FAMS && atStart);
  }
  if (direct) return kind != TREE_LINK_FAMC && kind != TREE_LINK_HUSB && kind != TREE_LINK_WIFE;
  return !(kind == TREE_LINK_FAMC && atStart);
}

int16_t evaluateXref(const TreeWalk&, const char* line) { return evaluateXrefTag(line); }

bool isVisited(const char* xref, TreeVisitedSet* set) {
  char key[TREE_LINE_SIZE];
  stripXref(key, xref);
  return set->find(key) >= 0;
}

void markVisited(const char* xref, TreeVisitedSet* set, int32_t value, uint64_t offset) {
  char key[TREE_LINE_SIZE];
  stripXref(key, xref);
  if (!set->insert(key, value, offset)) throw core::Error("Insert error\n");
}

namespace {

// One record on the walk path.
struct WalkFrame {
  char ownXref[TREE_OWN_XREF_MAX + 1] = {};  // "@X@" of the record, or empty (header)
  uint32_t lineCount = 0;
  uint64_t afterLine = 0;   // where the record goes on after the followed pointer line
  bool familyLink = false;  // the followed pointer line added to the depth
  bool listed = false;      // the record is handed to the walk's listing when it ends
  bool family = false;      // its tag is FAM
  bool named = false;       // a NAME line was met
  uint64_t place = 0;       // of its level-0 line
  int32_t value = 0;        // its visit value
  uint32_t ordinal = TREE_ORDINAL_UNKNOWN;  // of the key the walk jumped to, when known
  std::string key;          // its key, kept when it is listed, or the walk has back links or
                            // tells cross links
  std::string name;         // value of the first NAME line after the level-0 line, trimmed
  const std::vector<TreeBackLinks::Link>* back = nullptr;  // its links back, or null
  size_t backNext = 0;      // the next of them to follow
};

// At a record's level-0 line read at offset: claims it for the walk's listing, unless it
// was claimed before (or there is no listing).
void beginListing(TreeWalk& walk, WalkFrame& frame, const char* line, uint64_t offset) {
  if (!walk.listing) return;
  char key[TREE_LINE_SIZE];
  if (!recordKey(line, key)) return;
  frame.value = walk.visited->claim(key, offset, frame.ordinal);
  if (frame.value < 0) return;
  frame.listed = true;
  frame.family = isTagInLine(line, "FAM");
  frame.place = offset;
  frame.key = key;
}

void noteName(WalkFrame& frame, const char* line) {
  if (frame.named || frame.family || !isTagInLine(line, "NAME")) return;
  frame.named = true;
  frame.name = trimmedValue(line);
}

void endListing(TreeWalk& walk, const WalkFrame& frame) {
  if (frame.listed) walk.listing(frame.key.c_str(), frame.value, frame.place, frame.family, frame.name);
}

void setOwnXref(WalkFrame& frame, const char* line) {
  const char* at = std::strchr(line, '@');
  frame.ownXref[0] = '\0';
  if (!at) return;
  const char* close = std::strchr(at + 1, '@');
  size_t n = close ? static_cast<size_t>(close - at) + 1 : std::strlen(at);
  if (n > TREE_OWN_XREF_MAX) n = TREE_OWN_XREF_MAX;
  std::memcpy(frame.ownXref, at, n);
  frame.ownXref[n] = '\0';
}

// The tag of a level-0 line of the usual form "0 @KEY@ TAG" (ending there or at a blank),
// its key copied into key; false for any other form.
bool plainRecordLine(const char* line, char* key, std::string_view* tag) {
  if (line[0] != '0' || line[1] != ' ' || line[2] != '@') return false;
  const char* close = std::strchr(line + 3, '@');
  if (!close || close == line + 3 || close[1] != ' ') return false;
  const char* start = close + 2;
  size_t n = std::strcspn(start, " \t\r\n");
  if (n == 0 || (start[n] != '\0' && start[n] != '\r' && start[n] != '\n')) return false;
  *tag = std::string_view(start, n);
  std::memcpy(key, line + 3, static_cast<size_t>(close - line - 3));
  key[close - line - 3] = '\0';
  return true;
}

// Tells the walk's metPerson of the record whose level-0 line is line, when it is a person.
void tellPerson(TreeWalk& walk, const char* line, uint32_t ordinal) {
  char key[TREE_LINE_SIZE];
  std::string_view tag;
  if (!plainRecordLine(line, key, &tag)) {
    TreeLineFields fields = treeLineFields(line);
    if (!fields.hasText || !recordKey(line, key)) return;
    tag = std::string_view(fields.tag, fields.tagLen);
  }
  bool individual = tag == "INDI";
  if (individual || tag == "FAM") walk.metPerson(key, ordinal, individual);
}

// Keeps the key and the links back of the record whose level-0 line is line, where the walk
// needs them.
void noteOwnKey(TreeWalk& walk, WalkFrame& frame, const char* line) {
  if (!walk.backLinks && !walk.crossLink) return;
  char key[TREE_LINE_SIZE];
  if (!recordKey(line, key)) return;
  frame.key = key;
  if (walk.backLinks) frame.back = walk.backLinks->of(frame.key);
}

// Adds the pointer line at lineStart to the omit set (TREE_NO_PLACE: a link back, no line).
void omitLine(TreeWalk& walk, uint64_t lineStart) {
  if (walk.omit && lineStart != TREE_NO_PLACE) walk.omit->insert(lineStart);
}

// True when the ordinal is one of the index's xref map.
bool knownOrdinal(uint32_t ordinal) { return ordinal != GED_XREF_NONE && ordinal != TREE_ORDINAL_UNKNOWN; }

// True when the record whose level-0 line is at place is an INDI or FAM record; the input
// stays where it was.
bool personAt(TreeInput& input, uint64_t place) {
  uint64_t at = input.tell();
  char line[TREE_LINE_SIZE];
  input.seek(place);
  bool person = false;
  if (input.readLine(line) > 0) {
    TreeLineFields fields = treeLineFields(line);
    person = isTag(fields, "INDI") || isTag(fields, "FAM");
  }
  input.seek(at);
  return person;
}

// True when the walk leaves the record of key at place alone (see TreeWalk::excluded): a
// person of another tree.
bool excludes(const TreeWalk& walk, const char* key, uint32_t ordinal, uint64_t place) {
  int32_t value = knownOrdinal(ordinal) ? walk.excluded->findMapped(ordinal) : walk.excluded->find(key, ordinal);
  return value >= 0 && value != walk.ownTree && personAt(*walk.input, place);
}

// Enters the record whose level-0 line is line into the walk's excluded set with its tree.
void claimRecord(TreeWalk& walk, const char* line, uint32_t ordinal) {
  if (knownOrdinal(ordinal)) {
    walk.excluded->insertMapped(ordinal, walk.ownTree);
    return;
  }
  char key[TREE_LINE_SIZE];
  if (recordKey(line, key)) walk.excluded->insert(key, walk.ownTree, UINT64_MAX, ordinal);
}

// What the walk does with a pointer line: follow it (offset of the target), or not.
enum class LinkStep { Stay, Omit, Follow };

// source: the key of the record the link is in, where the walk keeps it. lineStart: where the
// pointer line begins, TREE_NO_PLACE for a link back.
LinkStep judgeLink(TreeWalk& walk, const char* link, int16_t kind, const char* parentXref, uint64_t lineStart,
                   const std::string& source, bool* familyLink, uint64_t* target, uint32_t* targetOrdinal) {
  char key[TREE_LINE_SIZE];
  stripXref(key, link);
  bool keep = linkKindAllowed(walk, kind);
  uint32_t& ordinal = *targetOrdinal;
  const index::GedXrefMap* map = walk.index ? walk.index->map() : nullptr;
  ordinal = map ? map->find(key, std::strlen(key)) : GED_XREF_NONE;
  // A record visited already is told apart without the rest of the index (past its map, a
  // read of the disk): most links are met from both of their ends.
  if (keep) {
    if (int32_t seen = walk.visited->find(key, ordinal); seen >= 0) {
      if (walk.crossLink && seen != walk.visitValue) walk.crossLink(source.c_str(), key, kind);
      return LinkStep::Stay;
    }
  }
  index::XrefHit hit;
  if (ordinal != GED_XREF_NONE)
    hit = index::XrefHit{map->place(ordinal), ordinal};
  else if (walk.index)
    hit = walk.index->find(key);
  *target = hit.place;
  ordinal = hit.ordinal;
  if (!keep) {
    if (lineStart == TREE_NO_PLACE) return LinkStep::Stay;
    if (parentXref && sameXref(parentXref, link)) return LinkStep::Stay;
    // A pointer that names no record named nothing in the source either: it stays.
    if (*target == TREE_NO_PLACE) return LinkStep::Stay;
    omitLine(walk, lineStart);
    return LinkStep::Omit;
  }
  if (walk.excluded && *target != TREE_NO_PLACE && excludes(walk, key, ordinal, *target)) {
    omitLine(walk, lineStart);
    return LinkStep::Omit;
  }
  *familyLink = kind != TREE_LINK_OTHER;
  bool withinLimit = walk.depth + (*familyLink ? 1 : 0) + 1 < generationLimit(walk.generations);
  if (*target == TREE_NO_PLACE) {
    // where the walk would have jumped
    if (withinLimit && lineStart != TREE_NO_PLACE) warnMissingRecord(walk, key);
    return LinkStep::Stay;
  }
  if (!withinLimit) {
    omitLine(walk, lineStart);
    return LinkStep::Omit;
  }
  if (!walk.visited->insert(key, walk.visitValue, *target, ordinal)) throw core::Error("Insert error\n");
  return LinkStep::Follow;
}

// Shows the records collected so far and turns the spinner (where the user may stop the job).
void tickWalk(TreeWalk& walk) {
  if (walk.stop && walk.stop->load(std::memory_order_relaxed)) throw core::GedJobStopped{};
  if (walk.reporter) walk.reporter->progress(walk.visited ? walk.visited->size() : 0, 0);
}

// Judges the link of kind from the record on top of path (its pointer line at lineStart, or
// TREE_NO_PLACE for a link back); when it is followed, the record goes on at afterLine, its
// target is on top of path, the input there, and true.
bool follow(TreeWalk& walk, std::vector<WalkFrame>& path, const char* link, int16_t kind, const char* parentXref,
            uint64_t lineStart, uint64_t afterLine) {
  size_t top = path.size() - 1;
  const char* parent = top > 0 ? path[top - 1].ownXref : parentXref;
  if (parent && !*parent) parent = nullptr;
  bool familyLink = false;
  uint64_t target = 0;
  uint32_t ordinal = GED_XREF_NONE;
  if (judgeLink(walk, link, kind, parent, lineStart, path[top].key, &familyLink, &target, &ordinal) !=
      LinkStep::Follow)
    return false;
  path[top].afterLine = afterLine;
  path[top].familyLink = familyLink;
  if (familyLink) ++walk.depth;
  path.emplace_back();
  path.back().ordinal = ordinal;
  walk.input->seek(target);
  return true;
}

}  // namespace

void storeXrefs(TreeWalk& walk, const char* parentXref) {
  if (!walk.input || !walk.input->ok()) throw core::Error("Bad file pointer in storeXrefs()\n");
  TreeInput& input = *walk.input;
  std::vector<WalkFrame> path(1);
  tickWalk(walk);
  while (!path.empty()) {
    size_t top = path.size() - 1;
    uint64_t lineStart = input.tell();
    size_t length = input.readLine(walk.line.get());
    // A piece of a long physical line is copied with it but is no line of its own.
    bool piece = input.piece();
    bool ended = length == 0 || (path[top].lineCount > 0 && !piece && levelZeroLine(walk.line.get()));
    const char* link = nullptr;
    int16_t kind = TREE_LINK_OTHER;
    uint64_t linkLine = lineStart;  // where the pointer line begins (TREE_NO_PLACE: a link back)
    uint64_t resume = 0;            // where the record goes on after the link
    if (ended) {
      input.seek(lineStart);
      // Its links back, each as a pointer line after its own; the line that ended it is read
      // again after each.
      WalkFrame& frame = path[top];
      if (!frame.back || frame.backNext == frame.back->size()) {
        endListing(walk, path.back());
        path.pop_back();
        if (path.empty()) break;
        if (path.back().familyLink) --walk.depth;
        input.seek(path.back().afterLine);
        continue;
      }
      const TreeBackLinks::Link& back = (*frame.back)[frame.backNext++];
      link = back.target.c_str();
      kind = back.kind;
      linkLine = TREE_NO_PLACE;
      resume = lineStart;
    } else {
      if (path[top].lineCount == 0 && !piece && levelZeroLine(walk.line.get())) {
        setOwnXref(path[top], walk.line.get());
        if (walk.backLinks || walk.crossLink) noteOwnKey(walk, path[top], walk.line.get());
        beginListing(walk, path[top], walk.line.get(), lineStart);
        if (walk.excluded) claimRecord(walk, walk.line.get(), path[top].ordinal);
        if (walk.metPerson) tellPerson(walk, walk.line.get(), path[top].ordinal);
      } else if (path[top].listed && !piece) {
        noteName(path[top], walk.line.get());
      }
      resume = input.tell();
      ++path[top].lineCount;
      if (piece) continue;
      // A pointer line has an "@"; most lines have none and need no further look.
      if (!std::memchr(walk.line.get(), '@', length)) continue;
      link = xrefLineKind(walk.line.get(), &kind);
      if (!link) continue;
    }
    if (follow(walk, path, link, kind, parentXref, linkLine, resume)) tickWalk(walk);
  }
}

}  // namespace stirpex::trees
