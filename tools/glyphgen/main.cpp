// Build-time generator of the embedded CP437 glyph tables, from Debian's fonts.
//
// The text mode's 8x16 glyphs come from a Linux console font (PSF), whose glyphs are in no
// particular order and are found through its Unicode table, or from a PCF bitmap font in the
// IBM-CP437 encoding, whose character codes FreeType hands through unchanged; the teletype's
// 8x8 glyphs come from a console font too. Either table fills the other's gaps, so that every CP437 code that a
// VGA's ROM font draws has a glyph. The box-drawing characters are drawn here from what they are made of, at
// the positions of the font's own lines, because a console font draws its double lines as single ones.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/cp437.h"

namespace machine {

namespace {

constexpr int GlyphCount = 256;
constexpr int TextRows = 16;
constexpr int TeletypeRows = 8;
constexpr int GlyphWidth = 8;

using TextGlyph = std::array<std::uint8_t, TextRows>;
using TeletypeGlyph = std::array<std::uint8_t, TeletypeRows>;


// Code points that a console font often carries in place of a missing one.
const std::map<char32_t, char32_t> LookAlikes = {
    {0x2219, 0x00B7}, {0x00A0, 0x0020}, {0x03B2, 0x00DF}, {0x00DF, 0x03B2},
    {0x00B5, 0x03BC}, {0x03BC, 0x00B5}, {0x2126, 0x03A9}, {0x03A9, 0x2126},
};

// CP437 codes that neither font has, drawn here in the 8x16 cell.
const std::map<std::size_t, TextGlyph> HandDrawn = {
    // Two beamed quavers, in the stroke of the gap font's single one.
    {0x0E, {0x00, 0x00, 0x3F, 0x21, 0x3F, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0xC6, 0x00, 0x00, 0x00, 0x00}},
};

// The kind of line in one arm of a box-drawing character.
enum class Line : std::uint8_t { None, Single, Double };

struct Arms {
    Line up, down, left, right;
};

// The box-drawing characters of CP437 by their Unicode code points: which arms reach the cell's
// edges, and as which line.
const std::map<char32_t, Arms> BoxArms = [] {
    constexpr Line N = Line::None, S = Line::Single, D = Line::Double;
    return std::map<char32_t, Arms>{
        {0x2500, {N, N, S, S}}, {0x2502, {S, S, N, N}}, {0x250C, {N, S, N, S}}, {0x2510, {N, S, S, N}},
        {0x2514, {S, N, N, S}}, {0x2518, {S, N, S, N}}, {0x251C, {S, S, N, S}}, {0x2524, {S, S, S, N}},
        {0x252C, {N, S, S, S}}, {0x2534, {S, N, S, S}}, {0x253C, {S, S, S, S}}, {0x2550, {N, N, D, D}},
        {0x2551, {D, D, N, N}}, {0x2552, {N, S, N, D}}, {0x2553, {N, D, N, S}}, {0x2554, {N, D, N, D}},
        {0x2555, {N, S, D, N}}, {0x2556, {N, D, S, N}}, {0x2557, {N, D, D, N}}, {0x2558, {S, N, N, D}},
        {0x2559, {D, N, N, S}}, {0x255A, {D, N, N, D}}, {0x255B, {S, N, D, N}}, {0x255C, {D, N, S, N}},
        {0x255D, {D, N, D, N}}, {0x255E, {S, S, N, D}}, {0x255F, {D, D, N, S}}, {0x2560, {D, D, N, D}},
        {0x2561, {S, S, D, N}}, {0x2562, {D, D, S, N}}, {0x2563, {D, D, D, N}}, {0x2564, {N, S, D, D}},
        {0x2565, {N, D, S, S}}, {0x2566, {N, D, D, D}}, {0x2567, {S, N, D, D}}, {0x2568, {D, N, S, S}},
        {0x2569, {D, N, D, D}}, {0x256A, {S, S, D, D}}, {0x256B, {D, D, S, S}}, {0x256C, {D, D, D, D}},
    };
}();

struct Glyphs {
    std::array<TextGlyph, GlyphCount> text{};
    std::array<TeletypeGlyph, GlyphCount> teletype{};
    std::array<bool, GlyphCount> has_text{};
    std::array<bool, GlyphCount> has_teletype{};
};

std::vector<std::uint8_t> read_gzip(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::array<std::uint8_t, 4096> chunk{};
    int n = 0;
    while ((n = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    gzclose(file);
    return bytes;
}

bool load_pcf_text_font(const std::string& path, Glyphs& glyphs) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || face->num_charmaps < 1 ||
        face->num_fixed_sizes < 1) {
        std::cerr << "glyphgen: " << path << ": not a bitmap font FreeType can read\n";
        FT_Done_FreeType(library);
        return false;
    }
    // The IBM-CP437 registry is not one FreeType knows, so its one charmap carries the
    // font's own codes, which are the CP437 codes themselves.
    FT_Set_Charmap(face, face->charmaps[0]);
    FT_Select_Size(face, 0);
    const long ascent = face->size->metrics.ascender / 64;
    for (int code = 0; code < GlyphCount; ++code) {
        if (Cp437ToUnicode[code] == 0) continue;  // the ROM's blank, whatever the font has
        FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
        if (index == 0) continue;  // FreeType's missing glyph
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) continue;
        TextGlyph glyph{};
        for (unsigned y = 0; y < bitmap.rows; ++y) {
            long row = ascent - slot->bitmap_top + static_cast<long>(y);
            if (row < 0 || row >= TextRows) continue;
            for (unsigned x = 0; x < bitmap.width; ++x) {
                long column = slot->bitmap_left + static_cast<long>(x);
                if (column < 0 || column >= GlyphWidth) continue;
                const std::uint8_t* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
                if ((line[x / 8] >> (7 - x % 8)) & 1)
                    glyph[static_cast<std::size_t>(row)] |= static_cast<std::uint8_t>(0x80 >> column);
            }
        }
        glyphs.text[static_cast<std::size_t>(code)] = glyph;
        glyphs.has_text[static_cast<std::size_t>(code)] = true;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

// A PSF font: its glyph bitmaps and, for each code point its Unicode table lists, the glyph.
struct ConsoleFont {
    int width = 0;
    int height = 0;
    int bytes_per_row = 0;
    std::vector<std::vector<std::uint8_t>> glyphs;
    std::map<char32_t, std::size_t> by_code_point;
    // The first code point each glyph lists: the character it was drawn for, where the
    // others are the font's stand-ins.
    std::map<std::size_t, char32_t> drawn_for;
};

std::uint32_t read_le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Decodes one UTF-8 sequence of a PSF2 table; false at a byte that starts none.
bool next_utf8(const std::vector<std::uint8_t>& b, std::size_t& at, std::size_t end, char32_t& out) {
    std::uint8_t lead = b[at];
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || at + static_cast<std::size_t>(extra) >= end) return false;
    out = extra == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> extra));
    for (int i = 1; i <= extra; ++i) out = out << 6 | (b[at + static_cast<std::size_t>(i)] & 0x3F);
    at += static_cast<std::size_t>(extra) + 1;
    return true;
}

