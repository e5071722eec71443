// Console output: the text-mode teletype (colours kept, CR/LF, scrolling) and "$" strings.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/render.h"
#include "tests/support/display_access.h"

namespace {

using platform::Cursor;

// Text memory holds two bytes a cell, 80 cells a row, with the character at the even offset and
// its colour right after it: cell (15, 4) has its character at (15 * 80 + 4) * 2 = 2408 and its
// colour at 2409.
char cell(int row, int column) { return static_cast<char>(platform::text_view()[(row * 80 + column) * 2]); }
std::uint8_t colour(int row, int column) { return platform::text_view()[(row * 80 + column) * 2 + 1]; }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::reset_display();
        platform::set_video_mode(platform::VideoMode::Text);
    }
};

TEST_F(ConsoleTest, PrintsAtTheCursorInTheCellsOwnColour) {
    // Pokes the colour byte alone, so the 0x1E checked below can only survive if put_char writes
    // the character and leaves the byte after it.
    platform::text_poke(static_cast<std::uint16_t>((15 * 80 + 4) * 2 + 1), 0x1E);
    platform::set_cursor(Cursor{15, 4});
    platform::put_char('l');
    EXPECT_EQ(cell(15, 4), 'l');
    EXPECT_EQ(colour(15, 4), 0x1E);
    EXPECT_EQ(platform::cursor().column, 5);
}

TEST_F(ConsoleTest, StringStopsAtDollarAndBreaksLines) {
    platform::set_cursor(Cursor{15, 8});
    // From row 15 the first CR/LF leads to row 16, where the 24 characters fill columns 0 to 23.
    // The next two leave row 17 blank and put the prompt on row 18.
    platform::print_string("\r\nBad command or file name\r\n\r\nC:\\>$ not shown");
    EXPECT_EQ(cell(16, 0), 'B');
    EXPECT_EQ(cell(16, 23), 'e');
    EXPECT_EQ(cell(17, 0), ' ');
    EXPECT_EQ(std::string({cell(18, 0), cell(18, 1), cell(18, 2), cell(18, 3)}), "C:\\>");
    EXPECT_EQ(cell(18, 4), ' ');
    EXPECT_EQ(platform::cursor().row, 18);
    // Column 4 follows the prompt's four characters; anything printed from beyond the "$" would
    // have moved the cursor on.
    EXPECT_EQ(platform::cursor().column, 4);
}

TEST_F(ConsoleTest, LineFeedOnTheLastRowScrollsUp) {
    platform::set_cursor(Cursor{0, 0});
    platform::put_char('X');
    platform::set_cursor(Cursor{24, 0});
    platform::put_char('Y');
    // Row 24 is the last of 25, so the line feed moves the contents up instead: Y goes from row 24
    // to 23, a blank row comes in below and the cursor stays on row 24.
    platform::print_string("\r\n$");
    EXPECT_EQ(cell(23, 0), 'Y');
    EXPECT_EQ(cell(24, 0), ' ');
    EXPECT_NE(cell(0, 0), 'X') << "the top line has scrolled away";
    EXPECT_EQ(platform::cursor().row, 24);
}

TEST_F(ConsoleTest, OverAPictureItDrawsEightByEightGlyphs) {
    platform::set_video_mode(platform::VideoMode::Graphics);
    // 0x33 is neither 15 nor 0, so a pixel that was drawn black can be told from one that was
    // never written.
    test_support::window_for_tests().fill(0x33);
    platform::print_string("FL$");
    // Each character fills its 8x8 cell, from the left: its glyph's bits in white (15), the
    // highest bit leftmost, the rest of the cell black; F and L show a mirrored or shifted cell.
    for (int c = 0; c < 2; ++c) {
        const std::uint8_t* glyph = platform::teletype_glyph(static_cast<std::uint8_t>("FL"[c]));
        int lit = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool on = (glyph[y] >> (7 - x)) & 1;
                lit += on;
                EXPECT_EQ(platform::window_view()[y * 320 + c * 8 + x], on ? 15 : 0) << "FL"[c] << " at " << x << "," << y;
            }
        // An empty glyph would match an all-black cell in the loop above, so this asks for a real
        // shape.
        EXPECT_GT(lit, 6) << "FL"[c];
    }
    EXPECT_EQ(platform::window_view()[8 * 320], 0x33) << "the line below the glyphs is untouched";
    EXPECT_EQ(platform::window_view()[16], 0x33) << "the next cell is untouched";
    EXPECT_EQ(platform::cursor().column, 2);
}

}  // namespace
