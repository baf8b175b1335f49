#include "trees/tree_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/charset.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/reporter.h"
#include "index/file_ops.h"
#include "index/ged_file.h"
#include "index/volumes.h"
#include "index/xref_map.h"
#include "trees/huge_sort.h"
#include "trees/report_format.h"
#include "trees/splitall_format.h"
#include "trees/temp_file.h"
#include "trees/tree_back_links.h"
#include "trees/tree_graph.h"
#include "trees/tree_input.h"
#include "trees/tree_join.h"
#include "trees/tree_output.h"
#include "trees/tree_summary.h"
#include "trees/tree_walk.h"

using namespace stirpex::core;
using namespace stirpex::index;

namespace stirpex::trees {

namespace {

// Report lines listed between two updates of the status box.
constexpr uint32_t kListTickLines = 256;

// The value of the record's first NAME line, without trailing blanks and line ending.
std::string recordName(TreeInput& input, char* line) {
  while (input.readLine(line) > 0 && (input.piece() || !levelZeroLine(line))) {
    if (input.piece() || !isTagInLine(line, "NAME")) continue;
    return trimmedValue(line);
  }
  return "";
}

// Appends the lines of sorted records to the report, each CR LF turned into LF.
class SortedLines {
 public:
  SortedLines(TreeStream report, core::Reporter& reporter) : report_(report), reporter_(reporter) {}
  void add(const char* records, size_t count) {
    out_.clear();
    for (size_t r = 0; r < count; ++r) {
      const char* line = records + r * REPORT_SORT_RECORD_SIZE;
      constexpr size_t kText = REPORT_LINE_SIZE - 2;
      if (!pendingCr_ && line[kText] == '\r' && line[kText + 1] == '\n' && !std::memchr(line, '\r', kText)) {
        out_.append(line, kText);  // the usual line: its CR LF becomes LF
        out_.push_back('\n');
        continue;
      }
      for (size_t i = 0; i < REPORT_LINE_SIZE; ++i) {
        char c = line[i];
        if (pendingCr_ && c != '\n') out_.push_back('\r');
        pendingCr_ = c == '\r';
        if (!pendingCr_) out_.push_back(c);
      }
    }
    treeWrite(report_, out_);
    reporter_.tick();
  }
  // After the last record: a CR that no LF followed.
  void finish() {
    if (pendingCr_) treeWrite(report_, "\r", 1);
  }

 private:
  TreeStream report_;
  core::Reporter& reporter_;
  std::string out_;
  bool pendingCr_ = false;
};

// The report's records, given to the sort as the records are listed.
// Each is given to summary too, when there is one; without a report file they go to it alone.
class ReportLines {
 public:
  ReportLines(const char* reportFileName, const SortOptions& sort, core::Reporter& reporter,
              TreeSummaryCollector* summary)
      : summary_(summary) {
    if (reportFileName)
      sorter_ = std::make_unique<HugeSorter>(reportFileName, REPORT_SORT_RECORD_SIZE, sortCompareReportRecords,
                                             sortKeyReportRecord, sort, &reporter);
  }
  void add(int32_t tree, const char* key, uint64_t place, const char* name) {
    if (summary_) summary_->listed(tree, key);
    if (!sorter_) return;
    char number[16];
    *std::to_chars(number, number + sizeof number - 1, tree).ptr = '\0';
    char record[REPORT_SORT_RECORD_SIZE];
    reportFormatSortRecord(record, number, key, name, place);
    sorter_->add(record);
  }
  TreeSummaryCollector* summary() const { return summary_; }
  // Writes the heading, then the lines of the records in sorted order.
  void writeSorted(TreeStream report, core::Reporter& reporter) {
    treeWrite(report, reportHeading());
    SortedLines lines(report, reporter);
    sorter_->finish([&](const char* records, size_t count) { lines.add(records, count); });
    lines.finish();
  }

