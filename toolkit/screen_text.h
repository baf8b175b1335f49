// Text for the screen: UTF-8 made into the toolkit's wide strings by the
// program itself (the toolkit's own conversion goes through the locale and
// gives nothing at all for a text it cannot convert, so a line with one
// accented letter would vanish under LANG=C), every character the terminal
// cannot show made "?", and text placed and cut by display columns (wcwidth):
// a wide character takes two columns, a combining mark none, and a wide
// character cut by either edge of the view shows as blanks, never half drawn.
#pragma once

#include <final/final.h>

#include <string>

namespace stirpex::toolkit {

// The text as the terminal can show it.
finalcut::FString screenText(const std::string& utf8);
// The part of the text from display column first on, exactly width columns (blanks pad it).
finalcut::FString screenColumns(const std::string& utf8, int first, int width);
// True when the terminal can show the character (the locale has a way to write it).
bool screenShows(char32_t cp);
// Display columns of the text.
int textScreenWidth(const std::string& utf8);

}  // namespace stirpex::toolkit
