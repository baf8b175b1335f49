#include "toolkit/TFileDialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/file_names.h"
#include "toolkit/commands.h"
#include "toolkit/dialog_controls.h"
#include "toolkit/message_box.h"

using namespace stirpex::core;

namespace stirpex::toolkit {

namespace {

// The dialog on the classic desktop (row 1, as high as the desktop lets it be up to kHeight),
// and its controls inside it: the list takes the rows the height leaves.
constexpr int kWidth = 48;
constexpr int kHeight = 20;
constexpr int kLeastHeight = 12;
constexpr GedRect kLabel{3, 2, 9, 3};
constexpr GedRect kName{9, 2, 42, 3};
constexpr GedRect kHistory{42, 2, 45, 3};
constexpr int kListTop = 4;
constexpr int kButtonsAboveBottom = 4;  // the buttons' row, counted from the dialog's bottom

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool isPattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// A leading "~" is the home folder, as in a shell.
std::string expandHome(const std::string& text) {
  if (text.empty() || text[0] != '~' || (text.size() > 1 && text[1] != '/')) return text;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/") + text.substr(1);
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder's path as the list's frame shows it: cut at the left when it is too long.
finalcut::FString framed(const std::string& folder, size_t width) {
  finalcut::FString text{folder};
  const size_t columns = finalcut::getColumnWidth(text);
  if (width < 4 || columns <= width) return text;
  return finalcut::FString{".."} + finalcut::getColumnSubString(text, columns - (width - 2) + 1, width - 2);
}

}  // namespace

TFileDialog::TFileDialog(const char* pattern, const char* title, const char* label, int historyId)
    : TGedWindow{title}, pattern_{pattern} {
  helpCtx = hcOpen;
  const int x = std::max(0, (desktopColumns() - kWidth) / 2);
  const int height = std::max(kLeastHeight, std::min(kHeight, desktopRows() - 1));
  const int buttons = height - kButtonsAboveBottom;
  placeWindow(this, GedRect{x, 1, x + kWidth, 1 + height});
  name_ = makeInputLine(this, kName, PATH_MAX, hcOpen);
  makeHistory(this, name_, kHistory, historyId);
  makeLabel(this, kLabel, label, name_);
  list_ = new TLeftButtonOnly<finalcut::FListBox>{this};
  placeChild(list_, GedRect{3, kListTop, 45, buttons - 1});
  finalcut::FButton* open = makeButton(this, GedRect{11, buttons, 21, buttons + 2}, "~O~pen", cmOK, true);
  makeButton(this, GedRect{26, buttons, 38, buttons + 2}, "~C~ancel", cmCancel, false);
  // The name line's Enter and the Open button act on its text; Enter in the list on the entry.
  name_->delCallback("activate");
  name_->addCallback("activate", [this] { act(lineEditText(name_)); });
  open->delCallback("clicked");
  open->addCallback("clicked", [this] { act(lineEditText(name_)); });
  list_->addCallback("row-changed", [this] { rowChanged(); });
  list_->addCallback("clicked", [this] { act(entryText(list_->currentItem())); });
  char here[PATH_MAX];
  folder_ = ::getcwd(here, sizeof here) ? here : "/";
  if (folder_.back() != '/') folder_ += '/';
  fillList();
}

std::string TFileDialog::choose() {
  chosen_.clear();
  focusFirstChild();
  if (execModal() == cmCancel) return "";
  return chosen_;
}

void TFileDialog::act(const std::string& typed) {
  std::string text = expandHome(trimmed(typed));
  if (text.empty()) return;
  std::string path = text[0] == '/' ? text : folder_ + text;
  // A pattern is the last part of a path: its folder is shown, the pattern filters it.
  size_t slash = path.rfind('/');
  if (isPattern(path.substr(slash + 1))) {
    if (!showFolder(path.substr(0, slash + 1))) return;
    pattern_ = path.substr(slash + 1);
    fillList();
    setLineText(name_, "");
    redraw();
    return;
  }
  if (isFolder(path)) {
    if (showFolder(path)) {
      fillList();
      setLineText(name_, "");
      redraw();
    }
    return;
  }
  std::string problem;
  if (int err = readProblem(path)) problem = openFailedText("opening", text, err);
  if (problem.empty() && check_) problem = check_(path);
  if (!problem.empty()) {
    messageBox(problem, mfError | mfOKButton);
    focusOn(name_);
    return;
  }
  chosen_ = path;
  // The history keeps the full path, which means the same file from any folder.
  setLineText(name_, chosen_.c_str());
  endModal(cmOK);
}

bool TFileDialog::showFolder(const std::string& path) {
  char resolved[PATH_MAX];
  DIR* dir = ::realpath(path.c_str(), resolved) ? ::opendir(resolved) : nullptr;
  if (!dir) {
    messageBox(openFailedText("opening the folder", path, errno), mfError | mfOKButton);
    return false;
  }
  ::closedir(dir);
  folder_ = resolved;
  if (folder_.back() != '/') folder_ += '/';
  return true;
}

void TFileDialog::fillList() {
  entries_.clear();
  if (folder_ != "/") entries_.push_back({"..", true});
  std::vector<Entry> folders, files;
  if (DIR* dir = ::opendir(folder_.c_str())) {
    while (dirent* e = ::readdir(dir)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;  // hidden entries, "." and ".."
      struct stat st {};
      // A link to nowhere is listed as a file: choosing it says why it cannot be read.
      if (::stat((folder_ + name).c_str(), &st) != 0 && ::lstat((folder_ + name).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        folders.push_back({name, true});
      else if (::fnmatch(pattern_.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
        files.push_back({name, false});
    }
    ::closedir(dir);
  }
  auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  entries_.insert(entries_.end(), folders.begin(), folders.end());
  entries_.insert(entries_.end(), files.begin(), files.end());
  list_->clear();
  for (size_t i = 0; i < entries_.size(); ++i) {
    list_->insert(finalcut::FString{entries_[i].name});
    if (entries_[i].folder) list_->showInsideBrackets(i + 1, finalcut::BracketType::Brackets);
  }
  list_->setText(framed(folder_, list_->getWidth() > 4 ? list_->getWidth() - 4 : 0));
  if (isShown()) list_->redraw();
}

std::string TFileDialog::entryText(size_t index) const {
  if (index == 0 || index > entries_.size()) return "";
  const Entry& e = entries_[index - 1];
  return e.folder ? e.name + "/" : e.name;
}

void TFileDialog::rowChanged() {
  setLineText(name_, entryText(list_->currentItem()).c_str());
  name_->redraw();
}

}  // namespace stirpex::toolkit
