// TreeGraph: the records of a GEDCOM file with the targets of their pointer
// lines, in memory, so that the tree report marks every tree in one sequential
// read of the file rather than a read of each record where the walk jumps. It
// is made only for a file in which each xref of the index begins a level-0
// line of its own, in file order, once, and no line is longer than a line
// buffer: there each record is the run of lines from its level-0 line to the
// next, as the walk reads it, and walking the graph marks the same trees with
// the same records as walking the file. For any other file, or one whose graph
// outgrows its budget, build() fails and the report walks the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GedStatusBox;
class GedXrefMap;
class TreeInput;

// Bytes a graph may take (its pointer targets, where each record's begin and the tree of
// each record): about 18 bytes a record with three pointer lines each.
constexpr size_t TREE_GRAPH_BUDGET = size_t(28) << 20;

// Receives a record of the graph that is no FAM record, as the walk lists it: its ordinal
// (its key and place are the map's) and the trimmed value of its first NAME line ("" without
// one).
using TreeGraphListing = std::function<void(uint32_t, const std::string&)>;

class TreeGraph {
 public:
  explicit TreeGraph(const GedXrefMap& map, size_t budget = TREE_GRAPH_BUDGET);
  ~TreeGraph();
  TreeGraph(const TreeGraph&) = delete;
  TreeGraph& operator=(const TreeGraph&) = delete;

  // Reads the input from its start to its end, handing each record that is no FAM record to
  // listing; false (the graph left empty) when the file is not one the graph can stand for.
  bool build(TreeInput& input, const TreeGraphListing& listing, GedStatusBox* status);
  // Marks the trees as the tree report's scan and walk mark them: each individual that no
  // earlier tree reached starts the next tree, in file order, and a tree takes every record it
  // reaches depth-first through the pointer lines in their order while fewer than
  // 2 x generations family links lie on the path. started(tree, ordinal) is told each tree as
  // it starts; missing(place) the line of the first pointer, within the limit, to no record.
  void walk(int16_t generations, const std::function<void(int32_t, uint32_t)>& started,
            const std::function<void(uint64_t)>& missing, GedStatusBox* status);
  // The tree of the record of ordinal after walk(), 0 when no tree reached it.
  int32_t tree(uint32_t ordinal) const { return trees_[ordinal]; }
  // Lets go of the pointer targets (the trees stay).
  void releaseEdges();

 private:
  class Builder;
  // An edge: the target's ordinal, or with kMissing the number of a missing target's line;
  // kFamily for a family link (CHIL, FAMS, FAMC, HUSB, WIFE).
  static constexpr uint32_t kFamily = 1u << 31;
  static constexpr uint32_t kMissing = 1u << 30;
  static constexpr uint32_t kTargetMask = kMissing - 1;
  // Where a record's edges begin, with kIndividual when its level-0 line's tag is INDI.
  static constexpr uint32_t kIndividual = 1u << 31;
  static constexpr uint32_t kBeginMask = kIndividual - 1;
  static constexpr uint32_t kChunkShift = 18;  // edges per chunk: 262144 (1 MiB)

  uint32_t edge(uint32_t i) const { return edges_[i >> kChunkShift][i & ((1u << kChunkShift) - 1)]; }
  uint32_t begin(uint32_t ordinal) const { return begins_[ordinal] & kBeginMask; }
  bool bytesFit(size_t more) const;
  void clear();

  const GedXrefMap& map_;
  size_t budget_;
  uint32_t records_ = 0;
  uint32_t edgeCount_ = 0;
  std::vector<std::unique_ptr<uint32_t[]>> edges_;
  std::vector<uint32_t> begins_;         // records_ + 1 entries
  std::vector<uint64_t> missingPlaces_;  // lines of pointers to missing records
  std::vector<int32_t> trees_;
};
