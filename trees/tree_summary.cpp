#include "trees/tree_summary.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/helper_thread.h"
#include "core/reporter.h"
#include "index/ged_file.h"
#include "index/volumes.h"
#include "index/xref_index.h"
#include "index/xref_map.h"
#include "trees/ged_date.h"
#include "trees/tree_input.h"
#include "trees/tree_line.h"
#include "trees/tree_report.h"

namespace stirpex::trees {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
// Lines read between two turns of the status box's spinner.
constexpr uint32_t kTickLines = 1 << 14;
// Pages of the input for one read from start to end.
constexpr size_t kReadPages = 2 * TREE_INPUT_READ_PAGES;
constexpr char kStatusText[] = "Please wait...summing up the trees";

// The surname of a NAME value: the text between its first two slashes, blanks trimmed.
std::string_view surnameOf(std::string_view name) {
  size_t open = name.find('/');
  if (open == std::string_view::npos) return {};
  size_t close = name.find('/', open + 1);
  std::string_view s = name.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The year a DATE value names first, or 0.
int yearOfDate(const std::string& value) {
  std::string year = dateYear(value);
  return year.empty() ? 0 : std::atoi(year.c_str());
}

}  // namespace

size_t treeSizeClass(uint64_t people) {
  size_t k = 0;
  for (uint64_t bound = 10; people >= bound && k < 19; bound *= 10) ++k;
  return k;
}

std::string treeSizeClassText(const TreeSizeClass& sizes) {
  return std::to_string(sizes.from) + "-" + std::to_string(sizes.from * 10 - 1);
}

std::string treeSizeBar(uint64_t value, uint64_t most, size_t width) {
  static const char* const kEighths[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  if (value == 0 || most == 0) return "";
  uint64_t eighths = (value * width * 8 + most / 2) / most;
  eighths = std::max<uint64_t>(eighths, 1);
  std::string bar;
  for (uint64_t i = 0; i < eighths / 8; ++i) bar += "█";
  return bar + kEighths[eighths % 8];
}

std::string treeYearsText(const TreeSummaryRow& row) {
  if (row.firstYear == 0) return "";
  if (row.firstYear == row.lastYear) return std::to_string(row.firstYear);
  return std::to_string(row.firstYear) + "-" + std::to_string(row.lastYear);
}

std::string treeSurnamesText(const TreeSummaryRow& row) {
  std::string out;
  for (const std::string& s : row.surnames) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Every record by a dense id: its xref map ordinal, or an id past the map for a key the map
// has not; per id its tree, its kind and its links up (a person's families as a child, a
// family's parents): the first two beside it, any further ones in moreUp.
struct TreeSummaryCollector::Ids {
  const index::GedXrefMap* map;
  std::unordered_map<std::string, uint32_t> extra;  // keys past the map
  std::vector<int32_t> tree;                        // 0: in no tree
  std::vector<uint32_t> up;                         // kNone: no link up
  std::vector<uint8_t> kind;                        // kPerson, kFamily or 0
  std::vector<std::pair<uint32_t, uint32_t>> moreUp;

  // Links up kept beside each record; further ones go to moreUp.
  static constexpr size_t kUpSlots = 2;
  static constexpr uint8_t kPerson = 1;
  static constexpr uint8_t kFamily = 2;

  explicit Ids(const index::XrefIndex& index) : map(index.map()) {}
  // Makes the slots of the map's records, when not made yet.
  void make() {
    if (tree.empty() && map) tree.assign(map->ordinals(), 0);
  }
  // The id of key, or kNone.
  uint32_t find(std::string_view key) const {
    if (map) {
      uint32_t ordinal = map->find(key.data(), key.size());
      if (ordinal != index::GED_XREF_NONE) return ordinal;
    }
    auto at = extra.find(std::string(key));
    return at == extra.end() ? kNone : at->second;
  }
  // The id of key, a new one when it has none yet.
  uint32_t of(std::string_view key) {
    if (map) {
      uint32_t ordinal = map->find(key.data(), key.size());
      if (ordinal != index::GED_XREF_NONE) return ordinal;
    }
    auto [at, added] = extra.try_emplace(std::string(key), static_cast<uint32_t>(tree.size()));
    if (added) {
      tree.push_back(0);
      if (!up.empty()) up.insert(up.end(), kUpSlots, kNone), kind.push_back(0);
    }
    return at->second;
  }
};

TreeSummaryCollector::TreeSummaryCollector(const index::XrefIndex& index) : ids_(std::make_unique<Ids>(index)) {}
TreeSummaryCollector::~TreeSummaryCollector() = default;

void TreeSummaryCollector::restart() {
  std::fill(ids_->tree.begin(), ids_->tree.end(), 0);  // made at the first record listed
  trees_ = 0;
}

void TreeSummaryCollector::listed(int32_t tree, const char* key) {
  ids_->make();
  ids_->tree[ids_->of(key)] = tree;
  trees_ = std::max(trees_, tree);
}

namespace {

// Parts the file is read in at most, and the fewest records a part is worth.
constexpr size_t kMaxParts = 4;
constexpr uint32_t kPartRecords = 10000;

// What every part of the read writes: each record's own slots only by the part that reads
// it; the years and first person of each tree as the least and most any part found.
struct Shared {
  std::vector<int32_t> firstYear;   // 0 none
  std::vector<int32_t> lastYear;
  std::vector<uint64_t> firstPlace;  // TREE_NO_PLACE none
  std::atomic<bool> stop{false};
};

void lowerTo(int32_t& slot, int32_t value) {
  std::atomic_ref<int32_t> a(slot);
  int32_t now = a.load(std::memory_order_relaxed);
  while ((now == 0 || value < now) && !a.compare_exchange_weak(now, value, std::memory_order_relaxed)) {
  }
}
void raiseTo(int32_t& slot, int32_t value) {
  std::atomic_ref<int32_t> a(slot);
  int32_t now = a.load(std::memory_order_relaxed);
  while (value > now && !a.compare_exchange_weak(now, value, std::memory_order_relaxed)) {
  }
}
void lowerPlace(uint64_t& slot, uint64_t value) {
  std::atomic_ref<uint64_t> a(slot);
  uint64_t now = a.load(std::memory_order_relaxed);
  while (value < now && !a.compare_exchange_weak(now, value, std::memory_order_relaxed)) {
  }
}

// What one part of the read finds beside the shared slots: links up past a record's first,
// and surnames counted by tree.
struct PartFound {
  std::vector<std::pair<uint32_t, uint32_t>> moreUp;
  std::unordered_map<std::string, uint32_t> surnameIds;
  std::vector<std::string> surnames;
  std::unordered_map<uint64_t, uint32_t> counts;  // tree << 32 | surname id -> people
};

// The record being read.
struct RecordAt {
  uint32_t id = kNone;
  uint8_t kind = 0;
  int32_t tree = 0;
  int32_t firstYear = 0;
  int32_t lastYear = 0;
  bool named = false;
};

// Reads the records from place begin to place end (TREE_NO_PLACE: the file's end) into the
// ids, shared and found; keys missing from the ids are given new ones only when add.
void readPart(TreeSummaryCollector::Ids& ids, Shared& shared, PartFound& found, TreeInput& input, uint64_t begin,
              uint64_t end, bool add, core::Reporter* reporter) {
  using Ids = TreeSummaryCollector::Ids;
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  RecordAt record;
  auto treeOf = [&](uint32_t id) { return std::atomic_ref<int32_t>(ids.tree[id]).load(std::memory_order_relaxed); };
  auto idOf = [&](std::string_view k) { return add ? ids.of(k) : ids.find(k); };
  auto endRecord = [&] {
    if (record.id == kNone) return;
    if (record.kind == Ids::kFamily && record.tree > 0 && treeOf(record.id) == 0)
      std::atomic_ref<int32_t>(ids.tree[record.id]).store(record.tree, std::memory_order_relaxed);
    if (record.tree > 0 && record.firstYear) {
      lowerTo(shared.firstYear[record.tree], record.firstYear);
      raiseTo(shared.lastYear[record.tree], record.lastYear);
    }
    record = RecordAt{};
  };
  input.seek(begin);
  uint32_t lines = 0;
  while (true) {
    uint64_t at = input.tell();
    if (at >= end || input.readLine(line) == 0) break;
    if (++lines % kTickLines == 0) {
      if (reporter) reporter->tick();
      if (shared.stop.load(std::memory_order_relaxed)) return;
    }
    if (input.piece()) continue;
    TreeLineFields f = treeLineFields(line);
    if (!f.hasText) continue;
    if (levelZeroLine(line)) {
      endRecord();
      if (!recordKey(line, key)) continue;
      record.id = idOf(key);
      if (record.id == kNone) continue;
      if (isTag(f, "INDI")) record.kind = Ids::kPerson;
      else if (isTag(f, "FAM")) record.kind = Ids::kFamily;
      ids.kind[record.id] = record.kind;
      record.tree = treeOf(record.id);
      if (record.kind == Ids::kPerson && record.tree > 0) lowerPlace(shared.firstPlace[record.tree], at);
      continue;
    }
    if (record.id == kNone) continue;
    if (isTag(f, "DATE")) {
      int y = yearOfDate(trimmedValue(line));
      if (y > 0) {
        if (!record.firstYear || y < record.firstYear) record.firstYear = y;
        record.lastYear = std::max(record.lastYear, y);
      }
      continue;
    }
    if (record.kind == Ids::kPerson && !record.named && isTag(f, "NAME")) {
      record.named = true;
      std::string name = trimmedValue(line);
      std::string_view surname = surnameOf(name);
      if (record.tree > 0 && !surname.empty()) {
        auto [it, added] = found.surnameIds.try_emplace(std::string(surname), static_cast<uint32_t>(found.surnames.size()));
        if (added) found.surnames.emplace_back(surname);
        ++found.counts[static_cast<uint64_t>(record.tree) << 32 | it->second];
      }
      continue;
    }
    if (f.tagLen != 4 || !record.kind) continue;
    int16_t linkKind = TREE_LINK_OTHER;
    const char* target = xrefLineKind(line, &linkKind);
    if (!target || linkKind == TREE_LINK_OTHER || emptyXrefKey(target)) continue;
    stripXref(key, target);
    uint32_t other = idOf(key);
    if (other == kNone) continue;
    uint32_t self = record.id;
    bool family = record.kind == Ids::kFamily;
    // A family takes the tree of the first member it names.
    if (family && record.tree == 0) record.tree = treeOf(other);
    // A link stated from both sides is taken once.
    auto linkUp = [&](uint32_t id, uint32_t target) {
      for (size_t k = 0; k < Ids::kUpSlots; ++k) {
        std::atomic_ref<uint32_t> slot(ids.up[id * Ids::kUpSlots + k]);
        uint32_t now = slot.load(std::memory_order_relaxed);
        if (now == kNone && slot.compare_exchange_strong(now, target, std::memory_order_relaxed)) return;
        if (now == target) return;
      }
      found.moreUp.emplace_back(id, target);
    };
    switch (linkKind) {
      case TREE_LINK_FAMC: if (!family) linkUp(self, other); break;
      case TREE_LINK_HUSB:
      case TREE_LINK_WIFE: if (family) linkUp(self, other); break;
      case TREE_LINK_FAMS: if (!family) linkUp(other, self); break;
      case TREE_LINK_CHIL: if (family) linkUp(other, self); break;
      default: break;
    }
  }
  endRecord();
}

// Where each part of the read begins: the places of records of equal shares of the map's
// ordinals, rising; one part from the start when the file cannot be parted so.
std::vector<uint64_t> partStarts(const index::XrefIndex& index, TreeInput& input, bool volumes) {
  const index::GedXrefMap* map = index.map();
  std::vector<uint64_t> starts{0};
  if (volumes || !index.allMapped() || !map->superseded().empty() || map->ordinals() != map->size()) return starts;
  size_t threads = std::max(1u, std::thread::hardware_concurrency());
  size_t count = std::min({kMaxParts, threads, std::max<size_t>(1, map->ordinals() / kPartRecords)});
  for (size_t k = 1; k < count; ++k) {
    uint64_t place = input.lineStart(map->place(static_cast<uint32_t>(uint64_t(map->ordinals()) * k / count)));
    if (place <= starts.back()) return {0};
    starts.push_back(place);
  }
  return starts;
}

// What is counted of each tree once the file is read.
struct TreeTotals {
  uint64_t people = 0;
  uint64_t families = 0;
  uint32_t generations = 0;
  std::vector<std::string> surnames;
  std::string firstXref;
  std::string firstName;
};

// The most frequent surnames of each tree, from what every part counted: most people first,
// ties by the surname.
void countSurnames(std::vector<PartFound>& found, std::vector<TreeTotals>& totals) {
  std::unordered_map<std::string, uint32_t> ids;
  std::vector<const std::string*> names;
  std::unordered_map<uint64_t, uint64_t> counts;
  for (PartFound& part : found) {
    std::vector<uint32_t> global(part.surnames.size());
    for (size_t i = 0; i < part.surnames.size(); ++i) {
      auto [it, added] = ids.try_emplace(part.surnames[i], static_cast<uint32_t>(names.size()));
      if (added) names.push_back(&it->first);
      global[i] = it->second;
    }
    for (const auto& [key, n] : part.counts) counts[(key >> 32) << 32 | global[static_cast<uint32_t>(key)]] += n;
  }
  struct Count {
    int32_t tree;
    uint64_t people;
    uint32_t surname;
  };
  std::vector<Count> all;
  all.reserve(counts.size());
  for (const auto& [key, n] : counts) all.push_back({static_cast<int32_t>(key >> 32), n, static_cast<uint32_t>(key)});
  std::sort(all.begin(), all.end(), [&](const Count& a, const Count& b) {
    if (a.tree != b.tree) return a.tree < b.tree;
    if (a.people != b.people) return a.people > b.people;
    return *names[a.surname] < *names[b.surname];
  });
  for (const Count& c : all) {
    std::vector<std::string>& top = totals[c.tree].surnames;
    if (top.size() < TREE_SUMMARY_SURNAMES) top.push_back(*names[c.surname]);
  }
}

// The xref and first NAME of each tree's first person, read at its place.
void firstPeople(const index::GedFile& gedFile, const std::vector<uint64_t>& places, std::vector<TreeTotals>& totals) {
  TreeInput input(gedFile.source().readPath().c_str(), kReadPages);
  if (!input.ok()) throw core::Error("fgets Error\n");
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  for (size_t tree = 1; tree < places.size(); ++tree) {
    if (places[tree] == TREE_NO_PLACE) continue;
    input.seek(places[tree]);
    if (input.readLine(line) == 0 || !recordKey(line, key)) continue;
    totals[tree].firstXref = "@" + std::string(key) + "@";
    while (input.readLine(line) > 0 && (input.piece() || !levelZeroLine(line))) {
      if (input.piece() || !isTagInLine(line, "NAME")) continue;
      totals[tree].firstName = trimmedValue(line);
      break;
    }
  }
}

}  // namespace

TreeSummary TreeSummaryCollector::finish(const index::GedFile& gedFile, core::Reporter& reporter) {
#ifdef __GLIBC__
  malloc_trim(0);  // what the marking's threads freed, before the read takes its own
#endif
  Ids& ids = *ids_;
  ids.make();
  const size_t treeSlots = static_cast<size_t>(trees_) + 1;
  ids.up.assign(ids.tree.size() * Ids::kUpSlots, kNone);
  ids.kind.assign(ids.tree.size(), 0);
  Shared shared;
  shared.firstYear.assign(treeSlots, 0);
  shared.lastYear.assign(treeSlots, 0);
  shared.firstPlace.assign(treeSlots, TREE_NO_PLACE);
  std::vector<PartFound> found;
  {
    core::Reporter::Status status(reporter, kStatusText, "Status");
    const std::string& path = gedFile.source().readPath();
    TreeInput input(path.c_str(), kReadPages);
    if (!input.ok()) throw core::Error("fgets Error\n");
    std::vector<uint64_t> starts = partStarts(gedFile.index(), input, index::volumeExists(path, 0));
    const size_t count = starts.size();
    found.resize(count);
    auto endOf = [&](size_t k) { return k + 1 < count ? starts[k + 1] : TREE_NO_PLACE; };
    std::vector<std::unique_ptr<TreeInput>> inputs;
    std::vector<char> done(count, 0);
    {
      std::vector<core::GedHelperThread> threads(count);
      // Made after the threads, so that it goes before them: a stopped job stops the parts
      // before it waits for them.
      struct StopAtEnd {
        std::atomic<bool>& stop;
        ~StopAtEnd() { stop = true; }
      } stopAtEnd{shared.stop};
      for (size_t k = 1; k < count; ++k) {
        inputs.push_back(std::make_unique<TreeInput>(path.c_str(), kReadPages));
        TreeInput* own = inputs.back().get();
        if (!own->ok()) break;
        own->failQuietly();
        threads[k].start([&, k, own] {
          readPart(ids, shared, found[k], *own, starts[k], endOf(k), false, nullptr);
          done[k] = !own->failed();
          return true;
        });
      }
      readPart(ids, shared, found[0], input, 0, endOf(0), count == 1, &reporter);
      done[0] = 1;
      for (size_t k = 1; k < count; ++k) threads[k].join();
      shared.stop = false;
    }
    // A part that failed on its thread is read again here, where a failure ends the job.
    for (size_t k = 1; k < count; ++k)
      if (!done[k]) {
        found[k] = PartFound{};
        readPart(ids, shared, found[k], input, starts[k], endOf(k), false, &reporter);
      }
    gedFile.source().checkUnchanged();
  }
  ids.extra.clear();
  for (PartFound& part : found) {
    ids.moreUp.insert(ids.moreUp.end(), part.moreUp.begin(), part.moreUp.end());
    part.moreUp = {};
  }
  // A family that names no member takes the tree of those who name it.
  auto shareTree = [&](uint32_t id, uint32_t up) {
    if (up == kNone) return;
    if (ids.tree[id] > 0 && ids.tree[up] == 0) ids.tree[up] = ids.tree[id];
    if (ids.tree[id] == 0 && ids.kind[id] == Ids::kFamily) ids.tree[id] = ids.tree[up];
  };
  for (uint32_t id = 0; id < ids.tree.size(); ++id)
    for (size_t k = 0; k < Ids::kUpSlots; ++k) shareTree(id, ids.up[id * Ids::kUpSlots + k]);
  for (const auto& [id, target] : ids.moreUp) shareTree(id, target);


  // The generations: a person's are one more than the most of its parents', where the
  // parents are those of the families it is a child of; a line that comes back to itself
  // (an error of the file) is cut where it closes.
  std::sort(ids.moreUp.begin(), ids.moreUp.end());
  ids.moreUp.erase(std::unique(ids.moreUp.begin(), ids.moreUp.end()), ids.moreUp.end());
  const uint32_t count = static_cast<uint32_t>(ids.tree.size());
  // The k-th link up of id: those beside it, then those in moreUp; false past the last.
  auto linkUp = [&](uint32_t id, size_t k, uint32_t* target) {
    if (k < Ids::kUpSlots) return *target = ids.up[id * Ids::kUpSlots + k], *target != kNone;
    auto from = std::lower_bound(ids.moreUp.begin(), ids.moreUp.end(), std::make_pair(id, uint32_t(0)));
    size_t at = static_cast<size_t>(from - ids.moreUp.begin()) + k - Ids::kUpSlots;
    if (at >= ids.moreUp.size() || ids.moreUp[at].first != id) return false;
    *target = ids.moreUp[at].second;
    return true;
  };
  // A person counts one generation more than the most above it; a family as many as the
  // most of its parents.
  // Generations + 1 once known (at most kDeepest); 0 not yet, kUnderWay while looked at.
  constexpr uint16_t kUnderWay = UINT16_MAX, kDeepest = UINT16_MAX - 1;
  std::vector<uint16_t> depth(count, 0);
  struct Frame {
    uint32_t id;
    size_t next;    // the link up to look at next
    uint32_t best;  // the most generations above found so far
  };
  std::vector<Frame> stack;
  for (uint32_t start = 0; start < count; ++start) {
    if (depth[start] != 0 || ids.kind[start] == 0) continue;
    depth[start] = kUnderWay;
    stack.push_back({start, 0, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      uint32_t target;
      if (linkUp(frame.id, frame.next++, &target)) {
        uint32_t d = depth[target];
        if (ids.kind[target] == 0 || d == kUnderWay) continue;  // no record there, or a loop
        if (d != 0) {
          frame.best = std::max(frame.best, d - 1);
          continue;
        }
        depth[target] = kUnderWay;
        stack.push_back({target, 0, 0});
        continue;
      }
      uint32_t value = std::min<uint32_t>(frame.best + (ids.kind[frame.id] == Ids::kPerson ? 1 : 0), kDeepest - 1);
      depth[frame.id] = static_cast<uint16_t>(value + 1);
      stack.pop_back();
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, value);
    }
  }

  std::vector<TreeTotals> totals(treeSlots);
  for (uint32_t id = 0; id < count; ++id) {
    int32_t tree = ids.tree[id];
    if (tree <= 0) continue;
    TreeTotals& t = totals[tree];
    if (ids.kind[id] == Ids::kFamily) ++t.families;
    if (ids.kind[id] != Ids::kPerson) continue;
    ++t.people;
    t.generations = std::max<uint32_t>(t.generations, depth[id] - 1u);
  }
  depth = {};
  countSurnames(found, totals);
  found = {};
  firstPeople(gedFile, shared.firstPlace, totals);

  TreeSummary summary;
  for (int32_t tree = 1; tree < static_cast<int32_t>(treeSlots); ++tree) {
    TreeTotals& t = totals[tree];
    if (t.people == 0) continue;
    TreeSummaryRow row;
    row.tree = tree;
    row.people = t.people;
    row.families = t.families;
    row.generations = t.generations;
    row.firstYear = shared.firstYear[tree];
    row.lastYear = shared.lastYear[tree];
    row.surnames = std::move(t.surnames);
    row.firstXref = std::move(t.firstXref);
    row.firstName = std::move(t.firstName);
    summary.people += row.people;
    summary.families += row.families;
    if (row.people == 1) ++summary.singles;
    size_t k = treeSizeClass(row.people);
    for (uint64_t from = summary.histogram.empty() ? 1 : summary.histogram.back().from * 10;
         summary.histogram.size() <= k; from *= 10)
      summary.histogram.push_back({from, 0, 0});
    ++summary.histogram[k].trees;
    summary.histogram[k].people += row.people;
    summary.rows.push_back(std::move(row));
  }
  summary.trees = summary.rows.size();
  std::stable_sort(summary.rows.begin(), summary.rows.end(), [](const TreeSummaryRow& a, const TreeSummaryRow& b) {
    return a.people > b.people;
  });
  return summary;
}

TreeSummary summarizeTrees(const index::GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter) {
  core::Reporter::Operation operation(reporter);
  TreeSummaryCollector collector(gedFile.index());
  listTrees(gedFile, request, reporter, collector);
  return collector.finish(gedFile, reporter);
}

}  // namespace stirpex::trees
