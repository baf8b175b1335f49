// The family links a file states from one side only: a person's FAMS or FAMC line
// to a family that has no HUSB, WIFE or CHIL line back to the person, or the other
// way round. A family link counts from either side, so the walks follow each such
// link back as if the other side stated it too (a link of the kind that side would
// have: FAMS for HUSB and WIFE, FAMC for CHIL, and back). The tree report finds
// them as it marks the trees (a family link into a tree marked before is one) and
// hands them to split all, so that both put a person in the same tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace stirpex::index {
class XrefIndex;
}

namespace stirpex::trees {

class TreeInput;
class TreeVisitedSet;

class TreeBackLinks {
 public:
  // A link the walk follows from a record, after the record's own pointer lines.
  struct Link {
    std::string target;  // key of the record it leads to
    int16_t kind;        // its link kind (TreeLinkKind), as the record would state it
  };

  // For the family link of kind from source to target, the link back from target to source
  // (once, however often it is added).
  void addBack(const std::string& source, const std::string& target, int16_t kind);
  // The links back from the record of key, in the order they were added; null for none.
  const std::vector<Link>* of(const std::string& key) const;
  bool empty() const { return links_.empty(); }
  // Whether a pointer of some tree leads to a record of a tree marked before it (a source both
  // cite, say): only then must split all keep one tree's walk from another's people.
  bool treesTouch() const { return touch_; }
  void setTreesTouch(bool touch) { touch_ = touch; }
  // Links back, over all records.
  size_t size() const { return count_; }

 private:
  std::unordered_map<std::string, std::vector<Link>> links_;
  size_t count_ = 0;
  bool touch_ = true;  // until a list of trees says otherwise
};

// The kind of the link that states kind from the other side: FAMS for HUSB and WIFE, FAMC for
// CHIL, HUSB for FAMS, CHIL for FAMC; TREE_LINK_OTHER stays.
int16_t reverseLinkKind(int16_t kind);

// Adds to links the link back of every family link that a record outside visited states to a
// record in it, where that record states no family link back (one read of the file, then of
// each such record); the links added. A walk that follows them back reaches what the list of
// trees puts in its tree.
size_t addOneSidedLinksInto(TreeInput& input, const index::XrefIndex* index, TreeVisitedSet& visited,
                            TreeBackLinks& links);

}  // namespace stirpex::trees
