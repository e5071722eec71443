// The intro font as data/font/intro.font gives it: the pixels of every glyph, its colours.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tools {

// The colour of the glyphs' body at one row of the glyph box (6-bit levels); rows between
// two stops take a blend of the two.
struct GradientStop {
    double row = 0;
    std::array<double, 3> rgb{};
};

// What one pixel of a glyph's drawing holds.
enum class Tone { Empty, Body, Light };

// A glyph as its painter drew it: rows of equal length, the top row on the box's top row.
struct GlyphArt {
    char character = 0;
    std::vector<std::string> rows;  // '.' empty, 'X' body, '+' lit edge
    int line = 0;                   // where its first row stands in the file

    int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
    Tone at(int x, int y) const;    // Empty outside the drawing
};

struct FontDesign {
    int glyph_height = 0;     // rows of every glyph box
    int space_width = 0;
    int accent_gap = 0;       // empty rows between the accent's shadow and the capitals
    std::string accent_over;  // the accent stands over the middle half of each of these letters
    double shadow = 0;        // the drop shadow's colour: its row's body colour times this
    double light = 0;         // a lit edge: its row's body colour moved this far toward white
    std::vector<GradientStop> gradient;
    std::vector<GlyphArt> glyphs;  // in the order of the file
};

// Lines of "key value...", "#" to the end of a line is a comment; "glyph C" is followed by
// the rows of C's drawing, one per line, up to the first line that is not a row. False and
// why (with the line number) on an unknown key, a bad value, a bad drawing or a missing key.
bool parse_font_design(const std::string& text, FontDesign& design, std::string& why);
bool read_font_design(const std::string& path, FontDesign& design, std::string& why);

// The drawing of c, or nullptr.
const GlyphArt* find_art(const FontDesign& design, char c);

// The gradient's colour at a row, each level 0 to 63.
std::array<double, 3> gradient_colour(const std::vector<GradientStop>& gradient, double row);

}  // namespace tools
