// trees/ is the family-tree engine: the tree walk (here), one split, the tree
// report with its external sort, split all, and the requests these jobs take
// (requests.h). It uses core/ and index/.
//
// The tree walk (module ged_to_tree): depth-first over pointer lines in file
// order from a record, collecting every record it may reach into a visited
// set. Used for one split and, with a tree number as visit value, to mark the
// trees of the tree report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "trees/place_set.h"
#include "trees/tree_back_links.h"
#include "trees/requests.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/visited_set.h"

namespace stirpex::index {
class XrefIndex;
}

namespace stirpex::core {
class Reporter;
}

namespace stirpex::trees {

class TreeInput;

// True when the pointer line at place is in the omit set (null: none is).
bool omitsLine(const TreePlaceSet* omit, uint64_t place);

inline constexpr char TREE_MSG_SEEK_JUMP[] = "Seek error in jumpRecord\n";
// The missing-record warning with what is missing where: "...\nno record I99 in FAMILY.GED\n".
std::string missingRecordText(const char* key, const std::string& gedFileName);

// Receives a record that a walk read from its indexed level-0 line and claimed in the visited
// set: key, visit value, place, whether its tag is FAM, and the trimmed value of its first
// NAME line ("" without one).
using TreeListing = std::function<void(const char*, int32_t, uint64_t, bool, const std::string&)>;

struct TreeWalk {
  TreePlaceSet* omit = nullptr;    // places of pointer lines to drop, or null
  // The line last read (TREE_LINE_SIZE bytes, unset until then).
  std::unique_ptr<char[]> line = std::make_unique_for_overwrite<char[]>(TREE_LINE_SIZE);
  TreeInput* input = nullptr;
  const index::XrefIndex* index = nullptr;           // xref key -> record offset
  TreeVisitedSet* visited = nullptr;
  int32_t visitValue = 0;
  core::Reporter* reporter = nullptr;           // what the walk says and ticks; null: quiet
  int32_t generations = 0;  // stirpex::trees::GENERATIONS_ALL or more: every generation
  int32_t depth = 0;        // family links on the current path
  Direction direction = Direction::All;
  Spouses spouses = Spouses::All;
  std::string sourceName;       // the GEDCOM file as the user named it, for messages
  TreeListing listing;          // the tree report's: records as they are walked, or empty
  // The records of the trees walked before (split all: written), each with its tree's number,
  // or null. The walk leaves the people (INDI and FAM records) among them alone, their pointer
  // lines dropped, and enters each record it takes with ownTree, its own tree's number.
  TreeVisitedSet* excluded = nullptr;
  int32_t ownTree = -1;
  // Told the key of each INDI (true) or FAM (false) record the walk enters, with its ordinal
  // in the index's xref map when known (TREE_ORDINAL_UNKNOWN when not), or empty.
  std::function<void(const char*, uint32_t, bool)> metPerson;
  // Links each record has back from the other side of a one-sided family link, followed
  // after its own pointer lines, or null.
  const TreeBackLinks* backLinks = nullptr;
  // Told each link (source key, "" where the walk keeps none, target key, kind) to a record
  // already visited with another visit value (the tree report: a record of a tree marked
  // before), or empty.
  std::function<void(const char*, const char*, int16_t)> crossLink;
  // Told the key of each missing record met, in place of the warning, or empty.
  std::function<void(const char*)> missing;
  // When given and set, the walk ends with core::GedJobStopped (a walk on a thread of its
  // own, which has no reporter to stop it).
  const std::atomic<bool>* stop = nullptr;
};

// Walks the record at the input's position and every record it may reach; the input
// ends at the level-0 line after the record. parentXref: "@X@" of the entering record.
void storeXrefs(TreeWalk& walk, const char* parentXref);
// Place of the record of xref (see treePlace) or TREE_NO_PLACE; positions the input there
// when found, else shows the missing-record warning (once per operation) and leaves it.
uint64_t jumpRecord(TreeWalk& walk, const char* xref);
// Place of the record with this key, in the volume the index gives, or TREE_NO_PLACE.
uint64_t indexOffset(const index::XrefIndex* index, const char* key);
// The most family links a path of a walk of generations may hold, plus one.
int32_t generationLimit(int32_t generations);
// True when the pointer line may be followed under the walk's direction and spouses.
bool linkAllowed(const TreeWalk& walk, const char* line);
// The same for a pointer line of link kind kind (TreeLinkKind).
bool linkKindAllowed(const TreeWalk& walk, int16_t kind);
// Link kind of the line (TreeLinkKind).
int16_t evaluateXref(const TreeWalk& walk, const char* line);
// True when the key of xref is in the set.
bool isVisited(const char* xref, TreeVisitedSet* set);
// Inserts the key of xref with value (and its record's offset); "Insert error\n" (fatal)
// when it is not new.
void markVisited(const char* xref, TreeVisitedSet* set, int32_t value,
                 uint64_t offset = UINT64_MAX);
// Shows the missing-record warning for key unless the running operation has shown it already.
void warnMissingRecord(TreeWalk& walk, const char* key);

}  // namespace stirpex::trees