bool is_cp437(char32_t cp) {
    for (char32_t c : Cp437ToUnicode)
        if (c == cp) return true;
    return false;
}

bool parse_psf(const std::vector<std::uint8_t>& b, ConsoleFont& font, std::string& why) {
    constexpr std::uint8_t Psf1Magic0 = 0x36, Psf1Magic1 = 0x04;
    constexpr std::uint8_t Psf1Mode512 = 0x01, Psf1ModeHasTab = 0x02, Psf1ModeSeq = 0x04;
    constexpr std::uint32_t Psf2Magic = 0x864AB572, Psf2HasTable = 0x01;
    constexpr std::uint8_t Psf2Separator = 0xFF, Psf2StartSeq = 0xFE;
    constexpr std::uint16_t Psf1Separator = 0xFFFF, Psf1StartSeq = 0xFFFE;

    std::size_t table_at = 0;
    bool has_table = false;
    bool psf2 = false;
    std::size_t count = 0;
    if (b.size() >= 4 && b[0] == Psf1Magic0 && b[1] == Psf1Magic1) {
        count = (b[2] & Psf1Mode512) ? 512 : 256;
        has_table = (b[2] & (Psf1ModeHasTab | Psf1ModeSeq)) != 0;
        font.width = 8;
        font.height = b[3];
        font.bytes_per_row = 1;
        table_at = 4 + count * static_cast<std::size_t>(font.height);
        for (std::size_t g = 0; g < count && 4 + (g + 1) * font.height <= b.size(); ++g)
            font.glyphs.emplace_back(b.begin() + static_cast<long>(4 + g * font.height),
                                     b.begin() + static_cast<long>(4 + (g + 1) * font.height));
    } else if (b.size() >= 32 && read_le32(b, 0) == Psf2Magic) {
        psf2 = true;
        std::uint32_t header = read_le32(b, 8), flags = read_le32(b, 12);
        count = read_le32(b, 16);
        std::uint32_t size = read_le32(b, 20);
        font.height = static_cast<int>(read_le32(b, 24));
        font.width = static_cast<int>(read_le32(b, 28));
        font.bytes_per_row = (font.width + 7) / 8;
        has_table = (flags & Psf2HasTable) != 0;
        table_at = header + count * static_cast<std::size_t>(size);
        for (std::size_t g = 0; g < count && header + (g + 1) * size <= b.size(); ++g)
            font.glyphs.emplace_back(b.begin() + static_cast<long>(header + g * size),
                                     b.begin() + static_cast<long>(header + (g + 1) * size));
    } else {
        why = "not a PSF font";
        return false;
    }
    if (font.glyphs.size() != count) {
        why = "glyph bitmaps cut short";
        return false;
    }
    if (!has_table) {
        why = "no Unicode table, so its glyphs cannot be matched to CP437";
        return false;
    }
    std::size_t at = table_at;
    for (std::size_t g = 0; g < count && at < b.size(); ++g) {
        // Entries up to the first sequence mark are single code points of this glyph;
        // the combining sequences after it say nothing about a single character.
        bool in_sequence = false;
        if (psf2) {
            while (at < b.size() && b[at] != Psf2Separator) {
                if (b[at] == Psf2StartSeq) {
                    in_sequence = true;
                    ++at;
                    continue;
                }
                char32_t cp = 0;
                if (!next_utf8(b, at, b.size(), cp)) {
                    ++at;
                    continue;
                }
                if (!in_sequence) {
                    font.by_code_point.emplace(cp, g);
                    font.drawn_for.emplace(g, cp);
                }
            }
            ++at;
        } else {
            while (at + 1 < b.size()) {
                std::uint16_t v = static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
                at += 2;
                if (v == Psf1Separator) break;
                if (v == Psf1StartSeq) {
                    in_sequence = true;
                    continue;
                }
                if (!in_sequence) {
                    font.by_code_point.emplace(v, g);
                    font.drawn_for.emplace(g, v);
                }
            }
        }
    }
    return true;
}

