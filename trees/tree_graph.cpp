#include "trees/tree_graph.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/screen.h"
#include "index/xref_map.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"

namespace {

// Lines read, and pointers followed, between two ticks of the status box.
constexpr uint32_t kTickEvery = 8192;
// Pointer lines whose target is asked for ahead of its lookup.
constexpr uint32_t kLookAhead = 64;

}  // namespace

using namespace stirpex;

// One sequential read of the file into the graph: records as they begin, pointer lines as
// they come, each target looked up kLookAhead pointer lines later, so that the map's slot and
// then its record are fetched meanwhile.
class TreeGraph::Builder {
 public:
  Builder(TreeGraph& graph, TreeInput& input, const TreeGraphListing& listing, GedStatusBox* status)
      : g_(graph), map_(graph.map_), input_(input), listing_(listing), status_(status) {}

  bool run() {
    input_.seek(0);
    uint32_t lines = 0;
    while (true) {
      uint64_t at = input_.tell();
      size_t length = input_.readLine(line_);
      if (length == 0) break;
      if (input_.piece()) return false;  // a line cut in pieces: the walk reads it differently
      if (++lines % kTickEvery == 0) tick();
      bool first = false;
      if (levelZeroLine(line_)) {
        endRecord();
        if (!beginRecord(at)) return false;
        first = owned_;
      }
      if (!owned_) continue;
      if (!first && !named_ && !family_ && isTagInLine(line_, "NAME")) {
        named_ = true;
        name_ = trimmedValue(line_);
      }
      if (!hasAtSign(line_, length)) continue;
      int16_t kind = TREE_LINK_OTHER;
      const char* link = xrefLineKind(line_, &kind);
      if (!link) continue;
      if (!addEdge(link, kind != TREE_LINK_OTHER, at)) return false;
    }
    endRecord();
    while (pendingCount_ > 0)
      if (!resolveOldest()) return false;
    if (next_ != g_.records_) return false;  // some xref does not begin a level-0 line
    g_.begins_[g_.records_] = g_.edgeCount_;
    return true;
  }

 private:
  struct Pending {
    uint32_t edge;
    uint64_t place;  // of its line
    size_t length;
    uint64_t hash;   // of its key
    char key[TREE_LINE_SIZE];
  };

  // True when line[0, length) holds an "@": sixteen bytes at a time, in a buffer that has room
  // for the last sixteen past the line.
  static bool hasAtSign(const char* line, size_t length) {
#if defined(__SSE2__)
    const __m128i at = _mm_set1_epi8('@');
    for (size_t i = 0; i < length; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, at)));
      if (length - i < 16) mask &= (1u << (length - i)) - 1;
      if (mask) return true;
    }
    return false;
#else
    return std::memchr(line, '@', length) != nullptr;
#endif
  }

  void tick() {
    if (!status_) return;
    status_->progress(next_, 0);
    status_->tick();
  }

  // At a level-0 line that starts at at: the next record of the map begins here, or no record
  // does; false when the map's next record begins where no level-0 line does.
  bool beginRecord(uint64_t at) {
    owned_ = false;
    if (next_ >= g_.records_) return true;
    uint64_t place = map_.place(next_);
    if (place < at) return false;
    if (place > at) return true;
    if (!recordKey(line_, key_) || map_.key(next_) != key_) return false;
    uint32_t ordinal = next_++;
    TreeLineFields fields = treeLineFields(line_);
    g_.begins_[ordinal] = g_.edgeCount_ | (isTag(fields, "INDI") ? kIndividual : 0);
    owned_ = true;
    ordinal_ = ordinal;
    family_ = isTag(fields, "FAM");
    named_ = false;
    name_.clear();
    return true;
  }

  void endRecord() {
    if (owned_ && !family_) listing_(ordinal_, name_);
    owned_ = false;
  }

  bool addEdge(const char* link, bool family, uint64_t place) {
    if (g_.edgeCount_ == kBeginMask) return false;
    uint32_t index = g_.edgeCount_;
    if ((index >> kChunkShift) == g_.edges_.size()) {
      if (!g_.bytesFit(sizeof(uint32_t) << kChunkShift)) return false;
      g_.edges_.emplace_back(new uint32_t[size_t(1) << kChunkShift]);
    }
    ++g_.edgeCount_;
    set(index, family ? kFamily : 0);
    if (pendingCount_ == kLookAhead && !resolveOldest()) return false;
    Pending& p = pending_[(pendingFirst_ + pendingCount_++) % kLookAhead];
    p.length = stripXref(p.key, link);
    p.edge = index;
    p.place = place;
    p.hash = ged_xref_hash(p.key, p.length);
    if (p.length > 0) map_.prefetchHashed(p.hash);
    // Halfway to its lookup a line's slot is loaded: the record it names comes next.
    if (pendingCount_ > kLookAhead / 2) {
      const Pending& half = pending_[(pendingFirst_ + pendingCount_ - 1 - kLookAhead / 2) % kLookAhead];
      if (half.length > 0) map_.prefetchRecordHashed(half.hash);
    }
    return true;
  }

  // Looks up the target of the oldest pending pointer line.
  bool resolveOldest() {
    Pending& p = pending_[pendingFirst_];
    pendingFirst_ = (pendingFirst_ + 1) % kLookAhead;
    --pendingCount_;
    uint32_t target = p.length > 0 ? map_.findHashed(p.key, p.length, p.hash) : GED_XREF_NONE;
    if (target != GED_XREF_NONE) {
      set(p.edge, g_.edge(p.edge) | target);
      return true;
    }
    if (g_.missingPlaces_.size() >= kTargetMask || !g_.bytesFit(sizeof(uint64_t))) return false;
    set(p.edge, g_.edge(p.edge) | kMissing | static_cast<uint32_t>(g_.missingPlaces_.size()));
    g_.missingPlaces_.push_back(p.place);
    return true;
  }

  void set(uint32_t i, uint32_t value) {
    g_.edges_[i >> kChunkShift][i & ((1u << kChunkShift) - 1)] = value;
  }

  TreeGraph& g_;
  const GedXrefMap& map_;
  TreeInput& input_;
  const TreeGraphListing& listing_;
  GedStatusBox* status_;
  char line_[TREE_LINE_SIZE + 16] = {};  // room for hasAtSign's last look
  char key_[TREE_LINE_SIZE] = {};  // of the record being read
  uint32_t next_ = 0;              // ordinal of the next record to begin
  bool owned_ = false;             // the line read belongs to a record of the map
  uint32_t ordinal_ = 0;
  bool family_ = false;
  bool named_ = false;
  std::string name_;
  Pending pending_[kLookAhead];
  uint32_t pendingFirst_ = 0;
  uint32_t pendingCount_ = 0;
};

