// The title and credits pages against a rendering made straight from the font file.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chapter1/pages.h"
#include "scene_fixture.h"
#include "tests/support/font_file.h"

namespace chapter1_test {
namespace {


// Shows each title page through show_title_page and compares the Screen and the colours with a
// second rendering, made from the font file by the test's own FontFile and Canvas. The table gives
// the page number to show and the texts with their positions, which the second rendering draws
// line by line.
struct Line {
    const char* text;
    std::uint32_t x;
    std::uint32_t y;
};

struct Page {
    int n;
    std::vector<Line> lines;
};

const std::vector<Page>& pages() {
    static const std::vector<Page> p = {
        {1, {{"AZ", 130, 60}, {"ZINKORA FELDEX", 40, 90}, {"BEMUTATTYA", 70, 120}}},
        {2, {{"AVAGY", 120, 60}, {"A VU`RMA OKTEL`", 65, 90}}},
        {3, {{"CODE BY:", 105, 80}, {"VOREL", 119, 105}}},
        {4, {{"ADDITIONAL DESIGN BY:", 20, 80}, {"TORVANE", 110, 105}}},
        {5, {{"MUZA`K PLE`JER BY:", 50, 80}, {"ABBOT KRAMP", 90, 105}}},
    };
    return p;
}

using test_support::Canvas;
using test_support::FontFile;

using PagesTest = SceneTest;

TEST_F(PagesTest, EachPageMatchesAnIndependentRenderingInTheFontsColours) {
    const FontFile font(std::string(DEMO_DATA_DIR) + "/intro.fnt");
    ASSERT_TRUE(font.loaded()) << "no intro.fnt in " << DEMO_DATA_DIR;
    machine::set_data_directory(DEMO_DATA_DIR);

    for (const Page& page : pages()) {
        SCOPED_TRACE(page.n);
        // Each page starts from a reset display and a zeroed buffer, so pixels or colours left by
        // the page before cannot decide this one's result.
        machine::reset_display();
        runtime::target_palette.fill(0);
        // Index 770 is the last component of colour 255: 3 lead bytes + 255 * 3 + 2.
        runtime::target_palette[770] = 33;  // colour 255 keeps its value through the load
        chapter1::show_title_page(page.n);

        Canvas expected(static_cast<int>(machine::ScreenHeight));
        for (const Line& line : page.lines)
            ASSERT_TRUE(font.draw(expected, line.text, static_cast<int>(line.x), static_cast<int>(line.y))) << line.text;
        EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), window().begin()));
        // Nothing reaches the window's hidden part.
        EXPECT_TRUE(std::all_of(window().begin() + machine::ScreenBytes, window().end(), [](std::uint8_t v) { return v == 0; }));

        const auto palette = font.bytes.begin() + font.palette_start();
        EXPECT_TRUE(std::equal(machine::dac_view().begin(), machine::dac_view().end(), palette));
        // The buffer starts with its 3-byte lead, so stepping back 3 lines up index 3 with the
        // first palette byte. The 768 bytes compared end at index 767, which leaves out colour 255
        // at 768 to 770.
        EXPECT_TRUE(std::equal(runtime::target_palette.begin(), runtime::target_palette.begin() + 768, palette - 3));
        EXPECT_EQ(runtime::target_palette[770], 33);
    }
}

}  // namespace
}  // namespace chapter1_test
