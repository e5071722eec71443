// The title and credits pages against a rendering made straight from the font file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "chapter1/pages.h"
#include "scene_fixture.h"

namespace chapter1_test {
namespace {

constexpr std::uint32_t Row = platform::ScreenWidth;
constexpr std::size_t LoadedBytes = 9216;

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

// The font file read on its own and drawn with a blitter of this test.
class FontFile {
public:
    explicit FontFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bool loaded() const { return bytes.size() > 9 + 771; }
    std::uint32_t bitmap_bytes() const { return bytes[7] | (bytes[8] << 8); }
    std::uint32_t palette_start() const { return 9 + bitmap_bytes(); }
    std::uint32_t height() const { return bytes[palette_start() + 770]; }

    // Draws text at pen on window; false when a glyph lies outside the bytes the program loads.
    bool draw(std::array<std::uint8_t, platform::WindowBytes>& window, const char* text, std::uint32_t pen) const {
        for (const char* p = text; *p; ++p) {
            const auto c = static_cast<std::uint8_t>(*p);
            std::size_t e = palette_start() + 771;
            while (e + 4 <= bytes.size() && bytes[e] != c) e += 4;
            if (e + 4 > bytes.size()) continue;
            const std::uint32_t bitmap = bytes[e + 1] | (bytes[e + 2] << 8);
            const std::uint32_t width = bytes[e + 3];
            const bool accent = c == '`';
            const std::uint32_t at = accent ? pen - 11 - 15 * Row : pen;
            for (std::uint32_t r = 0; r < height(); ++r) {
                for (std::uint32_t i = 0; i < width; ++i) {
                    const std::size_t from = 9 + bitmap + r * Row + i;
                    if (from >= LoadedBytes || from >= bytes.size()) return false;
                    window[static_cast<std::uint16_t>(at + r * Row + i)] = bytes[from];
                }
            }
            if (!accent) pen += width + 2;
        }
        return true;
    }

    std::vector<std::uint8_t> bytes;
};

using PagesTest = SceneTest;

TEST_F(PagesTest, EachPageMatchesAnIndependentRenderingInTheFontsColours) {
    const FontFile font(std::string(DEMO_DATA_DIR) + "/intro.fnt");
    ASSERT_TRUE(font.loaded()) << "no intro.fnt in " << DEMO_DATA_DIR;
    platform::set_data_directory(DEMO_DATA_DIR);

    for (const Page& page : pages()) {
        SCOPED_TRACE(page.n);
        platform::reset_display();
        runtime::target_palette.fill(0);
        runtime::target_palette[770] = 33;  // colour 255 keeps its value through the load
        chapter1::show_title_page(page.n);

        std::array<std::uint8_t, platform::WindowBytes> expected{};
        for (const Line& line : page.lines)
            ASSERT_TRUE(font.draw(expected, line.text, line.y * Row + line.x)) << line.text;
        EXPECT_EQ(window(), expected);

        const auto palette = font.bytes.begin() + font.palette_start();
        EXPECT_TRUE(std::equal(platform::dac_view().begin(), platform::dac_view().end(), palette));
        EXPECT_TRUE(std::equal(runtime::target_palette.begin(), runtime::target_palette.begin() + 768, palette - 3));
        EXPECT_EQ(runtime::target_palette[770], 33);
    }
}

}  // namespace
}  // namespace chapter1_test
