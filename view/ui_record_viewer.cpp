#include "view/ui_record_viewer.h"

#include <cstring>
#include <string>

#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/message_box.h"
#include "grammar/grammar.h"
#include "grammar/grammar_actions.h"
#include "grammar/grammar_file.h"
#include "view/ui_record_view.h"
#include "view/ui_record_window.h"

int16_t windowCount = 0;
int viewerGeneration = 0;
std::string lastXref;
int16_t grammarLoaded = 0;
TRecordViewDialog* recordViewDialogWindow = nullptr;

namespace {

// Where the first record window stands before the window count moves it.
constexpr GedRect kFirstWindowRect{0, 0, 26, 14};
constexpr int kFirstWindowDx = 5;
constexpr int kFirstWindowDy = 2;

}  // namespace

void RecordViewer::GrammarPoolFree::operator()(GedPool* pool) const { grammar_free(pool); }

void RecordViewer::loadGrammar() {
  std::string path = grammar_file_path();
  if (!path.empty()) grammarStream_.reset(std::fopen(path.c_str(), "rb"));
  if (!grammarStream_) {
    messageBox("Note: Could not open RECORD.GRM  The program can still operate.", mfOKButton);
    grammarLoaded = 0;
    return;
  }
  GedPool* pool = nullptr;
  grammar_set_root(grammar_load(grammarStream_.get(), &pool));
  grammarPool_.reset(pool);
  grammarLoaded = 1;
}

void RecordViewer::unloadGrammar() {
  if (!grammarLoaded) return;
  grammar_set_surface(nullptr);
  if (recordView_) {
    recordView_->clearFields();
    recordView_.reset();
  }
  grammarStream_.reset();
  grammar_set_root(nullptr);
  grammarPool_.reset();
  grammarLoaded = 0;
}

std::vector<TRecordWindow*>& recordWindows() {
  static std::vector<TRecordWindow*> windows;
  return windows;
}

RecordViewer::RecordViewer(GedFile* file) {
  currentGedFile = file;
  windowCount = 0;
  ++viewerGeneration;
  // A new file starts with an empty Record View, so its first record must be rendered.
  lastXref.clear();
  grammar_set_charset(file != nullptr ? file->charset() : GedCharset::Undeclared);
  // The application registers the actions at start; a viewer never runs without them.
  if (grammar_lookup("field") == grammar_keyword_count()) grammar_register_actions();
  loadGrammar();
  if (grammarLoaded) {
    recordView_ = recordViewDialog();
    recordViewDialogWindow = recordView_.get();
    grammar_set_surface(recordViewDialogWindow);
    gedInsertWindow(recordViewDialogWindow);
  }
  GedRect r = gedScaled(GedRect{kFirstWindowRect.ax + windowCount + kFirstWindowDx,
                                kFirstWindowRect.ay + windowCount + kFirstWindowDy,
                                kFirstWindowRect.bx + windowCount + kFirstWindowDx,
                                kFirstWindowRect.by + windowCount + kFirstWindowDy});
  if (gedDesktop() != nullptr) gedDesktop()->helpCtx = hcRecordWindow;
  ++windowCount;
  auto* window = new TRecordWindow(r, recordWindowTitle(), windowCount, nullptr);
  if (window->valid())
    gedInsertWindow(window);
  else
    delete window;
}

RecordViewer::~RecordViewer() {
  // Each window takes itself out of the list as it goes.
  while (!recordWindows().empty()) recordWindows().back()->closeNow();
  windowCount = 0;
  unloadGrammar();
}
