// Lists in the Record View: a rectangle whose rows are filled one per match,
// for the grammar actions "list", "append" and "first".
//   list a10 b13 c40 d21 v   adds a row to the list on that rectangle: the line's
//                            value (v), a text (t...), or an empty row (neither)
//   append ,                 adds the line's value to the last row added, after
//                            the separator (with a blank after it) when the row
//                            already holds text; without a separator, a blank
//   first ACTION ARGS        runs ACTION only for the first line of its tag
//                            among its siblings (a person's first NAME)
// Rows are drawn when the rendering of a record ends: a list of R rows with
// more than R entries shows R - 1 of them and "... and N more" (a list of one
// row shows its first entry). Rows that stayed empty are left out.
#pragma once

#include <string>
#include <vector>

namespace stirpex::core {
struct GedNode;
}

namespace stirpex::grammar {

class GrammarSurface;

class RenderContext;
enum class Next;

// The text of the last row of a list that has more entries than rows.
std::string listMoreText(int hidden);

// The lists of one rendering, each on its rectangle, with the rows added to them.
class ListRows {
 public:
  // Adds a row (UTF-8) to the list on the rectangle.
  void add(int left, int top, int right, int bottom, const std::string& text);
  // Adds text (UTF-8) to the last row added, after separator when that row holds text.
  void append(const std::string& separator, const std::string& text);
  // Draws the lists on the surface (null: nowhere) and forgets them.
  void flush(GrammarSurface* surface);
  // Forgets the lists without drawing them.
  void clear();

 private:
  struct Region {
    int left, top, right, bottom;
    std::vector<std::string> rows;
  };
  std::vector<Region> regions_;
  Region* last_ = nullptr;  // the list of the last row added
};

Next list(RenderContext& context, core::GedNode* node, char* args);
Next append(RenderContext& context, core::GedNode* node, char* args);
Next first(RenderContext& context, core::GedNode* node, char* args);

}  // namespace stirpex::grammar
