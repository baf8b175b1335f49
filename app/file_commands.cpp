#include "app/file_commands.h"

#include <climits>
#include <cstdlib>
#include <functional>

#include "app/TCreateGedDialog.h"
#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/dialog_records.h"
#include "app/output_check.h"
#include "core/errors.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/ged_screen_ui.h"
#include "toolkit/message_box.h"
#include "trees/living_filter.h"
#include "trees/report_format.h"
#include "trees/split_tree.h"
#include "trees/splitall_format.h"
#include "trees/tree_report.h"

using namespace stirpex::index;
using namespace stirpex::trees;
using namespace stirpex::toolkit;

namespace stirpex::app {

namespace {

constexpr char kSplitDone[] = "Family Tree Split Completed";

// Runs check: false once the refusal it throws has been shown, so that the dialog comes back.
bool passes(const std::function<void()>& check) {
  try {
    check();
    return true;
  } catch (const core::Error& error) {
    if (error.fatal()) throw;
    core::showError(toolkit::programReporter(), error);
    return false;
  }
}

// The checks of a split beyond the dialog's own: the start is in the file, and the new file
// may be written where it is named. The field at fault, or None.
CreateGedField splitMayGoAhead(GedFile& file, const CreateGedData& data) {
  if (!passes([&] { trees::checkSplitStart(file, data.xref); })) return CreateGedField::Xref;
  if (!passes([&] { trees::checkSplitOutput(file, data.fileName); })) return CreateGedField::FileName;
  if (!outputMayBeWritten(data.fileName)) return CreateGedField::FileName;
  return CreateGedField::None;
}

}  // namespace

bool reportMayBeWritten(const std::string& gedPath, const std::string& report) {
  if (!passes([&] { trees::checkReportNames(gedPath.c_str(), report.c_str()); })) return false;
  return outputCanBeMade(SPLITALL_IN_NAME) && treeListMayBeWritten(report);
}

namespace {

// The file's canonical path, or the name as given when it cannot be resolved.
std::string canonicalPath(const std::string& name) {
  char resolved[PATH_MAX];
  return ::realpath(name.c_str(), resolved) ? std::string(resolved) : name;
}

std::string nameWithoutFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the GEDCOM file a list was made from in place of the one open now, when the user
// agrees; true when it is the open file then.
bool openListsFile(const std::string& listed) {
  TGedApp* app = application();
  std::string question = "This list of trees is of " + nameWithoutFolder(listed);
  if (app->gedFile) question += ", not of " + nameWithoutFolder(app->gedFile->source().path());
  question += ".\nOpen " + nameWithoutFolder(listed) + " to split from it?";
  if (messageBox(question, mfConfirmation | mfYesButton | mfNoButton) != cmYes) return false;
  return app->openDocument(listed);
}

}  // namespace

void splitFromTreeList(VFileWindow* window, const std::string& xref) {
  TGedApp* app = application();
  if (app == nullptr) return;
  if (window->note() != VFileWindow::Note::None) {
    // Its lines may be of any file: only a list this run made is split from.
    messageBox(window->viewer()->fileName() + " was not written by this run of the program: make the list "
                   "again (Alt-T) to split from it.",
               mfError | mfOKButton);
    return;
  }
  const std::string listed = window->gedPath();
  const bool own = app->gedFile && canonicalPath(app->gedFile->source().path()) == canonicalPath(listed);
  if (!own && (listed.empty() || !openListsFile(listed))) return;
  runSplitGedCommand(xref);
}

void makeTreeList(VFileWindow* window) {
  VFileViewer* viewer = window->viewer();
  viewer->setMarking(true);
  viewer->markLine(1);  // the first line below the heading
  viewer->onChoose = [window](const std::string& line) {
    std::string xref = trees::reportLineXref(line);
    if (!xref.empty()) splitFromTreeList(window, xref);
  };
}

void runTreesCommand() {
  TGedApp* app = application();
  if (app == nullptr || !app->gedFile) return;
  GedFile& file = *app->gedFile;
  std::string gedPath = file.source().path();
  trees::ReportRequest request = reportRequestOf(app->actionData);
  const std::string& report = request.report;
  if (!reportMayBeWritten(gedPath, report)) return;
  // A refused report leaves no window: one would show some other file under its name.
  if (!trees::createTreeReport(file, request, toolkit::programReporter())) return;
  outputWritten(report);
  reportWritten(report, gedPath);
  // The window open on the report shows the new list: it comes to the front.
  if (VFileWindow* shown = reportWindow(report)) {
    insertWindow(shown);
    return;
  }
  // Shown even when unreadable: the viewer's message is followed by an empty window.
  auto* window = new VFileWindow{report.c_str(), gedPath, VFileKind::TreeList};
  makeTreeList(window);
  placeReport(window, GED_TREE_LIST_RECT);
  insertWindow(window);
}

void runSplitGedCommand(const std::string& start, const trees::WalkChoice& walk) {
  TGedApp* app = application();
  if (app == nullptr || !app->gedFile) return;
  GedFile& file = *app->gedFile;
  std::string gedPath = file.source().path();
  std::unique_ptr<TCreateGedDialog> dialog = makeCreateGedDialog();
  dialog->setGedFile(gedPath);
  trees::SplitRequest defaults;
  defaults.start = start;
  defaults.walk = walk;
  CreateGedData data = createGedDataOf(defaults);
  dialog->setData(data);
  if (!runCreateGedDialog(*dialog, data, [&](const CreateGedData& d) { return splitMayGoAhead(file, d); }))
    return;
  dialog.reset();
  TreeLivingCounts counts;
  trees::SplitRequest request = splitRequestOf(data);
  if (!trees::splitTree(file, request, toolkit::programReporter(), &counts)) return;
  const std::string& fileName = request.output;
  outputWritten(fileName);
  std::string done = std::string(kSplitDone) + "\nNew GEDCOM file: " + fileName;
  if (std::string summary = livingSummary(data.living, counts); !summary.empty()) done += "\n" + summary;
  if (std::string summary = droppedPointersSummary(counts); !summary.empty()) done += "\n" + summary;
  messageBox(done, mfInformation | mfOKButton);
}

}  // namespace stirpex::app
