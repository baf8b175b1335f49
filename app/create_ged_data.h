// The record of the "Create GEDCOM file" dialog (what the user typed and chose
// for one split, or for the split of every tree), its checks, and its
// conversion to and from the requests of the tree engine.
#pragma once

#include <functional>
#include <string>

#include "core/reporter.h"
#include "trees/requests.h"

namespace stirpex::app {

struct CreateGedData {
  std::string xref;  // start individual, with or without its "@" delimiters
  trees::Direction direction = trees::Direction::All;
  trees::Spouses spouses = trees::Spouses::All;
  std::string fileName;     // the new GEDCOM file (split all: the name template)
  std::string generations;  // number of generations as typed
  std::string comments;     // free text; written nowhere
  trees::Living living = trees::Living::Keep;
  trees::Details details = trees::Details::All;
};

// Text the comments field is set to before and after every dialog round.
inline constexpr char CREATE_GED_COMMENTS[] = "Not included yet";

// The values the split command puts into the dialog: the request's, start and name included.
CreateGedData createGedDataOf(const trees::SplitRequest& request);
// The values the split-all action puts into the dialog.
CreateGedData createGedSplitAllDefaults();
// Forces the values the split-all action writes after the dialog closed with OK.
void createGedForceSplitAll(CreateGedData& data);
// The request of a record that passed its checks.
trees::SplitRequest splitRequestOf(const CreateGedData& data);
trees::SplitAllRequest splitAllRequestOf(const CreateGedData& data);

// The fields a check can find at fault, in the order they are checked.
enum class CreateGedField { None, Xref, Generations, FileName };
// The first field that fails its check, or None.
CreateGedField createGedFirstBadField(const CreateGedData& data);

// The three checks in order (xref, generations, file name); a warning notice to reporter
// for each one that fails. True when all pass.
bool validateCreateGedData(const CreateGedData& data, core::Reporter& reporter);
// The whole validation loop: while a check fails, sets the comments, calls showAgain
// (runs the dialog again and reads it back into data; false on Cancel) and sets the
// comments again. True once the data passes, false when the user cancelled.
bool validateCreateGedData(CreateGedData& data, core::Reporter& reporter,
                           const std::function<bool(CreateGedData&)>& showAgain);

}  // namespace stirpex::app
