// Folding of name texts for searching: case-blind and accent-blind, so that
// "Müller", "MULLER" and "muller" all fold to "muller". Letters of the Latin,
// Greek and Cyrillic scripts are decomposed and their combining marks dropped
// (through a table made from Unicode's data, name_fold_table.inc); the Latin
// letters that do not decompose are spelled out (ß ss, æ ae, œ oe, ø o, ł l,
// đ d, ð d, þ th, ı i); the GEDCOM surname slashes are dropped and runs of
// white space become one blank, trimmed at both ends. Other scripts are kept
// as they are.
#pragma once

#include <string>
#include <string_view>

namespace stirpex::core {

// The folded form of a UTF-8 text (invalid bytes are passed over).
std::string foldName(std::string_view utf8);

}  // namespace stirpex::core
