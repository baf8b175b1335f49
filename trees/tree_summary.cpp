#include "trees/tree_summary.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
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
#include "core/byte_order.h"
#include "trees/ged_date.h"
#include "trees/temp_file.h"
#include "trees/tree_input.h"
#include "trees/tree_join.h"
#include "trees/tree_join_format.h"
#include "trees/tree_line.h"
#include "trees/tree_output.h"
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
  static constexpr uint8_t kPerson = 1;  // as kPersonKind and kFamilyKind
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
  join_.reset();
  std::fill(ids_->tree.begin(), ids_->tree.end(), 0);  // made at the first record listed
  trees_ = 0;
}

void TreeSummaryCollector::joined(std::unique_ptr<TreeJoin> join, std::string besidePath) {
  join_ = std::move(join);
  besidePath_ = std::move(besidePath);
}

void TreeSummaryCollector::listed(int32_t tree, const char* key) {
  if (join_) {  // the join holds the trees
    trees_ = std::max(trees_, tree);
    return;
  }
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

// Takes a DATE line's year, or a person's first NAME line's surname, into the record being
// read and the part's counts; false for any other line.
bool takeYearOrSurname(RecordAt& record, bool person, const TreeLineFields& f, const char* line, PartFound& found) {
  if (isTag(f, "DATE")) {
    int y = yearOfDate(trimmedValue(line));
    if (y > 0) {
      if (!record.firstYear || y < record.firstYear) record.firstYear = y;
      record.lastYear = std::max(record.lastYear, y);
    }
    return true;
  }
  if (!person || record.named || !isTag(f, "NAME")) return false;
  record.named = true;
  std::string name = trimmedValue(line);
  std::string_view surname = surnameOf(name);
  if (record.tree > 0 && !surname.empty()) {
    auto [it, added] = found.surnameIds.try_emplace(std::string(surname), static_cast<uint32_t>(found.surnames.size()));
    if (added) found.surnames.emplace_back(surname);
    ++found.counts[static_cast<uint64_t>(record.tree) << 32 | it->second];
  }
  return true;
}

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
    if (takeYearOrSurname(record, record.kind == Ids::kPerson, f, line, found)) continue;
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

// What kind of record an id is: kPersonKind, kFamilyKind or 0 (none of them).
constexpr uint8_t kPersonKind = 1;
constexpr uint8_t kFamilyKind = 2;
// Generations + 1 once known (at most kDeepest); 0 not yet, kUnderWay while looked at.
constexpr uint16_t kUnderWay = UINT16_MAX, kDeepest = UINT16_MAX - 1;

// The generations of each of count records, + 1 (0 for a record of kind 0): a person counts
// one more than the most of its links up (the families it is a child of), a family as many
// as the most of its own (its parents); a line that comes back to itself (an error of the
// file) is cut where it closes. kindOf(id) is its kind, linkUp(id, k, &target) its k-th link up.
template <typename KindOf, typename LinkUp>
std::vector<uint16_t> walkGenerations(uint32_t count, KindOf&& kindOf, LinkUp&& linkUp) {
  std::vector<uint16_t> depth(count, 0);
  struct Frame {
    uint32_t id;
    size_t next;    // the link up to look at next
    uint32_t best;  // the most generations above found so far
  };
  std::vector<Frame> stack;
  for (uint32_t start = 0; start < count; ++start) {
    if (depth[start] != 0 || kindOf(start) == 0) continue;
    depth[start] = kUnderWay;
    stack.push_back({start, 0, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      uint32_t target;
      if (linkUp(frame.id, frame.next++, &target)) {
        uint32_t d = depth[target];
        if (kindOf(target) == 0 || d == kUnderWay) continue;  // no record there, or a loop
        if (d != 0) {
          frame.best = std::max(frame.best, d - 1);
          continue;
        }
        depth[target] = kUnderWay;
        stack.push_back({target, 0, 0});
        continue;
      }
      uint32_t value = std::min<uint32_t>(frame.best + (kindOf(frame.id) == kPersonKind ? 1 : 0), kDeepest - 1);
      depth[frame.id] = static_cast<uint16_t>(value + 1);
      stack.pop_back();
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, value);
    }
  }
  return depth;
}

// The summary of the trees counted: rows of the trees with people, most people first.
TreeSummary summaryOf(std::vector<TreeTotals>& totals, const Shared& shared) {
  TreeSummary summary;
  for (int32_t tree = 1; tree < static_cast<int32_t>(totals.size()); ++tree) {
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

// The summary from the records of a join, by their ordinals in file order.

// A bit for each record.
class RecordBits {
 public:
  explicit RecordBits(uint32_t count) : words_((size_t(count) + 63) / 64, 0) {}
  bool operator[](uint32_t i) const { return words_[i >> 6] >> (i & 63) & 1; }
  uint64_t word(size_t w) const { return words_[w]; }
  void set(uint32_t i) { words_[i >> 6] |= uint64_t(1) << (i & 63); }
  // set(i) where other threads set bits of the same words.
  void setShared(uint32_t i) {
    std::atomic_ref<uint64_t>(words_[i >> 6]).fetch_or(uint64_t(1) << (i & 63), std::memory_order_relaxed);
  }
  void release() { std::vector<uint64_t>().swap(words_); }

 private:
  std::vector<uint64_t> words_;
};

// Calls each(link) for every family link the join kept.
template <typename Each>
void forEachLink(TreeJoin& join, Each&& each) {
  join.forEachFamilyLink([&](const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at + TREE_JOIN_LINK_SIZE <= n; at += TREE_JOIN_LINK_SIZE) each(treeJoinGetLink(bytes + at));
  });
}

// The tree of each family as the read of the file by keys gives it, into the join's slots: the
// tree of the first record its own family links name that has one (families read into
// namesMember: their dates count for that tree), else, when an individual names it as a family
// of its own or as a child, that individual's tree (the join's, as the individual is linked to
// it), else none. Each family is told apart by its link bytes; personLinked is made here.
void familyTrees(TreeJoin& join, RecordBits& namesMember, RecordBits& personLinked) {
  TreeJoinSlots& slots = join.treeSlots();
  RecordBits conflicting(join.records());
  bool conflicts = false;
  // A family no individual reaches has no tree of the join: it takes its members'.
  forEachLink(join, [&](const TreeJoinLink& l) {
    uint8_t kind = l.link & TREE_JOIN_KIND_MASK;
    if (l.link & TREE_JOIN_IN_FAMILY) {
      uint32_t tree = slots.get(l.target);
      if (tree == 0) return;
      uint32_t own = slots.get(l.source);
      if (!namesMember[l.source]) {
        namesMember.set(l.source);
        if (own == 0) slots.set(l.source, tree);
      } else if (own != tree) {
        conflicting.set(l.source);
        conflicts = true;
      }
    } else if ((l.link & TREE_JOIN_FROM_INDIVIDUAL) && (kind == TREE_LINK_FAMC || kind == TREE_LINK_FAMS)) {
      personLinked.set(l.target);
    }
  });
  if (!conflicts) return;
  // Members in more than one tree: the first line that names one decides.
  std::unordered_map<uint32_t, std::pair<uint64_t, uint32_t>> first;
  forEachLink(join, [&](const TreeJoinLink& l) {
    if (!(l.link & TREE_JOIN_IN_FAMILY) || !conflicting[l.source]) return;
    uint32_t tree = slots.get(l.target);
    if (tree == 0) return;
    auto [at, added] = first.try_emplace(l.source, l.place, tree);
    if (!added && l.place < at->second.first) at->second = {l.place, tree};
  });
  for (const auto& [family, placed] : first) slots.set(family, placed.second);
}

// What the read of a joined file fills: each record's kind; per tree, in shared and found,
// the years, first person and surnames.
struct JoinedRead {
  TreeJoin& join;
  RecordBits& persons;
  RecordBits& families;
  const RecordBits& namesMember;
  Shared& shared;
};

// Reads the records from place begin to place end, the first of them numbered first, into
// read and found; the ordinal after the last record read.
uint32_t readJoinedPart(JoinedRead& read, PartFound& found, TreeInput& input, uint64_t begin, uint64_t end,
                        uint32_t first, core::Reporter* reporter) {
  const TreeJoinSlots& slots = read.join.treeSlots();
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  RecordAt record;
  uint32_t next = first;
  auto endRecord = [&] {
    if (record.id != kNone && record.tree > 0 && record.firstYear) {
      lowerTo(read.shared.firstYear[record.tree], record.firstYear);
      raiseTo(read.shared.lastYear[record.tree], record.lastYear);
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
      if (read.shared.stop.load(std::memory_order_relaxed)) return next;
    }
    if (input.piece()) continue;
    TreeLineFields f = treeLineFields(line);
    if (!f.hasText) continue;
    if (levelZeroLine(line)) {
      endRecord();
      if (!recordKey(line, key)) continue;
      record.id = next++;
      if (isTag(f, "INDI")) {
        record.kind = kPersonKind;
        read.persons.setShared(record.id);
      } else if (isTag(f, "FAM")) {
        record.kind = kFamilyKind;
        read.families.setShared(record.id);
      }
      bool counted = record.kind != kFamilyKind || read.namesMember[record.id];
      record.tree = counted ? static_cast<int32_t>(slots.get(record.id)) : 0;
      if (record.kind == kPersonKind && record.tree > 0) lowerPlace(read.shared.firstPlace[record.tree], at);
      continue;
    }
    if (record.id == kNone) continue;
    takeYearOrSurname(record, record.kind == kPersonKind, f, line, found);
  }
  endRecord();
  return next;
}

// Reads the joined file in the join's parts, each on a thread of its own but the first; a
// part that failed on its thread is read again on this one, where a failure ends the job.
std::vector<PartFound> readJoined(JoinedRead& read, const index::GedFile& gedFile, core::Reporter& reporter) {
  const std::string& path = gedFile.source().readPath();
  const std::vector<TreeJoinPartStart> all = read.join.partStarts();
  const uint64_t trailer = read.join.trailer();
  // What lies after the trailer is no record.
  std::vector<TreeJoinPartStart> starts = all;
  while (starts.size() > 1 && starts.back().place >= trailer) starts.pop_back();
  const size_t count = starts.size();
  auto endOf = [&](size_t k) { return std::min(k + 1 < count ? starts[k + 1].place : UINT64_MAX, trailer); };
  auto expected = [&](size_t k) { return k + 1 < all.size() ? all[k + 1].first : read.join.records(); };
  std::vector<PartFound> found(count);
  core::Reporter::Status status(reporter, kStatusText, "Status");
  TreeInput input(path.c_str(), kReadPages);
  if (!input.ok()) throw core::Error("fgets Error\n");
  std::vector<std::unique_ptr<TreeInput>> inputs;
  std::vector<uint32_t> ends(count, 0);
  std::vector<char> done(count, 0);
  {
    std::vector<core::GedHelperThread> threads(count);
    // Made after the threads, so that it goes before them: a stopped job stops the parts
    // before it waits for them.
    struct StopAtEnd {
      std::atomic<bool>& stop;
      ~StopAtEnd() { stop = true; }
    } stopAtEnd{read.shared.stop};
    for (size_t k = 1; k < count; ++k) {
      inputs.push_back(std::make_unique<TreeInput>(path.c_str(), kReadPages));
      TreeInput* own = inputs.back().get();
      if (!own->ok()) break;
      own->failQuietly();
      threads[k].start([&, k, own] {
        ends[k] = readJoinedPart(read, found[k], *own, starts[k].place, endOf(k), starts[k].first, nullptr);
        done[k] = !own->failed();
        return true;
      });
    }
    ends[0] = readJoinedPart(read, found[0], input, starts[0].place, endOf(0), starts[0].first, &reporter);
    done[0] = 1;
    for (size_t k = 1; k < count; ++k) threads[k].join();
    read.shared.stop = false;
  }
  for (size_t k = 1; k < count; ++k)
    if (!done[k]) {
      found[k] = PartFound{};
      ends[k] = readJoinedPart(read, found[k], input, starts[k].place, endOf(k), starts[k].first, &reporter);
    }
  gedFile.source().checkUnchanged();
  // The records are those the join numbered, or the file is not what it read.
  for (size_t k = 0; k < count; ++k)
    if (ends[k] != expected(k)) throw core::Error("fgets Error\n");
  return found;
}

// Links up (x, y): a person x and a record y it is a child of (or a family x and a family y
// it names), in buckets of ranges of x in a temporary file
// (each link TREE_SUMMARY_UP_SIZE bytes: x then y, 4 bytes each, little-endian).
constexpr size_t TREE_SUMMARY_UP_SIZE = 8;
class UpLinks {
 public:
  UpLinks(const std::string& beside, uint32_t records)
      : file_(beside, TREE_REPORT_NAMES_TEMP_NAME), fd_(file_.descriptor()), records_(records),
        buckets_(std::clamp<size_t>(records / kBucketRecords, 1, kMaxBuckets)), held_(buckets_),
        chunks_(buckets_) {}
  size_t buckets() const { return buckets_; }
  void add(uint32_t x, uint32_t y) {
    size_t b = static_cast<size_t>(uint64_t(x) * buckets_ / records_);
    held_[b].push_back(uint64_t(x) << 32 | y);
    if (held_[b].size() == kHeldLinks) flush(b);
  }
  void flushAll() {
    for (size_t b = 0; b < buckets_; ++b) flush(b);
    held_ = {};
  }
  // The links of bucket b, as x << 32 | y.
  std::vector<uint64_t> read(size_t b) {
    std::vector<uint64_t> links;
    std::vector<uint8_t> bytes;
    for (const Chunk& c : chunks_[b]) {
      bytes.resize(c.links * TREE_SUMMARY_UP_SIZE);
      if (treeReadAt(fd_, bytes.data(), bytes.size(), c.at, "fgets Error\n", file_.path()) != bytes.size())
        treeFail("fgets Error\n", "reading", file_.path(), EIO);
      for (size_t i = 0; i < c.links; ++i)
        links.push_back(uint64_t(core::getLe32(&bytes[i * 8])) << 32 | core::getLe32(&bytes[i * 8 + 4]));
    }
    return links;
  }
  // Bucket b holds links from now on.
  void replace(size_t b, const std::vector<uint64_t>& links) {
    chunks_[b].clear();
    for (size_t at = 0; at < links.size(); at += kHeldLinks)
      write(b, links.data() + at, std::min(kHeldLinks, links.size() - at));
  }

 private:
  static constexpr uint32_t kBucketRecords = 1 << 16;
  static constexpr size_t kMaxBuckets = 64;
  static constexpr size_t kHeldLinks = 2048;
  struct Chunk {
    uint64_t at;
    size_t links;
  };
  void flush(size_t b) {
    write(b, held_[b].data(), held_[b].size());
    held_[b].clear();
  }
  void write(size_t b, const uint64_t* links, size_t n) {
    if (n == 0) return;
    std::vector<uint8_t> bytes(n * TREE_SUMMARY_UP_SIZE);
    for (size_t i = 0; i < n; ++i) {
      core::putLe32(&bytes[i * 8], static_cast<uint32_t>(links[i] >> 32));
      core::putLe32(&bytes[i * 8 + 4], static_cast<uint32_t>(links[i]));
    }
    for (size_t done = 0; done < bytes.size();) {
      ssize_t w = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(end_ + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) treeFail("fwrite error in efwrite\n", "writing", file_.path(), w < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(w);
    }
    chunks_[b].push_back({end_, n});
    end_ += bytes.size();
  }
  TreeTempFile file_;  // removed with the object
  int fd_;
  uint32_t records_;
  size_t buckets_;
  std::vector<std::vector<uint64_t>> held_;
  std::vector<std::vector<Chunk>> chunks_;
  uint64_t end_ = 0;
};

// The parents of each family (the records its own HUSB and WIFE lines and its members' FAMS
// lines name), by the family's rank among the families: two beside it in as few bytes as the
// records' count needs, any further ones in more.
class FamilyParents {
 public:
  FamilyParents(const RecordBits& families, uint32_t count)
      : families_(families), before_((size_t(count) + 63) / 64 + 1, 0), width_(count < kThreeBytes ? 3 : 4) {
    for (size_t w = 0; w + 1 < before_.size(); ++w)
      before_[w + 1] = before_[w] + static_cast<uint32_t>(__builtin_popcountll(families.word(w)));
    slots_.assign(size_t(before_.back()) * 2 * width_, 0xFF);
  }
  void add(uint32_t family, uint32_t parent) {
    size_t r = rank(family);
    for (size_t k = 0; k < 2; ++k) {
      uint32_t now = get(r * 2 + k);
      if (now == parent) return;
      if (now == none()) return set(r * 2 + k, parent);
    }
    more_.emplace_back(static_cast<uint32_t>(r), parent);
  }
  // After the last add().
  void finish() {
    std::sort(more_.begin(), more_.end());
    more_.erase(std::unique(more_.begin(), more_.end()), more_.end());
  }
  // Calls each(parent) for every parent of family.
  template <typename Each>
  void forEach(uint32_t family, Each&& each) const {
    size_t r = rank(family);
    for (size_t k = 0; k < 2; ++k) {
      uint32_t p = get(r * 2 + k);
      if (p == none()) return;
      each(p);
    }
    if (more_.empty()) return;
    for (auto at = std::lower_bound(more_.begin(), more_.end(), std::make_pair(static_cast<uint32_t>(r), uint32_t(0)));
         at != more_.end() && at->first == r; ++at)
      each(at->second);
  }

 private:
  static constexpr uint32_t kThreeBytes = (1u << 24) - 1;
  uint32_t none() const { return width_ == 3 ? kThreeBytes : UINT32_MAX; }
  size_t rank(uint32_t family) const {
    uint64_t below = families_.word(family >> 6) & ((uint64_t(1) << (family & 63)) - 1);
    return before_[family >> 6] + static_cast<size_t>(__builtin_popcountll(below));
  }
  uint32_t get(size_t i) const {
    const uint8_t* p = &slots_[i * width_];
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return width_ == 4 ? v | uint32_t(p[3]) << 24 : v;
  }
  void set(size_t i, uint32_t value) {
    for (size_t b = 0; b < width_; ++b) slots_[i * width_ + b] = static_cast<uint8_t>(value >> (8 * b));
  }
  const RecordBits& families_;
  std::vector<uint32_t> before_;  // families in the words before each
  size_t width_;
  std::vector<uint8_t> slots_;
  std::vector<std::pair<uint32_t, uint32_t>> more_;
};

// Sweeps over the links up, one way and back, before a line that comes back to itself is
// taken to be there and the records are walked instead.
constexpr int kMostSweeps = 32;

enum class Sweeps { Done, TooDeep, Rising };

// The generations of each record into value (as walkGenerations counts them, less one), by
// sweeps over the people's links up sorted by person, one way and back, each raising a
// person to one more than a record above it (a family: the most of its parents, taken then),
// until none rises: TooDeep where a value outgrows V, Rising where the sweeps do not end.
template <typename V>
Sweeps sweepGenerations(std::vector<V>& value, UpLinks& up, const FamilyParents& parents, const RecordBits& persons,
                        const RecordBits& families, core::Reporter& reporter, bool sorted) {
  const uint32_t most = std::min<uint32_t>(std::numeric_limits<V>::max() - 1, kDeepest - 1);
  for (uint32_t id = 0; id < value.size(); ++id) value[id] = persons[id] ? 1 : 0;
  bool raised = false;
  auto familyValue = [&](uint32_t family) {
    uint32_t v = value[family];
    parents.forEach(family, [&](uint32_t p) { v = std::max<uint32_t>(v, value[p]); });
    if (v > value[family]) value[family] = static_cast<V>(v), raised = true;
    return v;
  };
  bool tooDeep = false;
  auto raise = [&](uint64_t link) {
    uint32_t x = static_cast<uint32_t>(link >> 32), y = static_cast<uint32_t>(link);
    uint32_t above = families[y] ? familyValue(y) : value[y];
    uint32_t v = std::min<uint32_t>(above + (persons[x] ? 1 : 0), kDeepest - 1);
    if (v <= value[x]) return;
    if (v > most) {
      tooDeep = true;
      return;
    }
    value[x] = static_cast<V>(v);
    raised = true;
  };
  for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
    raised = false;
    bool forward = sweep % 2 == 0;
    for (size_t i = 0; i < up.buckets(); ++i) {
      size_t b = forward ? i : up.buckets() - 1 - i;
      std::vector<uint64_t> links = up.read(b);
      if (!sorted) {
        std::sort(links.begin(), links.end());
        links.erase(std::unique(links.begin(), links.end()), links.end());
        up.replace(b, links);
      }
      if (forward)
        for (uint64_t link : links) raise(link);
      else
        for (auto at = links.rbegin(); at != links.rend(); ++at) raise(*at);
      if (tooDeep) return Sweeps::TooDeep;
      reporter.tick();
    }
    sorted = true;
    if (!raised) return Sweeps::Done;
  }
  return Sweeps::Rising;
}

// The generations of each record of a joined file (as walkGenerations counts them, less one),
// from the family links the join kept, given to tally(values) (a vector of them, by ordinal).
template <typename Tally>
void joinedGenerations(TreeJoin& join, const RecordBits& persons, const RecordBits& families,
                       const std::string& beside, core::Reporter& reporter, Tally&& tally) {
  const uint32_t count = join.records();
  auto kindOf = [&](uint32_t id) -> uint8_t { return persons[id] ? kPersonKind : families[id] ? kFamilyKind : 0; };
  UpLinks up(beside, std::max<uint32_t>(count, 1));
  FamilyParents parents(families, count);
  forEachLink(join, [&](const TreeJoinLink& l) {
    uint8_t kind = l.link & TREE_JOIN_KIND_MASK;
    uint32_t x = kNone, y = kNone;
    if (l.link & TREE_JOIN_FROM_INDIVIDUAL) {
      if (kind == TREE_LINK_FAMC) x = l.source, y = l.target;
      else if (kind == TREE_LINK_FAMS) x = l.target, y = l.source;
    } else if (l.link & TREE_JOIN_IN_FAMILY) {
      if (kind == TREE_LINK_HUSB || kind == TREE_LINK_WIFE) x = l.source, y = l.target;
      else if (kind == TREE_LINK_CHIL) x = l.target, y = l.source;
    }
    if (x == kNone || kindOf(x) == 0 || kindOf(y) == 0) return;
    // A family's parents are taken as its value is asked for; a family above a family is
    // swept as a person's family is.
    if (families[x] && !families[y])
      parents.add(x, y);
    else
      up.add(x, y);
  });
  up.flushAll();
  parents.finish();
  {
    // A byte a record while every line is shorter than 255 generations.
    std::vector<uint8_t> narrow(count);
    if (sweepGenerations(narrow, up, parents, persons, families, reporter, false) == Sweeps::Done)
      return tally(narrow);
  }
  std::vector<uint16_t> value(count, 0);
  if (sweepGenerations(value, up, parents, persons, families, reporter, true) == Sweeps::Done) return tally(value);
  // Still rising: a line comes back to itself, and only a walk cuts it where it closes.
  std::vector<uint64_t> all;
  for (size_t b = 0; b < up.buckets(); ++b) {
    std::vector<uint64_t> links = up.read(b);
    all.insert(all.end(), links.begin(), links.end());
  }
  auto linkUp = [&](uint32_t id, size_t k, uint32_t* target) {
    if (families[id]) {  // its parents, then the families above it
      size_t i = 0;
      parents.forEach(id, [&](uint32_t p) {
        if (i++ == k) *target = p;
      });
      if (k < i) return true;
      k -= i;
    }
    auto from = std::lower_bound(all.begin(), all.end(), uint64_t(id) << 32);
    size_t at = static_cast<size_t>(from - all.begin()) + k;
    if (at >= all.size() || static_cast<uint32_t>(all[at] >> 32) != id) return false;
    *target = static_cast<uint32_t>(all[at]);
    return true;
  };
  std::vector<uint16_t> depth = walkGenerations(count, kindOf, linkUp);
  for (uint32_t id = 0; id < count; ++id) value[id] = depth[id] == 0 ? 0 : static_cast<uint16_t>(depth[id] - 1);
  tally(value);
}

// The tree of each person in ordinal order, in a temporary file: each little-endian, in as
// many bytes as the trees' numbers need (1, 2 or 4).
class PersonTrees {
 public:
  PersonTrees(const std::string& beside, size_t treeSlots)
      : file_(beside, TREE_REPORT_NAMES_TEMP_NAME), fd_(file_.descriptor()),
        width_(treeSlots <= 0x100 ? 1 : treeSlots <= 0x10000 ? 2 : 4) {}
  void add(uint32_t tree) {
    if (held_.size() + width_ > kBytes) flush();
    for (size_t b = 0; b < width_; ++b) held_.push_back(static_cast<uint8_t>(tree >> (8 * b)));
  }
  void flush() {
    for (size_t done = 0; done < held_.size();) {
      ssize_t w = ::pwrite(fd_, held_.data() + done, held_.size() - done, static_cast<off_t>(end_ + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) treeFail("fwrite error in efwrite\n", "writing", file_.path(), w < 0 ? errno : ENOSPC);
      done += static_cast<size_t>(w);
    }
    end_ += held_.size();
    held_.clear();
  }
  // Calls each(tree) for every person, in the order they were added.
  template <typename Each>
  void forEach(Each&& each) {
    std::vector<uint8_t> bytes(kBytes / width_ * width_);
    for (uint64_t at = 0; at < end_;) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(bytes.size(), end_ - at));
      if (treeReadAt(fd_, bytes.data(), n, at, "fgets Error\n", file_.path()) != n)
        treeFail("fgets Error\n", "reading", file_.path(), EIO);
      for (size_t i = 0; i < n; i += width_) {
        uint32_t tree = 0;
        for (size_t b = 0; b < width_; ++b) tree |= uint32_t(bytes[i + b]) << (8 * b);
        each(tree);
      }
      at += n;
    }
  }

 private:
  static constexpr size_t kBytes = 1 << 16;
  TreeTempFile file_;  // removed with the object
  int fd_;
  size_t width_;
  std::vector<uint8_t> held_;
  uint64_t end_ = 0;
};

// The summary of a file whose trees the join marked, from its records' ordinals: the family
// links tell each family's tree and the lines of generations, one read of the file in the
// join's parts the kinds, years, names and first people.
TreeSummary summarizeJoined(TreeJoin& join, int32_t trees, const std::string& beside, const index::GedFile& gedFile,
                            core::Reporter& reporter) {
  const uint32_t count = join.records();
  const size_t treeSlots = static_cast<size_t>(trees) + 1;
  TreeJoinSlots& slots = join.treeSlots();
  RecordBits namesMember(count), personLinked(count), persons(count), families(count);
  familyTrees(join, namesMember, personLinked);
  Shared shared;
  shared.firstYear.assign(treeSlots, 0);
  shared.lastYear.assign(treeSlots, 0);
  shared.firstPlace.assign(treeSlots, TREE_NO_PLACE);
  JoinedRead read{join, persons, families, namesMember, shared};
  std::vector<PartFound> found = readJoined(read, gedFile, reporter);
  // A family neither naming a member nor named by an individual is in no tree.
  for (uint32_t id = 0; id < count; ++id)
    if (families[id] && !namesMember[id] && !personLinked[id]) slots.set(id, 0);
  namesMember.release();
  personLinked.release();
  std::vector<TreeTotals> totals(treeSlots);
  {
    core::Reporter::Status status(reporter, kStatusText, "Status");
    // The people's trees wait in a file while the generations take the memory.
    PersonTrees personTrees(beside, treeSlots);
    for (uint32_t id = 0; id < count; ++id) {
      uint32_t tree = slots.get(id);
      if (tree >= treeSlots) tree = 0;
      if (persons[id]) personTrees.add(tree);
      if (tree == 0) continue;
      if (families[id]) ++totals[tree].families;
      if (persons[id]) ++totals[tree].people;
    }
    personTrees.flush();
    slots.reset(0);
    joinedGenerations(join, persons, families, beside, reporter, [&](const auto& value) {
      personTrees.forEach([&, id = uint32_t(0)](uint32_t tree) mutable {
        while (!persons[id]) ++id;
        if (tree != 0) totals[tree].generations = std::max<uint32_t>(totals[tree].generations, value[id]);
        ++id;
      });
    });
  }
  countSurnames(found, totals);
  found = {};
  firstPeople(gedFile, shared.firstPlace, totals);
  return summaryOf(totals, shared);
}

}  // namespace

TreeSummary TreeSummaryCollector::finish(const index::GedFile& gedFile, core::Reporter& reporter) {
#ifdef __GLIBC__
  malloc_trim(0);  // what the marking's threads freed, before the read takes its own
#endif
  if (join_) {
    std::unique_ptr<TreeJoin> join = std::move(join_);
    return summarizeJoined(*join, trees_, besidePath_, gedFile, reporter);
  }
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


  // The generations: a link stated more than once counts once.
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
  std::vector<uint16_t> depth = walkGenerations(count, [&](uint32_t id) { return ids.kind[id]; }, linkUp);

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
  return summaryOf(totals, shared);
}

TreeSummary summarizeTrees(const index::GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter) {
  core::Reporter::Operation operation(reporter);
  TreeSummaryCollector collector(gedFile.index());
  listTrees(gedFile, request, reporter, collector);
  return collector.finish(gedFile, reporter);
}

}  // namespace stirpex::trees
