#include "trees/tree_report.h"

#include <unistd.h>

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

// Appends the sorted lines to the report, each CR LF turned into LF.
void copySortedLines(const std::string& tempPath, FILE* report) {
  FILE* sorted = std::fopen(tempPath.c_str(), "rb");
  if (!sorted) treeFail(("Error opening " + tempPath.substr(0, 182)).c_str(), "reading", tempPath, errno);
  treeNameStream(sorted, tempPath);
  std::vector<char> buffer(1 << 16);
  bool pendingCr = false;
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), sorted)) > 0) {
    std::string out;
    out.reserve(got + 1);
    for (size_t i = 0; i < got; ++i) {
      char c = buffer[i];
      if (pendingCr && c != '\n') out.push_back('\r');
      pendingCr = c == '\r';
      if (!pendingCr) out.push_back(c);
    }
    treeWrite(report, out);
    ged_status_tick();
  }
  if (pendingCr) treeWrite(report, "\r", 1);
  treeClose(sorted);
}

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
    const char* xref = levelZeroLine(line) ? recordXref(line) : nullptr;
    if (!xref || emptyXrefKey(xref)) continue;
    stripXref(key, xref);
    found = indexOffset(index, key) != TREE_NO_PLACE;
  }
  input.seek(0);
  return found;
}

void writeTreeReport(TreeInput& input, FILE* report, TreeVisitedSet* visited, GedHashTable* index,
                     const char* reportFileName) {
  TreeTempFile tempTree(reportFileName, TREE_REPORT_TEMP_NAME);
  FILE* temp = tempTree.stream("w+b");
  std::setvbuf(temp, nullptr, _IOFBF, 1 << 16);
  char line[TREE_LINE_SIZE];
  uint32_t listed = 0;
  const uint32_t total = visited->size();
  visited->forEach([&](const char* key, int32_t tree, uint64_t offset, const TreeRecordNote* note) {
    if (++listed % kListTickLines == 0) ged_status_progress(listed, total);
    std::string name;
    if (note && note->walked) {
      // The walk read the record already: its tag and name are in hand.
      if (note->family) return;
      name = note->name;
    } else {
      if (offset == TREE_NO_PLACE) offset = indexOffset(index, key);
      if (offset == TREE_NO_PLACE) return;  // not a record of the index: nothing to list
      input.seek(offset);
      if (input.readLine(line) == 0) fatalError("fgets Error\n");
      if (isTagInLine(line, "FAM")) return;
      name = recordName(input, line);
    }
    std::string text = reportLine(std::to_string(tree).c_str(), key, name.c_str());
    treeWrite(temp, text);
  });
  tempTree.close();
  hugeSort(tempTree.path().c_str(), REPORT_LINE_SIZE, sortCompareReportLines);
  std::string heading = reportHeading();
  treeWrite(report, heading);
  copySortedLines(tempTree.path(), report);
}

}  // namespace stirpex

bool treeReportNamesAllowed(const char* gedFileName, const char* reportFileName) {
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
  // The report sorts its lines, so the set's order does not matter: it is kept in memory.
  TreeVisitedSet visited;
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
  auto status = ged_screen().openStatus(TREE_REPORT_STATUS_TEXT, "Status");
  auto walk = std::make_unique<TreeWalk>();
  walk->input = &input;
  walk->index = gedFile.table();
  walk->visited = &visited;
  walk->status = status.get();
  walk->direction = 2;
  walk->generations = createGedGenerations("2000");
  walk->spouses = 0;
  int32_t tree = 0;
  char line[TREE_LINE_SIZE];
  char key[TREE_LINE_SIZE];
  while (findTagLine(input, line, "INDI")) {
    status->tick();
    uint64_t start = input.tell();
    input.readLine(line);
    const char* xref = levelZeroLine(line) ? recordXref(line) : nullptr;
    // Only indexed individuals start trees: what lies after the trailer is no record.
    if (!xref || emptyXrefKey(xref)) continue;
    stripXref(key, xref);
    if (isVisited(key, &visited)) continue;
    uint64_t offset = indexOffset(walk->index, key);
    if (offset == TREE_NO_PLACE) continue;
    ++tree;
    splitallWriteEntry(list.stream(), tree, xref);
    walk->visitValue = tree;
    markVisited(key, &visited, tree, offset);
    input.seek(start);
    storeXrefs(*walk, nullptr);
  }
  writeTreeReport(input, report.stream(), &visited, walk->index, reportFileName);
  if (treeList) treeList->reset(list.reader());
  // Both are complete before either takes its name.
  report.finish();
  list.finish();
  report.commit();
  list.commit();
  return true;
}
