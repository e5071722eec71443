// The parameters of the intro font, as data/font/intro.font gives them.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tools {

// The colour of the glyphs at one row of the glyph box (6-bit levels); rows between two
// stops take a blend of the two.
struct GradientStop {
    double row = 0;
    std::array<double, 3> rgb{};
};

struct FontDesign {
    std::string face;         // a file of fonts-dejavu-core, or a path
    int pixel_size = 0;
    int glyph_height = 0;     // rows of every glyph box; the capitals stand on the top rows
    int space_width = 0;
    char32_t accent = 0;      // the mark the accent character draws
    int accent_gap = 0;       // empty rows between the mark and the capital under it
    std::string accent_over;  // the mark is centred over the mean middle of these letters
    int levels = 0;           // grey levels of the anti-aliasing, per row
    std::vector<GradientStop> gradient;
};

// Lines of "key value...", "#" to the end of a line is a comment. False and why (with the
// line number) on an unknown key, a bad value or a missing key.
bool parse_font_design(const std::string& text, FontDesign& design, std::string& why);
bool read_font_design(const std::string& path, FontDesign& design, std::string& why);

// Where a face named without a path is looked for: the fonts of fonts-dejavu-core.
std::string resolve_face_path(const std::string& face);

// The gradient's colour at a row, each level 0 to 63.
std::array<double, 3> gradient_colour(const std::vector<GradientStop>& gradient, double row);

}  // namespace tools
