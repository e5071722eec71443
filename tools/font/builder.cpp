// The data builder's part for "intro.fnt".
#include "tools/font/builder.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "platform/dac.h"
#include "tools/databuild/builders.h"
#include "tools/font/rasterise.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

constexpr char32_t CapitalForBaseline = U'H';
// Colour 255 is left out: load_font keeps whatever target_palette held there.
constexpr int UsableColours = 255;
constexpr int CoverageMax = 255;
constexpr int PaletteLevelMax = platform::Rgb6Max;

// One glyph box: glyph_height rows of width colour indices.
struct GlyphImage {
    std::uint8_t character = 0;
    int width = 0;
    std::vector<std::uint8_t> pixels;
};

struct Levels {
    std::vector<int> level;  // one per pixel, 0 to design.levels
    int width = 0;
    int rows = 0;
    int top = 0;             // rows above the baseline, as the coverage had it
};

Levels quantise(const GlyphCoverage& coverage, int levels) {
    Levels out{{}, coverage.width, coverage.rows, coverage.top};
    out.level.reserve(coverage.alpha.size());
    for (std::uint8_t a : coverage.alpha) out.level.push_back((a * levels + CoverageMax / 2) / CoverageMax);
    return out;
}

// The columns that carry any ink once quantised: a column of level 0 only would be blank.
std::pair<int, int> ink_columns(const Levels& l) {
    int first = l.width, last = -1;
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.width; ++x)
            if (l.level[static_cast<std::size_t>(y * l.width + x)] > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

std::pair<int, int> ink_rows(const Levels& l) {
    int first = l.rows, last = -1;
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.width; ++x)
            if (l.level[static_cast<std::size_t>(y * l.width + x)] > 0) {
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return {first, last};
}

std::uint8_t colour_index(int box_row, int level, int levels) {
    return level == 0 ? 0 : static_cast<std::uint8_t>(1 + box_row * levels + level - 1);
}

// A capital, the colon: rows counted from the capitals' top, which is the box's top row.
bool letter_image(const Levels& l, std::uint8_t c, int cap_height, const FontDesign& design, GlyphImage& out,
                  std::string& why) {
    const auto [first, last] = ink_columns(l);
    out = GlyphImage{c, last >= first ? last - first + 1 : 0, {}};
    out.pixels.assign(static_cast<std::size_t>(out.width * design.glyph_height), 0);
    for (int y = 0; y < l.rows; ++y) {
        const int row = cap_height - l.top + y;
        for (int x = first; x <= last; ++x) {
            const int level = l.level[static_cast<std::size_t>(y * l.width + x)];
            if (level == 0) continue;
            if (row < 0 || row >= design.glyph_height) {
                why = std::string("\"") + static_cast<char>(c) + "\" has ink outside the " +
                      std::to_string(design.glyph_height) + "-row glyph box";
                return false;
            }
            out.pixels[static_cast<std::size_t>(row * out.width + x - first)] = colour_index(row, level, design.levels);
        }
    }
    return true;
}

// The accent's box stands AccentRowsUp rows above the line, so the mark goes to its lowest
// rows, ending accent_gap rows above the capitals, and as far right as centres it over the
// letters it is meant for. It takes the colours of the capitals' top rows, as if continuing them.
bool accent_image(const Levels& l, const std::vector<GlyphImage>& letters, const FontDesign& design,
                  GlyphImage& out, std::string& why) {
    const auto [first_x, last_x] = ink_columns(l);
    const auto [first_y, last_y] = ink_rows(l);
    if (last_x < first_x) {
        why = "the accent mark has no ink";
        return false;
    }
    const int mark_width = last_x - first_x + 1;
    const int mark_rows = last_y - first_y + 1;
    const int bottom = AccentRowsUp - 1 - design.accent_gap;
    if (bottom >= design.glyph_height || bottom - mark_rows + 1 < 0) {
        why = "the accent mark does not fit its box " + std::to_string(AccentRowsUp) + " rows above the line";
        return false;
    }
    double centre = 0;  // relative to the pen after the letter
    int counted = 0;
    for (char c : design.accent_over) {
        auto it = std::find_if(letters.begin(), letters.end(),
                               [c](const GlyphImage& g) { return g.character == static_cast<std::uint8_t>(c); });
        if (it == letters.end()) continue;
        centre += -GlyphGap - it->width / 2.0;
        ++counted;
    }
    if (counted == 0) {
        why = "accent_over names no letter of the font";
        return false;
    }
    centre /= counted;
    const int left = std::max(0, static_cast<int>(std::lround(centre + AccentColumnsLeft - mark_width / 2.0)));

    out = GlyphImage{runtime::AccentCharacter, left + mark_width, {}};
    out.pixels.assign(static_cast<std::size_t>(out.width * design.glyph_height), 0);
    for (int y = first_y; y <= last_y; ++y) {
        const int row = bottom - (last_y - y);
        for (int x = first_x; x <= last_x; ++x) {
            const int level = l.level[static_cast<std::size_t>(y * l.width + x)];
            out.pixels[static_cast<std::size_t>(row * out.width + left + x - first_x)] =
                colour_index(y - first_y, level, design.levels);
        }
    }
    return true;
}

std::array<std::uint8_t, 768> gradient_palette(const FontDesign& design) {
    std::array<std::uint8_t, 768> palette{};
    for (int row = 0; row < design.glyph_height; ++row) {
        const auto rgb = gradient_colour(design.gradient, row);
        for (int level = 1; level <= design.levels; ++level) {
            const std::size_t at = colour_index(row, level, design.levels) * 3u;
            for (std::size_t i = 0; i < 3; ++i)
                palette[at + i] = static_cast<std::uint8_t>(
                    std::clamp(static_cast<int>(std::lround(rgb[i] * level / design.levels)), 0, PaletteLevelMax));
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
    if (1 + design.glyph_height * design.levels > UsableColours) {
        why = std::to_string(design.glyph_height) + " rows of " + std::to_string(design.levels) +
              " levels need more than the " + std::to_string(UsableColours - 1) + " colours after black";
        return false;
    }
    // Taller boxes would let the accent's blank lower rows wipe the top of the capital under it.
    if (design.glyph_height > AccentRowsUp) {
        why = "glyph boxes taller than " + std::to_string(AccentRowsUp) + " rows put the accent's rectangle over the capitals";
        return false;
    }
    Face face;
    if (!face.open(resolve_face_path(design.face), design.pixel_size, why)) return false;
    auto h = face.rasterise(CapitalForBaseline, 0, why);
    if (!h) return false;
    const int cap_height = h->top;
    const int max_descent = design.glyph_height - cap_height;
    if (max_descent < 0) {
        why = "capitals of " + std::to_string(cap_height) + " rows do not fit a " +
              std::to_string(design.glyph_height) + "-row box";
        return false;
    }

    std::vector<GlyphImage> glyphs;
    glyphs.push_back(GlyphImage{' ', design.space_width,
                                std::vector<std::uint8_t>(static_cast<std::size_t>(design.space_width * design.glyph_height), 0)});
    for (char c : FontCharacters) {
        if (c == ' ' || c == static_cast<char>(runtime::AccentCharacter)) continue;
        auto coverage = face.rasterise(static_cast<char32_t>(c), max_descent, why);
        if (!coverage) return false;
        GlyphImage image;
        if (!letter_image(quantise(*coverage, design.levels), static_cast<std::uint8_t>(c), cap_height, design, image, why))
            return false;
        glyphs.push_back(std::move(image));
    }
    auto mark = face.rasterise(design.accent, 0, why);
    if (!mark) return false;
    GlyphImage accent;
    if (!accent_image(quantise(*mark, design.levels), glyphs, design, accent, why)) return false;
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
    return true;
}

}  // namespace tools
