// Display state to pixels: snapshots, the colour table, text cells, blinking, the cursor, glyphs.
#include "machine/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "machine/display.h"
#include "tests/support/display_access.h"

namespace machine {
namespace {

constexpr std::uint32_t Black = 0x000000;
constexpr std::uint32_t Blue = 0x0000AA;
constexpr std::uint32_t LightGrey = 0xAAAAAA;
constexpr std::uint32_t Yellow = 0xFFFF55;
constexpr std::uint8_t FullBlock = 0xDB;

std::uint32_t pixel(const RgbImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

// A text screen of blanks in grey on black, with one cell set.
Snapshot text_screen(int row, int column, std::uint8_t character, std::uint8_t attribute) {
    Snapshot s;
    s.mode = VideoMode::Text;
    for (std::size_t i = 0; i < TextBytes; i += 2) {
        s.text[i] = ' ';
        s.text[i + 1] = 0x07;
    }
    const auto cell = static_cast<std::size_t>(row * 80 + column) * 2;
    s.text[cell] = character;
    s.text[cell + 1] = attribute;
    s.cursor = Cursor{24, 79};
    return s;
}

TEST(Rgb6To8, EndpointsAndTheTextLevelsRound) {
    struct Case {
        std::uint8_t level, expected;
    };
    for (Case c : {Case{0, 0}, Case{63, 255}, Case{42, 0xAA}, Case{21, 0x55}, Case{1, 4}, Case{32, 130}})
        EXPECT_EQ(rgb6_to_8(c.level), c.expected) << int(c.level);
}

// A picture drawn in 8 bits goes to the nearest 6-bit level, and a 6-bit level shown and
// taken back is the same level.
TEST(Rgb8To6, RoundsToTheNearestLevelAndUndoesRgb6To8) {
    struct Case {
        std::uint8_t level, expected;
    };
    for (Case c : {Case{0, 0}, Case{255, 63}, Case{2, 0}, Case{3, 1}, Case{129, 32}, Case{254, 63}})
        EXPECT_EQ(rgb8_to_6(c.level), c.expected) << int(c.level);
    for (int level = 0; level <= Rgb6Max; ++level)
        EXPECT_EQ(rgb8_to_6(rgb6_to_8(static_cast<std::uint8_t>(level))), level);
}

TEST(TakeSnapshot, CopiesTheShownScreenColoursTextCursorModeAndTime) {
    reset_display();
    reset_clock();
    auto& window = test_support::window_for_tests();
    window[0] = 1;
    window[ScreenBytes - 1] = 2;
    window[ScreenBytes] = 3;  // the never-shown tail of the window
    detail::dac[5] = 40;
    detail::text[TextBytes - 1] = 0x4E;
    detail::cursor = Cursor{7, 9};
    detail::mode = VideoMode::Text;
    detail::now_ps = 123456789;

    Snapshot s;
    take_snapshot(s);
    EXPECT_EQ(s.screen[0], 1);
    EXPECT_EQ(s.screen[ScreenBytes - 1], 2);
    EXPECT_EQ(s.dac[5], 40);
    EXPECT_EQ(s.text[TextBytes - 1], 0x4E);
    EXPECT_EQ(s.cursor.row, 7);
    EXPECT_EQ(s.cursor.column, 9);
    EXPECT_EQ(s.mode, VideoMode::Text);
    EXPECT_EQ(s.time_ps, 123456789u);
    reset_display();
    reset_clock();
}

TEST(RenderGraphics, MapsEveryPixelThroughTheColourTable) {
    // A few colours with their 8-bit values worked out by hand, at the corners and edges.
    struct Entry {
        std::uint8_t index, r, g, b;
        std::uint32_t rgb;
    };
    constexpr Entry Background{7, 10, 20, 30, 0x285179};
    const Entry entries[] = {{0, 0, 0, 0, 0x000000}, {1, 63, 0, 32, 0xFF0082}, {200, 1, 21, 42, 0x0455AA},
                             {255, 63, 63, 63, 0xFFFFFF}};
    struct Pixel {
        std::size_t at;
        std::uint8_t colour;
    };
    const Pixel pixels[] = {{0, 1}, {319, 200}, {320, 255}, {100 * 320 + 160, 0}, {63999, 1}};
    Snapshot s;
    s.screen.fill(Background.index);
    s.dac.fill(0);
    for (const Entry& e : entries) {
        s.dac[e.index * 3u] = e.r, s.dac[e.index * 3u + 1] = e.g, s.dac[e.index * 3u + 2] = e.b;
    }
    s.dac[Background.index * 3u] = Background.r, s.dac[Background.index * 3u + 1] = Background.g;
    s.dac[Background.index * 3u + 2] = Background.b;
    for (const Pixel& p : pixels) s.screen[p.at] = p.colour;
    RgbImage image;
    render_snapshot(s, true, image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    std::size_t background = 0;
    for (std::size_t i = 0; i < ScreenBytes; ++i) background += image.pixels[i] == Background.rgb;
    EXPECT_EQ(background, ScreenBytes - std::size(pixels));
    for (const Pixel& p : pixels) {
        const auto e = std::find_if(std::begin(entries), std::end(entries), [&](const Entry& x) { return x.index == p.colour; });
        EXPECT_EQ(image.pixels[p.at], e->rgb) << "pixel " << p.at;
    }
}

TEST(RenderText, NinthColumnRepeatsTheEighthOnlyForLineDrawingCharacters) {
    // Line-drawing characters of C0h-DFh, and the shades just below the range, which the
    // VGA does not extend although they reach the cell's edge.
    struct Case {
        std::uint8_t character;
        bool repeats;
    };
    for (Case c : {Case{0xC4, true}, Case{0xDA, true}, Case{0xDF, true}, Case{0xB1, false}, Case{0xB2, false}}) {
        const std::uint8_t* glyph = text_glyph(c.character);
        // The check means something only where column 8 has ink.
        ASSERT_TRUE(std::any_of(glyph, glyph + 16, [](std::uint8_t bits) { return bits & 1; })) << int(c.character);
        RgbImage image;
        render_text(text_screen(2, 3, c.character, 0x1E), true, image);
        ASSERT_EQ(image.width, 720);
        ASSERT_EQ(image.height, 400);
        for (int y = 0; y < 16; ++y) {
            const int px = 3 * 9 + 8;
            const int py = 2 * 16 + y;
            const bool ink = c.repeats && (glyph[y] & 1);
            EXPECT_EQ(pixel(image, px, py), ink ? Yellow : Blue) << int(c.character) << " line " << y;
            EXPECT_EQ(pixel(image, px - 1, py), (glyph[y] & 1) ? Yellow : Blue);
        }
    }
}

TEST(RenderText, BlinkingForegroundShowsAsBackgroundInTheOffPhase) {
    struct Case {
        std::uint8_t attribute;
        bool phase;
        std::uint32_t shown;
    };
    // Bit 7 blinks; bits 4-6 are the background, so 0xF1's background is grey, not white.
    for (Case c : {Case{0x8E, true, Yellow}, Case{0x8E, false, Black}, Case{0x0E, false, Yellow},
                   Case{0xF1, true, Blue}, Case{0xF1, false, LightGrey}}) {
        RgbImage image;
        render_text(text_screen(10, 40, FullBlock, c.attribute), c.phase, image);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(pixel(image, 40 * 9 + x, 10 * 16 + y), c.shown)
                    << std::hex << int(c.attribute) << " phase " << c.phase << " at " << x << "," << y;
    }
}

TEST(RenderText, CursorUnderlinesLines14And15InTheCellColourOnlyInTheOnPhase) {
    Snapshot s = text_screen(5, 12, ' ', 0x1E);
    s.cursor = Cursor{5, 12};
    RgbImage on;
    RgbImage off;
    render_text(s, true, on);
    render_text(s, false, off);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            const int px = 12 * 9 + x;
            const int py = 5 * 16 + y;
            EXPECT_EQ(pixel(on, px, py), y >= 14 ? Yellow : Blue) << x << "," << y;
            EXPECT_EQ(pixel(off, px, py), Blue) << x << "," << y;
        }
    // No other cell carries it.
    EXPECT_EQ(pixel(on, 13 * 9, 5 * 16 + 15), Black);
    EXPECT_EQ(pixel(on, 12 * 9, 6 * 16 + 15), Black);
}

TEST(GlyphTables, AreInTheCp437Order) {
    auto rows_equal = [](const std::uint8_t* g, int n, std::uint8_t bits) {
        return std::all_of(g, g + n, [bits](std::uint8_t r) { return r == bits; });
    };
    auto any_row = [](const std::uint8_t* g, int n, std::uint8_t bits) { return std::find(g, g + n, bits) != g + n; };
    // Full block, horizontal line, vertical line: the box-drawing block landed where CP437 has it.
    EXPECT_TRUE(rows_equal(text_glyph(0xDB), 16, 0xFF));
    EXPECT_TRUE(any_row(text_glyph(0xC4), 16, 0xFF));
    const std::uint8_t* vertical = text_glyph(0xB3);
    EXPECT_NE(vertical[0], 0);
    EXPECT_TRUE(rows_equal(vertical, 16, vertical[0]));
    EXPECT_TRUE(rows_equal(teletype_glyph(0xDB), 8, 0xFF));
    EXPECT_TRUE(any_row(teletype_glyph(0xC4), 8, 0xFF));
    // The ROM font's blank at 0, and real glyphs for the symbols, letters and accented letters.
    EXPECT_TRUE(rows_equal(text_glyph(0), 16, 0));
    EXPECT_TRUE(rows_equal(teletype_glyph(0), 8, 0));
    EXPECT_TRUE(rows_equal(text_glyph(' '), 16, 0));
    for (std::uint8_t c : {std::uint8_t{0x01}, std::uint8_t{0x03}, std::uint8_t{'A'}, std::uint8_t{'z'},
                           std::uint8_t{0x82}, std::uint8_t{0xE1}}) {
        EXPECT_FALSE(rows_equal(text_glyph(c), 16, 0)) << int(c);
        EXPECT_FALSE(rows_equal(teletype_glyph(c), 8, 0)) << int(c);
    }
    // 0x82 is e with an acute accent: its ink starts above the plain e's.
    const std::uint8_t* e = text_glyph('e');
    const std::uint8_t* e_acute = text_glyph(0x82);
    const auto first_ink = [](const std::uint8_t* g) { return std::find_if(g, g + 16, [](std::uint8_t r) { return r != 0; }) - g; };
    EXPECT_LT(first_ink(e_acute), first_ink(e));
}

// A glyph as ink by row and column, for reading its lines.
struct GlyphInk {
    const std::uint8_t* rows;
    int height;
    bool at(int y, int x) const { return (rows[y] >> (7 - x)) & 1; }
};

// The strokes where a line leaves the cell across one edge: '.' none, 's' one, 'd' two.
char strokes_across(const GlyphInk& g, bool along_a_row, int fixed) {
    const int length = along_a_row ? 8 : g.height;
    int runs = 0;
    bool before = false;
    for (int i = 0; i < length; ++i) {
        const bool ink = along_a_row ? g.at(fixed, i) : g.at(i, fixed);
        runs += ink && !before;
        before = ink;
    }
    return runs == 0 ? '.' : runs == 1 ? 's' : runs == 2 ? 'd' : '?';
}

// Separate pieces of ink, touching side by side or top to bottom.
int ink_pieces(const GlyphInk& g) {
    std::vector<bool> seen(static_cast<std::size_t>(g.height) * 8);
    int pieces = 0;
    for (int start = 0; start < g.height * 8; ++start) {
        if (seen[static_cast<std::size_t>(start)] || !g.at(start / 8, start % 8)) continue;
        ++pieces;
        std::vector<int> todo{start};
        seen[static_cast<std::size_t>(start)] = true;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            const int y = at / 8, x = at % 8;
            for (auto [dy, dx] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                const int ny = y + dy, nx = x + dx;
                if (ny < 0 || ny >= g.height || nx < 0 || nx >= 8) continue;
                const int next = ny * 8 + nx;
                if (seen[static_cast<std::size_t>(next)] || !g.at(ny, nx)) continue;
                seen[static_cast<std::size_t>(next)] = true;
                todo.push_back(next);
            }
        }
    }
    return pieces;
}

TEST(GlyphTables, BoxDrawingCharactersHaveTheLinesOfCodePage437) {
    // Each character's lines across the top, bottom, left and right edges, and how many separate
    // strokes it is drawn in: a double corner is two nested corners, a single line that ends on a
    // double one going on touches only its near stroke, one that crosses or closes it joins both.
    struct Case {
        std::uint8_t code;
        const char* up_down_left_right;
        int pieces;
    };
    const Case cases[] = {
        {0xB3, "ss..", 1}, {0xB4, "sss.", 1}, {0xB5, "ssd.", 1}, {0xB6, "dds.", 2}, {0xB7, ".ds.", 1},
        {0xB8, ".sd.", 1}, {0xB9, "ddd.", 3}, {0xBA, "dd..", 2}, {0xBB, ".dd.", 2}, {0xBC, "d.d.", 2},
        {0xBD, "d.s.", 1}, {0xBE, "s.d.", 1}, {0xBF, ".ss.", 1}, {0xC0, "s..s", 1}, {0xC1, "s.ss", 1},
        {0xC2, ".sss", 1}, {0xC3, "ss.s", 1}, {0xC4, "..ss", 1}, {0xC5, "ssss", 1}, {0xC6, "ss.d", 1},
        {0xC7, "dd.s", 2}, {0xC8, "d..d", 2}, {0xC9, ".d.d", 2}, {0xCA, "d.dd", 3}, {0xCB, ".ddd", 3},
        {0xCC, "dd.d", 3}, {0xCD, "..dd", 2}, {0xCE, "dddd", 4}, {0xCF, "s.dd", 2}, {0xD0, "d.ss", 1},
        {0xD1, ".sdd", 2}, {0xD2, ".dss", 1}, {0xD3, "d..s", 1}, {0xD4, "s..d", 1}, {0xD5, ".s.d", 1},
        {0xD6, ".d.s", 1}, {0xD7, "ddss", 1}, {0xD8, "ssdd", 1}, {0xD9, "s.s.", 1}, {0xDA, ".s.s", 1},
    };
    for (const Case& c : cases) {
        for (GlyphInk g : {GlyphInk{text_glyph(c.code), 16}, GlyphInk{teletype_glyph(c.code), 8}}) {
            const std::string lines{strokes_across(g, true, 0), strokes_across(g, true, g.height - 1),
                                    strokes_across(g, false, 0), strokes_across(g, false, 7)};
            EXPECT_EQ(lines, c.up_down_left_right) << std::hex << int(c.code) << std::dec << " in 8x" << g.height;
            EXPECT_EQ(ink_pieces(g), c.pieces) << std::hex << int(c.code) << std::dec << " in 8x" << g.height;
        }
    }
}

TEST(GlyphTables, EveryTextModeCodeHasAShapeOfItsOwn) {
    // Only the three blanks of the ROM font look alike.
    auto blank = [](int code) { return code == 0x00 || code == 0x20 || code == 0xFF; };
    for (int a = 0; a < 256; ++a) {
        const std::uint8_t* ga = text_glyph(static_cast<std::uint8_t>(a));
        if (blank(a)) {
            EXPECT_TRUE(std::all_of(ga, ga + 16, [](std::uint8_t r) { return r == 0; })) << std::hex << a;
            continue;
        }
        for (int b = a + 1; b < 256; ++b)
            EXPECT_FALSE(std::equal(ga, ga + 16, text_glyph(static_cast<std::uint8_t>(b))))
                << std::hex << a << " and " << b << " look alike";
    }
}

}  // namespace
}  // namespace machine

namespace {

// The cursor blinks twice as fast as blinking characters, both in step with the refresh.
TEST(BlinkPhaseTest, CursorBlinksEverySixteenRefreshesCharactersEveryThirtyTwo) {
    struct Case {
        double refreshes;
        machine::BlinkPhase phase;
    };
    for (Case c : {Case{0.5, {true, true}}, Case{15.5, {true, true}}, Case{16.5, {false, true}},
                   Case{31.5, {false, true}}, Case{32.5, {true, false}}, Case{48.5, {false, false}},
                   Case{64.5, {true, true}}}) {
        EXPECT_EQ(machine::blink_phase_at(c.refreshes / machine::RefreshHz), c.phase) << c.refreshes;
    }
}

}  // namespace
