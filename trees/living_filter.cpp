/*
 * Decides what a split writes, keeping one state byte for each record key. The prepare method
 * fills the table in a fixed order: people are judged first, then the families that depend on
 * them, then the records that the remaining lines still point to. Afterwards writes and
 * forKeptLines only read those bytes, so they give meaningful answers only once prepare has run.
 * All the reading shares one input and its position, so the callbacks here just note keys, and
 * other records are read after the loop over a record has ended.
 */
#include "trees/living_filter.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_walk.h"
#include "trees/visited_set.h"

namespace stirpex::trees {

namespace {

// A record's state in the filter's table, one byte.
enum : uint8_t {
  // Needed because KIND_OTHER is 0: without this bit, a record classified as other would look the
  // same as a key that is not in the table.
  KNOWN = 0x01,       // classified
  // The kind is a two-bit number, so mask it and compare. Testing one bit fails, as KIND_DEPENDENT
  // (0x06) contains the bits of both KIND_INDI and KIND_FAM.
  KIND_MASK = 0x06,
  KIND_OTHER = 0x00,  // header, submitter and the like: written whole
  KIND_INDI = 0x02,
  KIND_FAM = 0x04,
  KIND_DEPENDENT = 0x06,  // source, note, media, repository: written while something points to it
  LIVING = 0x08,          // an individual: living
  DATED = 0x08,           // a family (the same bit): holds a date that shows its age
  DROP = 0x10,            // not written
  PRIVATE_FAMILY = 0x20,  // a family whose spouses are all living
  COLLECTED = 0x40,       // in the split's collection
  REACHED = 0x80,         // a dependent record that a line still written points to
};

enum Fate { KEEP = 0, DROP_LINE = 1, REPLACE = 2 };

// The length is compared first, so only the whole tag matches: a five-letter tag that starts with
// DATE is not DATE.
bool tagIs(const TreeLineFields& f, const char* tag) {
  return f.hasText && f.tagLen == std::strlen(tag) && std::memcmp(f.tag, tag, f.tagLen) == 0;
}

// The key a pointer line names, or "" for a line that is not one.
std::string pointerKey(const char* line) {
  const char* value = xrefLine(line);
  if (!value || emptyXrefKey(value)) return "";
  char key[TREE_LINE_SIZE];
  stripXref(key, value);
  return key;
}

// The line ending of a line: CR LF, LF, CR, or none.
const char* lineEnding(const char* line, size_t length) {
  // CR LF has to be tested before LF, which would match its last byte. An empty result tells
  // forKeptLines that the physical line goes on in a further piece.
  if (length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n') return "\r\n";
  if (length >= 1 && line[length - 1] == '\n') return "\n";
  if (length >= 1 && line[length - 1] == '\r') return "\r";
  return "";
}

// Calls each(line, place) for every line after the level-0 line of the record at place that
// begins a physical line; leaves the input at the record's end.
void forRecordLines(TreeInput& input, uint64_t place, const std::function<void(const char*, uint64_t)>& each) {
  char line[TREE_LINE_SIZE];
  input.seek(place);
  if (input.readLine(line) == 0) return;
  for (;;) {
    // The place is noted before the read, so that the level-0 line of the next record can be given
    // back by seeking to it.
    uint64_t at = input.tell();
    if (input.readLine(line) == 0) return;
    // Only the first piece of an overlong line is passed on. A later piece has no level or tag of
    // its own and could be mistaken for a line.
    if (input.piece()) continue;
    if (levelZeroLine(line)) {
      input.seek(at);
      return;
    }
    // The callback must leave the input where it is, because the next read goes on from there.
    // Callers that need other records collect their keys and look them up afterwards.
    each(line, at);
  }
}

}  // namespace

namespace {

// True when the tag is one of tags.
bool tagAmong(const TreeLineFields& f, std::initializer_list<const char*> tags) {
  for (const char* tag : tags)
    if (tagIs(f, tag)) return true;
  return false;
}

}  // namespace

GedDay livingToday() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become
  // January 2024.
  return GedDay{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// For one pointer and one file the text reads "1 pointer to a record left out of the new file was
// dropped."
std::string droppedPointersSummary(const TreeLivingCounts& counts, bool several) {
  uint32_t n = counts.droppedPointers;
  if (n == 0) return "";
  std::string text = std::to_string(n) + (n == 1 ? " pointer to a record" : " pointers to records");
  text += several ? " left out of their new file" : " left out of the new file";
  return text + (n == 1 ? " was dropped." : " were dropped.");
}

std::string livingSummary(Living mode, const TreeLivingCounts& counts) {
  char text[96];
  if (mode == Living::Private) {
    uint32_t n = counts.privatized;
    std::snprintf(text, sizeof text, "%u living %s made private.", n, n == 1 ? "person was" : "people were");
  } else if (mode == Living::Omit) {
    uint32_t n = counts.omitted;
    std::snprintf(text, sizeof text, "%u living %s left out.", n, n == 1 ? "person was" : "people were");
  } else {
    return "";
  }
  return text;
}

// The input, index and omit set are kept by reference or pointer, not copied, so they must outlive
// the filter.
TreeLivingFilter::TreeLivingFilter(Living mode, Details details, const GedDay& today, TreeInput& input,
                                   const index::XrefIndex* index, const TreePlaceSet* omit)
    : mode_(mode), details_(details), input_(input), index_(index), omit_(omit) {
  cutoff_ = dayYearsBefore(today, LIVING_YEARS);
}

TreeLivingFilter::~TreeLivingFilter() = default;

uint8_t TreeLivingFilter::state(const char* key) {
  auto it = states_.find(key);
  // Looks up without adding an entry. The 0 for an unknown key has neither DROP nor COLLECTED, so
  // writes says true for it and written says false.
  return it == states_.end() ? 0 : it->second;
}

// Replaces the whole byte, so a caller that changes one bit must start from the current state or
// lose the others.
void TreeLivingFilter::setState(const char* key, uint8_t value) { states_[key] = value; }

bool TreeLivingFilter::oldDate(const char* line) {
  std::optional<GedDay> latest = latestDate(trimmedValue(line));
  // A value without a usable date is never old, and a date exactly on the cutoff day is not old
  // either, as the comparison is strict.
  return latest && *latest < cutoff_;
}

bool TreeLivingFilter::familyHasOldDate(const char* key) {
  // The kind is compared along with the bit because 0x08 means LIVING on an individual: a FAMS
  // line that names a living person must not pass for a dated family.
  return (classify(key, TREE_NO_PLACE) & (KIND_MASK | DATED)) == (KIND_FAM | DATED);
}

bool TreeLivingFilter::living(uint64_t place) {
  bool dead = false;
  std::vector<std::string> families;
  forRecordLines(input_, place, [&](const char* line, uint64_t) {
    if (dead) return;
    TreeLineFields f = treeLineFields(line);
    // These tags and DATE count at any level of the record, so a date under any event can show the
    // person's age, not just the one under BIRT.
    if (tagIs(f, "DEAT") || tagIs(f, "BURI") || tagIs(f, "CREM")) dead = true;
    else if (tagIs(f, "DATE") && oldDate(line)) dead = true;
    else if (tagIs(f, "FAMS")) {
      std::string key = pointerKey(line);
      if (!key.empty()) families.push_back(key);
    }
  });
  // The families are read only now, since classify moves the input that the loop above was
  // reading. One old date is enough, and the remaining families are then not looked up.
  for (const std::string& family : families)
    if (!dead && familyHasOldDate(family.c_str())) dead = true;
  return !dead;
}

uint8_t TreeLivingFilter::classify(const char* key, uint64_t place) {
  uint8_t known = state(key);
  if (known & KNOWN) return known;
  // A key the index does not have either stays KIND_OTHER but is noted as known, so it is not
  // looked up again.
  if (place == TREE_NO_PLACE) place = indexOffset(index_, key);
  uint8_t value = KNOWN | KIND_OTHER;
  char line[TREE_LINE_SIZE];
  if (place != TREE_NO_PLACE) {
    input_.seek(place);
    if (input_.readLine(line) > 0) {
      TreeLineFields f = treeLineFields(line);
      if (tagIs(f, "INDI")) {
        value = KNOWN | KIND_INDI;
        // Noted before its families are read: a FAMS line that names a person (this one, say)
        // finds it known and no family.
        setState(key, static_cast<uint8_t>(value | (known & COLLECTED)));
        // In Keep mode LIVING is never set, which turns off both the reductions and the counts
        // that depend on it.
        if (mode_ != Living::Keep && living(place)) value |= LIVING;
      } else if (tagIs(f, "FAM")) {
        value = KNOWN | KIND_FAM;
        bool old = false;
        forRecordLines(input_, place, [&](const char* l, uint64_t) {
          if (!old && tagIs(treeLineFields(l), "DATE") && oldDate(l)) old = true;
        });
        if (old) value |= DATED;
      } else if (tagIs(f, "SOUR") || tagIs(f, "NOTE") || tagIs(f, "OBJE") || tagIs(f, "REPO")) {
        value = KNOWN | KIND_DEPENDENT;
      }
    }
  }
  setState(key, static_cast<uint8_t>(value | (known & COLLECTED)));
  return value;
}

void TreeLivingFilter::decideFamily(const char* key, uint64_t place) {
  std::vector<std::pair<std::string, bool>> members;  // key, and whether the walk kept the line
  std::vector<std::string> spouses;
  forRecordLines(input_, place, [&](const char* line, uint64_t at) {
    if (treeLineLevel(line) != 1) return;
    TreeLineFields f = treeLineFields(line);
    bool spouse = tagIs(f, "HUSB") || tagIs(f, "WIFE");
    if (!spouse && !tagIs(f, "CHIL")) return;
    std::string target = pointerKey(line);
    if (target.empty()) return;
    // A spouse is noted even when its line is in the omit set. A dead husband whose line is left
    // out thus still keeps the family from being reduced as all living.
    if (spouse) spouses.push_back(target);
    members.push_back({target, !omitsLine(omit_, at)});
  });
  // Stays true for a family that names no spouse, so such a family is reduced as well. A spouse
  // whose record is not found is not a living individual and makes it false.
  bool allLiving = true;
  for (const std::string& spouse : spouses)
    if ((classify(spouse.c_str(), TREE_NO_PLACE) & (KIND_MASK | LIVING)) != (KIND_INDI | LIVING)) allLiving = false;
  uint8_t value = state(key);
  if (allLiving) value |= PRIVATE_FAMILY;
  if (mode_ == Living::Omit) {
    bool left = false;
    // A member counts only if its line stays and its record is not dropped. With both spouses left
    // out and a dead child kept, the family stays for the child's sake.
    for (const auto& [member, kept] : members)
      if (kept && !(classify(member.c_str(), TREE_NO_PLACE) & DROP)) left = true;
    if (!left) value |= DROP;
  }
  setState(key, value);
}

void TreeLivingFilter::prepare(TreeVisitedSet& visited, const std::vector<std::string>& roots) {
  classifyCollected(visited);
  // Families, once every person's fate is known.
  if (mode_ != Living::Keep)
    visited.forEach([&](const char* key, int32_t, uint64_t place, bool) {
      if ((state(key) & KIND_MASK) != KIND_FAM) return;
      if (place == TREE_NO_PLACE) place = indexOffset(index_, key);
      if (place != TREE_NO_PLACE) decideFamily(key, place);
    });
  // Comes last because what is still pointed to depends on which lines fate keeps, and that
  // depends on the people and families decided above.
  if (details_ == Details::Minimal) keepMinimalRecords(visited, roots);
  else keepReachedDependents(visited, roots);
}

void TreeLivingFilter::keepMinimalRecords(TreeVisitedSet& visited, const std::vector<std::string>& roots) {
  std::vector<std::string> submitters;  // the header's, when the walk collected them
  forRecordLines(input_, 0, [&](const char* line, uint64_t) {
    if (treeLineLevel(line) != 1 || !tagIs(treeLineFields(line), "SUBM")) return;
    std::string target = pointerKey(line);
    if (!target.empty() && (state(target.c_str()) & COLLECTED)) submitters.push_back(target);
  });
  // Drops the submitters too; the last loop brings them back, so it has to run after this one.
  visited.forEach([&](const char* key, int32_t, uint64_t, bool) {
    uint8_t value = state(key);
    uint8_t kind = value & KIND_MASK;
    if (kind != KIND_INDI && kind != KIND_FAM) setState(key, value | DROP);
  });
  // A root that is no person or family is the submitter written with the header.
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    uint8_t kind = classify(root.c_str(), TREE_NO_PLACE) & KIND_MASK;
    if (kind != KIND_INDI && kind != KIND_FAM) submitters.push_back(root);
  }
  // COLLECTED is set as well, since written asks for it and a root may not be among the visited
  // records. A swept submitter goes from 0x51 to 0x41: DROP (0x10) is cleared, KNOWN and COLLECTED
  // stay.
  for (const std::string& key : submitters)
    setState(key.c_str(), static_cast<uint8_t>((classify(key.c_str(), TREE_NO_PLACE) | COLLECTED) & ~DROP));
}

void TreeLivingFilter::classifyCollected(TreeVisitedSet& visited) {
  visited.forEach([&](const char* key, int32_t, uint64_t place, bool) {
    uint8_t value = classify(key, place) | COLLECTED;
    bool livingPerson = (value & (KIND_MASK | LIVING)) == (KIND_INDI | LIVING);
    if (livingPerson && mode_ == Living::Omit) {
      value |= DROP;
      ++counts_.omitted;
    } else if (livingPerson) {
      ++counts_.privatized;
    }
    setState(key, value);
  });
}

void TreeLivingFilter::keepReachedDependents(TreeVisitedSet& visited, const std::vector<std::string>& roots) {
  std::vector<std::string> pending;  // reached, their own lines not yet followed
  // Runs while forKeptLines is reading, so it only changes states and the list and leaves the
  // input alone.
  auto reach = [&](const char* text, size_t) {
    std::string target = pointerKey(text);
    if (target.empty()) return;
    uint8_t value = state(target.c_str());
    // The REACHED test queues each record at most once, which ends the search when notes or
    // sources point to each other in a circle.
    if ((value & KIND_MASK) != KIND_DEPENDENT || !(value & COLLECTED) || (value & (REACHED | DROP))) return;
    setState(target.c_str(), value | REACHED);
    pending.push_back(target);
  };
  // What the header and the records written whatever points to them point to.
  forKeptLines("", 0, reach);
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    uint8_t value = classify(root.c_str(), TREE_NO_PLACE);
    // A dependent root needs no pointer to it: it is marked reached here and its own lines are
    // followed later.
    if ((value & KIND_MASK) == KIND_DEPENDENT) {
      if (!(value & REACHED)) {
        setState(root.c_str(), value | REACHED);
        pending.push_back(root);
      }
      continue;
    }
    uint64_t place = indexOffset(index_, root.c_str());
    if (place != TREE_NO_PLACE && !(value & DROP)) forKeptLines(root.c_str(), place, reach);
  }
  // What every other record written points to, then what those point to in turn.
  visited.forEach([&](const char* key, int32_t, uint64_t place, bool) {
    uint8_t value = state(key);
    if ((value & KIND_MASK) == KIND_DEPENDENT || (value & DROP)) return;
    if (place == TREE_NO_PLACE) place = indexOffset(index_, key);
    if (place != TREE_NO_PLACE) forKeptLines(key, place, reach);
  });
  // Follows chains: a person's line reaches a source, and the source's own line then reaches its
  // repository. The key is copied before the pop because reach adds to the same list.
  while (!pending.empty()) {
    std::string key = pending.back();
    pending.pop_back();
    uint64_t place = indexOffset(index_, key.c_str());
    if (place != TREE_NO_PLACE) forKeptLines(key.c_str(), place, reach);
  }
  // Marked only at the end: fate leaves out lines that point to a dropped record, so an earlier
  // DROP would hide the very pointers reach has to see.
  visited.forEach([&](const char* key, int32_t, uint64_t, bool) {
    uint8_t value = state(key);
    if ((value & KIND_MASK) == KIND_DEPENDENT && !(value & REACHED)) setState(key, value | DROP);
  });
}

bool TreeLivingFilter::writes(const char* key) { return !(state(key) & DROP); }

bool TreeLivingFilter::leavesOutPerson(const char* line) {
  std::string target = pointerKey(line);
  if (target.empty()) return false;
  uint8_t value = state(target.c_str());
  uint8_t kind = value & KIND_MASK;
  // Only people and families count, so a line dropped because its source or note is not written
  // does not add to the total.
  return (kind == KIND_INDI || kind == KIND_FAM) && !written(target.c_str());
}

bool TreeLivingFilter::written(const char* key) { return (state(key) & (COLLECTED | DROP)) == COLLECTED; }

int TreeLivingFilter::minimalFate(uint8_t recordState, const char* line, RecordLines* record) {
  uint8_t kind = recordState & KIND_MASK;
  if (kind != KIND_INDI && kind != KIND_FAM) return KEEP;  // the header and its submitter
  TreeLineFields f = treeLineFields(line);
  int level = treeLineLevel(line);
  if (level == 1) {
    // Kept for the level-2 lines that follow, whose fate depends on the tag they stand under.
    record->parent = f.hasText ? std::string(f.tag, f.tagLen) : "";
    if (kind == KIND_FAM) return tagAmong(f, {"HUSB", "WIFE", "CHIL", "MARR"}) ? KEEP : DROP_LINE;
    if (tagIs(f, "NAME")) {
      // This flag is separate from nameDone because fate calls this method first: with one shared
      // flag, a living person's first NAME would already look done and be dropped.
      if (record->firstNameMet) return DROP_LINE;
      record->firstNameMet = true;
      return KEEP;
    }
    return tagAmong(f, {"SEX", "BIRT", "CHR", "DEAT", "BURI", "FAMS", "FAMC"}) ? KEEP : DROP_LINE;
  }
  // A line met below level 1 belongs to kept lines: a dropped line goes with its own.
  if (tagIs(f, "CONC") || tagIs(f, "CONT")) return KEEP;
  // Keeps nothing deeper than level 2 but CONC and CONT, so a level-3 line under PLAC goes while
  // the PLAC line stays.
  if (level != 2) return DROP_LINE;
  if (record->parent == "NAME") return tagAmong(f, {"GIVN", "SURN"}) ? KEEP : DROP_LINE;
  bool event = record->parent == "BIRT" || record->parent == "CHR" || record->parent == "DEAT" ||
               record->parent == "BURI" || record->parent == "MARR";
  return event && tagAmong(f, {"DATE", "PLAC"}) ? KEEP : DROP_LINE;
}

int TreeLivingFilter::fate(uint8_t recordState, const char* line, RecordLines* record, std::string* text) {
  std::string target = pointerKey(line);
  bool minimal = details_ == Details::Minimal;
  // Minimal details keep a pointer only if its record is written. Otherwise only a record marked
  // DROP loses its pointers, and lines to uncollected records are left to the omit set.
  if (!target.empty() && (minimal ? !written(target.c_str()) : (state(target.c_str()) & DROP) != 0))
    return DROP_LINE;
  if (minimal && minimalFate(recordState, line, record) == DROP_LINE) return DROP_LINE;
  int level = treeLineLevel(line);
  TreeLineFields f = treeLineFields(line);
  if ((recordState & (KIND_MASK | LIVING)) == (KIND_INDI | LIVING)) {
    // Also removes what stood under the replaced NAME, such as GIVN and SURN, which would give the
    // real name away.
    if (level != 1) return DROP_LINE;
    if (tagIs(f, "SEX") || tagIs(f, "FAMS") || tagIs(f, "FAMC")) return KEEP;
    if (!tagIs(f, "NAME") || record->nameDone) return DROP_LINE;
    record->nameDone = true;
    // Copies the line up to the end of its tag, so "1 NAME Anna /Berg/" becomes "1 NAME Living //"
    // with its level unchanged.
    std::string prefix(line, static_cast<size_t>(f.tag + f.tagLen - line));
    *text = prefix + " " + LIVING_NAME;
    return REPLACE;
  }
  if ((recordState & KIND_MASK) == KIND_FAM && (recordState & PRIVATE_FAMILY)) {
    if (level == 1 && (tagIs(f, "HUSB") || tagIs(f, "WIFE") || tagIs(f, "CHIL"))) return KEEP;
    return DROP_LINE;
  }
  return KEEP;
}

void TreeLivingFilter::forKeptLines(const char* key, uint64_t place,
                                    const std::function<void(const char*, size_t)>& keep, uint32_t* dropped) {
  // The header has no key in the table, so it gets a plain state that neither the living nor the
  // family reduction applies to.
  uint8_t recordState = *key ? state(key) : static_cast<uint8_t>(KNOWN | KIND_OTHER);
  char line[TREE_LINE_SIZE];
  input_.seek(place);
  size_t length = input_.readLine(line);
  if (length == 0) return;
  // The level-0 line is passed on without asking fate; whether the record is written at all is for
  // the caller to ask through writes.
  keep(line, length);
  // Starts afresh on each call, so the pass made during prepare and the later writing pass judge
  // the first NAME alike.
  RecordLines record;
  for (;;) {
    // The set is asked by position, before the line is read. It is a loop because the line after a
    // skipped one may be in the set too.
    while (omitsLine(omit_, input_.tell())) {
      input_.skipRecordPart();
      if (dropped) ++*dropped;
    }
    uint64_t at = input_.tell();
    length = input_.readLine(line);
    if (length == 0) return;
    if (input_.piece()) {  // the rest of a kept line (dropped lines are passed over whole)
      keep(line, length);
      continue;
    }
    if (levelZeroLine(line)) {
      input_.seek(at);
      return;
    }
    std::string text;
    int what = fate(recordState, line, &record, &text);
    if (what == KEEP) keep(line, length);
    if (what == REPLACE) {
      // The new line ends as the physical line it replaces, whose rest is passed over.
      const char* ending = lineEnding(line, length);
      // If the NAME line filled the buffer, its ending is in a later piece. Reading stops at that
      // ending, at the end of the input, or at a line that is no piece, which is given back.
      while (!*ending) {
        uint64_t next = input_.tell();
        size_t got = input_.readLine(line);
        if (got == 0) break;
        if (!input_.piece()) {
          input_.seek(next);
          break;
        }
        ending = lineEnding(line, got);
      }
      text += ending;
      keep(text.c_str(), text.size());
    }
    if (what == DROP_LINE) {
      // Counts one for the pointer line itself; the lines under it are skipped below without being
      // looked at.
      if (dropped && leavesOutPerson(line)) ++*dropped;
      // Goes back to the start of the dropped line, so that the skip takes it whole, with its
      // further pieces and subordinate lines.
      input_.seek(at);
      input_.skipRecordPart();
    }
  }
}

}  // namespace stirpex::trees
