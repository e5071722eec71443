// Chapter one's pictures as the data builder writes them: formats, reproducibility, colour roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "runtime/colour_roles.h"
#include "tools/art/preview.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int Width = tools::ScreenWidth;
const std::array<const char*, 5> RlpNames{"feldx.rlp", "logo.rlp", "an1_bg.rlp", "skoda_be.rlp", "park.rlp"};
const std::array<const char*, 2> PicNames{"an1.pic", "skoda1.pic"};

fs::path build_into(const std::string& leaf) {
    const fs::path dir = fs::temp_directory_path() / ("chapter1_pictures_" + std::to_string(::getpid()) + "_" + leaf);
    fs::create_directories(dir);
    EXPECT_TRUE(tools::build_chapter1_pictures({DEMO_SOURCE_DIR "/data", dir.string()}));
    return dir;
}

class Chapter1Pictures : public ::testing::Test {
protected:
    // The pictures the build made; only the determinism test builds again.
    static void SetUpTestSuite() { dir_ = new fs::path(DEMO_DATA_DIR); }
    static void TearDownTestSuite() { delete dir_; }
    static std::string path(const char* name) { return (*dir_ / name).string(); }
    static tools::LoadedPicture load(const char* name, int height = 0) {
        tools::LoadedPicture picture;
        std::string why;
        EXPECT_TRUE(tools::load_picture(path(name), picture, why, height)) << why;
        return picture;
    }
    static fs::path* dir_;
};
fs::path* Chapter1Pictures::dir_ = nullptr;

struct Level {
    int r, g, b;
    int luma() const { return 3 * r + 6 * g + b; }  // 0..630
};
Level entry(const tools::Palette6& p, int i) { return {p[i * 3u], p[i * 3u + 1], p[i * 3u + 2]}; }

std::uint8_t pixel(const tools::LoadedPicture& p, int x, int y) { return p.pixels[static_cast<std::size_t>(y * Width + x)]; }

TEST_F(Chapter1Pictures, RlpFilesDecodeCompletelyWithinTheStagedBytes) {
    for (const char* name : RlpNames) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(tools::read_file(path(name), bytes));
        // the programs stage at most a WorkBuffer's worth of the stream: the end code must be among them
        EXPECT_TRUE(tools::rlp_stream_fits(bytes)) << bytes.size() << " bytes";
        const tools::LoadedPicture picture = load(name);
        EXPECT_EQ(picture.pixels.size(), machine::ScreenBytes);
    }
}

TEST_F(Chapter1Pictures, PicFilesHaveTheSizesTheirReadersExpect) {
    EXPECT_EQ(fs::file_size(path("an1.pic")), 64000u);     // pixels only
    EXPECT_EQ(fs::file_size(path("skoda1.pic")), 64771u);  // pixels and palette block
}

TEST_F(Chapter1Pictures, PalettesHoldSixBitLevels) {
    for (const char* name : {"feldx.rlp", "logo.rlp", "an1_bg.rlp", "skoda_be.rlp", "park.rlp", "skoda1.pic"}) {
        SCOPED_TRACE(name);
        const tools::LoadedPicture picture = load(name);
        ASSERT_TRUE(picture.has_palette);
        EXPECT_TRUE(std::all_of(picture.palette.begin(), picture.palette.end(), [](std::uint8_t v) { return v <= 63; }));
    }
}

TEST_F(Chapter1Pictures, EveryPictureIsRichlyColoured) {
    for (const char* name : RlpNames) {
        SCOPED_TRACE(name);
        const tools::LoadedPicture picture = load(name);
        const std::set<std::uint8_t> used(picture.pixels.begin(), picture.pixels.end());
        EXPECT_GE(used.size(), 120u);
    }
}

TEST_F(Chapter1Pictures, BuildingAgainGivesTheSameBytes) {
    const fs::path again = build_into("b");
    for (const auto& list : {std::vector<const char*>(RlpNames.begin(), RlpNames.end()),
                             std::vector<const char*>(PicNames.begin(), PicNames.end())})
        for (const char* name : list) {
            SCOPED_TRACE(name);
            std::vector<std::uint8_t> first, second;
            ASSERT_TRUE(tools::read_file(path(name), first));
            ASSERT_TRUE(tools::read_file((again / name).string(), second));
            EXPECT_EQ(first, second);
        }
    fs::remove_all(again);
}

