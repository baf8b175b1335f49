// What the jobs of the tree engine are asked to do: a split of one tree, the
// list of trees, a split of every tree. The program's dialogs and the batch
// companion's command line each make these; the jobs read nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trees/ged_date.h"
#include "trees/huge_sort.h"
#include "trees/tree_graph.h"

namespace stirpex::trees {

// The relatives a walk follows from its start.
enum class Direction : uint16_t { Ancestors = 0, Descendants = 1, All = 2 };
// Direct-line spouses only, or every spouse.
enum class Spouses : uint16_t { Direct = 0, All = 1 };
// What a new file makes of living people.
enum class Living : uint16_t { Keep = 0, Private = 1, Omit = 2 };
// What a new file keeps of each record: everything, or names, dates and places alone.
enum class Details : uint16_t { All = 0, Minimal = 1 };

// Generations from which on a walk follows every generation.
constexpr int32_t GENERATIONS_ALL = 16384;
// The text that asks for every generation (case aside); split all starts with it.
inline constexpr char GENERATIONS_ALL_TEXT[] = "All";
// The generations a split takes by default.
constexpr int32_t GENERATIONS_DEFAULT = 50;

// The generations a text asks for: a positive decimal integer (GENERATIONS_ALL or more means
// every generation) or GENERATIONS_ALL_TEXT (GENERATIONS_ALL); none for anything else (0, a
// sign, blanks, text after the digits, a number beyond the integer range).
std::optional<int32_t> parseGenerations(std::string_view text);
// The refusal of a generations text: "Bad \"Number of Generations\" Field: TEXT".
std::string badGenerationsText(std::string_view text);
// The refusals of a split's start and of its new file's name.
inline constexpr char BAD_XREF_TEXT[] = "Bad Cross Reference Field";
inline constexpr char MISSING_FILE_NAME_TEXT[] = "Missing FileName";

// How a walk goes from its start, and what its new file keeps of living people and of details.
struct WalkChoice {
  Direction direction = Direction::All;
  Spouses spouses = Spouses::All;
  int32_t generations = GENERATIONS_DEFAULT;  // GENERATIONS_ALL or more: every generation
  Living living = Living::Keep;
  std::optional<GedDay> today{};  // the day people are judged living by; none: the system's date
  Details details = Details::All;
};

// One tree into a new file.
struct SplitRequest {
  std::string start;              // the start individual, with or without its "@" signs
  std::string output = "Tree.ged";  // the new GEDCOM file
  WalkChoice walk;
};

// The list of trees: the report and "splitall.in".
struct ReportRequest {
  std::string report = "tree.out";
  size_t graphBudget = TREE_GRAPH_BUDGET;  // bytes of the records' graph; 0: the file is walked
  size_t graphParts = 0;                   // parts the graph is read in; 0: as the size calls for
  SortOptions sort;
};

// The walk that takes every relative in every generation: a whole tree.
inline WalkChoice wholeTreeWalk() {
  WalkChoice walk;
  walk.generations = GENERATIONS_ALL;
  return walk;
}

// Every tree of the list into a file of its own, named from a template; each tree whole
// unless the walk is narrowed.
struct SplitAllRequest {
  std::string nameTemplate = "Computer Generated";
  WalkChoice walk = wholeTreeWalk();
  size_t threads = 0;  // threads the trees are split on where they can be; 0: as the machine allows
};

}  // namespace stirpex::trees
