#include "app/file_commands.h"

#include "app/TCreateGedDialog.h"
#include "app/TGedApp.h"
#include "app/VFileViewer.h"
#include "app/dialog_records.h"
#include "index/ged_file.h"
#include "toolkit/commands.h"
#include "toolkit/message_box.h"
#include "trees/living_filter.h"
#include "trees/report_format.h"
#include "trees/split_tree.h"
#include "trees/tree_report.h"

void makeTreeList(VFileWindow* window) {
  VFileViewer* viewer = window->viewer();
  viewer->setMarking(true);
  viewer->markLine(1);  // the first line below the heading
  viewer->onChoose = [](const std::string& line) {
    std::string xref = stirpex::reportLineXref(line);
    if (!xref.empty()) runSplitGedCommand(xref);
  };
}

void runTreesCommand() {
  if (!currentGedFile || !currentIndex) return;
  std::string gedPath = currentGedFile->source().path();
  std::string report = ged_field_text(actionData.reportName, sizeof actionData.reportName);
  if (!createTreeReport(gedPath.c_str(), report.c_str(), *currentGedFile)) return;
  gedReportWritten(report, gedPath);
  // Shown even when unreadable: the viewer's message is followed by an empty window.
  auto* window = new VFileWindow{report.c_str(), gedPath, VFileKind::TreeList};
  makeTreeList(window);
  gedPlaceReport(window, GED_TREE_LIST_RECT);
  gedInsertWindow(window);
}

void runSplitGedCommand(const std::string& start) {
  if (!currentGedFile || !currentIndex) return;
  std::unique_ptr<TCreateGedDialog> dialog = makeCreateGedDialog();
  CreateGedData data{};
  createGedSplitDefaults(data);
  ged_copy_field(data.xref, start);
  dialog->setData(data);
  if (dialog->execModal() == cmCancel) return;
  dialog->getData(data);
  if (!validateCreateGedDialog(data, *dialog)) return;
  std::string gedPath = currentGedFile->source().path();
  // A start that is not in the file has had its warning, and no file was made.
  TreeLivingCounts counts;
  if (!splitTree(gedPath.c_str(), *currentGedFile, data, &counts)) return;
  std::string summary = livingSummary(data.living, counts);
  std::string done = "Family Tree Split Completed";
  if (!summary.empty()) done += "\n" + summary;
  messageBox(done.c_str(), mfOKButton);
}
