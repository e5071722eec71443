// The intro font as the data builder writes it: its layout, the accent over the letters as
// the demo's renderer draws it, the texts of the chapters, the parameter file and the previews.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "runtime/font.h"
#include "runtime/palette.h"
#include "tests/support/display_access.h"
#include "tools/databuild/builders.h"
#include "tools/font/builder.h"
#include "tools/font/design.h"
#include "tools/font/preview.h"
#include "tools/formats/fnt_file.h"
#include "tools/formats/picture_files.h"

namespace {

namespace fs = std::filesystem;
using Screen = std::vector<std::uint8_t>;

constexpr int Width = static_cast<int>(machine::ScreenWidth);

// The font in two forms, the raw file bytes and the parsed tables, so that a test can compare what
// was written with what was read back. The folder is kept as well because the renderer finds its
// data through a directory, not a file name.
struct Built {
    fs::path dir;
    std::vector<std::uint8_t> bytes;
    tools::FntFont font;
};

// The lambda fills a function-local static, so the file is read and parsed once, on the first
// call. Its EXPECT checks don't stop a test: if reading fails, the failure is recorded in
// whichever test asked first, and later tests go on with the font as it was left. All tests share
// this object, so one that needs to alter the data takes a copy.
const Built& built() {
    static const Built b = [] {
        Built out;
        out.dir = DEMO_DATA_DIR;  // the font the build made
        EXPECT_TRUE(tools::read_file((out.dir / "intro.fnt").string(), out.bytes));
        std::string why;
        EXPECT_TRUE(tools::parse_fnt_file(out.bytes, out.font, why)) << why;
        return out;
    }();
    return b;
}

// A missing character records a failure and yields a zeroed entry, so callers can use the
// reference without a null check. That entry is static because the reference outlives the call.
// The cast keeps a signed char from turning into a negative number.
const runtime::GlyphEntry& glyph(char c) {
    const runtime::GlyphEntry* g = tools::find_fnt_glyph(built().font, static_cast<std::uint8_t>(c));
    EXPECT_NE(g, nullptr) << c;
    static const runtime::GlyphEntry none{};
    return g ? *g : none;
}

// How far draw_text moves the pen over a text: each glyph's width and the gap, the accent nothing.
int advance(const std::string& text) {
    // The sum includes the gap after the last glyph. Tests that want the right edge of the last
    // letter therefore have to take GlyphGap off again.
    int x = 0;
    for (char c : text)
        if (c != '`') x += glyph(c).width + tools::GlyphGap;
    return x;
}

// The Screen after the demo's own load_font and draw_text on a cleared Screen.
class RendererTest : public ::testing::Test {
protected:
    // The old directory is saved before it is replaced, and the new one is in place before
    // load_font, which takes no path of its own. Clock, display and palettes are shared by the
    // whole process, so they are reset to keep one test's state out of the next.
    void SetUp() override {
        previous_ = machine::data_directory();
        machine::set_data_directory(built().dir.string());
        machine::reset_clock();
        machine::reset_display();
        runtime::reset_palettes_and_buffer();
        runtime::load_font();
    }
    // Runs even when an ASSERT ends the test body early, so the process-wide directory is put back
    // for the tests that follow.
    void TearDown() override { machine::set_data_directory(previous_); }

    // Clears the window first, since it keeps its pixels between calls, then returns a copy. The
    // copy is what lets a test hold two drawings side by side. Coordinates are narrowed to 16 bits
    // without sign, so a negative x or y would wrap to a large value.
    static Screen draw(const std::string& text, int x, int y) {
        auto& window = test_support::window_for_tests();
        std::fill(window.begin(), window.end(), 0);
        runtime::draw_text(text.c_str(), runtime::pen_at(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)));
        return Screen(window.begin(), window.begin() + machine::ScreenBytes);
    }

    // There is no range check: an x equal to Width would quietly read the first pixel of the next
    // row.
    static std::uint8_t at(const Screen& s, int x, int y) { return s[static_cast<std::size_t>(y * Width + x)]; }

