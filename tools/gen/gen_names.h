// The words of a generated file: given names by sex, surnames and places
// (some with accented letters, in UTF-8), and the texts of notes and sources.
#pragma once

#include <cstdint>

namespace stirpex::gen {

uint32_t genGivenNames(char sex);
const char* genGivenName(char sex, uint32_t i);
uint32_t genSurnames();
const char* genSurname(uint32_t i);
uint32_t genPlaces();
const char* genPlace(uint32_t i);
// Sentences for notes; a note is one or more of them.
uint32_t genSentences();
const char* genSentence(uint32_t i);
// Kinds of record a source is ("Parish register", "Census"...).
uint32_t genSourceKinds();
const char* genSourceKind(uint32_t i);

}  // namespace stirpex::gen
