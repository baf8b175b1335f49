// The record of the "Create GEDCOM file" dialog: what one split needs (start
// individual, relatives to follow, new file, generations), and its checks.
#pragma once

#include <cstdint>
#include <functional>

struct CreateGedData {
  char xref[40];        // start individual, with or without its "@" delimiters
  uint16_t direction;   // CREATE_GED_ANCESTORS, CREATE_GED_DESCENDANTS or CREATE_GED_ALL
  uint16_t spouses;     // CREATE_GED_DIRECT_SPOUSES or CREATE_GED_ALL_SPOUSES
  char fileName[100];   // the new GEDCOM file (split all: the name template)
  char generations[9];  // number of generations as decimal text
  char comments[100];   // free text; written nowhere
  uint16_t living;      // CREATE_GED_LIVING_KEEP, _PRIVATE or _OMIT: what becomes of living people
};

enum : uint16_t { CREATE_GED_ANCESTORS = 0, CREATE_GED_DESCENDANTS = 1, CREATE_GED_ALL = 2 };
enum : uint16_t { CREATE_GED_DIRECT_SPOUSES = 0, CREATE_GED_ALL_SPOUSES = 1 };
enum : uint16_t { CREATE_GED_LIVING_KEEP = 0, CREATE_GED_LIVING_PRIVATE = 1, CREATE_GED_LIVING_OMIT = 2 };

// Text the comments field is set to before and after every dialog round.
inline constexpr char CREATE_GED_COMMENTS[] = "Not included yet";

// Fills data with the values the split command puts into the dialog.
void createGedSplitDefaults(CreateGedData& data);
// Fills data with the values the split-all action puts into the dialog.
void createGedSplitAllDefaults(CreateGedData& data);
// Forces the values the split-all action writes after the dialog closed with OK.
void createGedForceSplitAll(CreateGedData& data);
// A number of generations this large or larger means every generation: the walk counts no
// family links (twice it would not fit the walk's 16 bits).
constexpr int16_t CREATE_GED_ALL_GENERATIONS = 16384;
// The generations text that means every generation (case aside), as split all starts with.
inline constexpr char CREATE_GED_ALL_GENERATIONS_TEXT[] = "All";

// Decimal value of a generations text (strtol rules), its low 16 bits as signed;
// CREATE_GED_ALL_GENERATIONS for the text "All".
int16_t createGedGenerations(const char* text);
// True when the generations value lets the walk follow every generation.
inline bool createGedEveryGeneration(int16_t generations) { return generations >= CREATE_GED_ALL_GENERATIONS; }

// The fields a check can find at fault, in the order they are checked.
enum class CreateGedField { None, Xref, Generations, FileName };
// The first field that fails its check, or None.
CreateGedField createGedFirstBadField(const CreateGedData& data);

// The three checks in order (xref, generations, file name); a warning notice for
// each one that fails. True when all pass.
bool validateCreateGedData(const CreateGedData& data);
// The whole validation loop: while a check fails, sets the comments, calls showAgain
// (runs the dialog again and reads it back into data; false on Cancel) and sets the
// comments again. True once the data passes, false when the user cancelled.
bool validateCreateGedData(CreateGedData& data,
                           const std::function<bool(CreateGedData&)>& showAgain);