    // Whether a and b differ only inside the rectangle.
    static bool same_outside(const Screen& a, const Screen& b, int x0, int y0, int w, int h) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < Width; ++x) {
                // The rectangle is half open: with x0 = 50 and w = 10 the columns 50 to 59 are
                // excused and column 60 is compared again.
                const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
                if (!inside && at(a, x, y) != at(b, x, y)) return false;
            }
        return true;
    }

private:
    std::string previous_;
};

TEST(FontLayout, EveryCharacterOfTheTextsLoadsFromTheFirst9216Bytes) {
    const tools::FntFont& font = built().font;
    std::string why;
    EXPECT_TRUE(tools::check_fnt_layout(font, tools::FontCharacters, why)) << why;
    // The size is checked on the whole file, so nothing the loader needs can lie beyond the part
    // it loads.
    EXPECT_LE(built().bytes.size(), tools::FntLoadedBytes);
    EXPECT_LE(font.glyph_height, tools::FntMaxGlyphHeight);
    // The accent's rectangle, 15 rows up, must end above the line or it blanks the capitals' tops.
    EXPECT_LE(font.glyph_height, tools::AccentRowsUp);
    for (const runtime::GlyphEntry& g : font.glyphs) {
        // The remainder is the glyph's column within a bitmap row. A glyph at column 310 with
        // width 10 ends exactly at 320 and passes; width 11 would carry on at the left edge one
        // row lower.
        EXPECT_LE(g.bitmap_offset % tools::FntRowBytes + g.width, tools::FntRowBytes) << g.character << " wraps a row";
        EXPECT_GT(g.width, 0) << g.character;
    }
}

TEST(FontLayout, ColourZeroIsTheBlackBackgroundAndColour255IsLeftAlone) {
    const tools::FntFont& font = built().font;
    // The OR of the three levels is zero only when red, green and blue are each zero.
    EXPECT_EQ(font.palette[0] | font.palette[1] | font.palette[2], 0);
    EXPECT_EQ(std::count(font.bitmap.begin(), font.bitmap.end(), 255), 0);
    const runtime::GlyphEntry& space = glyph(' ');
    // Rows of a glyph lie FntRowBytes apart in the bitmap, not its own width apart, because the
    // glyphs stand side by side.
    for (int r = 0; r < font.glyph_height; ++r)
        for (int c = 0; c < space.width; ++c)
            EXPECT_EQ(font.bitmap[space.bitmap_offset + r * tools::FntRowBytes + c], 0) << "the space has ink";
    // Palette levels are six bits wide, 0 to 63, as the VGA palette takes them.
    for (std::size_t i = 0; i < font.palette.size(); ++i) EXPECT_LE(font.palette[i], 63) << i;
}

TEST(FontLayout, BuildingTwiceGivesTheSameBytesAndTheFileReadsBack) {
    tools::FontDesign design;
    tools::FntFont again;
    std::string why;
    ASSERT_TRUE(tools::read_font_design(DEMO_SOURCE_DIR "/data/font/intro.font", design, why)) << why;
    ASSERT_TRUE(tools::make_font(design, again, why)) << why;
    // Two separate promises: making the font again from its drawings gives the file the build
    // made, and parsing that file then writing it out loses nothing.
    EXPECT_EQ(tools::make_fnt_file(again), built().bytes);
    EXPECT_EQ(tools::make_fnt_file(built().font), built().bytes);
}

