// The heading and closing pages: where their lines stand, which page a number draws.
#include <gtest/gtest.h>

#include <vector>

#include "chapter3/pages.h"
#include "fixture.h"
#include "machine/display.h"
#include "runtime/font.h"

namespace chapter3_test {
namespace {

constexpr std::uint8_t Marker = 77;  // a colour the font's rectangles replace

class PagesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        machine::set_data_directory(DEMO_DATA_DIR);
        fill_marker();
    }
    static void fill_marker() {
        std::fill_n(test_support::window_for_tests().begin(), machine::ScreenBytes, Marker);
    }
    // The first and last column that something was drawn on in row y, or -1 for none.
    static std::pair<int, int> drawn_span(std::uint32_t y) {
        int first = -1, last = -1;
        for (int x = 0; x < 320; ++x)
            if (machine::window_view()[y * 320 + static_cast<std::uint32_t>(x)] != Marker) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
    static std::vector<std::uint8_t> screen() {
        return {machine::window_view().begin(), machine::window_view().begin() + machine::ScreenBytes};
    }
};

TEST_F(PagesTest, LinesStartWhereThePagesPlaceThem) {
    struct Case {
        int page;
        std::vector<std::pair<std::uint32_t, int>> first_rows;  // a line's top row, its first column
    };
    for (const Case& c : {Case{1, {{60, 60}, {90, 25}, {120, -1}}}, Case{2, {{60, 60}, {90, 25}, {120, 40}}}}) {
        fill_marker();
        chapter3::show_chapter_three_page(c.page);
        for (auto [row, column] : c.first_rows) EXPECT_EQ(drawn_span(row).first, column) << "page " << c.page << " row " << row;
    }
}

TEST_F(PagesTest, AnyNumberButOneDrawsTheClosingPage) {
    chapter3::show_chapter_three_page(2);
    const auto closing = screen();
    fill_marker();
    chapter3::show_chapter_three_page(7);
    EXPECT_EQ(screen(), closing);
    fill_marker();
    chapter3::show_chapter_three_page(1);
    EXPECT_NE(screen(), closing);
}

TEST_F(PagesTest, AccentsLeaveTheHeadingAsWideAsItsPlainLetters) {
    chapter3::show_chapter_three_page(1);
    // The bottom row of the line: the accents stand 15 rows higher and cannot reach it.
    const std::uint32_t bottom = 90 + runtime::glyph_height - 1;
    const auto accented = drawn_span(bottom);
    fill_marker();
    runtime::draw_text("A POLDREKOS TIMBURA", runtime::pen_at(25, 90));
    EXPECT_EQ(accented, drawn_span(bottom));
}

}  // namespace
}  // namespace chapter3_test
