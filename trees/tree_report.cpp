#include "trees/tree_report.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cleanup.h"
#include "core/screen.h"
#include "index/ged_file.h"
#include "index/hash_table.h"
#include "trees/huge_sort.h"
#include "trees/report_format.h"
#include "trees/splitall_format.h"
#include "trees/tree_input.h"
#include "trees/tree_walk.h"

namespace {

void closeOrDie(FILE* file) {
  if (std::fclose(file) != 0) errorMessage("Fatal error closing a file", false);
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

// Creates the temporary file beside the report, named "temptree" with six random
// characters before the report's extension, exclusively; tracked until removed.
FILE* createTempTree(const char* reportFileName, std::string* path) {
  std::string sibling = absolutePath(siblingPath(reportFileName, TREE_REPORT_TEMP_NAME));
  size_t slash = sibling.rfind('/');
  size_t dot = sibling.rfind('.');
  size_t suffix = dot != std::string::npos && dot > slash ? sibling.size() - dot : 0;
  std::string pattern = sibling.substr(0, sibling.size() - suffix) + "XXXXXX" +
                        sibling.substr(sibling.size() - suffix);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkstemps(buffer.data(), static_cast<int>(suffix));
  FILE* file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!file) {
    std::string text = "Error opening " + sibling.substr(0, 182);
    errorMessage(text.c_str(), false);
  }
  *path = buffer.data();
  ged_temp_track(*path);
  return file;
}

// The value of the record's first NAME line, without trailing blanks and line ending.
std::string recordName(TreeInput& input, char* line) {
  while (input.readLine(line) > 0 && !zeroLine(line)) {
    if (!isTagInLine(line, "NAME")) continue;
    std::string name = treeLineFields(line).value;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r' || name.back() == '\n'))
      name.pop_back();
    return name;
  }
  return "";
}

// Appends the sorted lines to the report, each CR LF turned into LF.
void copySortedLines(const std::string& tempPath, FILE* report) {
  FILE* sorted = std::fopen(tempPath.c_str(), "rb");
  if (!sorted) errorMessage(("Error opening " + tempPath.substr(0, 182)).c_str(), false);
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
    std::fwrite(out.data(), 1, out.size(), report);
  }
  if (pendingCr) std::fputc('\r', report);
  closeOrDie(sorted);
}

}  // namespace

bool findTagLine(TreeInput& input, char* line, const char* tag) {
  while (true) {
    uint64_t start = input.tell();
    if (input.readLine(line) == 0) return false;
    if (std::strstr(line, tag) && isTagInLine(line, tag)) {
      input.seek(start);
      return true;
    }
  }
}

void writeTreeReport(TreeInput& input, FILE* report, TreeVisitedSet* visited,
                     GedHashTable* index, const char* reportFileName) {
  std::string tempPath;
  FILE* temp = createTempTree(reportFileName, &tempPath);
  std::setvbuf(temp, nullptr, _IOFBF, 1 << 16);
  char line[TREE_LINE_SIZE];
  visited->forEach([&](const char* key, int32_t tree, uint32_t offset, const TreeRecordNote* note) {
    std::string name;
    if (note && note->walked) {
      // The walk read the record already: its tag and name are in hand.
      if (note->family) return;
      name = note->name;
    } else {
      if (offset == UINT32_MAX) offset = indexOffset(index, key);
      if (offset == UINT32_MAX) return;  // not a record of the index: nothing to list
      input.seek(offset);
      if (input.readLine(line) == 0) errorMessage("fgets Error\n", false);
      if (isTagInLine(line, "FAM")) return;
      name = recordName(input, line);
    }
    std::string text = reportLine(std::to_string(tree).c_str(), key, name.c_str());
    std::fwrite(text.data(), 1, text.size(), temp);
  });
  closeOrDie(temp);
  hugeSort(tempPath.c_str(), REPORT_LINE_SIZE, sortCompareReportLines);
  std::string heading = reportHeading();
  std::fwrite(heading.data(), 1, heading.size(), report);
  copySortedLines(tempPath, report);
  std::remove(tempPath.c_str());
  ged_temp_untrack(tempPath);
}

void createTreeReport(const char* gedFileName, const char* reportFileName, GedFile& gedFile) {
  // The report sorts its lines, so the set's order does not matter: it is kept in memory.
  TreeVisitedSet visited;
  if (treeSameFile(reportFileName, gedFileName)) {
    ged_screen().notice("The report file must not be the open GEDCOM file\n");
    return;
  }
  TreeInput input(gedFileName);
  FILE* report = input.ok() ? gedhash_fopen(reportFileName, "w+b") : nullptr;
  FILE* list = report ? gedhash_fopen(SPLITALL_IN_NAME, "wb") : nullptr;
  if (!list) {
    if (report) std::fclose(report);
    return;
  }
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
    const char* xref = zeroLine(line) ? recordXref(line) : nullptr;
    // Only indexed individuals start trees: what lies after the trailer is no record.
    if (!xref || emptyXrefKey(xref)) continue;
    stripXref(key, xref);
    if (isVisited(key, &visited)) continue;
    uint32_t offset = indexOffset(walk->index, key);
    if (offset == UINT32_MAX) continue;
    ++tree;
    splitallWriteEntry(list, tree, xref);
    walk->visitValue = tree;
    markVisited(key, &visited, tree, offset);
    input.seek(start);
    storeXrefs(*walk, nullptr);
  }
  writeTreeReport(input, report, &visited, walk->index, reportFileName);
  closeOrDie(report);
  closeOrDie(list);
}
