// The file dialog: a name line with its history list, and the entries of one
// folder (its subfolders first, then the files that the pattern matches,
// whatever the case of their names).
//
//   TFileDialog dialog{"*.GED", "Open a File", "~N~ame", 100};
//   std::string path = dialog.choose();   // empty when cancelled
//
// Moving in the list puts the entry's name into the name line. Enter on a
// name (typed, or of the list) acts on it: a folder (also a path such as
// "sub/", "..", "/home/x" or "~") is shown; a pattern with "*" or "?" filters
// the list; a file, named alone or by a path relative to the folder shown or
// absolute, is taken only when it can be read: otherwise "Could Not Open A
// File." names it with the system's reason, and the dialog stays as it was.
#pragma once

#include <final/final.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/TGedWindow.h"

namespace stirpex::toolkit {

class TFileDialog final : public TGedWindow {
 public:
  TFileDialog(const char* pattern, const char* title, const char* label, int historyId);
  // Runs the dialog until a readable file is chosen (its full path) or the user cancels ("").
  std::string choose();
  // A further check of a readable file before it is taken: why it may not be (a message shown
  // in an error box, the dialog staying), or "".
  void setCheck(std::function<std::string(const std::string& path)> check) { check_ = std::move(check); }

 private:
  struct Entry {
    std::string name;
    bool folder;
  };
  // Acts on a name typed or taken from the list: shows a folder, filters, or takes a file.
  void act(const std::string& typed);
  // Makes the folder at path the one shown (the caller fills the list); false, with the
  // reason in a box, when it cannot be read.
  bool showFolder(const std::string& path);
  // Reads the entries of the folder shown into the list.
  void fillList();
  // The name line follows the entry chosen in the list.
  void rowChanged();
  // The entry chosen in the list as the name line shows it (a folder with its "/").
  std::string entryText(size_t index) const;

  std::string pattern_;
  std::string folder_;
  std::string chosen_;
  std::vector<Entry> entries_;
  std::function<std::string(const std::string&)> check_;
  finalcut::FLineEdit* name_;
  finalcut::FListBox* list_;
};

}  // namespace stirpex::toolkit
