/*
 * Fills and checks the settings of a GEDCOM export, a record made largely of short text fields. A
 * defaults function clears the record and sets it up; validation then reports the bad fields and
 * can have the record shown again until it passes or showAgain returns false.
 */
#include "trees/create_ged_data.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/screen.h"
#include "core/text.h"

namespace {

void fillCommon(CreateGedData& data) {
  data.direction = CREATE_GED_ALL;
  data.spouses = CREATE_GED_ALL_SPOUSES;
  ged_copy_field(data.generations, "50");
  ged_copy_field(data.comments, CREATE_GED_COMMENTS);
}

}  // namespace

// Clearing first leaves xref empty, so validation refuses the record until it is filled in.
void createGedSplitDefaults(CreateGedData& data) {
  std::memset(&data, 0, sizeof data);
  fillCommon(data);
  ged_copy_field(data.fileName, "Tree.ged");
}

void createGedSplitAllDefaults(CreateGedData& data) {
  std::memset(&data, 0, sizeof data);
  fillCommon(data);
  ged_copy_field(data.xref, "All");
  ged_copy_field(data.fileName, "Computer Generated");
  // Each tree is written whole unless the user sets a limit.
  ged_copy_field(data.generations, CREATE_GED_ALL_GENERATIONS_TEXT);
}

// Changes two fields and leaves the rest, so data must be set up beforehand.
void createGedForceSplitAll(CreateGedData& data) {
  ged_copy_field(data.xref, "All Trees");
  ged_copy_field(data.fileName, "Computer Generated");
}

int16_t createGedGenerations(const char* text) {
  while (*text == ' ') ++text;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  // Lengths are compared too, since strncasecmp over n characters alone would accept a mere
  // beginning of the word, or empty text.
  if (n == std::strlen(CREATE_GED_ALL_GENERATIONS_TEXT) && strncasecmp(text, CREATE_GED_ALL_GENERATIONS_TEXT, n) == 0)
    return CREATE_GED_ALL_GENERATIONS;
  long value = std::strtol(text, nullptr, 10);
  // Keeps the low 16 bits: 65537 becomes 1 and 65536 becomes 0, which counts as bad, as does text
  // without a leading number.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(value) & 0xFFFF));
}

namespace {

bool xrefOk(const CreateGedData& data) { return data.xref[0] != '\0'; }
bool generationsOk(const CreateGedData& data) { return createGedGenerations(data.generations) != 0; }
bool fileNameOk(const CreateGedData& data) { return data.fileName[0] != '\0'; }

}  // namespace

CreateGedField createGedFirstBadField(const CreateGedData& data) {
  if (!xrefOk(data)) return CreateGedField::Xref;
  if (!generationsOk(data)) return CreateGedField::Generations;
  if (!fileNameOk(data)) return CreateGedField::FileName;
  return CreateGedField::None;
}

bool validateCreateGedData(const CreateGedData& data) {
  if (createGedFirstBadField(data) == CreateGedField::None) return true;
  if (!xrefOk(data)) ged_screen().notice("Bad Cross Reference Field");
  if (!generationsOk(data)) {
    std::string text = std::string("Bad \"Number of Generations\" Field: ") + data.generations;
    ged_screen().notice(text.c_str());
  }
  if (!fileNameOk(data)) ged_screen().notice("Missing FileName");
  return false;
}

bool validateCreateGedData(CreateGedData& data,
                           const std::function<bool(CreateGedData&)>& showAgain) {
  // comments is restored before and after each showing, so an edit made to it in showAgain does
  // not last.
  while (!validateCreateGedData(static_cast<const CreateGedData&>(data))) {
    ged_copy_field(data.comments, CREATE_GED_COMMENTS);
    if (!showAgain(data)) return false;
    ged_copy_field(data.comments, CREATE_GED_COMMENTS);
  }
  return true;
}
