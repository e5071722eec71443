// The greetings table as laid out, and the scroller against the tests' own rendering of the
// font: lines drawn at row 180, 20 rows apart, the last nine left on the Screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "chapter2/greetings.h"
#include "scene_fixture.h"
#include "tests/support/font_file.h"

namespace chapter2_test {
namespace {

std::vector<std::string> table_lines(std::string_view table) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < table.size() && table[at] != 'Q') {
        const std::size_t end = table.find('\0', at);
        if (end == std::string_view::npos) break;
        lines.emplace_back(table.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

TEST(GreetingsTable, HoldsTheFixedLinesAnd52NamesInTheirPlaces) {
    const std::string_view table = chapter2::GreetingsTable;
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.back(), 'Q');
    const std::vector<std::string> lines = table_lines(table);
    ASSERT_EQ(lines.size(), 65u);
    // Every byte up to the "Q" belongs to a line and its zero.
    std::size_t bytes = 0;
    for (const auto& l : lines) bytes += l.size() + 1;
    EXPECT_EQ(bytes, table.size() - 1);

    struct Fixed {
        int line;  // counted from 1
        const char* text;
    };
    const Fixed fixed[] = {{1, "GREETINGS FLYING TO:"}, {2, "    "}, {3, "    "}, {13, " "}, {14, " "},
                           {15, ":: PERSONAL GREETINGS ::"}, {16, " "}, {17, "VOREL:"}, {18, " "}, {46, " "},
                           {47, "TORVANE:"}, {48, " "}, {65, "ZINKORA FELLDEX STAMP"}};
    for (const Fixed& f : fixed) EXPECT_EQ(lines[static_cast<std::size_t>(f.line - 1)], f.text) << "line " << f.line;

    std::set<std::string> names;
    for (auto [first, last] : {std::pair{4, 12}, std::pair{19, 45}, std::pair{49, 64}}) {
        for (int n = first; n <= last; ++n) {
            const std::string& name = lines[static_cast<std::size_t>(n - 1)];
            SCOPED_TRACE(name);
            EXPECT_GE(name.size(), 3u);
            EXPECT_LE(name.size(), 15u);
            EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || c == ' ' || c == ':' || c == '`';
            }));
            EXPECT_NE(name.front(), ' ');
            EXPECT_NE(name.front(), '`');
            names.insert(name);
        }
    }
    EXPECT_EQ(names.size(), 52u) << "a name greeted twice";
    // A line that began with the end mark would end the scroller there.
    for (const auto& l : lines) EXPECT_NE(l.front(), 'Q') << l;
}

// Every line fits the Screen's width (a longer one would run on into the next rows), and no
// accent, drawn 15 rows up inside the band of the line above, blanks a letter of that line.
TEST(GreetingsTable, LinesFitTheScreenAndNoAccentCutsIntoTheLineAbove) {
    const test_support::FontFile font(std::string(DEMO_DATA_DIR) + "/intro.fnt");
    ASSERT_TRUE(font.loaded());
    const std::vector<std::string> lines = table_lines(chapter2::GreetingsTable);
    for (const std::string& line : lines) EXPECT_LE(font.advance(line) - 2, 320) << line;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int above_ends = font.advance(lines[i - 1]) - 2;
        for (std::size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1))
            EXPECT_GE(font.advance(line.substr(0, at)) - 11, above_ends) << line << " under " << lines[i - 1];
    }
}

class GreetingsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        ASSERT_TRUE(font.loaded()) << "no intro.fnt in " << DEMO_DATA_DIR;
        machine::set_data_directory(DEMO_DATA_DIR);
    }
    void expect_font_colours() const {
        const auto palette = font.bytes.begin() + font.palette_start();
        EXPECT_TRUE(std::equal(machine::dac_view().begin(), machine::dac_view().end(), palette));
    }
    test_support::FontFile font{std::string(DEMO_DATA_DIR) + "/intro.fnt"};
};

TEST_F(GreetingsTest, TableThatBeginsWithTheEndMarkShowsOnlyTheFontsColours) {
    // Only the first byte of a line is looked at: the rest would make a line of its own.
    chapter2::run_greetings(std::string_view("QUIT\0Q", 6));
    EXPECT_EQ(window(), Window{});
    expect_font_colours();
}

TEST_F(GreetingsTest, LineOfSpacesIsDrawnAndStillMovesTheScreen20Rows) {
    fill_screen(1);
    // The screen as the space glyph at (0, 180) leaves it, before the scroll.
    test_support::Canvas drawn(200);
    std::copy_n(window().begin(), machine::ScreenBytes, drawn.pixels.begin());
    ASSERT_TRUE(font.draw(drawn, " ", 0, 180));

    chapter2::run_greetings(std::string_view(" \0Q", 3));

    for (std::uint32_t y = 0; y < 200; ++y) {
        // Rows 198 and 199 are never written by a scroll: every step copies them up again.
        const std::uint32_t from = y + 20 < 200 ? y + 20 : (y % 2 ? 199 : 198);
        for (std::uint32_t x = 0; x < Row; ++x) ASSERT_EQ(screen(x, y), drawn.pixels[from * Row + x]) << x << "," << y;
    }
}

TEST_F(GreetingsTest, WholeTableEndsWithItsLastNineLinesOnRows0To160) {
    const std::vector<std::string> lines = table_lines(chapter2::GreetingsTable);
    // All lines on one tall canvas in the order they are drawn, 20 rows apart; the Screen at
    // the end is the stretch whose row 160 holds the last line.
    const int last_at = 180 + 20 * static_cast<int>(lines.size() - 1);
    test_support::Canvas canvas(last_at + 40);
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(font.draw(canvas, lines[i], 0, 180 + 20 * static_cast<int>(i))) << lines[i];

    chapter2::run_greetings();

    const int top = last_at - 160;
    for (std::uint32_t y = 0; y < 200; ++y)
        for (std::uint32_t x = 0; x < Row; ++x)
            ASSERT_EQ(screen(x, y), canvas.pixels[(top + static_cast<int>(y)) * Row + x]) << x << "," << y;
    EXPECT_TRUE(std::all_of(window().begin() + 180 * Row, window().begin() + machine::ScreenBytes,
                            [](std::uint8_t v) { return v == 0; }));
    expect_font_colours();
}

}  // namespace
}  // namespace chapter2_test
