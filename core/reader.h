// The GEDCOM reader: one record at a time from a byte stream into the caller's
// arena (its buffer and its tree), checking each line's syntax on the way.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/arena.h"

namespace stirpex::core {

struct GedNode;

class Reporter;

// Read status, set by the reader through the caller's status variable.
enum : int16_t {
  GED_READ_NONE = 0,  // no record: the stream ended before any level number
  GED_READ_FULL = 1,  // the record did not fit into the buffer
  GED_READ_MORE = 2,  // a record was read and another line follows
  GED_READ_END = 3,   // a record was read and the stream has ended
};

// Reads the record at the stream's position into a buffer of buffer_size bytes from arena;
// root or null (304). The line's warnings are said through reporter; its fatal errors thrown.
GedNode* readRecord(Arena& arena, FILE* stream, int16_t* status, int32_t buffer_size,
                         Reporter& reporter);
// As readRecord, whatever the record's size: the buffer is at least buffer_size bytes
// and as large as the record needs (304 only for a record past INT32_MAX bytes).
GedNode* readRecordWhole(Arena& arena, FILE* stream, int16_t* status, int32_t buffer_size,
                               Reporter& reporter);
// Fills buffer with the record's lines.
void lexRecord(FILE* stream, char* buffer, int32_t buffer_size, int16_t* status,
                    Reporter& reporter);
// Builds the record tree in arena over a filled buffer; root or null.
GedNode* parseRecord(Arena& arena, char* buffer);

}  // namespace stirpex::core
