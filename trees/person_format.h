// The layout of Find Person's list of individuals, a work file: one entry
// after another, each a 4-byte little-endian body length and the body, whose
// fields are each a 2-byte little-endian length and that many bytes, in the
// order of PersonField. Texts are UTF-8; folded texts as foldName makes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stirpex::trees {

// Bytes of an entry's length, and of a field's.
constexpr size_t PERSON_ENTRY_HEAD = 4;
constexpr size_t PERSON_FIELD_HEAD = 2;
// Longest field; a longer text is cut.
constexpr size_t PERSON_FIELD_MAX = 0xFFFF;

enum PersonField : int {
  PERSON_SURNAME = 0,  // folded surname of the first NAME (between its slashes)
  PERSON_GIVEN,        // folded rest of the first NAME
  PERSON_FOLDED,       // every NAME folded, one per line
  PERSON_XREF,         // xref key, without "@"
  PERSON_NAME,         // first NAME as shown: slashes dropped, blanks collapsed
  PERSON_BIRTH,        // year of birth as written, or empty
  PERSON_DEATH,        // year of death, or empty
  PERSON_FIELD_COUNT
};

struct PersonRecord {
  std::string field[PERSON_FIELD_COUNT];
};

// The entry's bytes, head included.
std::string personEncode(const PersonRecord& record);
// Reads the body of an entry (its head already taken); false when it is malformed.
bool personDecode(const char* body, size_t length, PersonRecord* record);
// Body length from an entry's head.
uint32_t personBodyLength(const unsigned char head[PERSON_ENTRY_HEAD]);
// One field of an entry's body, in place; false when the body is malformed before it.
bool personBodyField(const char* body, size_t length, PersonField field, std::string_view* text);

// What the list is sorted by, as views of a record or of an entry's body.
struct PersonKey {
  std::string_view surname, given, xref;
};
// The key of a record (views of its fields).
PersonKey personKey(const PersonRecord& record);
// The key of an entry's body, in place; false when the body is malformed.
bool personBodyKey(const char* body, size_t length, PersonKey* key);
// List order: surname, given names, then xref (a shorter key first, then by bytes).
// personCompare: below 0 when a goes first, 0 for equal keys, above 0 when b does.
int personCompare(const PersonKey& a, const PersonKey& b);
bool personBefore(const PersonKey& a, const PersonKey& b);
// The first bytes of a surname as a number: a smaller number goes first in list order, equal
// numbers leave it to personCompare. (Folded texts hold no zero byte.)
uint64_t personSurnamePrefix(std::string_view surname);
bool personBefore(const PersonRecord& a, const PersonRecord& b);

}  // namespace stirpex::trees
