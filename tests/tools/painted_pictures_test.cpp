// Pictures painted as PNGs in data/art: they take their drawing's place, and one that breaks
// a colour role of its scene is refused with the role's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png.h"
#include "runtime/colour_roles.h"
#include "tools/art/pictures.h"
#include "tools/art/preview.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace {

namespace fs = std::filesystem;
constexpr int Width = 320;
constexpr int Height = 200;
constexpr std::size_t Pixels = static_cast<std::size_t>(Width) * Height;

std::uint8_t level6_to_8(int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

class PaintedPictures : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("painted_pictures_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "sources" / "art");
        fs::create_directories(root_ / "out");
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string painting(const std::string& stem) const { return (root_ / "sources" / "art" / (stem + ".png")).string(); }
    tools::BuildPaths paths() const { return {(root_ / "sources").string(), (root_ / "out").string()}; }
    std::string built(const std::string& name) const { return (root_ / "out" / name).string(); }

    fs::path root_;
};

// A plain car-less drops picture: background everywhere, a solid block in the shown rows.
struct IndexedPainting {
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(Pixels, runtime::DropsBackground);
    std::array<std::uint8_t, 768> palette8{};
};

IndexedPainting drops_painting() {
    IndexedPainting p;
    for (int y = 40; y < 120; ++y)
        for (int x = 50; x < 270; ++x) p.indices[static_cast<std::size_t>(y * Width + x)] = static_cast<std::uint8_t>(40 + (x / 20) % 8);
    for (int i = 0; i < 256; ++i) {
        p.palette8[static_cast<std::size_t>(i) * 3] = level6_to_8(i / 4);
        p.palette8[static_cast<std::size_t>(i) * 3 + 1] = level6_to_8(i % 13);
        p.palette8[static_cast<std::size_t>(i) * 3 + 2] = level6_to_8(i % 7);
    }
    // the scene's own colours, as the table gives them: a dark night and bright drops
    for (const tools::PictureSpec& spec : tools::picture_table())
        if (spec.file == "skoda1.pic")
            for (const tools::RoleEntry& e : spec.entries)
                for (std::size_t c = 0; c < 3; ++c) p.palette8[static_cast<std::size_t>(e.index) * 3 + c] = level6_to_8(e.levels[c]);
    return p;
}

TEST_F(PaintedPictures, AnIndexedPaintingTakesThePlaceOfItsDrawing) {
    const IndexedPainting p = drops_painting();
    ASSERT_TRUE(host::write_png_indexed(painting("skoda1"), Width, Height, p.indices.data(), p.palette8));
    ASSERT_TRUE(tools::build_chapter1_pictures(paths()));
    tools::LoadedPicture picture;
    std::string why;
    ASSERT_TRUE(tools::load_picture(built("skoda1.pic"), picture, why)) << why;
    EXPECT_EQ(picture.pixels, p.indices);
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(level6_to_8(picture.palette[i]), p.palette8[i]) << "palette byte " << i;
    // the other pictures are still drawn
    EXPECT_TRUE(fs::exists(built("park.rlp")));
}

// A full-colour painting is reduced to the palette with the scene's colours kept out of the
// picture's own, except where it is painted in exactly a role's colour.
TEST_F(PaintedPictures, AFullColourPaintingIsReducedAroundTheRoleColours) {
    std::array<int, 3> sky{};
    for (const tools::PictureSpec& spec : tools::picture_table())
        if (spec.file == "skoda_be.rlp")
            for (const tools::RoleEntry& e : spec.entries)
                if (e.index == runtime::StarSky) sky = e.levels;
    std::vector<std::uint8_t> rgb(Pixels * 3);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            std::uint8_t* px = &rgb[static_cast<std::size_t>(y * Width + x) * 3];
            if (y < 110) {
                for (int c = 0; c < 3; ++c) px[c] = level6_to_8(sky[static_cast<std::size_t>(c)]);
            } else {
                // a bright street in many shades: the quantiser wants the star colours for it
                px[0] = static_cast<std::uint8_t>(150 + (x * 105) / Width);
                px[1] = static_cast<std::uint8_t>(150 + ((y - 110) * 105) / 90);
                px[2] = 255;
            }
        }
    ASSERT_TRUE(host::write_png_rgb(painting("skoda_be"), Width, Height, rgb.data()));
    ASSERT_TRUE(tools::build_chapter1_pictures(paths()));
    tools::LoadedPicture picture;
    std::string why;
    ASSERT_TRUE(tools::load_picture(built("skoda_be.rlp"), picture, why)) << why;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const std::uint8_t v = picture.pixels[static_cast<std::size_t>(y * Width + x)];
            if (y < 110) {
                ASSERT_EQ(v, runtime::StarSky) << x << "," << y;
            } else {
                ASSERT_NE(v, runtime::StarSky) << x << "," << y;
                ASSERT_LT(v, runtime::StarColoursFirst) << x << "," << y;
            }
        }
}

struct BrokenPainting {
    const char* stem;
    const char* role;
    int chapter;
};