 private:
  std::unique_ptr<HugeSorter> sorter_;  // its temporary file removed with the object
  TreeSummaryCollector* summary_;
};

// The records listed before their trees are known: ordinal and name (see report_format.h),
// in a temporary file. It may be written on a thread of its own: a failed write is kept, and
// told by check() on the thread that runs the report.
class PendingNames {
 public:
  explicit PendingNames(const char* reportFileName)
      : temp_(reportFileName, TREE_REPORT_NAMES_TEMP_NAME), fd_(temp_.descriptor()) {}
  void add(uint32_t ordinal, const char* name) {
    if (used_ + REPORT_PENDING_MAX_SIZE > sizeof buffer_) flush();
    used_ += reportFormatPending(buffer_ + used_, ordinal, name);
  }
  // Ends the run with the message of a failed write, if one failed.
  void check() {
    flush();
    if (error_) treeFail("fwrite error in efwrite\n", "writing", temp_.path(), error_);
  }
  // Calls each(ordinal, name) for every record, in the order they were added.
  void forEach(const std::function<void(uint32_t, const char*)>& each) {
    check();
    char name[REPORT_NAME_WIDTH + 1];
    size_t held = 0;
    uint64_t offset = 0;
    while (size_t got = treeReadAt(fd_, buffer_ + held, sizeof buffer_ - held, offset, "fgets Error\n", temp_.path())) {
      offset += got;
      held += got;
      size_t at = 0;
      uint32_t ordinal;
      while (size_t n = reportParsePending(buffer_ + at, held - at, &ordinal, name)) {
        each(ordinal, name);
        at += n;
      }
      std::memmove(buffer_, buffer_ + at, held - at);
      held -= at;
    }
    if (held > 0) treeFail("fgets Error\n", "reading", temp_.path(), EIO);
  }

 private:
  void flush() {
    for (size_t done = 0; done < used_ && !error_;) {
      ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error_ = n < 0 ? errno : ENOSPC;
      else done += static_cast<size_t>(n);
    }
    used_ = 0;
  }
  TreeTempFile temp_;  // removed with the object
  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
  size_t used_ = 0;
};

// One place where the scan for individuals looks: a level-0 line of the index.
struct ScanPlace {
  uint64_t place;
  uint32_t ordinal;
};

// Every place of the xrefs that the file defines more than once, in file order: the scan
// looks at each of them, as a scan of the whole file would.
std::vector<ScanPlace> duplicatePlaces(const GedXrefMap& map) {
  std::vector<ScanPlace> out;
  for (const auto& [ordinal, place] : map.superseded()) out.push_back({place, ordinal});
  for (const auto& [ordinal, place] : map.superseded()) out.push_back({map.place(ordinal), ordinal});
  std::sort(out.begin(), out.end(), [](const ScanPlace& a, const ScanPlace& b) {
    return a.place < b.place;
  });
  out.erase(std::unique(out.begin(), out.end(), [](const ScanPlace& a, const ScanPlace& b) {
              return a.place == b.place;
            }), out.end());
  return out;
}

// Lists the records of the set that no walk listed: read again at their indexed places.
void listUnclaimed(TreeInput& input, TreeVisitedSet* visited, const index::XrefIndex* index, ReportLines& lines,
                   core::Reporter& reporter) {
  char line[TREE_LINE_SIZE];
  uint32_t listed = 0;
  const uint32_t total = visited->size();
  visited->forEach([&](const char* key, int32_t tree, uint64_t offset, bool claimed) {
    if (++listed % kListTickLines == 0) reporter.progress(listed, total);
    // A record that the walk read from its indexed line was listed then.
    if (claimed) return;
    if (offset == TREE_NO_PLACE) offset = indexOffset(index, key);
    if (offset == TREE_NO_PLACE) return;  // not a record of the index: nothing to list
    input.seek(offset);
    if (input.readLine(line) == 0) throw core::Error("fgets Error\n");
    if (isTagInLine(line, "FAM")) return;
    lines.add(tree, key, offset, recordName(input, line).c_str());
  });
}

// The scan for individuals that start trees: each level-0 INDI line of an indexed xref
// that no earlier tree reached starts the next tree.
struct TreeScan {
  TreeInput& input;
  TreeWalk& walk;
  TreeStream list;
  core::Reporter& status;
  int32_t tree = 0;
  char line[TREE_LINE_SIZE] = {};
  char key[TREE_LINE_SIZE] = {};

  // The line that starts at start (read already into line): a new tree when it is one.
  void consider(uint64_t start) {
    const char* xref = levelZeroLine(line) ? recordKey(line, key) : nullptr;
    // Only indexed individuals start trees: what lies after the trailer is no record.
    if (!xref) return;
    if (isVisited(key, walk.visited)) return;
    uint64_t offset = indexOffset(walk.index, key);
    if (offset == TREE_NO_PLACE) return;
    // Of an xref defined twice only the record the index takes is one.
    if (input.lineStart(offset) != start) return;
    ++tree;
    splitallWriteEntry(list, tree, xref);
    walk.visitValue = tree;
    markVisited(key, walk.visited, tree, offset);
    input.seek(start);
    storeXrefs(walk, nullptr);
  }

