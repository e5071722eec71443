// The beat flashes: which mark pattern each row shows, and where the marks go.
#include <gtest/gtest.h>

#include "chapter1/flashes.h"
#include "scene_fixture.h"

namespace chapter1_test {
namespace {

constexpr std::uint32_t Row = machine::ScreenWidth;
constexpr std::uint32_t Corners[2][2] = {{49, 110}, {113, 110}};

class FlashesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (std::uint32_t i = 0; i < machine::WindowBytes; ++i) window()[i] = static_cast<std::uint8_t>(i % 200);
        background = window();
    }
    // The window as it should be with the pattern at both marks.
    std::array<std::uint8_t, machine::WindowBytes> with_marks(const chapter1::MarkPattern& pattern) const {
        auto w = background;
        for (const auto& corner : Corners)
            for (std::uint32_t r = 0; r < 3; ++r)
                for (std::uint32_t c = 0; c < 3; ++c) w[(corner[1] + r) * Row + corner[0] + c] = pattern[r * 3 + c];
        return w;
    }
    std::array<std::uint8_t, machine::WindowBytes> background{};
};

TEST_F(FlashesTest, MarksFollowBitTwoOfTheRow) {
    const chapter1::MarkPattern bright{246, 248, 246, 248, 249, 248, 246, 248, 246};
    const chapter1::MarkPattern dark{26, 18, 18, 18, 26, 26, 26, 18, 18};
    for (std::uint8_t row = 0; row <= 60; ++row) {
        SCOPED_TRACE(static_cast<int>(row));
        window() = background;
        play_row_then_end(row, 100 * machine::PicosPerMicro);
        chapter1::beat_flashes();
        // Rows 0-3 dark, 4-7 bright, 8-11 dark, ...
        const bool bright_rows = (row / 4) % 2 == 1;
        ASSERT_EQ(window(), with_marks(bright_rows ? bright : dark));
    }
}

TEST_F(FlashesTest, PatternAlreadyOverReturnsWithoutDrawing) {
    chapter1::beat_flashes();
    EXPECT_EQ(window(), background);
}

}  // namespace
}  // namespace chapter1_test