TEST_F(Chapter1Pictures, SpriteSheetHoldsOneSpriteInTheBackgroundsColours) {
    const tools::LoadedPicture sheet = load("an1.pic");
    const tools::LoadedPicture background = load("an1_bg.rlp");
    int opaque = 0, left = Width, right = -1, top = 200, bottom = -1;
    std::set<std::uint8_t> colours;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t v = pixel(sheet, x, y);
            if (v == runtime::SpriteSeeThrough) continue;
            ASSERT_TRUE(x < runtime::SpriteWidth && y < runtime::SpriteHeight) << "opaque pixel outside the sprite at " << x << "," << y;
            ++opaque;
            colours.insert(v);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    // a solid shape filling most of its block, not a scatter of dots
    EXPECT_GT(opaque, 79 * 47 / 3);
    EXPECT_GE(right - left, 60);
    EXPECT_GE(bottom - top, 30);
    EXPECT_GE(colours.size(), 12u);
    // each of its colours is an entry the background's palette really defines
    for (std::uint8_t c : colours) {
        const Level l = entry(background.palette, c);
        EXPECT_GT(l.r + l.g + l.b, 0) << "sprite colour " << int(c) << " is an empty entry of an1_bg's palette";
    }
    // and there are bright parts (lamps, glints) that show against the dusk sky
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), [&](std::uint8_t c) { return entry(background.palette, c).luma() > 450; }));
}

TEST_F(Chapter1Pictures, DropsPictureKeepsItsBackgroundAndDropColours) {
    const tools::LoadedPicture picture = load("skoda1.pic");
    const Level background = entry(picture.palette, runtime::DropsBackground), drop = entry(picture.palette, runtime::DropsColour);
    // drops are a light blue-white against a dark background
    EXPECT_LT(background.luma(), 150);
    EXPECT_GT(drop.luma(), 450);
    EXPECT_GE(drop.b, drop.r);
    // the shown rows never hold the drop colour: the drops' erase would eat such pixels
    constexpr int Shown = runtime::DropsShownRows;
    constexpr std::uint8_t Background = runtime::DropsBackground;
    std::vector<std::uint8_t> seen(Shown * Width);
    int solid = 0;
    for (int y = 0; y < Shown; ++y)
        for (int x = 0; x < Width; ++x) {
            ASSERT_NE(pixel(picture, x, y), runtime::DropsColour) << x << "," << y;
            solid += pixel(picture, x, y) != Background;
        }
    EXPECT_GT(solid, Shown * Width / 5);
    // the corners are background
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {0, Shown - 1}, {319, Shown - 1}}) EXPECT_EQ(pixel(picture, x, y), Background);
    // see-through openings: background pixels that the outside background does not reach
    std::vector<std::pair<int, int>> todo;
    for (int x = 0; x < Width; ++x) todo.push_back({x, 0}), todo.push_back({x, Shown - 1});
    for (int y = 0; y < Shown; ++y) todo.push_back({0, y}), todo.push_back({319, y});
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= Width || y >= Shown || seen[static_cast<std::size_t>(y * Width + x)]) continue;
        if (pixel(picture, x, y) != Background) continue;
        seen[static_cast<std::size_t>(y * Width + x)] = 1;
        todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    int openings = 0;
    for (int y = 0; y < Shown; ++y)
        for (int x = 0; x < Width; ++x) openings += pixel(picture, x, y) == Background && !seen[static_cast<std::size_t>(y * Width + x)];
    EXPECT_GT(openings, 300);
}

// The ivory roof and its rear pillar are smooth enamel: an ordered dither there shows as a
// checkerboard, 2x2 blocks of two colours crosswise.
TEST_F(Chapter1Pictures, CarRoofPillarCarriesNoCheckerboard) {
    const tools::LoadedPicture picture = load("skoda1.pic");
    int checkers = 0;
    for (int y = 50; y < 92; ++y)
        for (int x = 70; x < 129; ++x) {
            const std::uint8_t a = pixel(picture, x, y), b = pixel(picture, x + 1, y);
            checkers += a != b && a == pixel(picture, x + 1, y + 1) && b == pixel(picture, x, y + 1);
        }
    EXPECT_LE(checkers, 3);
}

