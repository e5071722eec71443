// Reading the font's design file and evaluating its colour gradient.
#include "tools/font/design.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string_view>

#include "machine/dac.h"

namespace tools {

namespace {

constexpr double LevelMax = machine::Rgb6Max;
// The signs a drawing may hold. GlyphArt::at must give each its tone, since a sign it does not
// know comes out as Empty.
constexpr std::string_view ArtPixels = ".X+";

// Reads only the leading digits: "12.5" gives 12 and leaves ".5" in the stream, where the parser's
// test for leftover text rejects it.
bool read_int(std::istringstream& in, int& value) { return static_cast<bool>(in >> value); }

bool read_fraction(std::istringstream& in, double& value) {
    return static_cast<bool>(in >> value) && value >= 0 && value <= 1;
}

// The carriage return is cut too, so files with CRLF line ends read the same. A blank line gives
// an empty string.
std::string trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool is_art_row(const std::string& row) {
    return !row.empty() && row.find_first_not_of(ArtPixels) == std::string::npos;
}

}  // namespace

// Callers may ask beyond the drawing: shade looks one pixel up and left for the shadow and below
// the last row. width() comes from the first row, so the indexing relies on the parser having kept
// all rows equally long.
Tone GlyphArt::at(int x, int y) const {
    if (y < 0 || y >= static_cast<int>(rows.size()) || x < 0 || x >= width()) return Tone::Empty;
    switch (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
    case 'X': return Tone::Body;
    case '+': return Tone::Light;
    default: return Tone::Empty;
    }
}

// The design is cleared first and filled as lines are read, so after a failure it holds whatever
// came before the bad line.
bool parse_font_design(const std::string& text, FontDesign& design, std::string& why) {
    design = FontDesign{};
    std::set<std::string> seen;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Points into design.glyphs, which may move when it grows; it is therefore dropped before the
    // next key is handled and set anew after each push_back.
    GlyphArt* art = nullptr;  // the glyph whose rows are being read
    auto fail = [&](const std::string& what) {
        why = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = trimmed(line.substr(0, line.find('#')));
        // Rows are tried before keys, but only while a glyph is open. A blank or comment-only line
        // is no row, so it ends the drawing.
        if (art != nullptr && is_art_row(line)) {
            if (!art->rows.empty() && line.size() != art->rows.front().size())
                return fail("the rows of \"" + std::string(1, art->character) + "\" differ in length");
            art->rows.push_back(line);
            continue;
        }
        if (art != nullptr && art->rows.empty())
            return fail("\"" + std::string(1, art->character) + "\" has no rows of '.', 'X' and '+'");
        art = nullptr;
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        bool ok = true;
        if (key == "glyph") {
            std::string c;
            // One byte exactly. A space cannot be named, as the stream skips it, nor '#', which
            // starts a comment; make_font builds the space from space_width instead.
            ok = (in >> c) && c.size() == 1;
            if (ok && find_art(design, c[0]) != nullptr) return fail("\"" + c + "\" is drawn twice");
            if (ok) {
                design.glyphs.push_back(GlyphArt{c[0], {}, number + 1});
                art = &design.glyphs.back();
            }
        } else if (key == "glyph_height") {
            ok = read_int(in, design.glyph_height) && design.glyph_height > 0;
        } else if (key == "space_width") {
            ok = read_int(in, design.space_width) && design.space_width >= 0;
        } else if (key == "accent_gap") {
            ok = read_int(in, design.accent_gap) && design.accent_gap >= 0;
        } else if (key == "accent_over") {
            ok = static_cast<bool>(in >> design.accent_over);
        } else if (key == "shadow") {
            ok = read_fraction(in, design.shadow);
        } else if (key == "light") {
            ok = read_fraction(in, design.light);
        } else if (key == "gradient") {
            GradientStop stop;
            // Stops must come in strictly rising rows: gradient_colour searches them in order and
            // divides by the distance between two neighbours, which must not be zero.
            ok = static_cast<bool>(in >> stop.row >> stop.rgb[0] >> stop.rgb[1] >> stop.rgb[2]) &&
                 std::all_of(stop.rgb.begin(), stop.rgb.end(), [](double v) { return v >= 0 && v <= LevelMax; }) &&
                 (design.gradient.empty() || stop.row > design.gradient.back().row);
            design.gradient.push_back(stop);
        } else {
            return fail("unknown key \"" + key + "\"");
        }
        std::string rest;
        // Leftover words fail as well, so "shadow 0.5 0.6" is refused. A gradient stop pushed with
        // bad values does no harm, because parsing ends here.
        if (!ok || (in >> rest)) return fail("bad value for " + key);
        // A repeated single-valued key is accepted and the later value stands; a repeated gradient
        // adds a stop.
        seen.insert(key);
    }
    if (art != nullptr && art->rows.empty())
        return fail("\"" + std::string(1, art->character) + "\" has no rows of '.', 'X' and '+'");
    // Glyphs are not asked for here; make_font finds out which characters lack a drawing.
    for (const char* key : {"glyph_height", "space_width", "accent_gap", "accent_over", "shadow", "light", "gradient"}) {
        if (!seen.count(key)) {
            why = std::string("no ") + key + " given";
            return false;
        }
    }
    return true;
}

bool read_font_design(const std::string& path, FontDesign& design, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (!parse_font_design(text.str(), design, why)) {
        why = path + ": " + why;
        return false;
    }
    return true;
}

const GlyphArt* find_art(const FontDesign& design, char c) {
    // The pointer leads into design.glyphs and holds only until that vector is changed.
    auto it = std::find_if(design.glyphs.begin(), design.glyphs.end(), [c](const GlyphArt& g) { return g.character == c; });
    return it == design.glyphs.end() ? nullptr : &*it;
}

// Rows outside the stops take the nearest end's colour. Those two early returns also guarantee a
// stop on either side of the row for the blend. With stops of level 63 at row 0 and 43 at row 10,
// row 5 gives t = 0.5 and level 53.
std::array<double, 3> gradient_colour(const std::vector<GradientStop>& gradient, double row) {
    if (gradient.empty()) return {0, 0, 0};
    if (row <= gradient.front().row) return gradient.front().rgb;
    if (row >= gradient.back().row) return gradient.back().rgb;
    auto after = std::find_if(gradient.begin(), gradient.end(), [row](const GradientStop& s) { return s.row > row; });
    auto before = std::prev(after);
    const double t = (row - before->row) / (after->row - before->row);
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = before->rgb[i] + (after->rgb[i] - before->rgb[i]) * t;
    return out;
}

}  // namespace tools
