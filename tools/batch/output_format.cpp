/*
 * Turns rows and strings into output text. parseOutputFormat picks the form; jsonString checks its
 * input byte by byte, so stray bytes still give well-formed JSON; tsvRow passes its fields through
 * tsvField before joining them.
 */
#include "tools/batch/output_format.h"

#include <cstdio>

#include "core/charset.h"

namespace stirpex::batch {

namespace {

// The length of the valid UTF-8 sequence at text[at], or 0 when none starts there.
size_t utf8Length(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // 80 to BF only continue a character, C0 and C1 could only begin overlong forms, and F5 upwards
  // would pass U+10FFFF, so they give 0.
  size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4                  ? 4
                                                                  : 0;
  // Must come before the loop: the view's operator[] checks no bounds, and a sequence may be cut
  // off at the end of the text.
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points past U+10FFFF.
  if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (lead == 0xED && byte(at + 1) >= 0xA0) return 0;
  if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(at + 1) >= 0x90) return 0;
  return length;
}

// "\u00XX" for a code point below U+0100.
std::string jsonEscape(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "\\u%04x", value);
  return text;
}

}  // namespace

std::optional<OutputFormat> parseOutputFormat(std::string_view word) {
  if (word == "text") return OutputFormat::Text;
  if (word == "tsv") return OutputFormat::Tsv;
  if (word == "json") return OutputFormat::Json;
  return std::nullopt;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = utf8Length(text, at);
    if (length == 0) {  // a stray byte: its Latin-1 reading
      out += jsonEscape(c);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
    else if (c < 0x20 || c == 0x7F) out += jsonEscape(c);
    else out.append(text.substr(at, length));
    at += length;
  }
  return out + "\"";
}

std::string tsvField(std::string_view text) {
  std::string out(text);
  // One blank for each character, so CR LF becomes two.
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

std::string cleanField(std::string_view field) {
  return core::decodeToUtf8(field.data(), field.size(), core::GedCharset::Utf8);
}

std::string tsvRow(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + tsvField(fields[i]);
  return out + "\n";
}

}  // namespace stirpex::batch
