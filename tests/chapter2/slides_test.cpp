// The slides and the roll-in against the picture's geometry: where each pixel of the
// WorkBuffer's picture must stand after a pass, worked out by coordinates, not offsets.
#include <gtest/gtest.h>

#include "chapter2/slides.h"
#include "runtime/asset.h"
#include "scene_fixture.h"

namespace chapter2_test {
namespace {

constexpr std::uint32_t Height = machine::ScreenHeight;

// Overlay pass n by coordinates: the picture's pixels from (50, 200 - n) to (264, 199) in
// reading order; (x, y) lands at (x - 30, y - 200 + n), or for x below 30 at the right end
// of the row above, (x + 290, y - 201 + n). Colour 0 is see-through.
void expect_overlay_pass(Window& expected, const runtime::WorkBuffer& picture, std::uint32_t n) {
    for (std::uint32_t y = Height - n; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Row; ++x) {
            if (y == Height - n && x < 50) continue;
            if (y == Height - 1 && x > 264) continue;
            const std::uint8_t v = picture[y * Row + x];
            if (v == 0) continue;
            const std::uint32_t sx = x >= 30 ? x - 30 : x + 290;
            const std::uint32_t sy = x >= 30 ? y + n - Height : y + n - Height - 1;
            expected[sy * Row + sx] = v;
        }
    }
}

using SlidesTest = SceneTest;

TEST_F(SlidesTest, FirstOverlayPassIsThe215PixelsOfTheLastRowFromColumn50) {
    fill_screen(1);
    fill_buffer(2);
    const Window before = window();
    chapter2::overlay_slide_pass(1);
    for (std::uint32_t i = 0; i < machine::WindowBytes; ++i) {
        const std::uint32_t x = i % Row, y = i / Row;
        const bool written = y == 0 && x >= 20 && x <= 234;
        ASSERT_EQ(window()[i], written ? buffer(x + 30, 199) : before[i]) << x << "," << y;
    }
}

TEST_F(SlidesTest, OverlaySlidePassesFollowThePicturesGeometry) {
    struct Picture {
        const char* what;
        void (*paint)(runtime::WorkBuffer&);
    };
    const Picture pictures[] = {
        {"colour 0 only", [](runtime::WorkBuffer& p) { p.fill(0); }},
        {"holes of colour 0 everywhere", [](runtime::WorkBuffer& p) {
             for (std::uint32_t i = 0; i < p.size(); ++i) p[i] = i % 3 ? pattern(i, 4) : 0;
         }},
        {"ink only in columns 0 to 29", [](runtime::WorkBuffer& p) {
             for (std::uint32_t i = 0; i < p.size(); ++i) p[i] = i % Row < 30 ? pattern(i, 6) : 0;
         }},
    };
    for (const Picture& pic : pictures) {
        SCOPED_TRACE(pic.what);
        pic.paint(runtime::work_buffer);
        fill_screen(1);
        Window expected = window();
        for (std::uint32_t n = 1; n <= chapter2::OverlaySlidePasses; ++n) {
            chapter2::overlay_slide_pass(static_cast<int>(n));
            expect_overlay_pass(expected, runtime::work_buffer, n);
            ASSERT_EQ(window(), expected) << "pass " << n;
        }
    }
}

// The whole overlay: the slide, then the saved image scrolled away under its cleared row.
TEST_F(SlidesTest, OverlayScrollOutLeavesTheCleanedTopAndTheSlidImageBelow) {
    fill_buffer(2);
    const runtime::WorkBuffer picture = runtime::work_buffer;
    fill_screen(1);
    Window slid = window();
    for (std::uint32_t n = 1; n <= chapter2::OverlaySlidePasses; ++n) expect_overlay_pass(slid, picture, n);

    chapter2::run_overlay_slide();

    for (std::uint32_t y = 0; y < Height; ++y) {
        for (std::uint32_t x = 0; x < Row; ++x) {
            const std::uint8_t was = slid[y * Row + x];
            // The WorkBuffer keeps the slid image with its row 149 cleared.
            ASSERT_EQ(buffer(x, y), y == 149 ? 0 : was) << "buffer " << x << "," << y;
            std::uint8_t expected = was;
            if (y == 0 && x < 30) expected = was;           // no run reaches it
            else if (y < 150 && x <= 241) expected = 0;     // wiped by the climbing cleared row
            else if (y < 148) expected = slid[148 * Row + x];  // row 148's right part, left behind
            ASSERT_EQ(screen(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(SlidesTest, WindowSlideShowsAGrowingBlockEndingOnBufferRow148) {
    fill_buffer(2);
    const runtime::WorkBuffer source = runtime::work_buffer;
    fill_screen(1);
    const Window before = window();
    for (int passes : {1, 2, chapter2::WindowSlidePasses}) {
        SCOPED_TRACE(passes);
        window() = before;
        for (int n = 1; n <= passes; ++n) chapter2::window_slide_pass(n);
        const auto rows = static_cast<std::uint32_t>(passes);
        for (std::uint32_t i = 0; i < machine::WindowBytes; ++i) {
            const std::uint32_t x = i % Row, y = i / Row;
            const bool inside = y < rows && x >= 88 && x <= 307;
            ASSERT_EQ(window()[i], inside ? source[(149 - rows + y) * Row + x - 63] : before[i]) << x << "," << y;
        }
        ASSERT_EQ(runtime::work_buffer, source);
    }
    window() = before;
    chapter2::slide_window_down();
    EXPECT_EQ(screen(88, 0), source[16 * Row + 25]);
    EXPECT_EQ(screen(307, 132), source[148 * Row + 244]);
    EXPECT_EQ(screen(88, 133), before[133 * Row + 88]);
}

TEST_F(SlidesTest, RollInBringsThePictureDownSixRowsAPassAndEndsWhole) {
    const std::vector<std::uint8_t> lab = picture(7);
    write("lab.pic", lab);
    runtime::load_raw_to_buffer("lab.pic");
    fill_screen(1);
    const Window before = window();
    struct Pass {
        int k;
        std::uint32_t rows;  // the picture's lowest rows shown at the top
    };
    for (const Pass p : {Pass{1, 1}, Pass{2, 7}, Pass{34, 199}}) {
        SCOPED_TRACE(p.k);
        window() = before;
        chapter2::roll_in_pass(p.k);
        for (std::uint32_t i = 0; i < machine::WindowBytes; ++i) {
            const std::uint32_t x = i % Row, y = i / Row;
            ASSERT_EQ(window()[i], y < p.rows ? lab[(Height - p.rows + y) * Row + x] : before[i]) << x << "," << y;
        }
    }

    // The whole roll-in reads the file itself and leaves the picture complete, row 0 included.
    runtime::work_buffer.fill(0);
    window() = before;
    chapter2::roll_in_picture();
    EXPECT_TRUE(std::equal(lab.begin(), lab.end(), window().begin()));
}

TEST_F(SlidesTest, ShortRollInPictureBringsTheBuffersOldBytesWithIt) {
    write("lab.pic", picture(7, 32000));
    fill_buffer(3);
    const runtime::WorkBuffer old = runtime::work_buffer;
    chapter2::roll_in_picture();
    EXPECT_EQ(window()[31999], pattern(31999, 7));
    EXPECT_EQ(window()[32000], old[32000]);
    EXPECT_EQ(window()[63999], old[63999]);
}

}  // namespace
}  // namespace chapter2_test
