// A person's pedigree as a chart shows it: the person, their ancestors
// generation by generation through FAMC and the family's HUSB and WIFE, and,
// to walk down again, their spouses and children through FAMS. Each person
// comes with the name and the years of birth and death a list shows. Read by
// fetching records through the document's index, a few dozen of them, so it
// costs the same in a file of ten people as in one of ten million.
//
//   core::Arena arena(PEDIGREE_ARENA_BLOCK);
//   PedigreeChart chart = pedigreeChart(document, arena, "I12", 4, reporter);
//   chart.boxes[0]          the person; chart.boxes[1], [2] their father and mother
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace stirpex::core {
class Arena;
class Reporter;
}  // namespace stirpex::core

namespace stirpex::index {
class GedFile;
}

namespace stirpex::trees {

// Block size that suits an arena kept for charts.
constexpr size_t PEDIGREE_ARENA_BLOCK = 64 * 1024;

struct PedigreePerson {
  std::string xref;   // xref key without "@"; empty for a person the file does not name
  std::string name;   // first NAME in UTF-8, slashes dropped and blanks collapsed
  std::string birth;  // year of birth as written, or empty
  std::string death;  // year of death, or empty
  bool known() const { return !xref.empty(); }
};

struct PedigreeChart {
  int generations = 0;  // generations of boxes, the person's own counted
  // 2^generations - 1 boxes: [0] the person, the father of box k at 2k+1 and the mother at
  // 2k+2; a box whose person is unknown (no FAMC, no HUSB or WIFE, a pointer to nothing)
  // is empty, and so are the boxes beyond it.
  std::vector<PedigreePerson> boxes;
  // The person's spouses and children, family by family in the order of their FAMS lines.
  std::vector<PedigreePerson> spouses;
  std::vector<PedigreePerson> children;
};

// Box index of the father (first) and mother of box k.
constexpr size_t pedigreeFather(size_t k) { return 2 * k + 1; }
constexpr size_t pedigreeMother(size_t k) { return 2 * k + 2; }
// The box whose parent box k is (k > 0).
constexpr size_t pedigreeChild(size_t k) { return (k - 1) / 2; }
// Generation of box k: 0 for the person, 1 for the parents...
int pedigreeGeneration(size_t k);

// The chart of the individual xref ("I12", "@I12@") over generations (at least 1); its
// box 0 is empty when the file has no individual of that xref. Records are fetched into
// arena (the texts kept are copies, so it may be reset afterwards); the reader's warnings
// go to reporter.
PedigreeChart pedigreeChart(const index::GedFile& document, core::Arena& arena, std::string_view xref,
                            int generations, core::Reporter& reporter);

}  // namespace stirpex::trees
