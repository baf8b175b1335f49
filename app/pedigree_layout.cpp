#include "app/pedigree_layout.h"

#include <algorithm>
#include <cstdint>

#include "core/charset.h"
#include "toolkit/screen_text.h"

using namespace stirpex::trees;

namespace stirpex::app {

namespace {

// Columns between a box and its parents' boxes: a line out, the upright joining father and
// mother, a line in.
constexpr int kGap = 3;
// Narrowest and widest box, frame included.
constexpr int kMinBox = 15;
constexpr int kMaxBox = 30;
// Rows of a box and of a compact one.
constexpr int kFullRows = 4;
constexpr int kCompactRows = 2;

// The directions a cell's lines go in.
enum : uint8_t { UP = 1, DOWN = 2, LEFT = 4, RIGHT = 8 };

// Characters by directions (UP | DOWN | LEFT | RIGHT as the index), light and double.
constexpr const char* kLight[16] = {" ", "│", "│", "│", "─", "┘", "┐", "┤",
                                    "─", "└", "┌", "├", "─", "┴", "┬", "┼"};
constexpr const char* kDouble[16] = {" ", "║", "║", "║", "═", "╝", "╗", "╣",
                                     "═", "╚", "╔", "╠", "═", "╩", "╦", "╬"};

// The character for the directions: "-" and "|" along, "+" where they turn or meet in ASCII
// ("=" and "#" for the selected box).
std::string lineChar(uint8_t dirs, bool selected, bool ascii) {
  if (!ascii) return (selected ? kDouble : kLight)[dirs & 15];
  if (dirs == 0) return " ";
  const bool across = (dirs & (LEFT | RIGHT)) != 0, along = (dirs & (UP | DOWN)) != 0;
  if (across && !along) return selected ? "=" : "-";
  if (along && !across) return selected ? "#" : "|";
  return selected ? "#" : "+";
}

// The canvas: lines by directions, then texts over them.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_{width}, height_{height}, dirs_(static_cast<size_t>(width * height), 0),
        cells_(static_cast<size_t>(height), std::vector<ChartCell>(static_cast<size_t>(width))) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void line(int x, int y, uint8_t dirs, int box, bool selected) {
    if (!inside(x, y)) return;
    dirs_[static_cast<size_t>(y * width_ + x)] |= dirs;
    ChartCell& cell = cells_[static_cast<size_t>(y)][static_cast<size_t>(x)];
    if (box >= 0) cell.box = box;
    cell.selected = cell.selected || selected;
  }
  // A horizontal line from x0 to x1 (both ends included) on row y, each end open to its side.
  void across(int x0, int x1, int y, int box, bool selected) {
    for (int x = x0; x <= x1; ++x)
      line(x, y, static_cast<uint8_t>((x > x0 ? LEFT : 0) | (x < x1 ? RIGHT : 0)), box, selected);
  }
  void down(int x, int y0, int y1, int box, bool selected) {
    for (int y = y0; y <= y1; ++y)
      line(x, y, static_cast<uint8_t>((y > y0 ? UP : 0) | (y < y1 ? DOWN : 0)), box, selected);
  }
  // Writes text from column x on row y in at most width columns; a character that would
  // cross the end is left out.
  void text(int x, int y, const std::string& utf8, int width, int box, bool selected) {
    if (y < 0 || y >= height_) return;
    int end = std::min(x + width, width_);
    for (const std::string& ch : core::utf8Chars(utf8)) {
      const int w = toolkit::textScreenWidth(ch);
      if (w <= 0 || x + w > end) {
        if (w > 0) break;
        continue;  // a mark the locale shows on no character of its own
      }
      for (int k = 0; k < w; ++k) {
        ChartCell& cell = cells_[static_cast<size_t>(y)][static_cast<size_t>(x + k)];
        cell.text = k == 0 ? ch : "";
        cell.box = box;
        cell.selected = selected;
        written_.push_back(static_cast<size_t>(y * width_ + x + k));
      }
      x += w;
    }
  }
  ChartPicture finish(bool ascii) {
    std::vector<bool> isText(dirs_.size(), false);
    for (size_t i : written_) isText[i] = true;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const size_t i = static_cast<size_t>(y * width_ + x);
        ChartCell& cell = cells_[static_cast<size_t>(y)][static_cast<size_t>(x)];
        if (!isText[i] && dirs_[i] != 0) cell.text = lineChar(dirs_[i], cell.selected, ascii);
      }
    return ChartPicture{std::move(cells_)};
  }

 private:
  int width_, height_;
  std::vector<uint8_t> dirs_;
  std::vector<std::vector<ChartCell>> cells_;
  std::vector<size_t> written_;
};

// Where a box stands and the row its connectors meet it on.
struct BoxPlace {
  int x, y, attach;
};

BoxPlace placeOf(size_t k, const ChartFit& fit) {
  const int g = pedigreeGeneration(k);
  const int rows = fit.compact ? kCompactRows : kFullRows;
  const int index = static_cast<int>(k) - ((1 << g) - 1);  // top to bottom within the generation
  const int span = (1 << (fit.generations - 1 - g)) * rows;
  const int y = index * span + (span - rows) / 2;
  return {g * (fit.boxWidth + kGap), y, fit.compact ? y : y + 1};
}

