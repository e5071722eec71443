// The data builder's part for "intro.fnt".
#include "tools/font/builder.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "machine/dac.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

// Colour 255 is left out: load_font keeps whatever target_palette held there.
constexpr int UsableColours = 255;
constexpr int PaletteLevelMax = machine::Rgb6Max;
constexpr int ShadowColumns = 1;  // the shadow falls one pixel right and one down

// One glyph box: glyph_height rows of width colour indices.
struct GlyphImage {
    std::uint8_t character = 0;
    int width = 0;
    std::vector<std::uint8_t> pixels;
};

std::string quoted(char c) { return std::string("\"") + c + "\""; }

// The drawing with its shadow, rows rows tall; drawing row y takes the colours of box row
// colour_row + y. The shadow falls where the drawing is empty and is cut off at the bottom.
GlyphImage shade(const GlyphArt& art, int rows, int colour_row) {
    GlyphImage out{static_cast<std::uint8_t>(art.character), art.width() + ShadowColumns, {}};
    out.pixels.assign(static_cast<std::size_t>(out.width * rows), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < out.width; ++x) {
            const Tone tone = art.at(x, y);
            std::uint8_t& pixel = out.pixels[static_cast<std::size_t>(y * out.width + x)];
            if (tone != Tone::Empty)
                pixel = shade_index(colour_row + y, tone == Tone::Light ? Shade::Light : Shade::Body);
            else if (art.at(x - ShadowColumns, y - 1) != Tone::Empty)
                pixel = shade_index(colour_row + y, Shade::Shadow);
        }
    return out;
}

bool letter_image(const GlyphArt& art, const FontDesign& design, GlyphImage& out, std::string& why) {
    if (static_cast<int>(art.rows.size()) > design.glyph_height) {
        why = quoted(art.character) + " (from line " + std::to_string(art.line) + ") has " +
              std::to_string(art.rows.size()) + " rows, the glyph box " + std::to_string(design.glyph_height);
        return false;
    }
    out = shade(art, design.glyph_height, 0);
    return true;
}

// The one column over which the accent's mark is centred, counted from the pen after the
// letter: it must lie over the middle half of every letter of accent_over, narrow I and wide
// W alike, since the renderer sets the mark at one place whatever the letter's width.
bool accent_centre(const std::vector<GlyphImage>& letters, const FontDesign& design, double& centre, std::string& why) {
    double lowest = -1e9, highest = 1e9;
    for (char c : design.accent_over) {
        auto it = std::find_if(letters.begin(), letters.end(),
                               [c](const GlyphImage& g) { return g.character == static_cast<std::uint8_t>(c); });
        if (it == letters.end()) {
            why = "accent_over names " + quoted(c) + ", which the font does not draw";
            return false;
        }
        const double left = -GlyphGap - it->width;
        lowest = std::max(lowest, left + it->width * 0.25);
        highest = std::min(highest, left + it->width * 0.75);
    }
    if (design.accent_over.empty() || lowest > highest) {
        why = "no column stands over the middle half of every letter of accent_over \"" + design.accent_over + "\"";
        return false;
    }
    centre = (lowest + highest) / 2;
    return true;
}

// The accent's box stands AccentRowsUp rows above the line, so the mark goes to its lowest
// rows, its shadow ending accent_gap rows above the capitals. It takes the colours of the
// capitals' top rows, as if continuing them.
bool accent_image(const GlyphArt& art, const std::vector<GlyphImage>& letters, const FontDesign& design,
                  GlyphImage& out, std::string& why) {
    const GlyphImage mark = shade(art, static_cast<int>(art.rows.size()) + 1, 0);
    const int mark_rows = static_cast<int>(art.rows.size()) + 1;
    const int bottom = AccentRowsUp - 1 - design.accent_gap;
    if (bottom >= design.glyph_height || bottom - mark_rows + 1 < 0) {
        why = "the accent and its shadow do not fit its box " + std::to_string(AccentRowsUp) + " rows above the line";
        return false;
    }
    double centre = 0;
    if (!accent_centre(letters, design, centre, why)) return false;
    // The drawing's ink is centred, its shadow column hangs to the right of it.
    const int left = static_cast<int>(std::lround(centre + AccentColumnsLeft - art.width() / 2.0));
    if (left < 0) {
        why = "the accent's box, " + std::to_string(AccentColumnsLeft) + " columns left of the pen, starts right of its mark";
        return false;
    }
    out = GlyphImage{runtime::AccentCharacter, left + mark.width, {}};
    out.pixels.assign(static_cast<std::size_t>(out.width * design.glyph_height), 0);
    for (int y = 0; y < mark_rows; ++y)
        std::copy_n(mark.pixels.begin() + y * mark.width, mark.width,
                    out.pixels.begin() + (bottom - mark_rows + 1 + y) * out.width + left);
    return true;
}

