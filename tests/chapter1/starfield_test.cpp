// The starfield: the star tables in the WorkBuffer, the 16-bit projection, plot and erase.
#include <gtest/gtest.h>

#include <cstdlib>

#include "chapter1/starfield.h"
#include "scene_fixture.h"

namespace chapter1_test {
namespace {

using chapter1::Star;
using chapter1::StarProjection;

constexpr std::uint16_t Row = machine::ScreenWidth;

// Reads the table bytes directly, low byte first, so the layout is checked without relying on
// load_star.
std::uint16_t word_at(std::size_t offset) {
    return static_cast<std::uint16_t>(runtime::work_buffer[offset] | (runtime::work_buffer[offset + 1] << 8));
}

class StarfieldTest : public SceneTest {
protected:
    void SetUp() override {
        // The base set-up runs first. The plotted flags are global and would otherwise carry over
        // from one test to the next, where erase_star would act on them.
        SceneTest::SetUp();
        chapter1::star_plotted.fill(false);
    }
    // Stars are drawn only over the sky colour, so without this fill starfield() would leave no
    // star to find.
    static void fill_sky() { std::fill(window().begin(), window().begin() + machine::ScreenBytes, chapter1::SkyColour); }
};

TEST_F(StarfieldTest, FreshStarZeroIsMadeAgainAndPlottedAtRow89Column178) {
    chapter1::spawn_star(0);
    const Star first = chapter1::load_star(0);
    // Depth 2 is below the limit of 80, so this star cannot be projected and has to be replaced
    // when starfield() reaches it.
    EXPECT_EQ(first.depth, 2);
    EXPECT_EQ(first.vertical, -229);
    EXPECT_EQ(first.horizontal, -108);

    // Puts the generator back to its default state, so that the spawn above does not shift the
    // numbers starfield() draws.
    runtime::star_random = {};
    fill_sky();
    chapter1::starfield();  // the pattern has ended: only star 0 is updated

    // The new star is projected at depth 1363, before the depth step. Vertical: 26 * 2048 = 53248,
    // divided by 1363 is 39, and 50 + 39 is row 89. Horizontal: 44 * 2048 = 90112, which wraps to
    // 24576 in 16 bits, divided by 1363 is 18, and 160 + 18 is column 178.
    constexpr std::uint16_t at = 89 * Row + 178;
    const Star star = chapter1::load_star(0);
    EXPECT_EQ(star.vertical, 26);
    EXPECT_EQ(star.horizontal, 44);
    EXPECT_EQ(star.depth, 1363 - chapter1::DepthStep);
    EXPECT_EQ(star.plotted_at, at);
    // The tables are little-endian words at 0, 2000, 4000 and 6000.
    EXPECT_EQ(word_at(0), 26);
    EXPECT_EQ(word_at(2000), 44);
    EXPECT_EQ(word_at(4000), 1323);
    EXPECT_EQ(word_at(6000), at);

    for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i)
        ASSERT_EQ(window()[i], i == at ? chapter1::MiddleStarColour : chapter1::SkyColour) << "at " << i;
}

TEST_F(StarfieldTest, EveryStarIsUpdatedInTurnUntilThePatternEnds) {
    fill_sky();
    play_row_then_end(0, 300 * machine::PicosPerMilli);
    chapter1::starfield();
    // One star per 2000-iteration delay: 300 ms of row 0 are a few passes over the field.
    int on_screen = 0;
    for (std::uint32_t i = 0; i < machine::ScreenBytes; ++i) {
        const std::uint8_t c = window()[i];
        if (c == chapter1::SkyColour) continue;
        ++on_screen;
        EXPECT_TRUE(c == chapter1::FarStarColour || c == chapter1::MiddleStarColour || c == chapter1::NearStarColour);
        // Row 50 is the centre and a projection reaches at most 49 either way, which gives rows 1
        // to 99.
        EXPECT_GE(i / Row, 1u);
        EXPECT_LE(i / Row, 99u);
    }
    // More than one pass's single star must show, yet never more than one pixel per star: each is
    // erased at its old place when it moves. Stars that share a pixel lower the count.
    EXPECT_GT(on_screen, 50);
    EXPECT_LE(on_screen, static_cast<int>(chapter1::StarCount));
}

struct ProjectionCase {
    const char* what;
    std::int16_t vertical;
    std::int16_t horizontal;
    StarProjection expected;
};

// At depth 2048 a value projects to its low 5 bits, so each fold shows in the result.
TEST_F(StarfieldTest, ProjectionFoldsNegativeValuesAndPutsTheirSignsBack) {
    // A value is multiplied by 2048 in 16 bits and divided by the depth, so 44 gives 24576 / 2048
    // = 12. Each fold adds 127 to a negative value: -100 becomes 27 and returns as -27. A vertical
    // of -200 needs two folds, to -73 and then 54, whose low 5 bits are 22, so the result is -22.
    const ProjectionCase cases[] = {
        {"positive, past the 16-bit product", 26, 44, {26, 12}},
        {"horizontal -255 folds to the centre column", 10, -255, {10, 0}},
        {"horizontal negative", 10, -100, {10, -27}},
        {"vertical negative", -100, 10, {-27, 10}},
        {"both negative, vertical folds once", -100, -100, {-27, -27}},
        {"both negative, vertical folds twice, only pv negated", -200, -100, {-22, 27}},
        {"both -255: horizontal to -128, vertical on to -1", -255, -255, {-31, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chapter1::store_star(5, Star{c.vertical, c.horizontal, 2048, 0});
        const StarProjection p = chapter1::project_star(5);
        EXPECT_EQ(p.pv, c.expected.pv);
        EXPECT_EQ(p.ph, c.expected.ph);
        // A replaced star would have given the projection of other values, and the comparisons
        // above would say nothing about the folds.
        EXPECT_EQ(chapter1::load_star(5).depth, 2048) << "the star was not made again";
    }
}

TEST_F(StarfieldTest, StarTooCloseOrOutOfViewIsMadeAgainUntilItFits) {
    // 31 * 2048 = 63488, which gives 793 at depth 80 and 211 at depth 300, past the limits of 49
    // and 159. The other coordinate is 0 in those two cases, so only one limit is broken at a
    // time.
    const Star cases[] = {
        {10, 10, 79, 0},   // closer than depth 80
        {31, 0, 80, 0},    // pv 793
        {0, 31, 300, 0},   // ph 211
    };
    for (const Star& s : cases) {
        chapter1::store_star(7, s);
        const StarProjection p = chapter1::project_star(7);
        const Star now = chapter1::load_star(7);
        // All three fields are compared together, as a new star may happen to share one of them
        // with the old.
        EXPECT_FALSE(now.vertical == s.vertical && now.horizontal == s.horizontal && now.depth == s.depth);
        EXPECT_GE(now.depth, 80);
        EXPECT_LE(std::abs(p.pv), 49);
        EXPECT_LE(std::abs(p.ph), 159);
    }
}

TEST_F(StarfieldTest, PlotColourFollowsDepthAndOnlyTheSkyIsDrawnOn) {
    struct Case {
        std::uint16_t depth;
        std::uint8_t under;
        std::uint8_t expected;
    };
    // Depths 2000 and 1000 belong to the nearer band. The last two cases have something other than
    // sky underneath, and 250 is among the colours erase_star clears, so one star does not
    // overwrite another.
    const Case cases[] = {
        {4095, chapter1::SkyColour, chapter1::FarStarColour},
        {2001, chapter1::SkyColour, chapter1::FarStarColour},
        {2000, chapter1::SkyColour, chapter1::MiddleStarColour},
        {1001, chapter1::SkyColour, chapter1::MiddleStarColour},
        {1000, chapter1::SkyColour, chapter1::NearStarColour},
        {80, chapter1::SkyColour, chapter1::NearStarColour},
        {1500, 0, 0},
        {1500, 250, 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        // The extreme corner of the view: row 1, column 319, offset 639.
        constexpr std::uint16_t at = (50 - 49) * Row + (160 + 159);
        window()[at] = c.under;
        chapter1::store_star(2, Star{0, 0, c.depth, 12345});
        chapter1::plot_star(2, -49, 159);
        EXPECT_EQ(window()[at], c.expected);
        // The stale 12345 must be replaced even when the pixel was not drawn.
        EXPECT_EQ(chapter1::load_star(2).plotted_at, at);
    }
}

TEST_F(StarfieldTest, EraseTurnsEveryStarColourBackToSky) {
    constexpr std::uint16_t at = 40 * Row + 100;
    for (int colour = 0; colour < 256; ++colour) {
        window()[at] = static_cast<std::uint8_t>(colour);
        chapter1::store_star(4, Star{0, 0, 1000, at});
        // erase_star goes by this flag, not by the stored offset alone, so it has to be set by
        // hand here.
        chapter1::star_plotted[4] = true;
        chapter1::erase_star(4);
        // Erasing looks at the colour found: 246 and up become sky, while anything lower is left
        // as it is.
        EXPECT_EQ(window()[at], colour >= 246 ? chapter1::SkyColour : colour) << "colour " << colour;
    }
}

TEST_F(StarfieldTest, StarNeverPlottedHasNothingToErase) {
    constexpr std::uint16_t at = 40 * Row + 100;
    // Colour 255 would be turned to sky if the erase went ahead, so its survival shows that the
    // cleared flag held it back.
    window()[at] = 255;
    chapter1::store_star(4, Star{0, 0, 1000, at});  // a table left over from an earlier scene
    chapter1::erase_star(4);
    EXPECT_EQ(window()[at], 255);
}

}  // namespace
}  // namespace chapter1_test
