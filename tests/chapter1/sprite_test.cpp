// The sprite pass: the background comes back exactly, across the window's wrap.
#include <gtest/gtest.h>

#include "chapter1/sprite.h"
#include "scene_fixture.h"

namespace chapter1_test {
namespace {

constexpr std::uint32_t Row = machine::ScreenWidth;

// A sheet whose sprite block has see-through holes and whose save area holds junk.
void fill_sheet() {
    auto& wb = runtime::work_buffer;
    for (std::uint32_t i = 0; i < wb.size(); ++i) wb[i] = static_cast<std::uint8_t>(i % 5 == 0 ? 0 : 100 + i % 97);
}

void fill_window_with_pattern() {
    auto& w = test_support::window_for_tests();
    for (std::uint32_t i = 0; i < w.size(); ++i) w[i] = static_cast<std::uint8_t>((i * 31 + i / 256) % 251 + 1);
}

// Window offset of the sprite's pixel (r, c) with its corner at (x, y).
std::uint16_t block_offset(std::uint32_t x, std::uint32_t y, std::uint32_t r, std::uint32_t c) {
    return static_cast<std::uint16_t>((y + r) * Row + x + c);
}

using SpriteTest = SceneTest;

TEST_F(SpriteTest, PassLeavesTheWholeWindowAsItFoundIt) {
    fill_sheet();
    fill_window_with_pattern();
    const auto before = window();
    chapter1::sprite_pass();
    EXPECT_EQ(window(), before);
    // The save area keeps the block under the last step, corner (22, 96).
    for (std::uint32_t r = 0; r < chapter1::SpriteHeight; ++r)
        for (std::uint32_t c = 0; c < chapter1::SpriteWidth; ++c)
            ASSERT_EQ(runtime::work_buffer[chapter1::SaveAreaStart + r * Row + c], before[block_offset(22, 96, r, c)]);
}

struct Corner {
    int k;
    std::uint32_t x;
    std::uint32_t y;
};

// The corners of the design's table: inside, across the right edge, into the hidden part,
// past offset 65535 and back at the top.
TEST_F(SpriteTest, BlockAtEachCornerDrawsWrappedAndRestoresExactly) {
    constexpr Corner corners[] = {{0, 0, 0},       {120, 240, 120}, {121, 242, 121}, {152, 304, 152}, {160, 0, 161},
                                  {199, 78, 200},  {203, 86, 204},  {204, 152, 0},   {299, 22, 96}};
    fill_sheet();
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.k);
        const auto p = static_cast<std::uint16_t>(corner.k * chapter1::SpriteStepBytes);
        ASSERT_EQ(p, block_offset(corner.x, corner.y, 0, 0));
        fill_window_with_pattern();
        const auto before = window();

        chapter1::save_block(p);
        chapter1::draw_sprite(p);
        auto expected = before;
        for (std::uint32_t r = 0; r < chapter1::SpriteHeight; ++r) {
            for (std::uint32_t c = 0; c < chapter1::SpriteWidth; ++c) {
                const std::uint8_t pixel = runtime::work_buffer[r * Row + c];
                if (pixel != 0) expected[block_offset(corner.x, corner.y, r, c)] = pixel;
            }
        }
        ASSERT_EQ(window(), expected);

        chapter1::restore_block(p);
        ASSERT_EQ(window(), before);
    }
}

}  // namespace
}  // namespace chapter1_test
