#include "trees/tree_summary.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/reporter.h"
#include "index/ged_file.h"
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
// has not; per id its tree, its kind and its first link up (a person's family as a child, a
// family's parent), further links up beside.
struct TreeSummaryCollector::Ids {
  const index::GedXrefMap* map;
  std::unordered_map<std::string, uint32_t> extra;  // keys past the map
  std::vector<int32_t> tree;                        // 0: in no tree
  std::vector<uint32_t> up;                         // kNone: no link up
  std::vector<uint8_t> kind;                        // kPerson, kFamily or 0
  std::vector<std::pair<uint32_t, uint32_t>> moreUp;

  static constexpr uint8_t kPerson = 1;
  static constexpr uint8_t kFamily = 2;

  explicit Ids(const index::XrefIndex& index) : map(index.map()) {
    size_t n = map ? map->ordinals() : 0;
    tree.assign(n, 0);
    up.assign(n, kNone);
    kind.assign(n, 0);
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
      up.push_back(kNone);
      kind.push_back(0);
    }
    return at->second;
  }
  // Records the link from id up to target, once where it is the first.
  void link(uint32_t id, uint32_t target) {
    if (up[id] == target) return;
    if (up[id] == kNone) up[id] = target;
    else moreUp.emplace_back(id, target);
  }
};

TreeSummaryCollector::TreeSummaryCollector(const index::XrefIndex& index) : ids_(std::make_unique<Ids>(index)) {}
TreeSummaryCollector::~TreeSummaryCollector() = default;

void TreeSummaryCollector::restart() {
  std::fill(ids_->tree.begin(), ids_->tree.end(), 0);
  trees_ = 0;
}

void TreeSummaryCollector::listed(int32_t tree, const char* key) {
  ids_->tree[ids_->of(key)] = tree;
  trees_ = std::max(trees_, tree);
}

namespace {

// What the read gathers of each tree.
struct TreeTotals {
  uint64_t people = 0;
  uint64_t families = 0;
  int firstYear = 0;
  int lastYear = 0;
  uint32_t firstPerson = kNone;
  std::string firstXref;
  std::string firstName;

  void year(int y) {
    if (y <= 0) return;
    if (firstYear == 0 || y < firstYear) firstYear = y;
    if (y > lastYear) lastYear = y;
  }
};

// The record being read: its id, kind, the years of its dates and whether its first NAME
// was met.
struct RecordAt {
  uint32_t id = kNone;
  uint8_t kind = 0;
  int firstYear = 0;
  int lastYear = 0;
  bool named = false;
  bool first = false;  // the first person of its tree
};

}  // namespace

