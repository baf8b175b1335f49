#include "trees/tree_graph.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/helper_thread.h"
#include "core/reporter.h"
#include "index/xref_map.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_walk.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

// Lines read, and pointers followed, between two ticks of the status box.
constexpr uint32_t kTickEvery = 8192;
// Pointer lines whose target is asked for ahead of its lookup.
constexpr uint32_t kLookAhead = 64;

}  // namespace

// One sequential read of the file into the graph: records as they begin, pointer lines as
// they come, each target looked up kLookAhead pointer lines later, so that the map's slot and
// then its record are fetched meanwhile.
class TreeGraph::Builder {
 public:
  Builder(TreeGraph& graph, Part& part, TreeInput& input, const TreeGraphListing& listing,
          core::Reporter* status, const std::atomic<bool>* stop)
      : g_(graph), part_(part), map_(graph.map_), input_(input), listing_(listing), status_(status),
        stop_(stop), next_(part.first) {}

  // Reads the part; false when the file needs the walk over it (or the part was stopped).
  bool run() {
    input_.seek(part_.start);
    uint32_t lines = 0;
    while (true) {
      uint64_t at = input_.tell();
      // The next part begins at a record's level-0 line: this one ends just before it.
      if (at >= part_.stop) {
        if (at != part_.stop) return false;
        break;
      }
      size_t length = input_.readLine(line_);
      if (length == 0) break;
      if (input_.piece()) return false;  // a line cut in pieces: the walk reads it differently
      if (++lines % kTickEvery == 0) {
        tick();
        if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
      }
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
    // Some xref of the part begins no level-0 line, or the part's input failed.
    return next_ == part_.end && !input_.failed();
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
  }

  // At a level-0 line that starts at at: the next record of the map begins here, or no record
  // does; false when the map's next record begins where no level-0 line does.
  bool beginRecord(uint64_t at) {
    owned_ = false;
    if (next_ >= part_.end) return true;
    uint64_t place = map_.place(next_);
    if (place < at) return false;
    if (place > at) return true;
    if (!recordKey(line_, key_) || map_.key(next_) != key_) return false;
    uint32_t ordinal = next_++;
    TreeLineFields fields = treeLineFields(line_);
    g_.begins_[ordinal] = part_.count | (isTag(fields, "INDI") ? kIndividual : 0);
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
    if (part_.count == kBeginMask) return false;
    uint32_t index = part_.count;
    if ((index >> kChunkShift) == part_.chunks.size()) {
      if (!g_.take(sizeof(uint32_t) << kChunkShift)) return false;
      part_.chunks.emplace_back(new (std::nothrow) uint32_t[size_t(1) << kChunkShift]);
      if (!part_.chunks.back()) return false;
    }
    ++part_.count;
    set(index, family ? kFamily : 0);
    if (pendingCount_ == kLookAhead && !resolveOldest()) return false;
    Pending& p = pending_[(pendingFirst_ + pendingCount_++) % kLookAhead];
    p.length = stripXref(p.key, link);
    p.edge = index;
    p.place = place;
    p.hash = xrefHash(p.key, p.length);
    if (p.length > 0) map_.prefetch(p.hash);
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
      set(p.edge, part_.edge(p.edge) | target);
      return true;
    }
    if (part_.missingPlaces.size() >= kTargetMask || !g_.take(sizeof(uint64_t))) return false;
    set(p.edge, part_.edge(p.edge) | kMissing | static_cast<uint32_t>(part_.missingPlaces.size()));
    part_.missingPlaces.push_back(p.place);
    return true;
  }

  void set(uint32_t i, uint32_t value) {
    part_.chunks[i >> kChunkShift][i & ((1u << kChunkShift) - 1)] = value;
  }

