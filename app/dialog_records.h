// The plain records the dialogs exchange with the rest of the program, and
// their conversion to the requests of the tree engine.
#pragma once

#include <cstdint>
#include <string>

#include "app/create_ged_data.h"
#include "trees/requests.h"

namespace stirpex::app {

// The Action dialog's record: one for the whole run.
struct ActionData {
  uint16_t action = 0;     // 0 view the GEDCOM file, 1 create the list of trees
  uint16_t options = 0;    // bit 0: split all trees automatically
  std::string reportName;  // file that receives the list of trees
};

enum : uint16_t { ACTION_VIEW = 0, ACTION_TREES = 1 };
enum : uint16_t { ACTION_AUTO_SPLIT = 1 };

// The Action dialog's controls as values.
struct ActionFields {
  int action;
  bool autoSplit;
  std::string reportName;
};

void actionStore(ActionData& data, const ActionFields& fields);
// The list of trees the record asks for, with the sort's seams of the environment.
trees::ReportRequest reportRequestOf(const ActionData& data);
// The line a dialog shows to name the GEDCOM file it is for: "File: " and the file's name
// without its folder.
std::string dialogFileLine(const std::string& gedPath);

}  // namespace stirpex::app