TreeSummary TreeSummaryCollector::finish(const index::GedFile& gedFile, core::Reporter& reporter) {
  Ids& ids = *ids_;
  std::vector<TreeTotals> totals(static_cast<size_t>(trees_) + 1);
  std::unordered_map<std::string, uint32_t> surnameIds;
  std::vector<std::string> surnames;
  std::vector<uint64_t> surnameOfTree;  // tree << 32 | surname id, one per named person
  {
    core::Reporter::Status status(reporter, kStatusText, "Status");
    TreeInput input(gedFile.source().readPath().c_str(), kReadPages);
    if (!input.ok()) throw core::Error("fgets Error\n");
    char line[TREE_LINE_SIZE];
    char key[TREE_LINE_SIZE];
    RecordAt record;
    auto endRecord = [&] {
      if (record.id == kNone) return;
      int32_t tree = ids.tree[record.id];
      if (tree > 0 && record.firstYear) {
        totals[tree].year(record.firstYear);
        totals[tree].year(record.lastYear);
      }
      record = RecordAt{};
    };
    uint32_t lines = 0;
    while (input.readLine(line) > 0) {
      if (++lines % kTickLines == 0) reporter.tick();
      if (input.piece()) continue;
      TreeLineFields f = treeLineFields(line);
      if (!f.hasText) continue;
      if (levelZeroLine(line)) {
        endRecord();
        if (!recordKey(line, key)) continue;
        record.id = ids.of(key);
        if (isTag(f, "INDI")) record.kind = Ids::kPerson;
        else if (isTag(f, "FAM")) record.kind = Ids::kFamily;
        ids.kind[record.id] = record.kind;
        int32_t tree = ids.tree[record.id];
        if (record.kind == Ids::kPerson && tree > 0) {
          TreeTotals& t = totals[tree];
          ++t.people;
          if (t.firstPerson == kNone) {
            t.firstPerson = record.id;
            t.firstXref = "@" + std::string(key) + "@";
            record.first = true;
          }
        }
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
        int32_t tree = ids.tree[record.id];
        if (record.first) totals[tree].firstName = name;
        std::string_view surname = surnameOf(name);
        if (tree > 0 && !surname.empty()) {
          auto [at, added] = surnameIds.try_emplace(std::string(surname), static_cast<uint32_t>(surnames.size()));
          if (added) surnames.emplace_back(surname);
          surnameOfTree.push_back(static_cast<uint64_t>(tree) << 32 | at->second);
        }
        continue;
      }
      if (f.tagLen != 4 || !record.kind) continue;
      int16_t linkKind = TREE_LINK_OTHER;
      const char* target = xrefLineKind(line, &linkKind);
      if (!target || linkKind == TREE_LINK_OTHER || emptyXrefKey(target)) continue;
      stripXref(key, target);
      uint32_t other = ids.of(key);
      uint32_t self = record.id;
      // A family takes the tree of the first member it is linked with.
      uint32_t family = record.kind == Ids::kFamily ? self : other;
      uint32_t member = record.kind == Ids::kFamily ? other : self;
      if (ids.tree[family] == 0) ids.tree[family] = ids.tree[member];
      switch (linkKind) {
        case TREE_LINK_FAMC: if (record.kind == Ids::kPerson) ids.link(self, other); break;
        case TREE_LINK_FAMS: if (record.kind == Ids::kPerson) ids.link(other, self); break;
        case TREE_LINK_CHIL: if (record.kind == Ids::kFamily) ids.link(other, self); break;
        case TREE_LINK_HUSB:
        case TREE_LINK_WIFE: if (record.kind == Ids::kFamily) ids.link(self, other); break;
        default: break;
      }
    }
    endRecord();
    gedFile.source().checkUnchanged();
  }
  ids.extra.clear();

  // The generations: a person's are one more than the most of its parents', where the
  // parents are those of the families it is a child of; a line that comes back to itself
  // (an error of the file) is cut where it closes.
  std::sort(ids.moreUp.begin(), ids.moreUp.end());
  ids.moreUp.erase(std::unique(ids.moreUp.begin(), ids.moreUp.end()), ids.moreUp.end());
  const uint32_t count = static_cast<uint32_t>(ids.tree.size());
  // A link up of id: its first, then those beside it in moreUp; false past the last.
  auto linkUp = [&](uint32_t id, size_t k, uint32_t* target) {
    if (k == 0) return *target = ids.up[id], ids.up[id] != kNone;
    auto from = std::lower_bound(ids.moreUp.begin(), ids.moreUp.end(), std::make_pair(id, uint32_t(0)));
    size_t at = static_cast<size_t>(from - ids.moreUp.begin()) + k - 1;
    if (at >= ids.moreUp.size() || ids.moreUp[at].first != id) return false;
    *target = ids.moreUp[at].second;
    return true;
  };
  // A person counts one generation more than the most above it; a family as many as the
  // most of its parents.
  std::vector<uint32_t> depth(count, 0);  // generations + 1 once known; 0 not yet, kNone under way
  struct Frame {
    uint32_t id;
    size_t next;    // the link up to look at next
    uint32_t best;  // the most generations above found so far
  };
  std::vector<Frame> stack;
  for (uint32_t start = 0; start < count; ++start) {
    if (depth[start] != 0 || ids.kind[start] == 0) continue;
    depth[start] = kNone;
    stack.push_back({start, 0, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      uint32_t target;
      if (linkUp(frame.id, frame.next++, &target)) {
        uint32_t d = depth[target];
        if (ids.kind[target] == 0 || d == kNone) continue;  // no record there, or a loop
        if (d != 0) {
          frame.best = std::max(frame.best, d - 1);
          continue;
        }
        depth[target] = kNone;
        stack.push_back({target, 0, 0});
        continue;
      }
      uint32_t value = frame.best + (ids.kind[frame.id] == Ids::kPerson ? 1 : 0);
      depth[frame.id] = value + 1;
      stack.pop_back();
      if (!stack.empty()) stack.back().best = std::max(stack.back().best, value);
    }
  }

  TreeSummary summary;
  std::vector<uint32_t> generations(totals.size(), 0);
  for (uint32_t id = 0; id < count; ++id) {
    int32_t tree = ids.tree[id];
    if (tree <= 0) continue;
    if (ids.kind[id] == Ids::kFamily) ++totals[tree].families;
    if (ids.kind[id] == Ids::kPerson) generations[tree] = std::max(generations[tree], depth[id] - 1);
  }
  depth = {};

  std::sort(surnameOfTree.begin(), surnameOfTree.end());
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> tops(totals.size());  // count, surname id
  for (size_t i = 0; i < surnameOfTree.size();) {
    size_t j = i;
    while (j < surnameOfTree.size() && surnameOfTree[j] == surnameOfTree[i]) ++j;
    int32_t tree = static_cast<int32_t>(surnameOfTree[i] >> 32);
    auto& top = tops[tree];
    top.emplace_back(j - i, static_cast<uint32_t>(surnameOfTree[i]));
    // Most frequent first, ties by the surname itself.
    std::sort(top.begin(), top.end(), [&](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : surnames[a.second] < surnames[b.second];
    });
    if (top.size() > TREE_SUMMARY_SURNAMES) top.pop_back();
    i = j;
  }

  for (int32_t tree = 1; tree < static_cast<int32_t>(totals.size()); ++tree) {
    TreeTotals& t = totals[tree];
    if (t.people == 0) continue;
    TreeSummaryRow row;
    row.tree = tree;
    row.people = t.people;
    row.families = t.families;
    row.generations = generations[tree];
    row.firstYear = t.firstYear;
    row.lastYear = t.lastYear;
    for (const auto& [n, id] : tops[tree]) row.surnames.push_back(surnames[id]);
    row.firstXref = std::move(t.firstXref);
    row.firstName = std::move(t.firstName);
    summary.people += row.people;
    summary.families += row.families;
    if (row.people == 1) ++summary.singles;
    size_t k = treeSizeClass(row.people);
    if (summary.histogram.size() <= k) {
      uint64_t from = 1;
      for (size_t c = 0; c < summary.histogram.size(); ++c) from *= 10;
      for (size_t c = summary.histogram.size(); c <= k; ++c, from *= 10) summary.histogram.push_back({from, 0, 0});
    }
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
