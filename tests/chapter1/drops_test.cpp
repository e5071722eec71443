// The drops scene: drop placement and moves, the strip copy rule and widths, the pacing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "chapter1/drops.h"
#include "runtime/random.h"
#include "scene_fixture.h"

namespace chapter1_test {
namespace {

using chapter1::BackgroundColour;
using chapter1::DropColour;

constexpr std::uint32_t Row = machine::ScreenWidth;
constexpr std::uint32_t StripTop = 40 * Row;
constexpr std::uint32_t PictureBytes = 150 * Row;

// A picture byte that is never the see-through colour.
std::uint8_t solid_pixel(std::uint32_t i) { return static_cast<std::uint8_t>(3 + i % 250); }

struct Position {
    std::uint16_t column;
    std::uint16_t row;
    bool operator==(const Position&) const = default;
};

// Where the first drops start from a fresh generator, worked by hand from its first eight
// values (61442, 65050, 3219, 64776, 65240, 1933, 3329, 507).
constexpr Position WorkedStarts[] = {{2, 26}, {19, 8}, {280, 141}, {129, 51}};

class DropsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        chapter1::slide_counter = chapter1::SlideCounterStart;
        chapter1::drops = {};
        folder = std::filesystem::temp_directory_path() / ("chapter1_drops_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        machine::set_data_directory(folder.string());
    }
    void TearDown() override {
        SceneTest::TearDown();
        std::filesystem::remove_all(folder);
    }

    // Where every drop starts, as a scene that ends at its first check shows them: the fast
    // drops one column on (from 0 to 319 on a new row), the slow ones not yet moved. The
    // scene's state is set back as before it.
    std::vector<Position> observed_starts() {
        chapter1::drifting_drops();
        std::vector<Position> p;
        for (std::size_t i = 0; i < chapter1::DropCount; ++i) {
            Position now{chapter1::drops[i].column, chapter1::drops[i].row};
            if (i < chapter1::FastDropCount) now.column = static_cast<std::uint16_t>((now.column + 1) % 320);
            p.push_back(now);
        }
        chapter1::slide_counter = chapter1::SlideCounterStart;
        chapter1::drops = {};
        runtime::drops_random = {};
        machine::reset_clock();
        machine::reset_display();
        runtime::reset_palettes_and_buffer();
        return p;
    }

    // "skoda1.pic" with its palette block and a trailing byte that must not be read.
    void write_picture() {
        picture.resize(machine::ScreenBytes);
        for (std::uint32_t i = 0; i < picture.size(); ++i) picture[i] = (i % 7 == 0) ? BackgroundColour : solid_pixel(i);
        for (std::size_t i = 0; i < palette_block.size(); ++i) palette_block[i] = static_cast<std::uint8_t>((i * 5) % 64);
        std::ofstream out(folder / "skoda1.pic", std::ios::binary);
        out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        out.write(reinterpret_cast<const char*>(palette_block.data()), static_cast<std::streamsize>(palette_block.size()));
        out.put(63);
    }

