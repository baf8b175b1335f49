#include "trees/tree_report.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/charset.h"
#include "core/cleanup.h"
#include "core/operation.h"
#include "core/screen.h"
#include "index/file_ops.h"
#include "index/ged_file.h"
#include "index/hash_table.h"
#include "index/xref_map.h"
#include "trees/huge_sort.h"
#include "trees/report_format.h"
#include "trees/splitall_format.h"
#include "trees/temp_file.h"
#include "trees/tree_input.h"
#include "trees/tree_output.h"
#include "trees/tree_walk.h"

using namespace stirpex;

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
  explicit SortedLines(FILE* report) : report_(report) {}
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
    ged_status_tick();
  }
  // After the last record: a CR that no LF followed.
  void finish() {
    if (pendingCr_) treeWrite(report_, "\r", 1);
  }

 private:
  FILE* report_;
  std::string out_;
  bool pendingCr_ = false;
};

// The report's records, given to the sort as the records are listed.
class ReportLines {
 public:
  explicit ReportLines(const char* reportFileName)
      : sorter_(reportFileName, REPORT_SORT_RECORD_SIZE, sortCompareReportRecords, sortKeyReportRecord) {}
  void add(int32_t tree, const char* key, uint64_t place, const std::string& name) {
    char number[16];
    *std::to_chars(number, number + sizeof number - 1, tree).ptr = '\0';
    char record[REPORT_SORT_RECORD_SIZE];
    reportFormatSortRecord(record, number, key, name.c_str(), place);
    sorter_.add(record);
  }
  // Writes the heading, then the lines of the records in sorted order.
  void writeSorted(FILE* report) {
    treeWrite(report, reportHeading());
    SortedLines lines(report);
    sorter_.finish([&](const char* records, size_t count) { lines.add(records, count); });
    lines.finish();
  }

 private:
  HugeSorter sorter_;  // its temporary file removed with the object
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
void listUnclaimed(TreeInput& input, TreeVisitedSet* visited, GedHashTable* index, ReportLines& lines) {
  char line[TREE_LINE_SIZE];
  uint32_t listed = 0;
  const uint32_t total = visited->size();
  visited->forEach([&](const char* key, int32_t tree, uint64_t offset, bool claimed) {
    if (++listed % kListTickLines == 0) ged_status_progress(listed, total);
    // A record that the walk read from its indexed line was listed then.
    if (claimed) return;
    if (offset == TREE_NO_PLACE) offset = indexOffset(index, key);
    if (offset == TREE_NO_PLACE) return;  // not a record of the index: nothing to list
    input.seek(offset);
    if (input.readLine(line) == 0) fatalError("fgets Error\n");
    if (isTagInLine(line, "FAM")) return;
    lines.add(tree, key, offset, recordName(input, line));
  });
}

// The scan for individuals that start trees: each level-0 INDI line of an indexed xref
// that no earlier tree reached starts the next tree.
struct TreeScan {
  TreeInput& input;
  TreeWalk& walk;
  FILE* list;
  GedStatusBox& status;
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

}  // namespace

namespace stirpex {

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

bool hasIndividual(TreeInput& input, GedHashTable* index) {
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

}  // namespace stirpex

bool treeReportNamesAllowed(const char* gedFileName, const char* reportFileName) {
  if (!*reportFileName) {  // else the whole job would be done for a name nothing can take
    ged_screen().notice("The report file needs a name\n");
    return false;
  }
  if (treeSameFile(reportFileName, gedFileName)) {
    ged_screen().notice("The report file must not be the open GEDCOM file\n");
    return false;
  }
  if (treeSamePath(reportFileName, SPLITALL_IN_NAME) || treeSameFile(reportFileName, SPLITALL_IN_NAME)) {
    ged_screen().notice("The report file must not be the tree list splitall.in\n");
    return false;
  }
  if (treeIsVolumeOf(reportFileName, gedFileName)) {
    ged_screen().notice("The report file must not be a volume of the open GEDCOM file\n");
    return false;
  }
  if (treeSamePath(gedFileName, SPLITALL_IN_NAME) || treeSameFile(gedFileName, SPLITALL_IN_NAME)) {
    ged_screen().notice("The tree list splitall.in must not be the open GEDCOM file\n");
    return false;
  }
  return true;
}

bool createTreeReport(const char* gedFileName, const char* reportFileName, GedFile& gedFile,
                      GedFileHandle* treeList) {
  GedOperation operation;  // each warning of the report once
  TreeVisitedSet visited(gedFile.table());
  if (!treeReportNamesAllowed(gedFileName, reportFileName)) return false;
  TreeInput input(gedFile.source().readPath().c_str());
  if (!input.ok()) return false;
  if (!hasIndividual(input, gedFile.table())) {
    std::string text = charset_decode(gedFileName, GedCharset::Utf8) +
                       " holds no individual (no INDI record): it has no family tree to list.";
    ged_screen().errorMessage(text.c_str(), true);
    return false;
  }
  TreeOutput report, list;
  if (!report.open(reportFileName) || !list.open(SPLITALL_IN_NAME)) return false;
  // The sort needs twice its file beside it: known before the walk, from the index.
  GedHashTable* index = gedFile.table();
  sortCheckDiskSpace(reportFileName, static_cast<long long>(index->entry_count) * REPORT_SORT_RECORD_SIZE);
  auto status = ged_screen().openStatus(TREE_REPORT_STATUS_TEXT, "Status");
  ReportLines lines(reportFileName);
  auto walk = std::make_unique<TreeWalk>();
  walk->input = &input;
  walk->index = index;
  walk->visited = &visited;
  walk->status = status.get();
  walk->direction = 2;
  walk->generations = createGedGenerations("2000");
  walk->spouses = 0;
  walk->listing = [&](const char* key, int32_t tree, uint64_t place, bool family, const std::string& name) {
    if (!family) lines.add(tree, key, place, name);
  };
  TreeScan scan{input, *walk, list.stream(), *status};
  if (gedhash_all_mapped(index))
    scan.overIndex(*index->xrefs);
  else
    scan.overFile();
  listUnclaimed(input, &visited, index, lines);
  lines.writeSorted(report.stream());
  if (treeList) treeList->reset(list.reader());
  // Both are complete before either takes its name.
  report.finish();
  list.finish();
  report.commit();
  list.commit();
  return true;
}
