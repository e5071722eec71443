// Console output: the text-mode teletype (colours kept, CR/LF, scrolling) and "$" strings.
#include <gtest/gtest.h>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/render.h"
#include "tests/support/display_access.h"

namespace {

using machine::Cursor;

// Text memory holds two bytes a cell, character first and colour second, 80 cells to a row. Row
// 15, column 4 is cell 1204, so its character is byte 2408 and its colour byte 2409.
char cell(int row, int column) { return static_cast<char>(machine::text_view()[(row * 80 + column) * 2]); }
std::uint8_t colour(int row, int column) { return machine::text_view()[(row * 80 + column) * 2 + 1]; }

class ConsoleTest : public ::testing::Test {
protected:
    // Runs before each test, so that none depends on the screen or cursor another left.
    void SetUp() override {
        machine::reset_display();
        machine::set_video_mode(machine::VideoMode::Text);
    }
};

TEST_F(ConsoleTest, PrintsAtTheCursorInTheCellsOwnColour) {
    // Sets the colour byte alone, before anything is printed; put_char has to leave it as it finds
    // it.
    machine::text_poke(static_cast<std::uint16_t>((15 * 80 + 4) * 2 + 1), 0x1E);
    machine::set_cursor(Cursor{15, 4});
    machine::put_char('l');
    EXPECT_EQ(cell(15, 4), 'l');
    EXPECT_EQ(colour(15, 4), 0x1E);
    EXPECT_EQ(machine::cursor().column, 5);
}

TEST_F(ConsoleTest, StringStopsAtDollarAndBreaksLines) {
    machine::set_cursor(Cursor{15, 8});
    // From row 15, the first CR/LF leads to row 16, column 0. The message has 24 characters, so
    // its last falls in column 23. The next two CR/LF pairs leave row 17 blank and put the prompt
    // in columns 0 to 3 of row 18.
    machine::print_string("\r\nBad command or file name\r\n\r\nC:\\>$ not shown");
    EXPECT_EQ(cell(16, 0), 'B');
    EXPECT_EQ(cell(16, 23), 'e');
    EXPECT_EQ(cell(17, 0), ' ');
    EXPECT_EQ(std::string({cell(18, 0), cell(18, 1), cell(18, 2), cell(18, 3)}), "C:\\>");
    EXPECT_EQ(cell(18, 4), ' ');
    EXPECT_EQ(machine::cursor().row, 18);
    EXPECT_EQ(machine::cursor().column, 4);
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsUp) {
    machine::set_cursor(Cursor{0, 0});
    machine::put_char('X');
    machine::set_cursor(Cursor{24, 0});
    machine::put_char('Y');
    machine::print_string("\r\n$");
    EXPECT_EQ(cell(23, 0), 'Y');
    EXPECT_EQ(cell(24, 0), ' ');
    EXPECT_NE(cell(0, 0), 'X') << "the top line has scrolled away";
    EXPECT_EQ(machine::cursor().row, 24);
}

TEST_F(ConsoleTest, OverAPictureItDrawsEightByEightGlyphs) {
    machine::set_video_mode(machine::VideoMode::Graphics);
    // A value that is neither 15 nor 0, so a pixel the glyphs leave alone can be told from one
    // drawn white or black.
    test_support::window_for_tests().fill(0x33);
    machine::print_string("FL$");
    // Each character fills its 8x8 cell, from the left: its glyph's bits in white (15), the
    // highest bit leftmost, the rest of the cell black; F and L show a mirrored or shifted cell.
    for (int c = 0; c < 2; ++c) {
        const std::uint8_t* glyph = machine::teletype_glyph(static_cast<std::uint8_t>("FL"[c]));
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Column 0 tests bit 7 and column 7 tests bit 0.
                const bool on = (glyph[y] >> (7 - x)) & 1;
                lit += on;
                EXPECT_EQ(machine::window_view()[y * 320 + c * 8 + x], on ? 15 : 0) << "FL"[c] << " at " << x << "," << y;
            }
        // A blank glyph on a black cell would pass every comparison above, so some pixels must be
        // lit.
        EXPECT_GT(lit, 6) << "FL"[c];
    }
    EXPECT_EQ(machine::window_view()[8 * 320], 0x33) << "the line below the glyphs is untouched";
    EXPECT_EQ(machine::window_view()[16], 0x33) << "the next cell is untouched";
    EXPECT_EQ(machine::cursor().column, 2);
}

}  // namespace