TEST(FontLayout, CheckRefusesFontsThatWouldNotLoadOrDraw) {
    // Four rows of 320 pixels, with A in columns 0 to 9 and B in columns 10 to 19. Each case
    // starts from a font that passes and spoils one thing, so a refusal can be put down to that
    // change.
    auto small = [] {
        tools::FntFont f;
        f.bitmap.assign(tools::FntRowBytes * 4, 0);
        f.glyph_height = 4;
        f.glyphs = {{'A', 0, 10}, {'B', 10, 10}};
        return f;
    };
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they can change
        // only the font handed to them.
        void (*spoil)(tools::FntFont&);
        const char* characters;
        bool fits;
    };
    // Edge cases sit one step apart. For B at offset 310 and width 10 the last row ends at 3 * 320
    // + 320 = 1280, just the bitmap's size; at offset 315 and width 6 it ends at 1281 and is
    // refused.
    const Case cases[] = {
        {"as made", [](tools::FntFont&) {}, "AB", true},
        {"a character without an entry", [](tools::FntFont&) {}, "ABC", false},
        {"taller than 18 rows", [](tools::FntFont& f) { f.glyph_height = 19; f.bitmap.resize(19 * 320); }, "A", false},
        {"rectangle past the bitmap's end",
         [](tools::FntFont& f) { f.glyphs[1].bitmap_offset = 315; f.glyphs[1].width = 6; }, "B", false},
        {"rectangle that just fits", [](tools::FntFont& f) { f.glyphs[1].bitmap_offset = 310; }, "B", true},
        {"palette pushed past 9216 bytes", [](tools::FntFont& f) { f.bitmap.resize(9216 - 9 - 771 + 1); }, "A", false},
        {"entry past 9216 bytes",
         [](tools::FntFont& f) {
             // This bitmap size leaves room for two glyph entries within 9216 bytes. Putting x in
             // front makes B the third entry, which pushes it out of the loaded part.
             f.bitmap.resize(9216 - 9 - 771 - 8);
             f.glyphs.insert(f.glyphs.begin(), {'x', 0, 1});
         },
         "B", false},
        {"only the first match counts, an early entry suffices",
         [](tools::FntFont& f) {
             // The same room for two entries, but here the extra B comes last. A and the first B
             // still fit, so the second B being cut off does no harm.
             f.bitmap.resize(9216 - 9 - 771 - 8);
             f.glyphs.push_back({'B', 0, 1});
         },
         "AB", true},
    };
    for (const Case& c : cases) {
        tools::FntFont font = small();
        c.spoil(font);
        std::string why;
        EXPECT_EQ(tools::check_fnt_layout(font, c.characters, why), c.fits) << c.name << ": " << why;
        // The reason is only required on a refusal; for an accepted font its content is left open.
        if (!c.fits) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

TEST(FontLayout, ParseRefusesAFileShorterThanItsHeaderSays) {
    std::vector<std::uint8_t> bytes = built().bytes;
    // Keeps the header and the whole bitmap but only 100 bytes of what follows, so the file stops
    // before its palette is complete although the header is intact.
    bytes.resize(tools::FntHeaderBytes + built().font.bitmap.size() + 100);
    tools::FntFont font;
    std::string why;
    EXPECT_FALSE(tools::parse_fnt_file(bytes, font, why));
    EXPECT_FALSE(tools::parse_fnt_file(std::vector<std::uint8_t>(5, 0), font, why));
}

// The columns a text's ink spans on the Screen, shadow included: [first, end).
std::pair<int, int> ink_columns(const Screen& s) {
    // The starting values are the wrong way round on purpose, so that min and max settle on the
    // first inked pixel. A blank Screen returns {Width, 0}, with first greater than end. Ink in
    // columns 50 to 59 returns {50, 60}.
    int first = Width, end = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < Width; ++x)
            if (s[static_cast<std::size_t>(y * Width + x)] != 0) {
                first = std::min(first, x);
                end = std::max(end, x + 1);
            }
    return {first, end};
}

