// The talking mouth: frames on the rows' bit 1, the end test, see-through pixels, the file.
#include <gtest/gtest.h>

#include <vector>

#include "chapter3/mouth.h"
#include "fixture.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "runtime/palette.h"

namespace chapter3_test {
namespace {

constexpr std::uint32_t Row = machine::ScreenWidth;
constexpr std::uint8_t Frame0Colour = 10;
constexpr std::uint8_t Frame1Colour = 20;
// One see-through pixel in each frame, at (3, 5) of the frame.
constexpr std::uint32_t HoleAt = 5 * Row + 3;

std::uint8_t portrait(std::uint32_t offset) { return static_cast<std::uint8_t>(100 + offset % 37); }

// The strip: frame 0 in colour 10 and frame 1 in colour 20, each with one hole, the rest 0.
std::vector<std::uint8_t> mouth_strip() {
    std::vector<std::uint8_t> strip(64000 + 771, 0);
    for (std::uint32_t r = 0; r < 19; ++r)
        for (std::uint32_t c = 0; c < 29; ++c) {
            strip[r * Row + c] = Frame0Colour;
            strip[r * Row + 29 + c] = Frame1Colour;
        }
    strip[HoleAt] = 0;
    strip[29 + HoleAt] = 0;
    return strip;
}

class MouthTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) test_support::window_for_tests()[i] = portrait(i);
        write("mouth.pic", mouth_strip());
    }
    // What the 29x19 spot shows: the frame's colour, or the portrait through its hole.
    static bool spot_shows(std::uint8_t colour) {
        for (std::uint32_t r = 0; r < 19; ++r)
            for (std::uint32_t c = 0; c < 29; ++c) {
                const std::uint32_t at = chapter3::MouthSpot + r * Row + c;
                const bool hole = r * Row + c == HoleAt;
                if (machine::window_view()[at] != (hole ? portrait(at) : colour)) return false;
            }
        return true;
    }
};

TEST_F(MouthTest, EndsOnTheFirstRowAbove50OnWhichBit1HasCleared) {
    struct Case {
        std::uint16_t start;
        std::uint16_t end;
    };
    // Row 55 (bit 1 set): frame 0, at once frame 1, the end on row 56. Row 60 (bit 1 clear)
    // is tested only after row 0 of the next pattern, so that pattern plays to its row 52.
    // A whole pattern from row 18 ends on row 52.
    for (const Case& c : {Case{0x0137, 0x0138}, Case{0x013C, 0x0234}, Case{0x0112, 0x0134}}) {
        SetUp();
        play_from(c.start);
        chapter3::run_mouth_animation();
        EXPECT_EQ(position_now(), c.end) << "from " << std::hex << c.start;
        EXPECT_TRUE(spot_shows(Frame1Colour)) << "from " << std::hex << c.start;
        TearDown();
    }
}

TEST_F(MouthTest, FramesTakeTurnsOverTheCleanPortrait) {
    const auto strip = mouth_strip();
    std::copy_n(strip.begin(), chapter3::MouthStripBytes, runtime::work_buffer.begin());
    // Each frame is drawn over the portrait, never over the other frame.
    chapter3::draw_mouth_frame(chapter3::MouthFrame0, chapter3::MouthSpot);
    EXPECT_TRUE(spot_shows(Frame0Colour));
    chapter3::restore_mouth_background(chapter3::MouthSpot);
    chapter3::draw_mouth_frame(chapter3::MouthFrame1, chapter3::MouthSpot);
    EXPECT_TRUE(spot_shows(Frame1Colour));
    chapter3::restore_mouth_background(chapter3::MouthSpot);
    for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) ASSERT_EQ(machine::window_view()[i], portrait(i)) << i;
}

TEST_F(MouthTest, ShortFileKeepsTheRestOfTheStrip) {
    runtime::work_buffer.fill(0xEE);
    write("mouth.pic", std::vector<std::uint8_t>(100, 1));
    play_from(0x0137);
    chapter3::run_mouth_animation();
    EXPECT_EQ(runtime::work_buffer[99], 1);
    EXPECT_EQ(runtime::work_buffer[100], 0xEE);
    EXPECT_EQ(runtime::work_buffer[15999], 0xEE);
}

TEST_F(MouthTest, MissingFileEndsTheProgramWithCodeOne) {
    std::filesystem::remove(folder_ / "mouth.pic");
    play_from(0x0100);
    try {
        chapter3::run_mouth_animation();
        FAIL() << "the animation ran without its file";
    } catch (const machine::ProgramEnd& end) {
        EXPECT_EQ(end.code, 1);
    }
}

}  // namespace
}  // namespace chapter3_test