  // Reads every line of the file.
  void overFile() {
    while (findTagLine(input, line, "INDI")) {
      status.tick();
      uint64_t start = input.tell();
      input.readLine(line);
      consider(start);
    }
  }

  // Reads only the level-0 lines of the xref map's records that no tree reached yet, in
  // file order: the same lines as overFile, since every xref line of the file is there.
  void overIndex(const GedXrefMap& map) {
    std::vector<ScanPlace> duplicates = duplicatePlaces(map);
    size_t next = 0;
    auto look = [&](uint64_t place, uint32_t ordinal) {
      std::string_view k = map.key(ordinal);
      key[0] = '\0';
      k.copy(key, std::min(k.size(), sizeof key - 1));
      key[std::min(k.size(), sizeof key - 1)] = '\0';
      if (walk.visited->find(key, ordinal) >= 0) return;
      uint64_t start = input.lineStart(place);
      input.seek(start);
      if (input.readLine(line) == 0 || !std::strstr(line, "INDI") || !isTagInLine(line, "INDI")) return;
      status.tick();
      consider(start);
    };
    std::vector<bool> duplicated;
    if (!duplicates.empty()) {
      duplicated.assign(map.ordinals(), false);
      for (const ScanPlace& d : duplicates) duplicated[d.ordinal] = true;
    }
    for (uint32_t ordinal = 0; ordinal < map.ordinals(); ++ordinal) {
      if (!duplicated.empty() && duplicated[ordinal]) continue;
      uint64_t place = map.place(ordinal);
      if (place == GedXrefMap::GED_XREF_ERASED) continue;
      for (; next < duplicates.size() && duplicates[next].place < place; ++next)
        look(duplicates[next].place, duplicates[next].ordinal);
      look(place, ordinal);
    }
    for (; next < duplicates.size(); ++next) look(duplicates[next].place, duplicates[next].ordinal);
  }
};

// Pages of the input the graph reads through: it reads the file from start to end.
constexpr size_t kGraphReadPages = 2 * TREE_INPUT_READ_PAGES;

// The kind of the first family pointer line to targetKey in the record at place (read from
// its level-0 line to the next), or TREE_LINK_OTHER.
int16_t familyLinkKind(TreeInput& reader, uint64_t place, std::string_view targetKey) {
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  reader.seek(place);
  for (bool first = true; reader.readLine(line) > 0; first = false) {
    if (!first && levelZeroLine(line)) break;
    int16_t kind = TREE_LINK_OTHER;
    const char* link = xrefLineKind(line, &kind);
    if (link && kind != TREE_LINK_OTHER && stripXref(key, link) == targetKey.size() && targetKey == key) return kind;
  }
  return TREE_LINK_OTHER;
}

// The trees marked over the graph of the file, where one can be made: the records listed and
// each tree's start written to list as the scan and the walk over the file would, the walk
// done again with the links back of the family links it found into earlier trees (added to
// links too); false, nothing listed or written, where the file must be walked.
bool treesOverGraph(TreeInput& input, TreeWalk& walk, TreeStream list, ReportLines& lines, core::Reporter& status,
                    const trees::ReportRequest& request, TreeBackLinks& links) {
  const char* reportFileName = request.report.c_str();
  if (request.graphBudget == 0 || !walk.index->allMapped()) return false;
  const GedXrefMap& map = *walk.index->map();
  TreeGraph graph(map, request.graphBudget);
  // A file continued in volumes is read on this thread alone (a volume is opened as it is met).
  size_t count = volumeExists(input.path(), 0) ? 1 : request.graphParts ? request.graphParts : graph.partsFor();
  std::vector<std::unique_ptr<TreeInput>> readers;
  std::vector<std::unique_ptr<PendingNames>> names;
  std::vector<TreeGraphPart> parts;
  for (size_t k = 0; k < count; ++k) {
    readers.push_back(std::make_unique<TreeInput>(input.path().c_str(), kGraphReadPages));
    if (!readers.back()->ok()) return false;
    if (count > 1) readers.back()->failQuietly();
    names.push_back(std::make_unique<PendingNames>(reportFileName));
    PendingNames* own = names.back().get();
    parts.push_back({readers.back().get(), [own](uint32_t ordinal, const std::string& name) {
                       own->add(ordinal, name.c_str());
                     }});
  }
  if (!graph.build(parts, &status)) return false;
  for (auto& n : names) n->check();
  TreeInput& reader = *readers.front();
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  std::vector<uint32_t> starts;
  uint64_t missingPlace = TREE_NO_PLACE;
  // Until a walk finds no family link into an earlier tree: each finds one that had no link
  // back (one with a link back never crosses), so the walks end.
  while (true) {
    std::vector<std::pair<uint32_t, uint32_t>> crossed;
    starts.clear();
    missingPlace = TREE_NO_PLACE;
    bool touch = false;
    graph.walk(walk.generations, [&](int32_t, uint32_t ordinal) { starts.push_back(ordinal); },
               [&](uint64_t place) { missingPlace = place; }, &status,
               [&](uint32_t source, uint32_t target, bool family) {
                 touch = true;
                 if (family) crossed.emplace_back(source, target);
               });
    links.setTreesTouch(touch);
    if (crossed.empty()) break;
    for (const auto& [source, target] : crossed) {
      graph.addBackLink(target, source);
      links.addBack(std::string(map.key(source)), std::string(map.key(target)),
                    familyLinkKind(reader, map.place(source), map.key(target)));
    }
  }
  for (size_t k = 0; k < starts.size(); ++k) {
    reader.seek(map.place(starts[k]));
    reader.readLine(line);
    splitallWriteEntry(list, static_cast<long>(k + 1), recordKey(line, key));
    status.tick();
  }
  if (missingPlace != TREE_NO_PLACE) {
    reader.seek(missingPlace);
    reader.readLine(line);
    stripXref(key, xrefLine(line));
    warnMissingRecord(walk, key);
  }
  graph.releaseEdges();
  // The graph's records begin their level-0 lines with their keys, which are the map's.
  for (auto& n : names)
    n->forEach([&](uint32_t ordinal, const char* name) {
      int32_t tree = graph.tree(ordinal);
      if (tree == 0) return;
      std::string_view k = map.key(ordinal);
      k.copy(key, k.size());
      key[k.size()] = '\0';
      lines.add(tree, key, map.place(ordinal), name);
    });
  return true;
}

// The sort of the report: past the xref map, where the marking holds no map, in blocks and
// merges large enough that ten million lines are merged in one pass, unless asked otherwise.
SortOptions reportSort(const SortOptions& asked, const index::XrefIndex& index) {
  SortOptions sort = asked;
  if (index.allMapped() || asked.blockLimit != SORT_BLOCK_LIMIT || asked.fanIn != SORT_FAN_IN) return sort;
  sort.blockLimit = TREE_JOIN_SORT_BLOCK;
  sort.fanIn = TREE_JOIN_SORT_FAN_IN;
  return sort;
}

// The trees marked by the join of the file's pointers where the index is past its map: the
// records listed and each tree's start written to list as the scan and the walk over the file
// would; false, nothing listed or written, where the file must be walked. oneSided: family
// links stated from one side only may be followed back without being told to links (no split
// follows the report).
bool treesOverJoin(TreeInput& input, TreeWalk& walk, TreeStream list, ReportLines& lines, core::Reporter& status,
                   const trees::ReportRequest& request, TreeBackLinks& links, bool oneSided) {
  if (request.graphBudget == 0 || walk.index->allMapped()) return false;
  TreeSummaryCollector* summary = lines.summary();
  auto join = std::make_unique<TreeJoin>(
      TreeJoinRequest{input.path(), request.report, walk.index->size(), request.graphParts, oneSided, summary != nullptr});
  TreeJoin& marked = *join;
  if (!marked.run(&status)) return false;
  // The summary takes its trees and family links from the join, in place of the records' keys.
  if (summary) summary->joined(std::move(join), request.report);
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  if (marked.missingPlace() != UINT64_MAX) {
    input.seek(marked.missingPlace());
    input.readLine(line);
    stripXref(key, xrefLine(line));
    warnMissingRecord(walk, key);
  }
  links.setTreesTouch(marked.treesTouch());
  long number = 0;
  uint32_t listed = 0;
  marked.forEachListed([&](int32_t tree, const char* recordXref, uint64_t place, const char* name, bool first) {
    if (first) {
      input.seek(place);
      input.readLine(line);
      splitallWriteEntry(list, ++number, recordKey(line, key));
    }
    if (++listed % kListTickLines == 0) status.tick();
    lines.add(tree, recordXref, place, name);
  });
  return true;
}

}  // namespace

bool findTagLine(TreeInput& input, char* line, const char* tag) {
  while (true) {
    uint64_t start = input.tell();
    if (input.readLine(line) == 0) return false;
    if (!input.piece() && std::strstr(line, tag) && isTagInLine(line, tag)) {
      input.seek(start);
      return true;
    }
  }
}

size_t treeReportXrefBudget(const char* gedFileName, size_t budget) {
  struct stat info {};
  if (::stat(gedFileName, &info) == 0 &&
      static_cast<uint64_t>(info.st_size) / TREE_JOIN_BYTES_PER_MAP_BYTE > budget)
    return 0;
  return budget;
}

bool hasIndividual(TreeInput& input, const index::XrefIndex* index) {
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  bool found = false;
  while (!found && findTagLine(input, line, "INDI")) {
    input.readLine(line);
    if (!levelZeroLine(line) || !recordKey(line, key)) continue;
    found = indexOffset(index, key) != TREE_NO_PLACE;
  }
  input.seek(0);
  return found;
}

namespace {

// The reason the report's names are refused, or null.
const char* reportNamesRefusal(const char* gedFileName, const char* reportFileName) {
  // Without a name the whole job would be done for a name nothing can take.
  if (!*reportFileName) return "The report file needs a name\n";
  if (treeSameFile(reportFileName, gedFileName)) return "The report file must not be the open GEDCOM file\n";
  if (treeSamePath(reportFileName, SPLITALL_IN_NAME) || treeSameFile(reportFileName, SPLITALL_IN_NAME))
    return "The report file must not be the tree list splitall.in\n";
  if (treeIsVolumeOf(reportFileName, gedFileName))
    return "The report file must not be a volume of the open GEDCOM file\n";
  if (treeSamePath(gedFileName, SPLITALL_IN_NAME) || treeSameFile(gedFileName, SPLITALL_IN_NAME))
    return "The tree list splitall.in must not be the open GEDCOM file\n";
  return nullptr;
}

}  // namespace

void checkReportNames(const char* gedFileName, const char* reportFileName) {
  if (const char* refusal = reportNamesRefusal(gedFileName, reportFileName))
    throw core::Error(refusal, core::Error::Kind::Refusal);
}

namespace {

// What a marking of the trees is to make: the report and the tree list (whole, or held), or
// only what summary gathers.
struct ListingTargets {
  GedFileHandle* treeList = nullptr;
  TreeBackLinks* backLinks = nullptr;
  HeldOutputs* held = nullptr;
  TreeSummaryCollector* summary = nullptr;
  bool files = true;  // false: no report, and the tree list goes nowhere
};

// Marks the trees of the file and lists every record to the targets; false when a file
// cannot be made.
bool markTrees(const GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter,
               const ListingTargets& targets) {
  GedFileHandle* treeList = targets.treeList;
  TreeBackLinks* backLinks = targets.backLinks;
  HeldOutputs* held = targets.held;
  const char* gedFileName = gedFile.source().path().c_str();
  const char* reportFileName = request.report.c_str();
  if (targets.files) checkReportNames(gedFileName, reportFileName);
  gedFile.source().checkUnchanged();
  TreeInput input(gedFile.source().readPath().c_str());
  if (!input.ok()) return false;
  if (!hasIndividual(input, &gedFile.index())) {
    throw core::Error(decodeToUtf8(gedFileName, GedCharset::Utf8) +
                                   " holds no individual (no INDI record): it has no family tree to list.",
                               core::Error::Kind::Failure);
  }
  // Without files the tree list is written where it is thrown away, as it is made.
  const char* listName = targets.files ? SPLITALL_IN_NAME : "/dev/null";
  auto report = std::make_unique<TreeOutput>();
  auto list = std::make_unique<TreeOutput>();
  if ((targets.files && !report->open(reportFileName)) || !list->open(listName)) return false;
  const index::XrefIndex* index = &gedFile.index();
  // The sort needs twice its file beside it: known before the walk, from the index.
  if (targets.files)
    sortCheckDiskSpace(reportFileName, static_cast<long long>(index->size()) * REPORT_SORT_RECORD_SIZE,
                       request.sort, &reporter);
  core::Reporter::Status status(reporter, TREE_REPORT_STATUS_TEXT, "Status");
  TreeBackLinks ownLinks;
  TreeBackLinks& links = backLinks ? *backLinks : ownLinks;
  std::unique_ptr<ReportLines> lines;
  std::string missing;  // the first missing record of the last pass
  // A family link into a tree marked before is stated from one side only: the trees are
  // marked again, that link followed back too, until none is found (each pass finds links
  // without a link back, so the passes end).
  for (int pass = 1;; ++pass) {
    if (pass > 1) {
      list = std::make_unique<TreeOutput>();  // the list of the pass before is discarded
      if (!list->open(listName)) return false;
    }
    if (targets.summary) targets.summary->restart();
    lines = std::make_unique<ReportLines>(targets.files ? reportFileName : nullptr, reportSort(request.sort, *index),
                                          reporter, targets.summary);
    input.seek(0);
    TreeVisitedSet visited(index);
    std::vector<std::tuple<std::string, std::string, int16_t>> crossed;
    auto walk = std::make_unique<TreeWalk>();
    walk->input = &input;
    walk->index = index;
    walk->visited = &visited;
    walk->reporter = &reporter;
    walk->direction = Direction::All;
    // A tree is every record connected to its first individual, however deep.
    walk->generations = GENERATIONS_ALL;
    walk->spouses = Spouses::Direct;
    walk->sourceName = gedFile.source().path();
    walk->listing = [&](const char* key, int32_t tree, uint64_t place, bool family, const std::string& name) {
      if (!family) lines->add(tree, key, place, name.c_str());
    };
    walk->backLinks = links.empty() ? nullptr : &links;
    links.setTreesTouch(false);
    walk->crossLink = [&](const char* source, const char* target, int16_t kind) {
      links.setTreesTouch(true);
      if (kind != TREE_LINK_OTHER && *source) crossed.emplace_back(source, target, kind);
    };
    missing.clear();
    walk->missing = [&](const char* key) {
      if (missing.empty()) missing = key;
    };
    if (treesOverGraph(input, *walk, list->stream(), *lines, reporter, request, links)) break;
    if (pass == 1 && treesOverJoin(input, *walk, list->stream(), *lines, reporter, request, links, !backLinks)) break;
    TreeScan scan{input, *walk, list->stream(), reporter};
    if (index->allMapped())
      scan.overIndex(*index->map());
    else
      scan.overFile();
    listUnclaimed(input, &visited, index, *lines, reporter);
    if (crossed.empty()) break;
    size_t known = links.size();
    for (const auto& [source, target, kind] : crossed) links.addBack(source, target, kind);
    // Links known already: the next walk would find them again (a record the walk cannot key,
    // such as "0@F1@" without its blank, keeps its links back unfollowed).
    if (links.size() == known) break;
  }
  if (!missing.empty()) reporter.notice(missingRecordText(missing.c_str(), gedFile.source().path()));
  if (!targets.files) return true;
  lines->writeSorted(report->stream(), reporter);
  if (treeList) treeList->reset(list->reader());
  // Both are complete, and of the file as it was, before either takes its name.
  report->finish();
  list->finish();
  gedFile.source().checkUnchanged();
  if (held) {
    held->push_back(std::move(report));
    held->push_back(std::move(list));
    return true;
  }
  TreeFolderLock together(".");  // the folder of the tree list, which every run writes
  report->commit();
  list->commit();
  return true;
}

}  // namespace

bool createTreeReport(const GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter,
                      GedFileHandle* treeList, TreeBackLinks* backLinks, HeldOutputs* held,
                      TreeSummaryCollector* summary) {
  core::Reporter::Operation operation(reporter);  // each warning of the report once
  return markTrees(gedFile, request, reporter, {treeList, backLinks, held, summary, true});
}

bool listTrees(const GedFile& gedFile, const ReportRequest& request, core::Reporter& reporter,
               TreeSummaryCollector& summary) {
  return markTrees(gedFile, request, reporter, {nullptr, nullptr, nullptr, &summary, false});
}

}  // namespace stirpex::trees