TEST_F(RendererTest, TheWidestLinesStandCentredAndNoLineRunsPastColumn310) {
    // Compared with an exclusive end, so the last inked column may be 309 at most.
    constexpr int RightLimit = 310;
    // How many columns the left and right margins may differ. On a 320-column Screen a line
    // starting at 40 should end near 280, and anything from 274 to 286 is accepted.
    constexpr int Balance = 6;
    // The lines the pages start near the left edge: they must end as far from the right edge.
    const std::vector<std::string> centred = {"ADDITIONAL DESIGN BY:", "A POLDRE`KOS TIMBU`RA", "SOMETHING COMPLITLY"};
    int seen = 0;
    for (int chapter = 1; chapter <= 3; ++chapter)
        for (const tools::SamplePage& page : tools::chapter_pages(chapter))
            for (const tools::SampleLine& line : page.lines) {
                const auto [first, end] = ink_columns(draw(line.text, line.x, line.y));
                // Holds only if the first letter has ink in its leftmost column and no accent
                // reaches further left than that.
                EXPECT_EQ(first, line.x) << line.text;
                EXPECT_LE(end, RightLimit) << line.text;
                // Every line must pass the two checks above; the margin check below is only for
                // the listed ones, as other lines may be set off centre.
                if (std::find(centred.begin(), centred.end(), line.text) == centred.end()) continue;
                ++seen;
                EXPECT_NEAR(end, Width - line.x, Balance) << line.text;
            }
    // Without this count, a text reworded in the chapter pages would no longer match the list and
    // its margin check would be skipped unnoticed.
    EXPECT_EQ(seen, 3);

    // The greetings start at the left edge; a name of 15 of the widest letter still fits.
    const auto widest = std::max_element(built().font.glyphs.begin(), built().font.glyphs.end(),
                                         [](const runtime::GlyphEntry& a, const runtime::GlyphEntry& b) { return a.width < b.width; });
    // Row 180 leaves 20 rows to the bottom, enough for a font of at most 15 rows.
    EXPECT_LE(ink_columns(draw(std::string(15, static_cast<char>(widest->character)), 0, 180)).second, RightLimit);
}

TEST_F(RendererTest, MuzakPutsTheAccentOverTheAAndLeavesThePenWhereItWas) {
    const int x = 50, y = 80;
    const Screen with = draw("MUZA`K", x, y);
    const Screen without = draw("MUZAK", x, y);
    // The pen stands after the A and its gap when the accent comes, and the accent's rectangle is
    // placed back and up from that point.
    const int pen = x + advance("MUZA");
    const int left = pen - tools::AccentColumnsLeft;
    const int top = y - tools::AccentRowsUp;
    const runtime::GlyphEntry& accent = glyph('`');
    const int height = built().font.glyph_height;

    // Only the accent's rectangle differs, so the K stands where it would without the accent.
    EXPECT_TRUE(same_outside(with, without, left, top, accent.width, height));
    // Zero pixels are compared too: the accent is copied as a full rectangle, background included,
    // which is why its height and position matter to the letters below.
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < accent.width; ++c)
            ASSERT_EQ(at(with, left + c, top + r), built().font.bitmap[accent.bitmap_offset + r * 320 + c]) << r << "," << c;

    // The mark's ink lies above the line, over the A's columns.
    const int a_left = pen - tools::GlyphGap - glyph('A').width;
    int ink = 0;
    for (int yy = top; yy < top + height; ++yy)
        for (int xx = left; xx < left + accent.width; ++xx)
            if (at(with, xx, yy) != 0) {
                ++ink;
                EXPECT_LT(yy, y);
                EXPECT_GE(xx, a_left);
                EXPECT_LT(xx, pen - tools::GlyphGap);
            }
    // The checks in the loop apply to inked pixels only, so a blank accent would pass them all;
    // this rules that out.
    EXPECT_GT(ink, 0);
}

