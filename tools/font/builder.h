// Making the intro font from its design: drawn capitals with a drop shadow in a gold ramp.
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

// The colours of one row of the glyph box follow one another in the palette in this order.
enum class Shade { Shadow, Body, Light };
constexpr int ShadesPerRow = 3;

// The palette index of a shade at a row of the glyph box; colour 0 is the black background.
constexpr std::uint8_t shade_index(int row, Shade shade) {
    return static_cast<std::uint8_t>(1 + row * ShadesPerRow + static_cast<int>(shade));
}

// Draws the glyphs with their shadows and lays them out in bands of the bitmap. False and
// why when a glyph is missing or does not fit its box, or the result would not load or draw
// as the renderer needs.
bool make_font(const FontDesign& design, FntFont& font, std::string& why);

}  // namespace tools
