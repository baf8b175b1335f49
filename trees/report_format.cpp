/*
 * Builds the tree report's fixed-width lines, orders them and reads them back. Each column goes
 * through putField, and a line to be sorted gets its record's place appended. The comparison
 * functions and the key function have to agree on one order, so a change to the folding or the
 * place bytes must reach both. Pending records are a separate format, whose writer and parser must
 * change together.
 */
#include "trees/report_format.h"

#include <cstdio>
#include <cstring>

#include "core/byte_order.h"

using namespace stirpex::core;

namespace stirpex::trees {

namespace {

// Writes text right-aligned in width columns at out, cut to its first width characters
// ("%*.*s"); the byte after them.
char* putField(char* out, const char* text, int width) {
  // Text too long loses its end, not its start; shorter text gets its blanks in front, so "NAME"
  // in 35 columns follows 31 blanks.
  size_t n = strnlen(text, static_cast<size_t>(width));
  std::memset(out, ' ', static_cast<size_t>(width) - n);
  std::memcpy(out + (width - n), text, n);
  return out + width;
}

}  // namespace

void reportFormatLine(char* out, const char* tree, const char* xref, const char* name) {
  // As REPORT_LINE_PATTERN with width and precision the columns' widths.
  out = putField(out, tree, REPORT_TREE_WIDTH);
  *out++ = ' ';
  out = putField(out, xref, REPORT_XREF_WIDTH);
  *out++ = ' ';
  out = putField(out, name, REPORT_NAME_WIDTH);
  out[0] = '\r';
  out[1] = '\n';
}

std::string reportLine(const char* tree, const char* xref, const char* name) {
  std::string line(REPORT_LINE_SIZE, ' ');
  reportFormatLine(line.data(), tree, xref, name);
  return line;
}

void reportFormatSortRecord(char* out, const char* tree, const char* xref, const char* name,
                            uint64_t place) {
  reportFormatLine(out, tree, xref, name);
  // Highest byte first, so that a bytewise comparison orders places as numbers: 258 ends in the
  // bytes 1, 2 and sorts after 255, which ends in 0, 255.
  for (size_t i = 0; i < REPORT_SORT_PLACE_SIZE; ++i)
    out[REPORT_LINE_SIZE + i] = static_cast<char>(place >> (8 * (REPORT_SORT_PLACE_SIZE - 1 - i)));
}

std::string reportHeading() {
  return reportLine(REPORT_HEAD_TREE, REPORT_HEAD_XREF, REPORT_HEAD_NAME);
}

namespace {

// Byte values with the letters A to Z folded to lower case.
struct FoldTable {
  unsigned char fold[256] = {};
  constexpr FoldTable() {
    for (int i = 0; i < 256; ++i)
      fold[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
  }
};
constexpr FoldTable foldTable;

// Sixteen bytes at a time, with A to Z as lower case.
using FoldBytes = unsigned char __attribute__((vector_size(16)));

inline void foldSixteen(const unsigned char* from, unsigned char* to) {
  FoldBytes bytes;
  std::memcpy(&bytes, from, sizeof bytes);
  // A vector comparison gives all bits set in each byte where it holds, so the mask leaves 0x20
  // for capitals alone: 65 becomes 97. Bytes from 128 up fail the second test and stay as they
  // are.
  FoldBytes upper = (bytes >= 'A') & (bytes <= 'Z');
  bytes += upper & 0x20;
  std::memcpy(to, &bytes, sizeof bytes);
}

}  // namespace

int sortCompareReportLines(const void* a, const void* b) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  size_t i = 0;
  // Runs of equal bytes are equal folded too: passed eight at a time.
  while (i + 8 <= REPORT_LINE_SIZE && std::memcmp(x + i, y + i, 8) == 0) i += 8;
  // Goes on byte by byte from the first piece that differs, which may do so in case alone, or
  // through the three bytes left after eight equal pieces.
  for (; i < REPORT_LINE_SIZE; ++i) {
    int c = foldTable.fold[x[i]] - foldTable.fold[y[i]];
    if (c != 0) return c;
  }
  return 0;
}

void sortKeyReportRecord(const void* record, void* key) {
  const auto* from = static_cast<const unsigned char*>(record);
  auto* to = static_cast<unsigned char*>(key);
  // Whole pieces of sixteen, the last one overlapping the one before: folded bytes fold
  // to themselves.
  static_assert(REPORT_LINE_SIZE >= 16);
  for (size_t i = 0; i + 16 <= REPORT_LINE_SIZE; i += 16) foldSixteen(from + i, to + i);
  foldSixteen(from + REPORT_LINE_SIZE - 16, to + REPORT_LINE_SIZE - 16);
  // The place is copied unfolded: a byte of 65 to 90 in it is part of a number, and changing it
  // would break the order of places.
  std::memcpy(to + REPORT_LINE_SIZE, from + REPORT_LINE_SIZE, REPORT_SORT_PLACE_SIZE);
}

int sortCompareReportRecords(const void* a, const void* b) {
  int c = sortCompareReportLines(a, b);
  if (c != 0) return c;
  return std::memcmp(static_cast<const char*>(a) + REPORT_LINE_SIZE,
                     static_cast<const char*>(b) + REPORT_LINE_SIZE, REPORT_SORT_PLACE_SIZE);
}

std::string reportLineXref(const std::string& line) {
  // A line that ends before the xref column has no key, and substr would throw for a start beyond
  // its end.
  if (line.size() <= REPORT_XREF_AT) return "";
  auto trimmed = [](std::string text) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(" \r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  std::string tree = trimmed(line.substr(REPORT_TREE_AT, REPORT_TREE_WIDTH));
  // The heading is refused here, as its first column holds "TREE NO" and not digits.
  if (tree.empty() || tree.find_first_not_of("0123456789") != std::string::npos) return "";
  return trimmed(line.substr(REPORT_XREF_AT, REPORT_XREF_WIDTH));
}

size_t reportFormatPending(char* out, uint32_t ordinal, const char* name) {
  size_t n = strnlen(name, REPORT_NAME_WIDTH);
  putLe32(reinterpret_cast<uint8_t*>(out), ordinal);
  out[4] = static_cast<char>(n);
  std::memcpy(out + REPORT_PENDING_HEAD_SIZE, name, n);
  return REPORT_PENDING_HEAD_SIZE + n;
}

size_t reportParsePending(const char* in, size_t available, uint32_t* ordinal, char* name) {
  if (available < REPORT_PENDING_HEAD_SIZE) return 0;
  size_t n = static_cast<unsigned char>(in[4]);
  // Checked before anything is stored: a longer n would overrun name, and on 0 the caller's
  // ordinal and name are left untouched.
  if (n > REPORT_NAME_WIDTH || available < REPORT_PENDING_HEAD_SIZE + n) return 0;
  *ordinal = getLe32(reinterpret_cast<const uint8_t*>(in));
  std::memcpy(name, in + REPORT_PENDING_HEAD_SIZE, n);
  name[n] = '\0';
  return REPORT_PENDING_HEAD_SIZE + n;
}

}  // namespace stirpex::trees