TEST_F(RendererTest, TheAccentNeverTouchesTheLetterUnderItAndStandsOverItsMiddle) {
    const int x = 100, y = 90;
    // Stepping a char from A to Z works because the letters are consecutive in ASCII.
    for (char c = 'A'; c <= 'Z'; ++c) {
        const std::string letter(1, c);
        const Screen plain = draw(letter, x, y);
        const Screen accented = draw(letter + "`", x, y);
        const int w = glyph(c).width;
        // Compares the letter's whole rectangle, empty pixels included, so both a wiped pixel and
        // a stray one from the accent would show.
        for (int r = 0; r < built().font.glyph_height; ++r)
            for (int col = 0; col < w; ++col)
                ASSERT_EQ(at(accented, x + col, y + r), at(plain, x + col, y + r)) << c << " damaged at " << col << "," << r;

        // Every capital, the narrow I and J as much as the wide W, has the mark over its middle half.
        int sum = 0, count = 0;
        // The letter is drawn from row y downwards, so any ink in the rows above it belongs to the
        // accent.
        for (int yy = y - tools::AccentRowsUp; yy < y; ++yy)
            for (int xx = 0; xx < Width; ++xx)
                if (at(accented, xx, yy) != 0) {
                    sum += xx;
                    ++count;
                }
        ASSERT_GT(count, 0) << c;
        // The mean column of the ink, with the assertion before it ruling out a division by zero.
        // For a letter 12 wide drawn at x = 100 it must lie between 103 and 109.
        const double centre = static_cast<double>(sum) / count;
        EXPECT_GE(centre, x + w * 0.25) << c;
        EXPECT_LE(centre, x + w * 0.75) << c;
    }
}