// Fills a table from a console font of the given height, each CP437 code through the
// font's Unicode table.
template <std::size_t Rows>
bool load_console_font(const std::string& path, std::array<std::array<std::uint8_t, Rows>, GlyphCount>& table,
                       std::array<bool, GlyphCount>& has) {
    std::vector<std::uint8_t> bytes = read_gzip(path);
    if (bytes.empty()) {
        std::cerr << "glyphgen: cannot read " << path << "\n";
        return false;
    }
    ConsoleFont font;
    std::string why;
    if (!parse_psf(bytes, font, why)) {
        std::cerr << "glyphgen: " << path << ": " << why << "\n";
        return false;
    }
    if (font.width != GlyphWidth || font.height != static_cast<int>(Rows)) {
        std::cerr << "glyphgen: " << path << ": glyphs are " << font.width << "x" << font.height << ", this table needs 8x"
                  << Rows << "\n";
        return false;
    }
    for (int code = 0; code < GlyphCount; ++code) {
        char32_t cp = Cp437ToUnicode[static_cast<std::size_t>(code)];
        if (cp == 0) continue;
        auto it = font.by_code_point.find(cp);
        // A glyph drawn for another CP437 character stands in for this one (the arrow for
        // the triangle), so two codes would look alike: this one is a gap for the other font.
        if (it != font.by_code_point.end() && font.drawn_for.at(it->second) != cp &&
            is_cp437(font.drawn_for.at(it->second)))
            continue;
        if (it == font.by_code_point.end()) {
            auto alike = LookAlikes.find(cp);
            if (alike != LookAlikes.end()) it = font.by_code_point.find(alike->second);
        }
        if (it == font.by_code_point.end()) continue;
        const std::vector<std::uint8_t>& bitmap = font.glyphs[it->second];
        std::array<std::uint8_t, Rows> glyph{};
        for (std::size_t y = 0; y < Rows; ++y) glyph[y] = bitmap[y];
        table[static_cast<std::size_t>(code)] = glyph;
        has[static_cast<std::size_t>(code)] = true;
    }
    return true;
}

