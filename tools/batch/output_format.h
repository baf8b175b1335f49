// The forms the batch companion prints rows in: plain text as ever, TSV with a
// heading line, or one JSON object.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stirpex::batch {

enum class OutputFormat { Text, Tsv, Json };

// The format a --format word names (text, tsv, json); none for any other word.
std::optional<OutputFormat> parseOutputFormat(std::string_view word);
// A JSON string literal of UTF-8 text, quotes included: '"', '\' and controls escaped,
// a byte that is no part of valid UTF-8 written as the Latin-1 character of its value.
std::string jsonString(std::string_view text);
// A field of a TSV row: tabs and line ends made blanks, so each row stays one line of
// its columns.
std::string tsvField(std::string_view text);
// A field of a printed line as the terminal may be given it: every control made visible.
std::string cleanField(std::string_view field);
// The fields joined with tabs, and a line feed.
std::string tsvRow(const std::vector<std::string>& fields);

}  // namespace stirpex::batch
