/*
 * Packs a person's fields into the bytes of one list entry, reads them back, and orders entries by
 * key. Encoding and both readers walk the fields in the same order, so a change to one must be
 * made in the others. Sorting and searching can work on views into an entry's bytes, which hold
 * only while those bytes stay put.
 */
#include "trees/person_format.h"

#include "core/byte_order.h"

using namespace stirpex::core;

namespace stirpex::trees {

std::string personEncode(const PersonRecord& record) {
  std::string body;
  for (const std::string& text : record.field) {
    // Cut by bytes, so that the length fits the two bytes of its head.
    size_t length = text.size() < PERSON_FIELD_MAX ? text.size() : PERSON_FIELD_MAX;
    uint8_t head[PERSON_FIELD_HEAD];
    putLe16(head, static_cast<uint16_t>(length));
    body.append(reinterpret_cast<const char*>(head), sizeof head);
    body.append(text, 0, length);
  }
  uint8_t head[PERSON_ENTRY_HEAD];
  putLe32(head, static_cast<uint32_t>(body.size()));
  // The head counts the body alone: seven empty fields give a body of 14 bytes and an entry of 18.
  return std::string(reinterpret_cast<const char*>(head), sizeof head) + body;
}

// On false, the fields read before the bad one have already been overwritten.
bool personDecode(const char* body, size_t length, PersonRecord* record) {
  size_t at = 0;
  for (std::string& text : record->field) {
    // at never passes length, so the subtraction cannot wrap.
    if (length - at < PERSON_FIELD_HEAD) return false;
    size_t size = getLe16(reinterpret_cast<const uint8_t*>(body + at));
    at += PERSON_FIELD_HEAD;
    if (length - at < size) return false;
    text.assign(body + at, size);
    at += size;
  }
  // Bytes left over after the last field also make the entry malformed.
  return at == length;
}

uint32_t personBodyLength(const unsigned char head[PERSON_ENTRY_HEAD]) { return getLe32(head); }

bool personBodyField(const char* body, size_t length, PersonField field, std::string_view* text) {
  size_t at = 0;
  // Earlier fields are stepped over by their lengths; the loop ends at the field asked for or
  // where the body runs short.
  for (int i = 0;; ++i) {
    if (length - at < PERSON_FIELD_HEAD) return false;
    size_t size = getLe16(reinterpret_cast<const uint8_t*>(body + at));
    at += PERSON_FIELD_HEAD;
    if (length - at < size) return false;
    if (i == field) {
      *text = std::string_view(body + at, size);
      return true;
    }
    at += size;
  }
}

PersonKey personKey(const PersonRecord& record) {
  return {record.field[PERSON_SURNAME], record.field[PERSON_GIVEN], record.field[PERSON_XREF]};
}

bool personBodyKey(const char* body, size_t length, PersonKey* key) {
  return personBodyField(body, length, PERSON_SURNAME, &key->surname) &&
         personBodyField(body, length, PERSON_GIVEN, &key->given) &&
         personBodyField(body, length, PERSON_XREF, &key->xref);
}

int personCompare(const PersonKey& a, const PersonKey& b) {
  if (int c = a.surname.compare(b.surname)) return c;
  if (int c = a.given.compare(b.given)) return c;
  // Size first puts I9 before I10, which bytes alone would reverse.
  if (a.xref.size() != b.xref.size()) return a.xref.size() < b.xref.size() ? -1 : 1;
  return a.xref.compare(b.xref);
}

bool personBefore(const PersonKey& a, const PersonKey& b) { return personCompare(a, b) < 0; }

uint64_t personSurnamePrefix(std::string_view surname) {
  uint64_t prefix = 0;
  // The first byte lands highest and missing ones count as zero: "ab" gives 0x6162000000000000,
  // ahead of "abc".
  for (size_t i = 0; i < sizeof prefix; ++i)
    prefix = prefix << 8 | (i < surname.size() ? static_cast<unsigned char>(surname[i]) : 0);
  return prefix;
}

bool personBefore(const PersonRecord& a, const PersonRecord& b) { return personBefore(personKey(a), personKey(b)); }

}  // namespace stirpex::trees
