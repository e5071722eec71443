// The heading page and the wait that keeps it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chapter2/pages.h"
#include "chapter2/script.h"
#include "scene_fixture.h"
#include "tests/support/font_file.h"

namespace chapter2_test {
namespace {

TEST_F(SceneTest, WaitRow33LooksAtTheRowOnly) {
    struct WaitCase {
        const char* what;
        std::vector<std::uint16_t> positions;  // one for each poll, then row 63
        std::uint16_t returns;
        std::size_t polls;
    };
    // The second entry in each of the first three cases must stay unread, as wait_row_33 has to
    // return on its first look. Row byte 0xC8 is 200, which is past 33 only as an unsigned number;
    // taken as signed it would be negative and the wait would go on.
    const WaitCase cases[] = {
        {"already on row 33", {0x0021, 0x0022}, 0x0021, 1},
        {"past it, on another song position", {0x073E, 0x0000}, 0x073E, 1},
        {"a row byte above 127 is still above 33", {0x00C8, 0x0000}, 0x00C8, 1},
        {"waits through the rows before", {0x0000, 0x0520, 0x0020, 0x0021}, 0x0021, 4},
        {"a skipped row 33 still ends it", {0x0120, 0x0123}, 0x0123, 2},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t polls = 0;
        script_music([&](std::uint64_t) -> std::uint16_t {
            const std::size_t i = polls++;
            // Past the end of the list the music stands on row 63, which ends the wait. A poll too
            // many then shows up as a wrong count or return value, not as a test that hangs.
            return i < c.positions.size() ? c.positions[i] : std::uint16_t{63};
        });
        EXPECT_EQ(chapter2::wait_row_33(), c.returns);
        EXPECT_EQ(polls, c.polls);
    }
}

TEST_F(SceneTest, HeadingIsDrawnInTheFontsColoursOverWhatWasThere) {
    const test_support::FontFile font(std::string(DEMO_DATA_DIR) + "/intro.fnt");
    ASSERT_TRUE(font.loaded()) << "no intro.fnt in " << DEMO_DATA_DIR;
    machine::set_data_directory(DEMO_DATA_DIR);
    // The heading must leave the pixels around its letters alone, so the window starts with a
    // pattern and the expected canvas starts as a copy of it.
    fill_screen(1);
    test_support::Canvas expected(200);
    std::copy_n(window().begin(), machine::ScreenBytes, expected.pixels.begin());
    ASSERT_TRUE(font.draw(expected, "FEJEZET: LXII B", 55, 60));
    ASSERT_TRUE(font.draw(expected, "THE LARCH", 85, 90));

    chapter2::show_chapter_two_page();

    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), window().begin()));
    const auto palette = font.bytes.begin() + font.palette_start();
    EXPECT_TRUE(std::equal(machine::dac_view().begin(), machine::dac_view().end(), palette));
}

}  // namespace
}  // namespace chapter2_test