bool load_teletype_font(const std::string& path, Glyphs& glyphs) {
    return load_console_font(path, glyphs.teletype, glyphs.has_teletype);
}

bool is_console_font(const std::string& path) { return path.find(".psf") != std::string::npos; }

// Each font's gaps from the other: 8 rows doubled to 16, or pairs of 16 rows merged to 8
// so that a one-pixel line survives.
void fill_gaps(Glyphs& glyphs, std::vector<std::string>& notes) {
    for (std::size_t code = 0; code < GlyphCount; ++code) {
        if (Cp437ToUnicode[code] == 0) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%02zX", code);
        if (!glyphs.has_text[code] && glyphs.has_teletype[code]) {
            for (int y = 0; y < TextRows; ++y)
                glyphs.text[code][static_cast<std::size_t>(y)] = glyphs.teletype[code][static_cast<std::size_t>(y / 2)];
            notes.push_back(std::string(name) + " 8x16 from 8x8");
        } else if (glyphs.has_text[code] && !glyphs.has_teletype[code]) {
            for (int y = 0; y < TeletypeRows; ++y)
                glyphs.teletype[code][static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(
                    glyphs.text[code][static_cast<std::size_t>(2 * y)] | glyphs.text[code][static_cast<std::size_t>(2 * y + 1)]);
            notes.push_back(std::string(name) + " 8x8 from 8x16");
        }
    }
    for (std::size_t code = 0; code < GlyphCount; ++code) {
        if (Cp437ToUnicode[code] == 0 || glyphs.has_text[code] || glyphs.has_teletype[code]) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%02zX", code);
        auto drawn = HandDrawn.find(code);
        if (drawn != HandDrawn.end()) {
            glyphs.text[code] = drawn->second;
            for (int y = 0; y < TeletypeRows; ++y)
                glyphs.teletype[code][static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(
                    drawn->second[static_cast<std::size_t>(2 * y)] | drawn->second[static_cast<std::size_t>(2 * y + 1)]);
            notes.push_back(std::string(name) + " drawn here");
        } else {
            notes.push_back(std::string(name) + " blank in both");
        }
    }
}

// Where a font draws its lines: the columns of its single vertical line and the rows of its
// single horizontal one, read from its own B3h and C4h.
struct LinePositions {
    int column_first = 0, column_last = 0;
    int row_first = 0, row_last = 0;
};

template <std::size_t Rows>
bool measure_lines(const std::array<std::array<std::uint8_t, Rows>, GlyphCount>& table, LinePositions& at) {
    const std::array<std::uint8_t, Rows>& vertical = table[0xB3];
    const std::array<std::uint8_t, Rows>& horizontal = table[0xC4];
    const std::uint8_t bits = vertical[0];
    for (std::uint8_t row : vertical)
        if (row != bits) return false;
    int first = -1, last = -1;
    for (int x = 0; x < GlyphWidth; ++x)
        if (bits & (0x80 >> x)) {
            if (first < 0) first = x;
            else if (last + 1 != x) return false;
            last = x;
        }
    if (first < 0) return false;
    at.column_first = first, at.column_last = last;
    first = last = -1;
    for (int y = 0; y < static_cast<int>(Rows); ++y) {
        const std::uint8_t row = horizontal[static_cast<std::size_t>(y)];
        if (row != 0 && row != 0xFF) return false;
        if (row == 0xFF) {
            if (first < 0) first = y;
            else if (last + 1 != y) return false;
            last = y;
        }
    }
    if (first < 0) return false;
    at.row_first = first, at.row_last = last;
    return true;
}

// Draws the box-drawing characters from their arms, at the font's line positions as the VGA
// lays them out: a double vertical line is the single one moved a column left and its copy
// after a one-column gap; a double horizontal line is the single one and its copy above a
// one-row gap. A double line meets another in two corners or, where it goes on, stays whole;
// a single line that ends on a double one that goes on stops at its near stroke, and one that
// ends a double line's turn reaches across both strokes.
template <std::size_t Rows>
bool draw_box_characters(std::array<std::array<std::uint8_t, Rows>, GlyphCount>& table, const char* what) {
    LinePositions at;
    if (!measure_lines(table, at)) {
        std::cerr << "glyphgen: the " << what << " font's single lines (B3h, C4h) are not straight lines, so the box characters"
                  << " cannot be drawn at its positions\n";
        return false;
    }
    const int last_row = static_cast<int>(Rows) - 1, last_column = GlyphWidth - 1;
    // Single lines, the strokes of double lines and the gap between them.
    const int vs0 = at.column_first, vs1 = at.column_last, width = vs1 - vs0 + 1;
    const int left0 = vs0 - 1, left1 = vs1 - 1, gap_column = vs1, right0 = vs1 + 1, right1 = vs1 + width;
    const int hs0 = at.row_first, hs1 = at.row_last, height = hs1 - hs0 + 1;
    const int gap_row = hs0 - 1, top0 = hs0 - 1 - height, top1 = hs0 - 2;
    if (left0 < 0 || right1 > last_column || top0 < 0) {
        std::cerr << "glyphgen: the " << what << " font's lines leave no room for double lines in the cell\n";
        return false;
    }
    for (std::size_t code = 0; code < GlyphCount; ++code) {
        auto found = BoxArms.find(Cp437ToUnicode[code]);
        if (found == BoxArms.end()) continue;
        const Arms arms = found->second;
        std::array<std::array<bool, GlyphWidth>, Rows> ink{};
        auto paint = [&](int y0, int y1, int x0, int x1, bool on) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) ink[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = on;
        };
        const Line vertical = std::max(arms.up, arms.down), horizontal = std::max(arms.left, arms.right);
        const bool vertical_goes_on = arms.up == Line::Double && arms.down == Line::Double;
        const bool horizontal_goes_on = arms.left == Line::Double && arms.right == Line::Double;
        // Double arms: the band their two strokes span, reaching over whatever crosses them, then
        // the gap cut out from the edge to the middle.
        const int band_top = horizontal == Line::Double ? top0 : hs0;
        const int band_left = vertical == Line::Double ? left0 : vs0;
        const int band_right = vertical == Line::Double ? right1 : vs1;
        if (arms.up == Line::Double) paint(0, hs1, left0, right1, true);
        if (arms.down == Line::Double) paint(band_top, last_row, left0, right1, true);
        if (arms.left == Line::Double) paint(top0, hs1, 0, band_right, true);
        if (arms.right == Line::Double) paint(top0, hs1, band_left, last_column, true);
        if (arms.up == Line::Double) paint(0, gap_row, gap_column, gap_column, false);
        if (arms.down == Line::Double) paint(gap_row, last_row, gap_column, gap_column, false);
        if (arms.left == Line::Double) paint(gap_row, gap_row, 0, gap_column, false);
        if (arms.right == Line::Double) paint(gap_row, gap_row, gap_column, last_column, false);
        // Single arms, over the double ones.
        if (arms.up == Line::Single)
            paint(0, horizontal_goes_on && arms.down != Line::Single ? top1 : hs1, vs0, vs1, true);
        if (arms.down == Line::Single)
            paint(horizontal == Line::Double && !(horizontal_goes_on && arms.up != Line::Single) ? top0 : hs0,
                  last_row, vs0, vs1, true);
        if (arms.left == Line::Single)
            paint(hs0, hs1, 0,
                  vertical == Line::Double ? (vertical_goes_on && arms.right != Line::Single ? left1 : right1) : vs1,
                  true);
        if (arms.right == Line::Single)
            paint(hs0, hs1,
                  vertical == Line::Double ? (vertical_goes_on && arms.left != Line::Single ? right0 : left0) : vs0,
                  last_column, true);
        for (std::size_t y = 0; y < Rows; ++y) {
            std::uint8_t bits = 0;
            for (std::size_t x = 0; x < GlyphWidth; ++x)
                if (ink[y][x]) bits = static_cast<std::uint8_t>(bits | 0x80 >> x);
            table[code][y] = bits;
        }
    }
    return true;
}

template <std::size_t Rows>
void write_table(std::ostream& out, const char* name, const std::array<std::array<std::uint8_t, Rows>, GlyphCount>& table) {
    out << "constexpr std::uint8_t " << name << "[" << GlyphCount << "][" << Rows << "] = {\n";
    for (std::size_t code = 0; code < GlyphCount; ++code) {
        out << "    {";
        for (std::size_t y = 0; y < Rows; ++y) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", table[code][y]);
            out << hex << (y + 1 < Rows ? ", " : "");
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "},  // %02zX\n", code);
        out << comment;
    }
    out << "};\n\n";
}