TreeGraph::TreeGraph(const GedXrefMap& map, size_t budget) : map_(map), budget_(budget) {}

TreeGraph::~TreeGraph() = default;

bool TreeGraph::bytesFit(size_t more) const {
  size_t held = edges_.size() * (sizeof(uint32_t) << kChunkShift) + missingPlaces_.size() * sizeof(uint64_t);
  // Where the records begin, and the tree of each to come.
  size_t perRecord = (size_t(records_) + 1) * sizeof(uint32_t) + size_t(records_) * sizeof(int32_t);
  return held + perRecord + more <= budget_;
}

void TreeGraph::clear() {
  releaseEdges();
  std::vector<uint32_t>().swap(begins_);
  records_ = 0;
}

void TreeGraph::releaseEdges() {
  edges_.clear();
  edgeCount_ = 0;
  std::vector<uint64_t>().swap(missingPlaces_);
}

bool TreeGraph::build(TreeInput& input, const TreeGraphListing& listing, GedStatusBox* status) {
  clear();
  // Duplicated or erased xrefs have records the walk reads in its own way.
  if (map_.ordinals() == 0 || map_.size() != map_.ordinals() || !map_.superseded().empty()) return false;
  records_ = map_.ordinals();
  if (!bytesFit(0)) {
    records_ = 0;
    return false;
  }
  begins_.assign(size_t(records_) + 1, 0);
  if (Builder(*this, input, listing, status).run()) return true;
  clear();
  return false;
}

void TreeGraph::walk(int16_t generations, const std::function<void(int32_t, uint32_t)>& started,
                     const std::function<void(uint64_t)>& missing, GedStatusBox* status) {
  trees_.assign(records_, 0);
  struct Frame {
    uint32_t next;         // its next edge
    uint32_t end;          // after its last edge
    bool familyLink;       // the edge followed last from it is a family link
  };
  std::vector<Frame> path;
  const int32_t limit = 2 * int32_t(generations);
  bool warned = false;
  uint32_t followed = 0;
  int32_t tree = 0;
  auto enter = [&](uint32_t ordinal) { path.push_back({begin(ordinal), begin(ordinal + 1), false}); };
  for (uint32_t root = 0; root < records_; ++root) {
    if (trees_[root] != 0 || !(begins_[root] & kIndividual)) continue;
    ++tree;
    started(tree, root);
    trees_[root] = tree;
    int32_t depth = 0;
    enter(root);
    while (!path.empty()) {
      Frame& frame = path.back();
      if (frame.next == frame.end) {
        path.pop_back();
        if (!path.empty() && path.back().familyLink) --depth;
        continue;
      }
      uint32_t e = edge(frame.next++);
      bool family = (e & kFamily) != 0;
      bool within = depth + (family ? 1 : 0) + 1 < limit;
      if (e & kMissing) {
        if (within && !warned) {
          warned = true;
          missing(missingPlaces_[e & kTargetMask]);
        }
        continue;
      }
      uint32_t target = e & kTargetMask;
      if (trees_[target] != 0 || !within) continue;
      trees_[target] = tree;
      frame.familyLink = family;
      if (family) ++depth;
      enter(target);
      if (status && ++followed % kTickEvery == 0) {
        status->progress(followed, 0);
        status->tick();
      }
    }
  }
}
