// How the Pedigree window lays a chart out on its cells: the person on the
// left, each generation of ancestors in a column to the right of the one
// before, the father above the mother, every box joined to its parents' boxes
// by box-drawing connectors (ASCII where the locale cannot show them). Boxes
// are four rows high (frame, name, years, frame) where the rows allow it, else
// two (the name in the top edge, the years in the bottom one). Names are placed
// by display columns: a wide character takes two cells, one the locale cannot
// show one "?". Nothing here draws: the window prints the cells.
#pragma once

#include <string>
#include <vector>

#include "trees/pedigree.h"

namespace stirpex::app {

// Generations a window shows at most, however large it is.
constexpr int PEDIGREE_MAX_GENERATIONS = 6;

// What fits in an area of the window.
struct ChartFit {
  int generations = 1;   // the person's own counted
  bool compact = false;  // boxes of two rows
  int boxWidth = 0;      // columns of a box, its frame included
};

// The most generations that fit in width by height cells, with the boxes that fit them.
ChartFit fitPedigree(int width, int height);

struct ChartCell {
  std::string text{" "};  // one character in UTF-8 with its combining marks; "" right of a wide one
  int box = -1;            // the box the cell belongs to, or -1
  bool selected = false;   // part of the selected box
};

// The chart's cells, rows of equal width.
struct ChartPicture {
  std::vector<std::vector<ChartCell>> rows;
  // One row as text, the cells' texts joined.
  std::string rowText(size_t row) const;
};

// The chart drawn for the fit in width by height cells, box selected (-1: none) drawn with a
// double frame. A box is drawn when it is the person's or its child's person is known;
// empty boxes stand for unknown parents.
ChartPicture drawPedigree(const trees::PedigreeChart& chart, const ChartFit& fit, int width, int height,
                          int selected, bool ascii);

// A person as the lines below the chart name them: name and years.
std::string relativeText(const trees::PedigreePerson& person);
// The years of a box: "1805-1870", "1805-", "-1870" or "".
std::string yearsText(const trees::PedigreePerson& person);

// A row of the relatives below the chart: label, then the people, the selected one (-1: none)
// in brackets and kept in view by leaving out people before it ("<" then) and, past the
// width, after it (">"). columns[i] is the first column of person i, -1 when left out.
struct RelativesRow {
  std::string text;
  std::vector<int> columns;
};
RelativesRow relativesRow(const std::string& label, const std::vector<trees::PedigreePerson>& people,
                          int selected, int width);

}  // namespace stirpex::app
