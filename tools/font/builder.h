// Making the intro font from its parameters: rasterised capitals in a colour gradient.
#pragma once

#include <string>
#include <string_view>

#include "tools/font/design.h"
#include "tools/formats/fnt_file.h"

namespace tools {

// Every text of the three chapters is made of these: the space, the capitals, the colon and
// the accent character.
constexpr std::string_view FontCharacters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ:`";

// Where draw_glyph puts the accent's rectangle: this far up and left of the pen.
constexpr int AccentRowsUp = 15;
constexpr int AccentColumnsLeft = 11;
// The gap draw_text leaves between one glyph rectangle and the next.
constexpr int GlyphGap = 2;

// Rasterises the characters and lays them out in bands of the bitmap. False and why when the
// face cannot be read or the result would not load or draw as the renderer needs.
bool make_font(const FontDesign& design, FntFont& font, std::string& why);

}  // namespace tools
