/*
 * Turns a split request into the texts and choices a dialog edits, checks what comes back and
 * makes a request of it again. A record has to pass validateCreateGedData before it is converted,
 * since the conversion refuses nothing. showChoice and choiceOf mirror each other: a new choice of
 * the walk needs a line in both.
 */
#include "app/create_ged_data.h"

#include <string>

#include "core/reporter.h"

using namespace stirpex::trees;

namespace stirpex::app {

namespace {

// The walk's choices as the dialog shows them.
void showChoice(CreateGedData& data, const WalkChoice& walk) {
  data.direction = walk.direction;
  data.spouses = walk.spouses;
  // A count of GENERATIONS_ALL or more becomes the text for all, a smaller one its digits.
  data.generations = walk.generations >= GENERATIONS_ALL ? GENERATIONS_ALL_TEXT : std::to_string(walk.generations);
  data.living = walk.living;
  data.details = walk.details;
  data.comments = CREATE_GED_COMMENTS;
}

// The dialog's choices for a walk; the generations passed their check.
WalkChoice choiceOf(const CreateGedData& data) {
  WalkChoice walk;
  walk.direction = data.direction;
  walk.spouses = data.spouses;
  // A text that does not parse turns into the default without a message, so generationsOk has to
  // come first.
  walk.generations = parseGenerations(data.generations).value_or(GENERATIONS_DEFAULT);
  walk.living = data.living;
  walk.details = data.details;
  return walk;
}

bool xrefOk(const CreateGedData& data) { return !data.xref.empty(); }
bool generationsOk(const CreateGedData& data) { return parseGenerations(data.generations).has_value(); }
bool fileNameOk(const CreateGedData& data) { return !data.fileName.empty(); }

}  // namespace

CreateGedData createGedDataOf(const SplitRequest& request) {
  CreateGedData data;
  data.xref = request.start;
  data.fileName = request.output;
  showChoice(data, request.walk);
  return data;
}

CreateGedData createGedSplitAllDefaults() {
  SplitAllRequest request;
  CreateGedData data;
  // xrefOk asks only for a text that is not empty, so this word passes.
  data.xref = "All";
  data.fileName = request.nameTemplate;
  showChoice(data, request.walk);
  return data;
}

void createGedForceSplitAll(CreateGedData& data) {
  data.xref = "All Trees";
  data.fileName = SplitAllRequest{}.nameTemplate;
}

// Filled by position: start, output, walk.
SplitRequest splitRequestOf(const CreateGedData& data) { return SplitRequest{data.xref, data.fileName, choiceOf(data)}; }

SplitAllRequest splitAllRequestOf(const CreateGedData& data) {
  // The record's xref and file name are not carried over: the request keeps its own name template,
  // which createGedForceSplitAll also puts into the record.
  SplitAllRequest request;
  request.walk = choiceOf(data);
  return request;
}

CreateGedField createGedFirstBadField(const CreateGedData& data) {
  if (!xrefOk(data)) return CreateGedField::Xref;
  if (!generationsOk(data)) return CreateGedField::Generations;
  if (!fileNameOk(data)) return CreateGedField::FileName;
  return CreateGedField::None;
}

bool validateCreateGedData(const CreateGedData& data, core::Reporter& reporter) {
  if (createGedFirstBadField(data) == CreateGedField::None) return true;
  // Separate tests, so one round reports each fault: an empty xref with an empty file name gives
  // two notices, where createGedFirstBadField stops at Xref.
  if (!xrefOk(data)) reporter.notice(BAD_XREF_TEXT);
  if (!generationsOk(data)) reporter.notice(badGenerationsText(data.generations));
  if (!fileNameOk(data)) reporter.notice(MISSING_FILE_NAME_TEXT);
  return false;
}

bool validateCreateGedData(CreateGedData& data, core::Reporter& reporter,
                           const std::function<bool(CreateGedData&)>& showAgain) {
  while (!validateCreateGedData(static_cast<const CreateGedData&>(data), reporter)) {
    data.comments = CREATE_GED_COMMENTS;
    // On Cancel, data keeps whatever showAgain wrote into it.
    if (!showAgain(data)) return false;
    data.comments = CREATE_GED_COMMENTS;
  }
  return true;
}

}  // namespace stirpex::app
