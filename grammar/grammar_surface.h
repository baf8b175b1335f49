// The Record View surface the grammar actions draw on: a dialog on the screen
// in the program, a character grid in the batch companion. Rectangles are in
// the Record View's own coordinates, frame included, right and bottom exclusive.
#pragma once

#include <string>
#include <vector>

namespace stirpex::grammar {

// Size of the Record View, frame included.
constexpr int RECORD_VIEW_WIDTH = 41;
constexpr int RECORD_VIEW_HEIGHT = 23;

class GrammarSurface {
 public:
  virtual ~GrammarSurface() = default;
  // Adds a static text (UTF-8); colorText selects the colour of the dialog's scroll-bar controls.
  virtual void addLabel(int left, int top, int right, int bottom, const std::string& text, bool colorText) = 0;
  // Adds an editable one-line field holding text (UTF-8) of at most maxLength characters.
  virtual void addField(int left, int top, int right, int bottom, const std::string& text, int maxLength) = 0;
  // Removes every label and field.
  virtual void clearFields() = 0;
  // The first row not shown: a surface shorter than the grammar's rows shows fewer of a list.
  virtual int rowLimit() const { return RECORD_VIEW_HEIGHT; }
};

// The lines of a static text laid out in width columns and at most rows lines: broken at blanks
// where a word fits, else inside the word; a line feed starts a new line.
std::vector<std::string> wrapText(const std::string& utf8, int width, int rows);

// The surface of the batch companion: a grid of RECORD_VIEW_WIDTH by RECORD_VIEW_HEIGHT characters.
class GrammarGrid : public GrammarSurface {
 public:
  GrammarGrid();
  void addLabel(int left, int top, int right, int bottom, const std::string& text, bool colorText) override;
  void addField(int left, int top, int right, int bottom, const std::string& text, int maxLength) override;
  void clearFields() override;
  // The rows as UTF-8 text, trailing blanks removed.
  std::vector<std::string> rows() const;

 private:
  // Writes text from column left of row, cut at column right (exclusive) and at the grid's edge.
  void put(int row, int left, int right, const std::string& text);
  // Fills the part of the rectangle on the grid with blanks.
  void blank(int left, int top, int right, int bottom);
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace stirpex::grammar