TEST_F(Chapter1Pictures, StarPictureLeavesTheStarColoursToTheStars) {
    const tools::LoadedPicture picture = load("skoda_be.rlp");
    EXPECT_TRUE(std::all_of(picture.pixels.begin(), picture.pixels.end(), [](std::uint8_t v) { return v < runtime::StarColoursFirst; }));
    int sky = 0;
    for (int y = runtime::StarFieldFirstRow; y <= runtime::StarFieldLastRow; ++y)
        for (int x = 0; x < Width; ++x) sky += pixel(picture, x, y) == runtime::StarSky;
    EXPECT_GT(sky, runtime::StarFieldLastRow * Width / 2) << "the stars need a wide field of colour 1";
    // far stars dim, near stars bright, all of them standing out from the sky
    const Level far = entry(picture.palette, runtime::StarFar), middle = entry(picture.palette, runtime::StarMiddle),
                near = entry(picture.palette, runtime::StarNear);
    const Level night = entry(picture.palette, runtime::StarSky);
    EXPECT_LT(night.luma(), 60);
    EXPECT_LT(night.luma() + 100, far.luma());
    // most stars at any moment are far ones, a single pixel each: they must read at a glance
    EXPECT_GT(far.luma(), 400);
    EXPECT_LT(far.luma(), middle.luma());
    EXPECT_LT(middle.luma(), near.luma());
}

TEST_F(Chapter1Pictures, ClosingPictureLampsFlashBetweenLitAndUnlit) {
    const tools::LoadedPicture picture = load("park.rlp");
    const Level outer = entry(picture.palette, runtime::LampLitOuter), edge = entry(picture.palette, runtime::LampLitEdge),
                centre = entry(picture.palette, runtime::LampLitCentre);
    const Level dark = entry(picture.palette, runtime::LampGlassDark), gleam = entry(picture.palette, runtime::LampGlassGleam);
    for (const Level& lit : {outer, edge, centre}) {
        EXPECT_GT(lit.luma(), 380);
        EXPECT_GE(lit.r, lit.b);  // warm
    }
    EXPECT_LE(outer.luma(), edge.luma());
    EXPECT_LE(edge.luma(), centre.luma());
    for (const Level& unlit : {dark, gleam}) EXPECT_LT(unlit.luma(), 150);
    // the picture shows the unlit glass, as the second mark pattern draws it
    constexpr int Side = static_cast<int>(runtime::LampSide), Y = runtime::LampY;
    auto in_spot = [](int x, int y) {
        return y >= Y && y < Y + Side && ((x >= runtime::LampLeftX && x < runtime::LampLeftX + Side) || (x >= runtime::LampRightX && x < runtime::LampRightX + Side));
    };
    for (int x0 : {runtime::LampLeftX, runtime::LampRightX})
        for (int r = 0; r < Side; ++r)
            for (int c = 0; c < Side; ++c)
                EXPECT_EQ(pixel(picture, x0 + c, Y + r), runtime::LampUnlit[static_cast<std::size_t>(r * Side + c)]) << x0 << " " << r << " " << c;
    // 18 and 26 serve the rest of the night too; the lit colours belong to the marks alone
    int dark_elsewhere = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < Width; ++x) {
            if (in_spot(x, y)) continue;
            const std::uint8_t v = pixel(picture, x, y);
            dark_elsewhere += v == runtime::LampGlassDark || v == runtime::LampGlassGleam;
            EXPECT_TRUE(v != runtime::LampLitOuter && v != runtime::LampLitEdge && v != runtime::LampLitCentre) << x << "," << y;
        }
    EXPECT_GT(dark_elsewhere, 50);
    // each spot sits in a dark lamp housing, so the lit mark reads as a lamp
    for (int x0 : {runtime::LampLeftX, runtime::LampRightX}) {
        int frame = 0;
        for (int x = x0 - 1; x <= x0 + Side; ++x) frame += entry(picture.palette, pixel(picture, x, Y - 1)).luma() < 200;
        EXPECT_GE(frame, 4) << x0;
    }
}

}  // namespace
