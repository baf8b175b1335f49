// The tree report's line: tree number, xref key and name, right-aligned and
// cut to their columns, separated by one blank, ended by CR LF (67 bytes):
//   0   8   tree number
//   9   20  xref key
//   30  35  name
//   65  2   CR LF
// The lines are sorted whole, without regard to the case of A to Z. After the
// sort the report file holds the lines with LF alone (66 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stirpex::trees {

constexpr int REPORT_TREE_WIDTH = 8;
constexpr int REPORT_XREF_WIDTH = 20;
constexpr int REPORT_NAME_WIDTH = 35;
constexpr size_t REPORT_TREE_AT = 0;
constexpr size_t REPORT_XREF_AT = REPORT_TREE_AT + REPORT_TREE_WIDTH + 1;
constexpr size_t REPORT_NAME_AT = REPORT_XREF_AT + REPORT_XREF_WIDTH + 1;
constexpr size_t REPORT_EOL_AT = REPORT_NAME_AT + REPORT_NAME_WIDTH;
// Bytes of a line as written before the sort, CR LF included.
constexpr size_t REPORT_LINE_SIZE = REPORT_EOL_AT + 2;
static_assert(REPORT_XREF_AT == 9 && REPORT_NAME_AT == 30 && REPORT_LINE_SIZE == 67);
// Before the sort each line is followed by the place of its record (8 bytes, big-endian), so
// that lines equal but for case keep the order of their records in the file.
constexpr size_t REPORT_SORT_PLACE_SIZE = 8;
constexpr size_t REPORT_SORT_RECORD_SIZE = REPORT_LINE_SIZE + REPORT_SORT_PLACE_SIZE;

inline constexpr char REPORT_LINE_PATTERN[] = "%*.*s %*.*s %*.*s\r\n";
inline constexpr char REPORT_HEAD_TREE[] = "TREE NO";
inline constexpr char REPORT_HEAD_XREF[] = "XREF";
inline constexpr char REPORT_HEAD_NAME[] = "NAME";

// The 67-byte line of the three texts.
std::string reportLine(const char* tree, const char* xref, const char* name);
// The same into out (REPORT_LINE_SIZE bytes, no NUL).
void reportFormatLine(char* out, const char* tree, const char* xref, const char* name);
// The heading line.
std::string reportHeading();
// The xref key of a line of the report file (a tree number, then the key), or "" for the
// heading and any other line.
std::string reportLineXref(const std::string& line);
// The sort order of two report lines (REPORT_LINE_SIZE bytes each): their bytes with the
// letters A to Z taken as lower case; negative, 0 or positive.
int sortCompareReportLines(const void* a, const void* b);
// The record sorted for the line of the three texts and the record at place, into out
// (REPORT_SORT_RECORD_SIZE bytes).
void reportFormatSortRecord(char* out, const char* tree, const char* xref, const char* name,
                            uint64_t place);
// The order of two such records: their lines as above, then their places.
int sortCompareReportRecords(const void* a, const void* b);
// A record's sort key (REPORT_SORT_RECORD_SIZE bytes): its bytes with A to Z as lower case,
// so that keys in byte order are records in the order above.
void sortKeyReportRecord(const void* record, void* key);

// A record listed before its tree is known waits in a temporary file as its ordinal and the
// part of its name that its line shows (REPORT_PENDING_HEAD_SIZE + n bytes):
//   0  4  the ordinal, little-endian
//   4  1  n, at most REPORT_NAME_WIDTH
//   5  n  the first n bytes of the name (the name ends at a NUL)
constexpr size_t REPORT_PENDING_HEAD_SIZE = 5;
constexpr size_t REPORT_PENDING_MAX_SIZE = REPORT_PENDING_HEAD_SIZE + REPORT_NAME_WIDTH;

// The pending record of ordinal and name into out (REPORT_PENDING_MAX_SIZE bytes); its size.
size_t reportFormatPending(char* out, uint32_t ordinal, const char* name);
// The pending record at in, of available bytes: its size, with its ordinal and its name
// (NUL-terminated, into name of REPORT_NAME_WIDTH + 1 bytes); 0 when available holds no
// whole record.
size_t reportParsePending(const char* in, size_t available, uint32_t* ordinal, char* name);

}  // namespace stirpex::trees