  TreeGraph& g_;
  Part& part_;
  const GedXrefMap& map_;
  TreeInput& input_;
  const TreeGraphListing& listing_;
  core::Reporter* status_;                  // null on a thread of its own
  const std::atomic<bool>* stop_;  // set when the part is to stop, or null
  char line_[TREE_LINE_SIZE + 16] = {};  // room for hasAtSign's last look
  char key_[TREE_LINE_SIZE] = {};  // of the record being read
  uint32_t next_;                  // ordinal of the next record to begin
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

bool TreeGraph::take(size_t more) {
  size_t held = held_.fetch_add(more) + more;
  if (held <= budget_) return true;
  held_.fetch_sub(more);
  return false;
}

void TreeGraph::clear() {
  releaseEdges();
  parts_.clear();
  records_ = 0;
  held_ = 0;
}

void TreeGraph::releaseEdges() {
  for (Part& part : parts_) {
    part.chunks.clear();
    std::vector<uint64_t>().swap(part.missingPlaces);
  }
  std::vector<uint32_t>().swap(begins_);
  back_.clear();
}

size_t TreeGraph::partsFor() const {
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  size_t parts = std::max<size_t>(1, map_.ordinals() / TREE_GRAPH_PART_RECORDS);
  return std::min({parts, threads, TREE_GRAPH_MAX_PARTS});
}

// Parts of about equal numbers of records, each from its first record's place; false when
// the places of their first records do not rise.
bool TreeGraph::splitInto(size_t count) {
  parts_.clear();
  parts_.resize(count);
  for (size_t k = 0; k < count; ++k) {
    Part& part = parts_[k];
    part.first = static_cast<uint32_t>(uint64_t(records_) * k / count);
    part.end = static_cast<uint32_t>(uint64_t(records_) * (k + 1) / count);
    part.start = k == 0 ? 0 : map_.place(part.first);
    part.stop = UINT64_MAX;
    if (k > 0) {
      if (part.first == parts_[k - 1].first || part.start <= parts_[k - 1].start) return false;
      parts_[k - 1].stop = part.start;
    }
  }
  return true;
}

bool TreeGraph::build(const std::vector<TreeGraphPart>& parts, core::Reporter* status) {
  clear();
  // Duplicated or erased xrefs have records the walk reads in its own way.
  if (parts.empty() || map_.ordinals() == 0 || map_.size() != map_.ordinals() || !map_.superseded().empty())
    return false;
  records_ = map_.ordinals();
  // Where the records begin, and the tree of each to come.
  bool built = take(size_t(records_) * (sizeof(uint32_t) + sizeof(int32_t))) && splitInto(parts.size());
  if (built) {
    begins_.assign(records_, 0);
    if (parts.size() == 1)
      built = Builder(*this, parts_[0], *parts[0].input, parts[0].listing, status, nullptr).run();
    else
      built = buildOnThreads(parts, status);
  }
  if (!built) clear();
  return built;
}

// Reads each part on a thread of its own; this thread turns the status box meanwhile, and
// when that ends the job, stops the parts and waits for them before it goes on.
bool TreeGraph::buildOnThreads(const std::vector<TreeGraphPart>& parts, core::Reporter* status) {
  std::atomic<bool> stop{false};
  std::vector<char> built(parts.size(), 0);
  auto read = [&](size_t k) {
    try {
      built[k] = Builder(*this, parts_[k], *parts[k].input, parts[k].listing, nullptr, &stop).run();
    } catch (...) {  // memory the part cannot have: the file is walked instead
    }
    if (!built[k]) stop = true;
  };
  // A part no thread could be had for counts as failed, and the file is walked.
  size_t started = core::runOnHelperThreads(parts.size(), read, [&] { if (status) status->tick(); }, &stop);
  if (started < parts.size()) return false;
  for (char b : built)
    if (!b) return false;
  return true;
}

void TreeGraph::roomForTree(int32_t tree) {
  if (tree <= UINT16_MAX || !trees_.empty()) return;
  trees_.assign(fewTrees_.begin(), fewTrees_.end());
  std::vector<uint16_t>().swap(fewTrees_);
}

const TreeGraph::Part& TreeGraph::partOf(uint32_t ordinal) const {
  size_t k = parts_.size() - 1;
  while (parts_[k].first > ordinal) --k;
  return parts_[k];
}

void TreeGraph::addBackLink(uint32_t from, uint32_t to) {
  std::vector<uint32_t>& back = back_[from];
  uint32_t edge = to | kFamily;
  for (uint32_t e : back)
    if (e == edge) return;
  back.push_back(edge);
}

void TreeGraph::walk(int32_t generations, const std::function<void(int32_t, uint32_t)>& started,
                     const std::function<void(uint64_t)>& missing, core::Reporter* status,
                     const std::function<void(uint32_t, uint32_t, bool)>& crossed) {
  std::vector<int32_t>().swap(trees_);
  fewTrees_.assign(records_, 0);
  struct Frame {
    const Part* part;
    uint32_t next;    // its next edge in its part
    uint32_t end;     // after its last edge
    bool familyLink;  // the edge followed last from it is a family link
    uint32_t ordinal;
    const std::vector<uint32_t>* back;  // its links back, or null
    uint32_t backNext;                  // the next of them
  };
  std::vector<Frame> path;
  const int32_t limit = generationLimit(generations);
  bool warned = false;
  uint32_t followed = 0;
  int32_t number = 0;  // of the tree being marked
  auto enter = [&](uint32_t ordinal) {
    const Part& part = partOf(ordinal);
    uint32_t end = ordinal + 1 < part.end ? begins_[ordinal + 1] & kBeginMask : part.count;
    const std::vector<uint32_t>* back = nullptr;
    if (!back_.empty()) {
      auto found = back_.find(ordinal);
      if (found != back_.end()) back = &found->second;
    }
    path.push_back({&part, begins_[ordinal] & kBeginMask, end, false, ordinal, back, 0});
  };
  for (uint32_t root = 0; root < records_; ++root) {
    if (tree(root) != 0 || !(begins_[root] & kIndividual)) continue;
    roomForTree(++number);
    started(number, root);
    setTree(root, number);
    int32_t depth = 0;
    enter(root);
    while (!path.empty()) {
      Frame& frame = path.back();
      uint32_t e;
      if (frame.next != frame.end) {
        e = frame.part->edge(frame.next++);
      } else if (frame.back && frame.backNext < frame.back->size()) {
        e = (*frame.back)[frame.backNext++];
      } else {
        path.pop_back();
        if (!path.empty() && path.back().familyLink) --depth;
        continue;
      }
      bool family = (e & kFamily) != 0;
      bool within = depth + (family ? 1 : 0) + 1 < limit;
      if (e & kMissing) {
        if (within && !warned) {
          warned = true;
          missing(frame.part->missingPlaces[e & kTargetMask]);
        }
        continue;
      }
      uint32_t target = e & kTargetMask;
      if (int32_t seen = tree(target); seen != 0) {
        if (crossed && seen != number) crossed(frame.ordinal, target, family);
        continue;
      }
      if (!within) continue;
      setTree(target, number);
      frame.familyLink = family;
      if (family) ++depth;
      enter(target);
      if (status && ++followed % kTickEvery == 0) {
        status->progress(followed, 0);
      }
    }
  }
}

}  // namespace stirpex::trees
