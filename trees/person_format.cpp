/*
 * Turns a person record into the bytes of a list entry and back, and defines the order in which
 * entries are sorted.
 */
#include "trees/person_format.h"

#include "core/byte_order.h"

std::string personEncode(const PersonRecord& record) {
  std::string body;
  for (const std::string& text : record.field) {
    // The cut keeps the length within its two-byte head.
    size_t length = text.size() < PERSON_FIELD_MAX ? text.size() : PERSON_FIELD_MAX;
    uint8_t head[PERSON_FIELD_HEAD];
    ged_put16(head, static_cast<uint16_t>(length));
    body.append(reinterpret_cast<const char*>(head), sizeof head);
    body.append(text, 0, length);
  }
  uint8_t head[PERSON_ENTRY_HEAD];
  ged_put32(head, static_cast<uint32_t>(body.size()));
  return std::string(reinterpret_cast<const char*>(head), sizeof head) + body;
}

bool personDecode(const char* body, size_t length, PersonRecord* record) {
  size_t at = 0;
  for (std::string& text : record->field) {
    // Since at never exceeds length, the subtraction cannot wrap, whatever size a damaged field
    // claims.
    if (length - at < PERSON_FIELD_HEAD) return false;
    size_t size = ged_get16(reinterpret_cast<const uint8_t*>(body + at));
    at += PERSON_FIELD_HEAD;
    if (length - at < size) return false;
    text.assign(body + at, size);
    at += size;
  }
  // Bytes left over after the last field also make the entry malformed.
  return at == length;
}

uint32_t personBodyLength(const unsigned char head[PERSON_ENTRY_HEAD]) { return ged_get32(head); }

bool personBefore(const PersonRecord& a, const PersonRecord& b) {
  if (int c = a.field[PERSON_SURNAME].compare(b.field[PERSON_SURNAME])) return c < 0;
  if (int c = a.field[PERSON_GIVEN].compare(b.field[PERSON_GIVEN])) return c < 0;
  const std::string& x = a.field[PERSON_XREF];
  const std::string& y = b.field[PERSON_XREF];
  // Comparing lengths first puts I9 before I10, which byte order alone would reverse.
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}
