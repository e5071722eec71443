// The imitated DOS screens: TXP screens over text memory, the refusal, the typing's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter3/dos_screens.h"
#include "fixture.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "runtime/palette.h"

namespace chapter3_test {
namespace {

constexpr std::uint8_t BlankAttribute = 0x07;

// Row r of text memory, characters only.
std::string text_row(std::uint32_t r) {
    // A cell is two bytes, character first and colour second, hence the step of 2. Trailing spaces
    // are cut; on a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the row
    // reads as an empty string.
    std::string s;
    for (std::uint32_t c = 0; c < machine::TextColumns; ++c) s += static_cast<char>(machine::text_view()[(r * machine::TextColumns + c) * 2]);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A screen of cells whose characters and colours differ from a blank one's.
std::vector<std::uint8_t> patterned_screen(std::size_t bytes) {
    std::vector<std::uint8_t> v(bytes);
    // Even bytes run from A to Z and start again: byte 50 is cell 25, a 'Z', and byte 52 is 'A'.
    // Odd bytes are 0x1E, so neither half of a cell can pass for a blank's space and 0x07.
    for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 'A' + i / 2 % 26 : 0x1E);
    return v;
}

class DosScreensTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        runtime::set_mode(machine::VideoMode::Text);
    }
};

TEST_F(DosScreensTest, WaitEvenRowReturnsOnTheNextEvenRowAfterAnOddOne) {
    struct Case {
        std::uint16_t entered;
        std::uint16_t returns;
    };
    // From an even row it takes two rows; from an odd one, the next row.
    for (const Case& c : {Case{0x013D, 0x013E}, Case{0x013E, 0x0200}, Case{0x013F, 0x0200}, Case{0x0100, 0x0102}}) {
        // 0x013E is row 62 of song position 1: the wait must see odd row 63 first, so it ends on
        // row 0 of position 2, 0x0200. From 0x013D the next row, 62, is enough.
        play_from(c.entered);
        chapter3::wait_even_row();
        EXPECT_EQ(position_now(), c.returns) << "entered on " << std::hex << c.entered;
    }
}

TEST_F(DosScreensTest, ScreenFileIsWrittenCellForCellAndTheCursorComesFromTheCaller) {
    struct Case {
        std::size_t file_bytes;
        std::size_t cells_written;
    };
    // A short file covers only the cells it reaches; bytes past 4000 are never read.
    for (const Case& c : {Case{4000, 2000}, Case{4500, 2000}, Case{101, 50}}) {
        // Each case needs blank cells again, or the 101-byte file would be checked against what
        // the 4500-byte one left.
        runtime::set_mode(machine::VideoMode::Text);
        const auto file = patterned_screen(c.file_bytes);
        write("screen.txp", file);
        chapter3::show_txp_screen("screen.txp", 23, 4);
        const auto& text = machine::text_view();
        for (std::size_t i = 0; i < machine::TextBytes; ++i) {
            const std::uint8_t blank = i % 2 == 0 ? ' ' : BlankAttribute;
            // Counted in bytes, not cells: of the 101-byte file, byte 100 is the character of cell
            // 50, while that cell's colour at byte 101 stays blank.
            const bool covered = i < c.file_bytes;
            ASSERT_EQ(text[i], covered ? file[i] : blank) << "byte " << i << " of a " << c.file_bytes << "-byte file";
        }
        EXPECT_EQ(machine::cursor().row, 23);
        EXPECT_EQ(machine::cursor().column, 4);
        EXPECT_EQ(machine::video_mode(), machine::VideoMode::Text);
    }
}

TEST_F(DosScreensTest, ScreenFileIsWrittenOverWhatIsThereWithoutClearing) {
    write("half.txp", patterned_screen(100));
    machine::put_char('X');  // at cell 0, under the file
    machine::set_cursor({10, 0});
    machine::put_char('Y');  // at row 10, beyond the file
    chapter3::show_txp_screen("half.txp", 0, 0);
    EXPECT_EQ(machine::text_view()[0], 'A');
    EXPECT_EQ(text_row(10), "Y");
}

TEST_F(DosScreensTest, RefusalShowsNoDollarAndLeavesTheCursorAfterTheNewPrompt) {
    play_from(0x0304);
    machine::set_cursor({15, 4});
    chapter3::type_command(chapter3::FirstCommand);
    chapter3::print_bad_command();
    EXPECT_EQ(text_row(15), "    list");
    EXPECT_EQ(text_row(16), "Bad command or file name");
    EXPECT_EQ(text_row(17), "");
    EXPECT_EQ(text_row(18), "C:\\>");
    EXPECT_EQ(machine::cursor().row, 18);
    EXPECT_EQ(machine::cursor().column, 4);
    // DOS's print service takes '$' as the end of a string, so one on the screen would be the
    // terminator printed as text.
    for (std::uint32_t r = 0; r < machine::TextRows; ++r) EXPECT_EQ(text_row(r).find('$'), std::string::npos) << "row " << r;
}

TEST_F(DosScreensTest, TypedKeysTakeTheColourTheCellAlreadyHas) {
    write("colours.txp", patterned_screen(4000));
    chapter3::show_txp_screen("colours.txp", 2, 7);
    play_from(0x0100);
    chapter3::type_command(chapter3::SecondCommand);
    // With 80 columns this is (160 + 7) * 2 = 334, the character byte of row 2, column 7, where
    // the cursor was left.
    const std::size_t first = (2 * machine::TextColumns + 7) * 2;
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(machine::text_view()[first + 2 * k], static_cast<std::uint8_t>("mem"[k]));
        EXPECT_EQ(machine::text_view()[first + 2 * k + 1], 0x1E);
    }
    EXPECT_EQ(machine::cursor().column, 10);
}

TEST_F(DosScreensTest, MissingScreenFileEndsTheProgramWithCodeOne) {
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type. None of the screen files is written to the test's folder first.
    for (auto show : {+[] { chapter3::show_boot_screen(); }, +[] { chapter3::show_mem_screen(); },
                      +[] { chapter3::show_txp_screen("infonc.txp", 23, 4); }}) {
        try {
            show();
            ADD_FAILURE() << "a screen was shown without its file";
        } catch (const machine::ProgramEnd& end) {
            EXPECT_EQ(end.code, 1);
        }
    }
}

}  // namespace
}  // namespace chapter3_test
