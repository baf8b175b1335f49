#include <final/final.h>

#include <utility>

#include "app/TActionDialog.h"
#include "app/TCreateGedDialog.h"
#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/dialog_records.h"
#include "app/file_commands.h"
#include "app/find_person.h"
#include "app/summary_window.h"
#include "app/output_check.h"
#include "app/pedigree_window.h"
#include "core/cleanup.h"
#include "core/errors.h"
#include "core/file_names.h"
#include "core/name_fold.h"
#include "core/reporter.h"
#include "index/ged_file.h"
#include "index/index_builder.h"
#include "toolkit/TFileDialog.h"
#include "toolkit/commands.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/message_box.h"
#include "trees/living_filter.h"
#include "trees/person_index.h"
#include "trees/split_all.h"
#include "trees/splitall_format.h"
#include "trees/tree_back_links.h"
#include "trees/tree_report.h"
#include "view/ui_record_viewer.h"

using namespace stirpex::core;
using namespace stirpex::index;
using namespace stirpex::trees;
using namespace stirpex::toolkit;
using namespace stirpex::view;

namespace stirpex::app {

namespace {

constexpr int kOpenHistory = 100;
constexpr char kSplitAllDone[] =
    "All trees split into separated GEDCOM files Splitall.out shows the names of these files.";

// The box shown while the names of the file are listed for Find Person.
constexpr char kIndexNamesText[] = "Please wait...listing names";
constexpr char kIndexNamesTitle[] = "Status";

// Lets the user pick a readable *.GED file (any case) that holds GEDCOM; the full path, or
// empty when cancelled. A file that is not GEDCOM is refused with its box, in the dialog.
std::string chooseGedFile() {
  TFileDialog dialog{"*.GED", "Open a File", "~N~ame", kOpenHistory};
  dialog.setCheck([](const std::string& path) { return sourceProblem(path); });
  return dialog.choose();
}

// Shows a report file made from the GEDCOM file at path in a window on the classic rectangle;
// a list of trees is a list to choose a split's start from.
void showReport(const char* name, const std::string& path, VFileKind kind, GedRect classic) {
  reportWritten(name, path);
  if (VFileWindow* shown = reportWindow(name)) {
    insertWindow(shown);
    return;
  }
  auto* file = new VFileWindow{name, path, kind};
  if (kind == VFileKind::TreeList) makeTreeList(file);
  TGedWindow* window = application()->validView(file);
  if (!window) return;
  placeReport(window, classic);
  insertWindow(window);
}

// A split of all trees writes "splitall.out" and its new files in the current folder.
CreateGedField splitAllMayGoAhead() {
  if (!outputCanBeMade(SPLITALL_OUT_NAME)) return CreateGedField::FileName;
  int problem = folderWriteProblem(".");
  if (problem == 0) return CreateGedField::None;
  messageBox(openFailedText("creating files in", absolutePath("."), problem), mfError | mfOKButton);
  return CreateGedField::FileName;
}

// The split-all step: options dialog, split, list window and completion notice.
// treeList: the tree list the report of this flow wrote (null: "splitall.in" is read), and
// backLinks the links back it found.
void splitAll(GedFile& file, const std::string& path, FILE* treeList, const TreeBackLinks* backLinks) {
  trees::checkSplitAllSource(path.c_str());
  std::unique_ptr<TCreateGedDialog> dialog = makeCreateGedDialog();
  dialog->setSplitAll();
  dialog->setGedFile(path);
  CreateGedData data = createGedSplitAllDefaults();
  dialog->setData(data);
  if (!runCreateGedDialog(*dialog, data, [](const CreateGedData&) { return splitAllMayGoAhead(); })) return;
  // Gone before the list of new files is shown, so nothing brings the window behind it forward again.
  dialog.reset();
  TreeLivingCounts counts;
  SplitAllLeftOut leftOut;
  trees::splitAllTrees(file, splitAllRequestOf(data), toolkit::programReporter(), treeList, &counts,
                                &leftOut, backLinks);
  showReport(SPLITALL_OUT_NAME, path, VFileKind::Text, GED_SPLIT_LIST_RECT);
  std::string done = kSplitAllDone;
  if (std::string summary = livingSummary(data.living, counts); !summary.empty()) done += "\n" + summary;
  if (std::string summary = splitAllLeftOutSummary(leftOut); !summary.empty()) done += "\n" + summary;
  if (std::string summary = droppedPointersSummary(counts, true); !summary.empty()) done += "\n" + summary;
  messageBox(done, mfInformation | mfOKButton);
}

}  // namespace

void TGedApp::closeFile() {
  recordView.reset();
  closePersonLists();
  closePedigreeWindows();
  closeSummaryWindows();
  lastFound_.reset();
  gedFile.reset();
}

std::unique_ptr<GedFile> TGedApp::openBeside(const std::string& path) {
  std::unique_ptr<GedFile> opened = openUnindexed(path);
  if (opened) opened->buildIndex(index::xrefBudgetFromEnvironment(), &toolkit::programReporter());
  return opened;
}

std::unique_ptr<GedFile> TGedApp::openUnindexed(const std::string& path) {
  auto opened = std::make_unique<GedFile>(path, GedFile::IndexLater{});
  if (opened->problem().empty()) return opened;
  messageBox(opened->problem().c_str(), mfError | mfOKButton);
  return nullptr;
}

void TGedApp::viewFile(const std::string& path) {
  std::unique_ptr<GedFile> opened = openUnindexed(path);
  if (!opened) return;
  const int context = helpCtx;
  finalcut::FDialog* front = frontDialog();
  try {
    // Made before the index, so that the first record shows while it is built. The window
    // that was in front stays the active one until the build is done, so that a build
    // stopped hands the front back to it.
    auto viewer = std::make_unique<RecordViewer>(*opened);
    if (front) {
      finalcut::FWindow::setActiveWindow(front);
      front->activateDialog();
    }
    opened->buildIndex(index::xrefBudgetFromEnvironment(), &toolkit::programReporter());
    adoptFile(path, std::move(opened));
    recordView = std::move(viewer);
  } catch (...) {
    helpCtx = context;  // the file open before, if any, stays with its windows
    throw;
  }
  recordView->showFrontRecord();
}

void TGedApp::adoptFile(const std::string& path, std::unique_ptr<GedFile> file) {
  closeFile();
  gedFileName = path;
  gedFile = std::move(file);
}

bool TGedApp::openDocument(const std::string& path) {
  std::unique_ptr<GedFile> opened = openBeside(path);
  if (!opened) return false;
  adoptFile(path, std::move(opened));
  return true;
}

std::shared_ptr<const PersonIndex> TGedApp::findPeople(const std::string& text) {
  if (!gedFile) return nullptr;
  // A text that holds the last one finds some of the people that one found: its list serves.
  std::string folded = core::foldName(text);
  if (lastFound_ && folded.find(lastFolded_) != std::string::npos) return lastFound_;
  auto& reporter = toolkit::programReporter();
  core::Reporter::Status status(reporter, kIndexNamesText, kIndexNamesTitle);
  PersonListOptions options;
  options.only = text;
  options.superseded = &gedFile->index().superseded();
  auto found = std::make_shared<const PersonIndex>(gedFile->source().readPath().c_str(), gedFile->charset(),
                                                   options, &reporter);
  if (found->ok()) {
    lastFound_ = found;
    lastFolded_ = std::move(folded);
  }
  return found;
}

void TGedApp::openGed() {
  // What is open stays until a new file is chosen and its action confirmed. The windows keep
  // their order: the toolkit may bring another one forward when a dialog goes.
  finalcut::FDialog* front = frontDialog();
  std::string path = startFile_.empty() ? chooseGedFile() : std::exchange(startFile_, std::string());
  if (front) restoreActive(front);
  if (path.empty()) return;
  const bool chosen = runActionDialog(actionData, [&path](TActionDialog& dialog, const ActionData& data) {
    if (data.action != ACTION_TREES) return true;
    if (reportMayBeWritten(path, data.reportName)) return true;
    dialog.focusReportName();
    return false;
  }, path);
  if (front) restoreActive(front);
  if (!chosen) return;
  // The new file is opened, and its trees listed, beside the one open now: a job stopped or
  // refused on the way keeps that file and its windows.
  if (actionData.action == ACTION_VIEW) {
    viewFile(path);
    return;
  }
  std::unique_ptr<GedFile> opened = openBeside(path);
  if (!opened) return;
  trees::ReportRequest request = reportRequestOf(actionData);
  const std::string& report = request.report;
  GedFileHandle treeList;
  TreeBackLinks backLinks;
  // A report refused, or a file without individuals, has had its message and shows nothing.
  if (!trees::createTreeReport(*opened, request, toolkit::programReporter(), &treeList,
                                        &backLinks))
    return;
  adoptFile(path, std::move(opened));
  outputWritten(report);
  showReport(report.c_str(), gedFileName, VFileKind::TreeList, GED_TREE_LIST_RECT);
  helpCtx = hcRecordWindow;  // also when the split of all trees is stopped: the list is shown
  if (actionData.options == ACTION_AUTO_SPLIT) splitAll(*gedFile, gedFileName, treeList.get(), &backLinks);
}

}  // namespace stirpex::app
