#include "core/name_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace {

// Latin letters that have no decomposition, spelled in plain letters.
const char* spelled(UChar32 c) {
  switch (c) {
    case 0x00DF: case 0x1E9E: return "ss";
    case 0x00C6: case 0x00E6: return "ae";
    case 0x0152: case 0x0153: return "oe";
    case 0x00D8: case 0x00F8: return "o";
    case 0x0141: case 0x0142: return "l";
    case 0x0110: case 0x0111: case 0x00D0: case 0x00F0: return "d";
    case 0x00DE: case 0x00FE: return "th";
    case 0x0131: return "i";
    case 0x0126: case 0x0127: return "h";
    case 0x0166: case 0x0167: return "t";
    default: return nullptr;
  }
}

// Appends a character of the folded text, turning white space and slashes into one blank.
void put(std::string& out, UChar32 c) {
  if (c == '/' || u_isUWhiteSpace(c)) {
    if (!out.empty() && out.back() != ' ') out.push_back(' ');
    return;
  }
  if (const char* s = spelled(c)) {
    out += s;
    return;
  }
  c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
  char bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, U8_MAX_LENGTH, c, error);
  if (!error) out.append(bytes, static_cast<size_t>(length));
}

bool plainAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string name_fold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  if (plainAscii(utf8)) {
    for (unsigned char c : utf8) {
      if (c == '\0') continue;
      put(out, c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
  } else {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(text, status) : text;
    if (U_FAILURE(status)) decomposed = text;
    for (int32_t i = 0; i < decomposed.length();) {
      UChar32 c = decomposed.char32At(i);
      i += U16_LENGTH(c);
      if (c == 0xFFFD || c == 0 || u_charType(c) == U_NON_SPACING_MARK) continue;
      put(out, c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