    std::filesystem::path folder;
    std::vector<std::uint8_t> picture;
    runtime::PaletteBuffer palette_block{};
};

TEST_F(DropsTest, EndOfPatternAtTheFirstCheckShowsOneStripAndOneFastMove) {
    write_picture();
    chapter1::drifting_drops();

    EXPECT_EQ(chapter1::slide_counter, chapter1::SlideCounterStart + 1);
    EXPECT_TRUE(std::equal(machine::dac_view().begin(), machine::dac_view().end(), palette_block.begin() + 3));
    EXPECT_EQ(runtime::target_palette, palette_block);

    // The first drops are fast ones: each has moved one column left from its start.
    for (std::size_t i = 0; i < std::size(WorkedStarts); ++i) {
        const Position moved{static_cast<std::uint16_t>(WorkedStarts[i].column - 1), WorkedStarts[i].row};
        EXPECT_EQ((Position{chapter1::drops[i].column, chapter1::drops[i].row}), moved) << "drop " << i;
    }
    std::vector<bool> drop_at(machine::ScreenBytes, false);
    for (std::size_t i = 0; i < chapter1::FastDropCount; ++i) {
        ASSERT_LT(chapter1::drops[i].column, 320u);
        ASSERT_LT(chapter1::drops[i].row, 200u);
        drop_at[chapter1::drops[i].row * Row + chapter1::drops[i].column] = true;
    }

    // A two-column strip at the left of rows 40 to 189; colour 2 and the fast drops elsewhere.
    const auto& w = window();
    for (std::uint32_t at = 0; at < machine::ScreenBytes; ++at) {
        const std::uint32_t x = at % Row;
        const std::uint32_t y = at / Row;
        if (y >= 40 && y < 190 && x < 2) {
            const std::uint32_t s = 318 + (y - 40) * Row + x;
            if (picture[s] != BackgroundColour) {
                ASSERT_EQ(w[at], picture[s]) << "strip at " << x << "," << y;
            } else if (picture[s + 1] != BackgroundColour) {
                ASSERT_EQ(w[at], BackgroundColour) << "strip at " << x << "," << y;
            }
            continue;
        }
        ASSERT_EQ(w[at], drop_at[at] ? DropColour : BackgroundColour) << "at " << x << "," << y;
    }
}

TEST_F(DropsTest, SlowGroupMovesOnceForEveryTwoFastMovesWithoutAMusicCheck) {
    write_picture();
    const auto start = observed_starts();
    EXPECT_TRUE(std::equal(std::begin(WorkedStarts), std::end(WorkedStarts), start.begin()));
    play_row_then_end(0, 120 * machine::PicosPerMilli);
    chapter1::drifting_drops();

    const int strips = chapter1::slide_counter - chapter1::SlideCounterStart;
    ASSERT_GT(strips, 3);
    const int slow_moves = (strips - 1) / 2;
    for (std::size_t i = 0; i < chapter1::DropCount; ++i) {
        const int moves = i < chapter1::FastDropCount ? strips : slow_moves;
        // A drop that leaves column 0 comes back at 319: columns step down modulo 320.
        EXPECT_EQ(chapter1::drops[i].column, ((start[i].column - moves) % 320 + 320) % 320) << "drop " << i;
    }
}

TEST_F(DropsTest, StripGrowsOneColumnEverySecondStep) {
    auto& wb = runtime::work_buffer;
    for (std::uint32_t i = 0; i < wb.size(); ++i) wb[i] = solid_pixel(i);
    constexpr std::uint32_t widths[] = {2, 3, 3, 4, 4};
    for (std::uint32_t width : widths) {
        chapter1::slide_picture_step();
        for (std::uint32_t y = 39; y <= 190; ++y) {
            for (std::uint32_t x = 0; x <= 5; ++x) {
                const std::uint32_t at = y * Row + x;
                const bool in_strip = y >= 40 && y < 190 && x < width;
                const std::uint8_t expected = in_strip ? wb[(320 - width) + (y - 40) * Row + x] : 0;
                ASSERT_EQ(window()[at], expected) << "width " << width << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(DropsTest, SeeThroughPixelIsDrawnOnlyJustBeforeASolidOne) {
    auto& wb = runtime::work_buffer;
    wb.fill(BackgroundColour);
    // The last six pixels of picture row 0, then the first of row 1, which s + 1 reaches.
    constexpr std::uint8_t tail[] = {5, 2, 2, 7, 2, 2, 9};
    std::copy(std::begin(tail), std::end(tail), wb.begin() + 314);
    auto before = window();
    std::fill(before.begin(), before.begin() + machine::ScreenBytes, DropColour);
    window() = before;

    chapter1::slide_counter = 12;  // a strip of 6
    chapter1::slide_picture_step();

    // Drops in see-through places survive; the colour-2 pixel before 7 and before 9 is drawn.
    constexpr std::uint8_t drawn[] = {5, DropColour, 2, 7, DropColour, 2};
    auto expected = before;
    std::copy(std::begin(drawn), std::end(drawn), expected.begin() + StripTop);
    EXPECT_EQ(window(), expected);
}

// Past the picture's width the strip takes the end of the row above; nothing is drawn from
// before the WorkBuffer's start, and nothing past the Screen's end.
TEST_F(DropsTest, StripWiderThanThePictureStaysInsideBufferAndScreen) {
    auto& wb = runtime::work_buffer;
    for (std::uint32_t i = 0; i < wb.size(); ++i) wb[i] = solid_pixel(i);
    for (std::uint32_t width : {330u, 3520u, 3600u}) {
        SCOPED_TRACE(width);
        auto before = window();
        for (std::uint32_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i % 3 == 0 ? 1 : 0);
        window() = before;
        chapter1::slide_counter = static_cast<std::uint16_t>(2 * width);
        chapter1::slide_picture_step();

        // Every written Screen byte d shows picture byte d - (12480 + width).
        const std::uint32_t shift = StripTop - Row + width;
        for (std::uint32_t at = 0; at < machine::WindowBytes; ++at) {
            const bool written = at >= shift && at - shift < PictureBytes && at < machine::ScreenBytes;
            ASSERT_EQ(window()[at], written ? wb[at - shift] : before[at]) << "at " << at;
        }
    }
}

struct DropMoveCase {
    const char* what;
    Position start;
    std::uint8_t at_start;  // the Screen pixel under the drop before its move
    std::uint8_t at_next;   // the Screen pixel one column to the left
    std::uint8_t start_after;
    std::uint8_t next_after;
};

TEST_F(DropsTest, DropErasesItsColourAndDrawsOnlyOnTheBackground) {
    const DropMoveCase cases[] = {
        {"moves over the background", {10, 5}, DropColour, BackgroundColour, BackgroundColour, DropColour},
        {"hides behind a solid pixel", {10, 5}, DropColour, 7, BackgroundColour, 7},
        {"finds a 255 ahead and leaves it", {10, 5}, DropColour, DropColour, BackgroundColour, DropColour},
        {"leaves other colours where it was", {10, 5}, 7, BackgroundColour, 7, DropColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t at = c.start.row * Row + c.start.column;
        window()[at] = c.at_start;
        window()[at - 1] = c.at_next;
        chapter1::drops[3] = {c.start.column, c.start.row};
        chapter1::step_drop(3);
        EXPECT_EQ(chapter1::drops[3].column, c.start.column - 1);
        EXPECT_EQ(chapter1::drops[3].row, c.start.row);
        EXPECT_EQ(window()[at], c.start_after);
        EXPECT_EQ(window()[at - 1], c.next_after);
    }
}

TEST_F(DropsTest, DropLeavingColumnZeroComesBackAtTheRightOnANewRandomRow) {
    std::fill(window().begin(), window().begin() + machine::ScreenBytes, BackgroundColour);
    runtime::RandomState copy = runtime::drops_random;
    const std::uint16_t new_row = (runtime::next_random(copy) & 255) % 200;
    chapter1::drops[0] = {0, 7};
    window()[7 * Row] = DropColour;
    chapter1::step_drop(0);
    EXPECT_EQ(chapter1::drops[0].column, 319);
    EXPECT_EQ(chapter1::drops[0].row, new_row);
    EXPECT_EQ(window()[7 * Row], BackgroundColour);
    EXPECT_EQ(window()[new_row * Row + 319], DropColour);
}

}  // namespace
}  // namespace chapter1_test