void drawBox(Canvas& canvas, const PedigreePerson& person, const BoxPlace& at, const ChartFit& fit, int box,
             bool selected) {
  const int w = fit.boxWidth, inner = w - 2;
  const int bottom = at.y + (fit.compact ? kCompactRows : kFullRows) - 1;
  canvas.across(at.x, at.x + w - 1, at.y, box, selected);
  canvas.across(at.x, at.x + w - 1, bottom, box, selected);
  canvas.down(at.x, at.y, bottom, box, selected);
  canvas.down(at.x + w - 1, at.y, bottom, box, selected);
  // Inside the frame the cells belong to the box too, so that a click there picks it.
  for (int y = at.y + 1; y < bottom; ++y)
    for (int x = at.x + 1; x < at.x + w - 1; ++x) canvas.line(x, y, 0, box, selected);
  if (!person.known()) return;
  const int nameRow = fit.compact ? at.y : at.y + 1;
  const int yearsRow = fit.compact ? bottom : at.y + 2;
  canvas.text(at.x + 1, nameRow, person.name, inner, box, selected);
  canvas.text(at.x + 1, yearsRow, yearsText(person), inner, box, selected);
}

// The connectors from the box at child to its parents' boxes.
void drawConnectors(Canvas& canvas, const BoxPlace& child, const BoxPlace& father, const BoxPlace& mother) {
  const int out = father.x - kGap;  // first column right of the child's box
  canvas.line(out - 1, child.attach, RIGHT, -1, false);
  canvas.across(out, out + 1, child.attach, -1, false);
  canvas.down(out + 1, father.attach, mother.attach, -1, false);
  for (const BoxPlace* parent : {&father, &mother}) {
    canvas.line(out + 1, parent->attach, RIGHT, -1, false);
    canvas.across(out + 2, parent->x, parent->attach, -1, false);
  }
}

// The characters of the text that fit in columns, blanks filling a wide one's half.
std::string leadingColumns(const std::string& utf8, int columns) {
  std::string out;
  int used = 0;
  for (const std::string& ch : core::utf8Chars(utf8)) {
    const int w = toolkit::textScreenWidth(ch);
    if (used + w > columns) break;
    out += ch;
    used += w;
  }
  return out + std::string(static_cast<size_t>(columns - used), ' ');
}

}  // namespace

ChartFit fitPedigree(int width, int height) {
  for (int g = PEDIGREE_MAX_GENERATIONS; g > 1; --g) {
    const int column = (width - kGap * (g - 1)) / g;
    const int last = 1 << (g - 1);  // boxes in the last column
    if (column < kMinBox || last * kCompactRows > height) continue;
    return {g, last * kFullRows > height, std::min(column, kMaxBox)};
  }
  return {1, height < kFullRows, std::clamp(width, 1, kMaxBox)};
}

std::string ChartPicture::rowText(size_t row) const {
  std::string out;
  for (const ChartCell& cell : rows[row]) out += cell.text;
  return out;
}

std::string yearsText(const PedigreePerson& person) {
  if (person.birth.empty() && person.death.empty()) return "";
  return person.birth + "-" + person.death;
}

std::string relativeText(const PedigreePerson& person) {
  const std::string years = yearsText(person);
  return years.empty() ? person.name : person.name + " (" + years + ")";
}

ChartPicture drawPedigree(const PedigreeChart& chart, const ChartFit& fit, int width, int height, int selected,
                          bool ascii) {
  Canvas canvas(width, height);
  const size_t boxes = std::min(chart.boxes.size(), (size_t{1} << fit.generations) - 1);
  for (size_t k = 0; k < boxes; ++k) {
    if (k > 0 && !chart.boxes[pedigreeChild(k)].known()) continue;
    drawBox(canvas, chart.boxes[k], placeOf(k, fit), fit, static_cast<int>(k), static_cast<int>(k) == selected);
    if (chart.boxes[k].known() && pedigreeMother(k) < boxes)
      drawConnectors(canvas, placeOf(k, fit), placeOf(pedigreeFather(k), fit), placeOf(pedigreeMother(k), fit));
  }
  return canvas.finish(ascii);
}

RelativesRow relativesRow(const std::string& label, const std::vector<PedigreePerson>& people, int selected,
                          int width) {
  RelativesRow row;
  row.columns.assign(people.size(), -1);
  row.text = label;
  if (people.empty()) return row;
  std::vector<std::string> items;
  for (size_t i = 0; i < people.size(); ++i) {
    const std::string text = relativeText(people[i]);
    items.push_back(static_cast<int>(i) == selected ? "[" + text + "]" : " " + text + " ");
  }
  const int lead = toolkit::textScreenWidth(label);
  // Leaves out people from the first on until the selected one ends inside the row.
  size_t first = 0;
  auto endOfSelected = [&] {
    int column = lead;
    for (size_t i = first; i < items.size(); ++i) {
      column += toolkit::textScreenWidth(items[i]);
      if (static_cast<int>(i) == selected) return column;
    }
    return column;
  };
  // The last column is kept for the ">" of people beyond the row's end.
  while (selected >= 0 && first < static_cast<size_t>(selected) && endOfSelected() > width - 1) ++first;
  int column = lead;
  if (first > 0) {
    row.text += "<";
    ++column;
  }
  for (size_t i = first; i < items.size(); ++i) {
    row.columns[i] = column;
    row.text += items[i];
    column += toolkit::textScreenWidth(items[i]);
  }
  if (column > width) row.text = leadingColumns(row.text, width - 1) + ">";
  return row;
}

}  // namespace stirpex::app