std::array<std::uint8_t, 768> gradient_palette(const FontDesign& design) {
    std::array<std::uint8_t, 768> palette{};
    auto level = [](double v) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, PaletteLevelMax));
    };
    for (int row = 0; row < design.glyph_height; ++row) {
        const auto body = gradient_colour(design.gradient, row);
        for (std::size_t i = 0; i < 3; ++i) {
            palette[shade_index(row, Shade::Shadow) * 3u + i] = level(body[i] * design.shadow);
            palette[shade_index(row, Shade::Body) * 3u + i] = level(body[i]);
            palette[shade_index(row, Shade::Light) * 3u + i] = level(body[i] + (PaletteLevelMax - body[i]) * design.light);
        }
    }
    return palette;
}

// Shelves of glyph_height rows, filled left to right in the order given.
void lay_out(const std::vector<GlyphImage>& glyphs, int glyph_height, FntFont& font) {
    std::vector<std::pair<int, int>> place;  // band, column
    int band = 0, column = 0;
    for (const GlyphImage& g : glyphs) {
        if (column + g.width > static_cast<int>(FntRowBytes)) {
            ++band;
            column = 0;
        }
        place.emplace_back(band, column);
        column += g.width;
    }
    font.bitmap.assign(static_cast<std::size_t>(band + 1) * glyph_height * FntRowBytes, 0);
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const GlyphImage& g = glyphs[i];
        const auto offset = static_cast<std::uint32_t>(place[i].first * glyph_height * FntRowBytes + place[i].second);
        for (int r = 0; r < glyph_height; ++r)
            std::copy_n(g.pixels.begin() + r * g.width, g.width, font.bitmap.begin() + offset + r * FntRowBytes);
        font.glyphs.push_back(
            runtime::GlyphEntry{g.character, static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(g.width)});
    }
}

}  // namespace

bool make_font(const FontDesign& design, FntFont& font, std::string& why) {
    if (1 + design.glyph_height * ShadesPerRow > UsableColours) {
        why = std::to_string(design.glyph_height) + " rows of " + std::to_string(ShadesPerRow) +
              " shades need more than the " + std::to_string(UsableColours - 1) + " colours after black";
        return false;
    }
    // Taller boxes would let the accent's blank lower rows wipe the top of the capital under it.
    if (design.glyph_height > AccentRowsUp) {
        why = "glyph boxes taller than " + std::to_string(AccentRowsUp) + " rows put the accent's rectangle over the capitals";
        return false;
    }
    std::vector<GlyphImage> glyphs;
    glyphs.push_back(GlyphImage{' ', design.space_width,
                                std::vector<std::uint8_t>(static_cast<std::size_t>(design.space_width * design.glyph_height), 0)});
    for (char c : FontCharacters) {
        if (c == ' ' || c == static_cast<char>(runtime::AccentCharacter)) continue;
        const GlyphArt* art = find_art(design, c);
        if (art == nullptr) {
            why = quoted(c) + " is not drawn";
            return false;
        }
        GlyphImage image;
        if (!letter_image(*art, design, image, why)) return false;
        glyphs.push_back(std::move(image));
    }
    const GlyphArt* mark = find_art(design, static_cast<char>(runtime::AccentCharacter));
    if (mark == nullptr) {
        why = "the accent \"`\" is not drawn";
        return false;
    }
    GlyphImage accent;
    if (!accent_image(*mark, glyphs, design, accent, why)) return false;
    glyphs.push_back(std::move(accent));

    font = FntFont{};
    font.glyph_height = static_cast<std::uint8_t>(design.glyph_height);
    font.palette = gradient_palette(design);
    lay_out(glyphs, design.glyph_height, font);
    return check_fnt_layout(font, FontCharacters, why);
}

bool build_font(const BuildPaths& paths) {
    FontDesign design;
    FntFont font;
    std::string why;
    if (!read_font_design(paths.sources + "/font/intro.font", design, why) || !make_font(design, font, why)) {
        std::cerr << "build_font: " << why << "\n";
        return false;
    }
    const std::string out = paths.out + "/intro.fnt";
    if (!write_file(out, make_fnt_file(font))) {
        std::cerr << "build_font: cannot write " << out << "\n";
        return false;
    }
    note_made(paths, "intro.fnt");
    return true;
}

}  // namespace tools
