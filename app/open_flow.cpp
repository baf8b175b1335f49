#include <final/final.h>

#include "app/TActionDialog.h"
#include "app/TCreateGedDialog.h"
#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/dialog_records.h"
#include "app/file_commands.h"
#include "app/find_person.h"
#include "core/cleanup.h"
#include "core/screen.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/left_button.h"
#include "toolkit/message_box.h"
#include "trees/living_filter.h"
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/tree_report.h"
#include "view/ui_record_viewer.h"

namespace {

constexpr uint32_t kBucketCount = 201;
constexpr char kSplitAllList[] = "splitall.out";
constexpr char kSplitAllDone[] =
    "All trees split into separated GEDCOM files Splitall.out shows the names of these files.";

// The box shown while the names of the file are listed for Find Person.
constexpr char kIndexNamesText[] = "Please wait...listing names";
constexpr char kIndexNamesTitle[] = "Status";

// FINAL CUT 0.8.0 matches the file filter case-sensitively.
constexpr char kGedPattern[] = "*.[gG][eE][dD]";

// The toolkit's file dialog, in which F1 shows help as in every other dialog, and a name
// typed over the pattern shown at first replaces it (FINAL CUT 0.8.0 would append to it).
class TGedFileDialog final : public TLeftButtonOnly<finalcut::FFileDialog> {
 public:
  explicit TGedFileDialog(finalcut::FWidget* parent)
      : TLeftButtonOnly<finalcut::FFileDialog>{".", kGedPattern, finalcut::FFileDialog::DialogType::Open, parent} {
    for (finalcut::FObject* child : getChildren()) {
      auto* line = dynamic_cast<finalcut::FLineEdit*>(child);
      if (!line) continue;
      nameLine_ = line;
      line->addCallback("changed", [line] {
        const finalcut::FString pattern{kGedPattern};
        const finalcut::FString text = line->getText();
        if (text.getLength() <= pattern.getLength() || text.left(pattern.getLength()) != pattern) return;
        line->setText(text.mid(pattern.getLength() + 1, text.getLength() - pattern.getLength()));
        line->setCursorPosition(line->getText().getLength() + 1);
        line->redraw();
      });
      break;  // the first line is the file name
    }
  }
  // The name in the file name line (typed, or copied there from the list).
  std::string typedName() const { return nameLine_ ? nameLine_->getText().toString() : std::string(); }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override {
    if (ev->key() != finalcut::FKey::F1) return TLeftButtonOnly<finalcut::FFileDialog>::onKeyPress(ev);
    ev->accept();
    if (gedApp()) gedApp()->dispatch(cmHelp);
  }

 private:
  finalcut::FLineEdit* nameLine_{nullptr};
};

// Lets the user pick a *.GED file (any case); the full path, or empty when cancelled.
std::string chooseGedFile(finalcut::FWidget* parent) {
  TGedFileDialog dialog{parent};
  dialog.setText("Open a File");
  dialog.focusFirstChild();  // FINAL CUT 0.8.0 leaves the focus in the window behind
  if (dialog.exec() != finalcut::FDialog::ResultCode::Accept) return {};
  std::string dir = dialog.getPath().toString();
  std::string name = dialog.getSelectedFile().toString();
  // The toolkit names only the file chosen in its list; a name typed and accepted is the line's.
  if (name.empty()) name = dialog.typedName();
  if (name.empty()) return {};
  if (name.front() == '/') return name;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

// Shows a report file made from the GEDCOM file at path in a window on the classic rectangle;
// a list of trees is a list to choose a split's start from.
void showReport(const char* name, const std::string& path, VFileKind kind, GedRect classic) {
  gedReportWritten(name, path);
  auto* file = new VFileWindow{name, path, kind};
  if (kind == VFileKind::TreeList) makeTreeList(file);
  TGedWindow* window = gedApp()->validView(file);
  if (!window) return;
  gedPlaceReport(window, classic);
  gedInsertWindow(window);
}

// The split-all step: options dialog, split, list window and completion notice.
// treeList: the tree list the report of this flow wrote (null: "splitall.in" is read).
void splitAll(GedFile& file, const std::string& path, FILE* treeList) {
  std::unique_ptr<TCreateGedDialog> dialog = makeCreateGedDialog();
  CreateGedData data{};
  createGedSplitAllDefaults(data);
  dialog->setData(data);
  if (dialog->execModal() == cmCancel) return;
  dialog->getData(data);
  createGedForceSplitAll(data);
  dialog->setData(data);
  if (!validateCreateGedDialog(data, *dialog)) return;
  TreeLivingCounts counts;
  splitAllTrees(file, path.c_str(), data, treeList, &counts);
  showReport(kSplitAllList, path, VFileKind::Text, GED_SPLIT_LIST_RECT);
  std::string summary = livingSummary(data.living, counts);
  messageBox(summary.empty() ? std::string(kSplitAllDone) : std::string(kSplitAllDone) + "\n" + summary, mfOKButton);
}

}  // namespace

void TGedApp::closeFile() {
  recordView.reset();
  closePersonLists();
  people.reset();
  if (gedFile) {
    gedFile.reset();
    currentGedFile = nullptr;
    currentIndex = nullptr;
  }
}

void TGedApp::openGed() {
  closeFile();
  // The windows left (text files, the About box) keep their order: the toolkit may bring
  // another one forward when a closed window or the file dialog goes.
  finalcut::FDialog* front = gedFrontWindow();
  if (front) gedRestoreActive(front);
  std::string path = chooseGedFile(this);
  if (front) gedRestoreActive(front);
  refreshStatus();
  if (path.empty()) return;
  // A file that is not GEDCOM is not opened: its box, and the desktop as it was.
  if (std::string problem = ged_source_problem(path); !problem.empty()) {
    messageBox(problem.c_str(), mfError | mfOKButton);
    return;
  }
  gedFileName = path;
  const bool chosen = runActionDialog(actionData);
  if (front) gedRestoreActive(front);
  if (!chosen) return;
  gedFile = std::make_unique<GedFile>(gedFileName.c_str(), kBucketCount);
  if (!gedFile->problem().empty()) {
    messageBox(gedFile->problem().c_str(), mfError | mfOKButton);
    closeFile();
    return;
  }
  currentGedFile = gedFile.get();
  currentIndex = gedFile->table();
  {
    auto status = ged_screen().openStatus(kIndexNamesText, kIndexNamesTitle);
    people = std::make_unique<PersonIndex>(gedFile->source().readPath().c_str(), gedFile->charset());
  }
  if (actionData.action == ACTION_VIEW) {
    recordView = std::make_unique<RecordViewer>(gedFile.get());
    return;
  }
  std::string report = ged_field_text(actionData.reportName, sizeof actionData.reportName);
  GedFileHandle treeList;
  try {
    // A report refused, or a file without individuals, has had its message and shows nothing.
    if (!createTreeReport(gedFileName.c_str(), report.c_str(), *gedFile, &treeList)) return;
  } catch (const GedJobStopped&) {
    closeFile();  // a flow stopped before anything was shown leaves nothing open
    throw;
  }
  showReport(report.c_str(), gedFileName, VFileKind::TreeList, GED_TREE_LIST_RECT);
  helpCtx = hcRecordWindow;  // also when the split of all trees is stopped: the list is shown
  if (actionData.options == ACTION_AUTO_SPLIT) splitAll(*gedFile, gedFileName, treeList.get());
}
