/*
 * Prints the summary of a file's trees in one of three forms. batchSummary checks its words, opens
 * the file, has the trees summarized and hands the result to summaryText, which builds the whole
 * output as one string before anything is printed. The text form goes over its rows twice, first
 * to measure the columns and then to pad them. The helpers keep no state between calls; they share
 * only the constant tables of headings and alignments.
 */
#include "tools/batch/summary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "index/ged_file.h"
#include "index/index_builder.h"
#include "tools/batch/batch_commands.h"
#include "tools/batch/batch_screen.h"
#include "trees/huge_sort.h"
#include "trees/requests.h"
#include "trees/tree_report.h"
#include "trees/tree_summary.h"

using namespace stirpex::trees;

namespace stirpex::batch {

namespace {

// Cells of the longest bar of the histogram.
constexpr size_t kBarWidth = 40;

// Columns of the rows, as the heading of the text and of the TSV names them.
const char* const kTextHeading[] = {"TREE", "PEOPLE", "FAMILIES", "GENERATIONS", "YEARS", "SURNAMES",
                                    "FIRST PERSON"};
// The order must match the fields tsvText lists. There are nine columns against the text form's
// seven, since the years and the first person each take two.
const char* const kTsvHeading[] = {"TREE", "PEOPLE", "FAMILIES", "GENERATIONS", "FIRST_YEAR", "LAST_YEAR",
                                   "SURNAMES", "FIRST_XREF", "FIRST_NAME"};
// Sizes kRightAligned and the width array of rowsText, which reads this many fields from each row;
// a new heading therefore needs a new field in textFields and an alignment.
constexpr size_t kTextColumns = std::size(kTextHeading);
// The columns of numbers, aligned right.
constexpr bool kRightAligned[kTextColumns] = {true, true, true, true, false, false, false};

// Characters of UTF-8 text (its bytes less those that continue a character).
size_t textWidth(const std::string& text) {
  // "Müller" is 7 bytes but counts as 6. A combining mark counts as a character of its own.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string padded(const std::string& text, size_t width, bool right) {
  // The comparison comes first because the widths are unsigned and a negative difference would
  // wrap to a huge count. Text wider than its column is kept whole, not cut.
  std::string fill(width > textWidth(text) ? width - textWidth(text) : 0, ' ');
  return right ? fill + text : text + fill;
}

// Year 0 stands for no year; the column stays but is left empty.
std::string yearOrEmpty(int year) { return year ? std::to_string(year) : ""; }

std::string totalsText(const TreeSummary& s, const std::string& file) {
  return "Summary of trees of " + file + "\nPeople: " + std::to_string(s.people) +
         "   Families: " + std::to_string(s.families) + "   Trees: " + std::to_string(s.trees) +
         "   People in trees of one: " + std::to_string(s.singles) + "\n";
}

std::string histogramText(const TreeSummary& s) {
  // The largest number of trees in one class, which every bar is drawn against. It has to be known
  // before the first bar, hence a loop of its own ahead of the output.
  uint64_t most = 0;
  size_t sizeWidth = std::strlen("Size");
  for (const TreeSizeClass& c : s.histogram) {
    most = std::max(most, c.trees);
    sizeWidth = std::max(sizeWidth, treeSizeClassText(c).size());
  }
  // The widths start from the headings, so a column of short numbers is still as wide as its
  // title.
  size_t treesWidth = std::strlen("Trees"), peopleWidth = std::strlen("People");
  for (const TreeSizeClass& c : s.histogram) {
    treesWidth = std::max(treesWidth, std::to_string(c.trees).size());
    peopleWidth = std::max(peopleWidth, std::to_string(c.people).size());
  }
  std::string out = padded("Size", sizeWidth, false) + "  " + padded("Trees", treesWidth, true) + "  " +
                    padded("People", peopleWidth, true) + "\n";
  for (const TreeSizeClass& c : s.histogram) {
    std::string bar = treeSizeBar(c.trees, most, kBarWidth);
    // The two blanks before the bar are added only when there is one, so a line without a bar ends
    // at its last number.
    std::string line = padded(treeSizeClassText(c), sizeWidth, false) + "  " +
                       padded(std::to_string(c.trees), treesWidth, true) + "  " +
                       padded(std::to_string(c.people), peopleWidth, true) + (bar.empty() ? "" : "  " + bar);
    out += line + "\n";
  }
  return out;
}

// Fields in the order of kTextHeading. They are cleaned here, before rowsText measures them, so
// that the widths are those of the text really printed.
std::vector<std::string> textFields(const TreeSummaryRow& row) {
  return {std::to_string(row.tree),        std::to_string(row.people),      std::to_string(row.families),
          std::to_string(row.generations), treeYearsText(row),              cleanField(treeSurnamesText(row)),
          cleanField(row.firstXref + " " + row.firstName)};
}

std::string rowsText(const TreeSummary& s) {
  std::vector<std::vector<std::string>> rows;
  // The heading goes in as the first row, so it is measured and aligned like the others; with no
  // trees it is the only line.
  rows.emplace_back(std::begin(kTextHeading), std::end(kTextHeading));
  for (const TreeSummaryRow& row : s.rows) rows.push_back(textFields(row));
  size_t width[kTextColumns] = {};
  for (const auto& fields : rows)
    for (size_t i = 0; i < kTextColumns; ++i) width[i] = std::max(width[i], textWidth(fields[i]));
  std::string out;
  for (const auto& fields : rows) {
    std::string line;
    for (size_t i = 0; i < kTextColumns; ++i) {
      // The last column is not padded, which would only add blanks at the line's end. A first
      // person without a name still leaves the blank after the xref, and the trimming below
      // removes it.
      bool last = i + 1 == kTextColumns;
      line += (i ? "  " : "") + (last ? fields[i] : padded(fields[i], width[i], kRightAligned[i]));
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

// Names are cleaned here and go through tsvField in tsvRow as well. The numbers are printed bare,
// without padding.
std::string tsvText(const TreeSummary& s) {
  std::string out = tsvRow({std::begin(kTsvHeading), std::end(kTsvHeading)});
  for (const TreeSummaryRow& row : s.rows)
    out += tsvRow({std::to_string(row.tree), std::to_string(row.people), std::to_string(row.families),
                   std::to_string(row.generations), yearOrEmpty(row.firstYear), yearOrEmpty(row.lastYear),
                   cleanField(treeSurnamesText(row)), cleanField(row.firstXref), cleanField(row.firstName)});
  return out;
}

// A missing year is null rather than 0, so a reader of the JSON cannot take it for a real year.
std::string jsonYear(int year) { return year ? std::to_string(year) : "null"; }

std::string jsonText(const TreeSummary& s, const std::string& file) {
  std::string out = "{\"file\": " + jsonString(file) + ",\n \"totals\": {\"people\": " + std::to_string(s.people) +
                    ", \"families\": " + std::to_string(s.families) + ", \"trees\": " + std::to_string(s.trees) +
                    ", \"people_in_trees_of_one\": " + std::to_string(s.singles) + "},\n \"histogram\": [";
  // Each class runs up to just below ten times its start: from 1 gives to 9, from 10 gives to 99.
  for (size_t i = 0; i < s.histogram.size(); ++i) {
    const TreeSizeClass& c = s.histogram[i];
    out += std::string(i ? ", " : "") + "{\"from\": " + std::to_string(c.from) +
           ", \"to\": " + std::to_string(c.from * 10 - 1) + ", \"trees\": " + std::to_string(c.trees) +
           ", \"people\": " + std::to_string(c.people) + "}";
  }
  out += "],\n \"trees\": [";
  for (size_t i = 0; i < s.rows.size(); ++i) {
    const TreeSummaryRow& row = s.rows[i];
    std::string surnames;
    // Testing the joined text for emptiness is enough to place the commas: jsonString returns at
    // least its two quotes, so even an empty first name marks the list as begun.
    for (const std::string& name : row.surnames) surnames += (surnames.empty() ? "" : ", ") + jsonString(cleanField(name));
    out += std::string(i ? ",\n  " : "\n  ") + "{\"tree\": " + std::to_string(row.tree) +
           ", \"people\": " + std::to_string(row.people) + ", \"families\": " + std::to_string(row.families) +
           ", \"generations\": " + std::to_string(row.generations) + ", \"first_year\": " + jsonYear(row.firstYear) +
           ", \"last_year\": " + jsonYear(row.lastYear) + ", \"surnames\": [" + surnames +
           "], \"first_person\": {\"xref\": " + jsonString(cleanField(row.firstXref)) +
           ", \"name\": " + jsonString(cleanField(row.firstName)) + "}}";
  }
  // Without rows the bracket closes at once, giving "trees": []; otherwise it goes on a line of
  // its own.
  return out + (s.rows.empty() ? "]}\n" : "\n ]}\n");
}

}  // namespace

// Text leaves the switch and is built after it, so a value outside the enum would also print as
// text. The TSV form carries no file name, which keeps it to a heading and rows.
std::string summaryText(const TreeSummary& summary, const std::string& fileName, OutputFormat format) {
  switch (format) {
    case OutputFormat::Tsv: return tsvText(summary);
    case OutputFormat::Json: return jsonText(summary, cleanField(fileName));
    case OutputFormat::Text: break;
  }
  return totalsText(summary, cleanField(fileName)) + "\n" + histogramText(summary) + "\n" + rowsText(summary);
}

int batchSummary(int argc, char** argv) {
  // FILE must come first: "--format json FILE" has three words too but is refused, as its second
  // word is "json".
  if (argc != 1 && !(argc == 3 && !std::strcmp(argv[1], "--format"))) {
    std::fprintf(stderr, "stirpex-batch: summary takes FILE and an optional --format\n%s", batchUsage());
    return BATCH_USAGE;
  }
  // An unknown word is refused here, before the file is opened and the trees are summarized.
  std::optional<OutputFormat> format = argc == 3 ? parseOutputFormat(argv[2]) : OutputFormat::Text;
  if (!format) {
    std::fprintf(stderr, "stirpex-batch: --format takes text, tsv or json\n%s", batchUsage());
    return BATCH_USAGE;
  }
  // Past the map the trees are joined, and a map would only take memory.
  std::unique_ptr<index::GedFile> file =
      batchOpenGedFile(argv[0], treeReportXrefBudget(argv[0], index::xrefBudgetFromEnvironment()));
  // batchOpenGedFile has already written its message, so nothing is added here.
  if (!file) return BATCH_NOTHING_DONE;
  ReportRequest request;
  request.sort = trees::sortOptionsFromEnvironment();
  TreeSummary summary = summarizeTrees(*file, request, batchReporter());
  // format holds a value by now. Should summarizeTrees throw, nothing has yet gone to standard
  // output. A failed write is not noticed here; main checks the stream after the command and
  // changes the status.
  std::fputs(summaryText(summary, argv[0], *format).c_str(), stdout);
  return BATCH_OK;
}

}  // namespace stirpex::batch