// Each case breaks one role of one scene with a single pixel.
TEST_F(PaintedPictures, APaintingThatBreaksARoleIsRefusedByItsName) {
    const BrokenPainting cases[] = {
        {"skoda1", "drops colour", 1},  // a pixel of the drops' colour in the shown rows
        {"park", "lit lamps", 1},       // a lit lamp colour outside the lamps
        {"kez", "see-through", 2},      // an opaque pixel that would wrap to the right edge
        {"sinmad", "glow colours", 2},  // a glow pixel below the rows where the glow goes out
    };
    for (const BrokenPainting& c : cases) {
        SCOPED_TRACE(c.stem);
        for (const char* dir : {"sources/art", "out"}) {
            fs::remove_all(root_ / dir);
            fs::create_directories(root_ / dir);
        }
        IndexedPainting p = drops_painting();
        std::uint8_t& spot = p.indices[static_cast<std::size_t>(150 * Width + 10)];
        if (std::string(c.stem) == "skoda1") {
            p.indices[static_cast<std::size_t>(10 * Width + 100)] = runtime::DropsColour;
        } else if (std::string(c.stem) == "park") {
            spot = runtime::LampLitEdge;
        } else {
            // chapter two paints in its own palette: black is see-through, the glow is 252-254
            std::fill(p.indices.begin(), p.indices.end(), 0);
            p.palette8.fill(0);
            for (int i = runtime::GlowFirst; i <= runtime::GlowLast; ++i) p.palette8[static_cast<std::size_t>(i) * 3] = 1;
            const tools::Palette6 two = [] {
                for (const tools::PictureSpec& spec : tools::picture_table())
                    if (spec.file == "sinist.rlp") return *spec.shown_in;
                return tools::Palette6{};
            }();
            for (std::size_t i = 0; i < 768; ++i) p.palette8[i] = level6_to_8(two[i]);
            spot = std::string(c.stem) == "kez" ? std::uint8_t{40} : runtime::GlowFirst;
        }
        ASSERT_TRUE(host::write_png_indexed(painting(c.stem), Width, Height, p.indices.data(), p.palette8));
        ::testing::internal::CaptureStderr();
        const bool built_ok = tools::build_pictures(paths(), c.chapter);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(built_ok);
        EXPECT_NE(said.find(std::string("the ") + c.role + " of"), std::string::npos) << said;
        EXPECT_NE(said.find(painting(c.stem)), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(built(std::string(c.stem) + (std::string(c.stem) == "park" || std::string(c.stem) == "sinmad" ? ".rlp" : ".pic"))));
    }
}

}  // namespace

namespace {

// The portrait as a painting: the built one, touched up by edit, as an 8-bit PNG.
template <typename Edit>
void paint_portrait(const std::string& path, Edit edit) {
    tools::LoadedPicture face;
    std::string why;
    ASSERT_TRUE(tools::load_picture(DEMO_DATA_DIR "/ulve.rlp", face, why)) << why;
    edit(face.pixels, face.palette);
    std::array<std::uint8_t, 768> palette8{};
    for (std::size_t i = 0; i < 768; ++i) palette8[i] = level6_to_8(face.palette[i]);
    ASSERT_TRUE(host::write_png_indexed(path, Width, Height, face.pixels.data(), palette8));
}

// A painted face gets the drawn mouths laid over it in its own colours, as long as the face
// round the mouth is kept; painted over, the frames' boxes would show, and it is refused.
TEST_F(PaintedPictures, APaintedFaceTakesTheMouthsWhileItKeepsTheirSpot) {
    // the same face with its palette in another order: the mouths must follow the painting
    paint_portrait(painting("ulve"), [](std::vector<std::uint8_t>& px, tools::Palette6& palette) {
        auto moved = [](int i) { return i == 0 ? 0 : 256 - i; };
        tools::Palette6 reordered{};
        for (int i = 0; i < 256; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                reordered[static_cast<std::size_t>(moved(i)) * 3 + c] = palette[static_cast<std::size_t>(i) * 3 + c];
        palette = reordered;
        for (std::uint8_t& v : px) v = static_cast<std::uint8_t>(moved(v));
    });
    ASSERT_TRUE(tools::build_pictures(paths(), 3));
    std::vector<std::uint8_t> strip;
    ASSERT_TRUE(tools::read_file(built("mouth.pic"), strip));
    int opaque = 0;
    for (int y = 0; y < runtime::MouthHeight; ++y)
        for (int x = 0; x < 2 * runtime::MouthWidth; ++x) opaque += strip[static_cast<std::size_t>(y * Width + x)] != 0;
    EXPECT_GT(opaque, 80);

    // the mouth's spot painted over in one flat colour
    paint_portrait(painting("ulve"), [](std::vector<std::uint8_t>& px, tools::Palette6&) {
        const std::uint8_t flat = px[static_cast<std::size_t>(30 * Width + 300)];
        for (int y = runtime::MouthTop - 2; y < runtime::MouthTop + runtime::MouthHeight + 2; ++y)
            for (int x = runtime::MouthLeft - 2; x < runtime::MouthLeft + runtime::MouthWidth + 2; ++x) px[static_cast<std::size_t>(y * Width + x)] = flat;
    });
    fs::remove(built("mouth.pic"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(tools::build_pictures(paths(), 3));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the mouth spot of mouth.pic"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(built("mouth.pic")));
}

}  // namespace
