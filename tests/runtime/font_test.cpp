// The font renderer on a tiny hand-made font: pen steps, accents, missing glyphs, short files.
#include <vector>

#include "fixture.h"
#include "machine/dos.h"
#include "runtime/font.h"

namespace {


constexpr int Height = 16;
constexpr int Rows = Height;  // one band of glyphs

// Glyphs 'A' (width 5, colour 10), 'B' (width 3, colour 11) and the accent (width 2, colour
// 12), each a solid block with a colour-0 column on its right, so the blank part shows too.
std::vector<std::uint8_t> tiny_font() {
    const std::uint32_t n = 320 * Rows;
    std::vector<std::uint8_t> f(9, 0);
    f[7] = static_cast<std::uint8_t>(n);
    f[8] = static_cast<std::uint8_t>(n >> 8);
    std::vector<std::uint8_t> bitmap(n, 0);
    struct G {
        std::uint8_t c;
        int x, w;
        std::uint8_t colour;
    };
    const G glyphs[] = {{'A', 0, 5, 10}, {'B', 10, 3, 11}, {'`', 20, 2, 12}};
    for (const G& g : glyphs)
        for (int r = 0; r < Height; ++r)
            for (int i = 0; i < g.w - 1; ++i) bitmap[r * 320 + g.x + i] = g.colour;
    f.insert(f.end(), bitmap.begin(), bitmap.end());
    for (int i = 0; i < 768; ++i) f.push_back(static_cast<std::uint8_t>(i % 64));
    f.push_back(0);
    f.push_back(0);
    f.push_back(Height);
    for (const G& g : glyphs) {
        f.push_back(g.c);
        f.push_back(static_cast<std::uint8_t>(g.x));
        f.push_back(0);
        f.push_back(static_cast<std::uint8_t>(g.w));
    }
    return f;
}

class FontTest : public runtime_test::DataFolderTest {
protected:
    void install(const std::vector<std::uint8_t>& bytes) { write("intro.fnt", bytes); }
    static std::uint8_t at(int x, int y) { return machine::window_view()[y * 320 + x]; }
};

TEST_F(FontTest, LettersStandTwoPixelsApartAndTheAccentDoesNotMoveThePen) {
    install(tiny_font());
    runtime::load_font();
    EXPECT_EQ(runtime::glyph_height, Height);
    test_support::window_for_tests().fill(7);
    runtime::draw_text("A`B", runtime::pen_at(100, 50));
    EXPECT_EQ(at(100, 50), 10);
    EXPECT_EQ(at(104, 50), 0) << "the glyph's blank column replaces the picture";
    EXPECT_EQ(at(105, 50), 7) << "two columns between rectangles";
    EXPECT_EQ(at(107, 50), 11) << "B starts where it would without the accent";
    // The accent: 11 columns left of the pen after A (107) and 15 rows up.
    EXPECT_EQ(at(96, 35), 12);
    EXPECT_EQ(at(97, 35), 0);
    EXPECT_EQ(at(96, 34), 7);
    // With glyphs 16 rows tall, the accent's last row lands on the letter's first.
    EXPECT_EQ(at(96, 50), 12);
}

TEST_F(FontTest, ACharacterTheFontLacksIsSkippedWithoutMovingThePen) {
    install(tiny_font());
    runtime::load_font();
    test_support::window_for_tests().fill(7);
    runtime::draw_text("AZB", runtime::pen_at(0, 100));
    EXPECT_EQ(at(7, 100), 11);
    EXPECT_EQ(runtime::draw_glyph('Z', runtime::pen_at(0, 0)), 0);
}

TEST_F(FontTest, LoadingShowsThePaletteAndKeepsTargetColour255) {
    install(tiny_font());
    runtime::target_palette.fill(0);
    runtime::target_palette[770] = 44;
    runtime::load_font();
    EXPECT_EQ(machine::dac_view()[5], 5);
    EXPECT_EQ(runtime::target_palette[3 + 5], 5);
    EXPECT_EQ(runtime::target_palette[770], 44);
}

TEST_F(FontTest, AShortFileDrawsNothingFromBeyondWhatWasRead) {
    auto f = tiny_font();
    f.resize(200);  // the size field promises a bitmap that is not there
    install(f);
    runtime::work_buffer.fill(0x55);
    runtime::load_font();
    EXPECT_EQ(runtime::glyph_height, 0x55) << "the height comes from stale buffer bytes, as the format says";
    test_support::window_for_tests().fill(7);
    runtime::draw_text("AB", runtime::pen_at(0, 0));  // no table within the bytes read: nothing found
    EXPECT_EQ(at(0, 0), 7);
}

}  // namespace
