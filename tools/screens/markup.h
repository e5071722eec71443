// The text sources of the TXP screens: rows of UTF-8 text with colour marks.
//
// A source is a header, a line "---", then the body. Header lines are blank, comments
// starting with "#", or "default: COLOUR", the colour every row starts in (light grey on
// black if not given). Each body line is one screen row from the top, at most 80 characters;
// rows not given are blank. A row is filled out to 80 columns with spaces in the colour in
// force at its end. Characters are those of code page 437 (box drawing written as the Unicode
// box characters). "{COLOUR}" switches the colour from there on; "{{" and "}}" stand for
// braces. COLOUR is an attribute in two hex digits ("1F"), or "FOREGROUND", or
// "FOREGROUND on BACKGROUND", optionally followed by "blink"; the names are black, blue,
// green, cyan, red, magenta, brown, lightgrey, darkgrey, lightblue, lightgreen, lightcyan,
// lightred, lightmagenta, yellow, white (backgrounds only the first eight).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/formats/txp_file.h"

namespace tools {

// A COLOUR as above; false when it is not one. A colour without "on" keeps a black background.
bool parse_text_attribute(std::string_view spec, std::uint8_t& attribute);

// False and why, with the line number, on anything the format does not allow.
bool compile_screen_source(const std::string& source, TextScreenImage& image, std::string& why);

// A screen back as the body of a source: its characters as UTF-8, one line per row, with
// trailing blanks of the default colour left off and colour marks where the colour changes.
std::string decompile_screen(const TextScreenImage& image);

}  // namespace tools
