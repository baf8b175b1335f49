// The plain records the dialogs exchange with the rest of the program, and
// the transfer of the controls' values into them: every text is cut to its
// field (NUL included), never beyond it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/text.h"
#include "trees/create_ged_data.h"

// The Action dialog's record: one for the whole run.
struct ActionData {
  uint16_t action;      // 0 view the GEDCOM file, 1 create the list of trees
  uint16_t options;     // bit 0: split all trees automatically
  char reportName[50];  // file that receives the list of trees
};

enum : uint16_t { ACTION_VIEW = 0, ACTION_TREES = 1 };
enum : uint16_t { ACTION_AUTO_SPLIT = 1 };

// The Action dialog's controls as values.
struct ActionFields {
  int action;
  bool autoSplit;
  std::string reportName;
};

// The "Create GEDCOM file" dialog's controls as values.
struct CreateGedFields {
  std::string xref;
  int direction;
  int spouses;
  std::string fileName;
  std::string generations;
  std::string comments;
  int living = CREATE_GED_LIVING_KEEP;
};

void actionStore(ActionData& data, const ActionFields& fields);
ActionFields actionFields(const ActionData& data);
void createGedStore(CreateGedData& data, const CreateGedFields& fields);
CreateGedFields createGedFields(const CreateGedData& data);