// A whole design in little: every character two pixels wide, the same two rows for each.
std::string small_design(const std::string& settings, const std::string& rows = "+X\nX.\n") {
    // Settings and rows must each end in a line break, or the next glyph line would be joined to
    // them. The loop covers the capitals, the colon and the accent.
    std::string text = settings;
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ:`")) text += std::string("glyph ") + c + "\n" + rows;
    return text;
}

const std::string SmallSettings =
    "glyph_height 4\nspace_width 2\naccent_gap 11\naccent_over AEIOU\nshadow 0.5\nlight 0.5\n"
    "gradient 0 40 20 10  # one colour for all rows\n";

TEST(FontDesign, ParseReadsTheDrawingsAndReportsTheLineOfAFault) {
    const std::string good = SmallSettings + "glyph Q\n  .X+.   # a comment\n  XXXX\n\nglyph :\n  X\n";
    tools::FontDesign design;
    std::string why;
    ASSERT_TRUE(tools::parse_font_design(good, design, why)) << why;
    ASSERT_EQ(design.glyphs.size(), 2u);
    EXPECT_EQ(design.glyphs[0].rows, (std::vector<std::string>{".X+.", "XXXX"}));
    // The arguments are column, then row: column 2 of ".X+." is the plus sign, which stands for a
    // light pixel. Column 4 is past the end of the row and reads as empty instead of failing.
    EXPECT_EQ(design.glyphs[0].at(2, 0), tools::Tone::Light);
    EXPECT_EQ(design.glyphs[0].at(4, 0), tools::Tone::Empty);
    EXPECT_EQ(tools::find_art(design, ':')->rows.size(), 1u);
    EXPECT_EQ(design.shadow, 0.5);

    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    // The line named is where the fault becomes certain. With rows of two lengths it is 16, the
    // second row after the glyph line at 14; a glyph without rows is noticed only when the next
    // glyph begins, at 15. A missing key has no line to point at, so the message names the key.
    const Case cases[] = {
        {"unknown key", good + "colour 3\n", "line 14"},
        {"bad number", "glyph_height big\n" + good, "line 1"},
        {"level above 63", good + "gradient 15 64 0 0\n", "line 14"},
        {"stops out of order", SmallSettings + "gradient 0 0 0 0\n", "line 8"},
        {"trailing word", "space_width 2 3\n" + good, "line 1"},
        {"shadow above 1", good + "shadow 1.5\n", "line 14"},
        {"rows of two lengths", good + "glyph A\nXX\nX\n", "line 16"},
        {"a glyph without rows", good + "glyph A\nglyph B\nX\n", "line 15"},
        {"a glyph drawn twice", good + "glyph Q\nX\n", "line 14"},
        {"missing key", "glyph_height 4\n", "no space_width"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(tools::parse_font_design(c.text, design, why)) << c.name;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.name << ": " << why;
    }
}

TEST(FontDesign, GlyphsGetTheirShadowAndTheirRowsShades) {
    tools::FontDesign design;
    tools::FntFont font;
    std::string why;
    ASSERT_TRUE(tools::parse_font_design(small_design(SmallSettings), design, why)) << why;
    ASSERT_TRUE(tools::make_font(design, font, why)) << why;
    const runtime::GlyphEntry* a = tools::find_fnt_glyph(font, 'A');
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->width, 3);  // one column more for the shadow
    using tools::Shade;
    using tools::shade_index;
    // "+X" over "X.": the shadow falls one right and one down wherever the drawing is empty.
    const std::uint8_t expected[4][3] = {
        {shade_index(0, Shade::Light), shade_index(0, Shade::Body), 0},
        {shade_index(1, Shade::Body), shade_index(1, Shade::Shadow), shade_index(1, Shade::Shadow)},
        {0, shade_index(2, Shade::Shadow), 0},
        {0, 0, 0},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(font.bitmap[a->bitmap_offset + r * tools::FntRowBytes + c], expected[r][c]) << r << "," << c;
    auto colour = [&](std::uint8_t index) {
        return std::array<int, 3>{font.palette[index * 3u], font.palette[index * 3u + 1], font.palette[index * 3u + 2]};
    };
    // The gradient has one stop, so row 2 has the plain colour 40, 20, 10. The shadow of 0.5
    // halves it. The light of 0.5 goes half way to 63: 40 becomes 51.5, 20 becomes 41.5 and 10
    // becomes 36.5, each rounded up.
    EXPECT_EQ(colour(shade_index(2, Shade::Body)), (std::array<int, 3>{40, 20, 10}));
    EXPECT_EQ(colour(shade_index(2, Shade::Shadow)), (std::array<int, 3>{20, 10, 5}));
    EXPECT_EQ(colour(shade_index(2, Shade::Light)), (std::array<int, 3>{52, 42, 37}));
}

TEST(FontDesign, MakeFontRefusesWhatCannotBeDrawn) {
    // Replaces the first occurrence only. If the text to replace is not found,
    // std::string::replace throws, so a case that no longer matches the small design fails loudly
    // instead of testing an unchanged one.
    auto changed = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string small = small_design(SmallSettings);
    struct Case {
        const char* name;
        std::string text;
        const char* mentions;
    };
    const Case cases[] = {
        {"a character not drawn", changed(small, "glyph :", "glyph ;"), "\":\" is not drawn"},
        {"a drawing taller than the box", changed(small, "glyph A\n+X\nX.\n", "glyph A\nX\nX\nX\nX\nX\n"),
         "\"A\" (from line 9) has 5 rows"},
        {"no column over both a narrow I and a wide W",
         changed(small, "glyph W\n+X\nX.\n", "glyph W\nXXXXXXXXXXXX\n") + "accent_over IW\n", "middle half"},
        {"an accent reaching down into the line", changed(small, "accent_gap 11", "accent_gap 0"), "do not fit"},
    };
    for (const Case& c : cases) {
        tools::FontDesign design;
        tools::FntFont font;
        std::string why;
        // These designs are well formed, so parsing must succeed; the refusal has to come from
        // make_font.
        ASSERT_TRUE(tools::parse_font_design(c.text, design, why)) << c.name << ": " << why;
        EXPECT_FALSE(tools::make_font(design, font, why)) << c.name;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.name << ": " << why;
    }
}

TEST(FontDesign, GradientBlendsBetweenStopsAndHoldsItsEnds) {
    const std::vector<tools::GradientStop> g = {{2, {10, 20, 30}}, {6, {50, 20, 10}}};
    struct Case {
        double row;
        std::array<double, 3> rgb;
    };
    // Row 4 is half way between the stops at 2 and 6, so red is 30 and blue 20. Row 5 is three
    // quarters along: red 10 + 0.75 * 40 = 40, blue 30 - 0.75 * 20 = 15. Rows 0 and 9 lie outside
    // and take the nearest stop. Exact comparison of doubles works because 0.5 and 0.75 have exact
    // binary forms.
    const Case cases[] = {{0, {10, 20, 30}}, {2, {10, 20, 30}}, {4, {30, 20, 20}}, {5, {40, 20, 15}}, {9, {50, 20, 10}}};
    for (const Case& c : cases) EXPECT_EQ(tools::gradient_colour(g, c.row), c.rgb) << c.row;
}

TEST(FontPreview, SamplesAreDrawnFromAFontOfAnyNameAndLeaveTheDataFolderAlone) {
    // Away from the data set, which the Windows zip and the fuzzing take whole while this runs.
    const fs::path scratch = fs::temp_directory_path() / ("font_preview_" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path other = scratch / "other.fnt";
    fs::copy_file(built().dir / "intro.fnt", other, fs::copy_options::overwrite_existing);
    const std::string before = machine::data_directory();
    const machine::RgbImage image = tools::render_font_sample(other.string(), {{"CODE BY:", 105, 80}});
    // The data directory is shared by the process, so a preview that left it changed would send
    // later loads to the wrong folder.
    EXPECT_EQ(machine::data_directory(), before);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    int lit_inside = 0, lit_outside = 0;
    const int right = 105 + advance("CODE BY:");
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 105 && x < right && y >= 80 && y < 80 + built().font.glyph_height;
            // Unlit pixels are exactly 0 because colour zero of the palette is black.
            if (image.pixels[static_cast<std::size_t>(y * 320 + x)] != 0) ++(inside ? lit_inside : lit_outside);
        }
    EXPECT_GT(lit_inside, 100);
    EXPECT_EQ(lit_outside, 0);

    // A font that can't be read is reported by an image of width 0, not by an exception.
    EXPECT_EQ(tools::render_font_sample((built().dir / "missing.fnt").string(), {{"A", 0, 0}}).width, 0);
    const machine::RgbImage pages = tools::render_font_pages(other.string(), tools::chapter_pages(1));
    // The five pages of chapter 1 are stacked with a two-row strip between neighbours, four strips
    // in all: 1008 rows.
    EXPECT_EQ(pages.height, 5 * 200 + 4 * 2);
    fs::remove_all(scratch);
}

TEST(FontPreview, SheetShowsTheBitmapMagnifiedInItsColours) {
    const std::string path = (built().dir / "intro.fnt").string();
    const machine::RgbImage sheet = tools::render_font_sheet(path, 3);
    ASSERT_EQ(sheet.width, 960);
    const tools::FntFont& font = built().font;
    // An inked pixel of the A away from its rectangle's edges, where the frame runs.
    const runtime::GlyphEntry& a = glyph('A');
    int gx = 0, gy = 0;
    std::uint8_t index = 0;
    // Both loops stop as soon as index is set, so gx and gy keep the position of the pixel found.
    // Taking gy straight from r relies on the glyph's rectangle starting in the top row of the
    // bitmap.
    for (int r = 1; r + 1 < font.glyph_height && index == 0; ++r)
        for (int c = 1; c + 1 < a.width && index == 0; ++c) {
            gx = a.bitmap_offset % 320 + c;
            gy = r;
            index = font.bitmap[static_cast<std::size_t>(gy * 320 + gx)];
        }
    ASSERT_NE(index, 0);
    // Packs the colour as red, green and blue bytes from high to low, after widening the six-bit
    // levels to eight bits.
    const std::uint32_t expected = static_cast<std::uint32_t>(machine::rgb6_to_8(font.palette[index * 3u])) << 16 |
                                   static_cast<std::uint32_t>(machine::rgb6_to_8(font.palette[index * 3u + 1])) << 8 |
                                   machine::rgb6_to_8(font.palette[index * 3u + 2]);
    // Each font pixel becomes a block of 3 by 3, and adding 1 picks its centre. Font pixel (5, 2)
    // is read at column 16, row 7 of the sheet.
    EXPECT_EQ(sheet.pixels[static_cast<std::size_t>((gy * 3 + 1) * sheet.width + gx * 3 + 1)], expected);
    // The design text is an existing file but not a font in the built format, so it too must give
    // an empty image.
    EXPECT_EQ(tools::render_font_sheet(DEMO_SOURCE_DIR "/data/font/intro.font", 3).width, 0);
}

}  // namespace
