// The tree report's line: tree number, xref key and name, right-aligned and
// cut to their columns, separated by one blank, ended by CR LF (67 bytes).
// After the sort the report file holds the lines with LF alone (66 bytes).
#pragma once

#include <cstddef>
#include <string>

constexpr int REPORT_TREE_WIDTH = 8;
constexpr int REPORT_XREF_WIDTH = 20;
constexpr int REPORT_NAME_WIDTH = 35;
// 8 + 1 + 20 + 1 + 35 + CR LF.
constexpr size_t REPORT_LINE_SIZE = 67;
inline constexpr char REPORT_LINE_PATTERN[] = "%*.*s %*.*s %*.*s\r\n";
inline constexpr char REPORT_HEAD_TREE[] = "TREE NO";
inline constexpr char REPORT_HEAD_XREF[] = "XREF";
inline constexpr char REPORT_HEAD_NAME[] = "NAME";

// The 67-byte line of the three texts.
std::string reportLine(const char* tree, const char* xref, const char* name);
// The heading line.
std::string reportHeading();