// Text mode's 8x16 glyphs from a console font (PSF) or from a PCF font in CP437 order.
bool load_text_font(const std::string& path, Glyphs& glyphs) {
    return is_console_font(path) ? load_console_font(path, glyphs.text, glyphs.has_text) : load_pcf_text_font(path, glyphs);
}

// Takes the text glyphs that the first font lacks from a second one of the same size.
bool fill_text_gaps(const std::string& path, Glyphs& glyphs, std::vector<std::string>& notes) {
    Glyphs other;
    if (!load_text_font(path, other)) return false;
    for (std::size_t code = 0; code < GlyphCount; ++code) {
        if (glyphs.has_text[code] || !other.has_text[code]) continue;
        glyphs.text[code] = other.text[code];
        glyphs.has_text[code] = true;
        char name[16];
        std::snprintf(name, sizeof name, "%02zX", code);
        notes.push_back(std::string(name) + " 8x16 from the gap font");
    }
    return true;
}

int run(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::cerr << "usage: glyphgen <text font .psf[.gz] or .pcf[.gz]> <teletype font .psf[.gz]> <output .cpp>"
                     " [gap font for text mode]\n";
        return 2;
    }
    Glyphs glyphs;
    if (!load_text_font(argv[1], glyphs) || !load_teletype_font(argv[2], glyphs)) return 1;
    std::vector<std::string> notes;
    if (argc == 5 && !fill_text_gaps(argv[4], glyphs, notes)) return 1;
    fill_gaps(glyphs, notes);
    if (!draw_box_characters(glyphs.text, "text mode") || !draw_box_characters(glyphs.teletype, "teletype")) return 1;
    notes.push_back("box-drawing characters drawn from their arms at the fonts' line positions");

    std::ostringstream out;
    out << "// The CP437 glyph tables of text mode and of the teletype, generated by glyphgen.\n"
        << "// Text mode: " << argv[1] << "\n"
        << "// Teletype: " << argv[2] << "\n";
    if (argc == 5) out << "// Text mode's gaps: " << argv[4] << "\n";
    for (const std::string& note : notes) out << "// " << note << "\n";
    out << "#include <cstdint>\n\n#include \"machine/render.h\"\n\nnamespace machine {\n\nnamespace {\n\n";

    write_table(out, "TextGlyphs", glyphs.text);
    write_table(out, "TeletypeGlyphs", glyphs.teletype);
    out << "}  // namespace\n\n"
        << "const std::uint8_t* teletype_glyph(std::uint8_t c) { return TeletypeGlyphs[c]; }\n"
        << "const std::uint8_t* text_glyph(std::uint8_t c) { return TextGlyphs[c]; }\n\n"
        << "}  // namespace machine\n";

    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file.flush()) {
        std::cerr << "glyphgen: cannot write " << argv[3] << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace machine

int main(int argc, char** argv) { return machine::run(argc, argv); }
