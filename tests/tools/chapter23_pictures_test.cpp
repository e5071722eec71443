// The pictures of chapters two and three as the data builder writes them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "machine/vram.h"
#include "runtime/colour_roles.h"
#include "runtime/rlp.h"
#include "tools/art/picture.h"
#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t ScreenBytes = machine::ScreenBytes;
constexpr int Width = tools::ScreenWidth;
constexpr std::size_t PaletteAt = 5;  // 2 leading bytes and the palette block's 3-byte lead
constexpr std::size_t StreamAt = runtime::RlpStreamOffset;

// Unpacks an RLP file with the chapters' own decoder, its stream staged as the loader stages
// it (at most a screen's worth); empty when the stream breaks a rule of the format.
Bytes decode_rlp(const Bytes& file) {
    if (file.size() <= StreamAt) return {};
    const std::span<const std::uint8_t> staged(file.data() + StreamAt, std::min(file.size() - StreamAt, ScreenBytes));
    machine::reset_display();
    const runtime::RlpDecode d = runtime::decode_rlp(staged);
    if (d.result != runtime::RlpResult::Complete) return {};
    return Bytes(machine::window_view().begin(), machine::window_view().begin() + d.pixels_written);
}

std::array<std::uint8_t, 768> palette_of(const Bytes& rlp) {
    std::array<std::uint8_t, 768> p{};
    std::copy_n(rlp.begin() + PaletteAt, p.size(), p.begin());
    return p;
}

bool is_black(const std::array<std::uint8_t, 768>& p, int i) {
    return p[static_cast<std::size_t>(i) * 3] == 0 && p[static_cast<std::size_t>(i) * 3 + 1] == 0 && p[static_cast<std::size_t>(i) * 3 + 2] == 0;
}

int colour_distance(const std::array<std::uint8_t, 768>& p, int a, int b) {
    int d = 0;
    for (int c = 0; c < 3; ++c)
        d += std::abs(p[static_cast<std::size_t>(a) * 3 + static_cast<std::size_t>(c)] - p[static_cast<std::size_t>(b) * 3 + static_cast<std::size_t>(c)]);
    return d;
}

class ChapterTwoAndThreePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The pictures the build made; only the determinism test builds again.
        dir_ = new std::filesystem::path(DEMO_DATA_DIR);
    }
    static void TearDownTestSuite() { delete dir_; }
    static Bytes file(const std::string& name) {
        Bytes bytes;
        EXPECT_TRUE(tools::read_file((*dir_ / name).string(), bytes)) << name;
        return bytes;
    }
    static Bytes pixels(const std::string& name) {
        const Bytes f = file(name);
        return name.ends_with(".rlp") ? decode_rlp(f) : f;
    }
    static std::filesystem::path* dir_;
};

std::filesystem::path* ChapterTwoAndThreePictures::dir_ = nullptr;

TEST_F(ChapterTwoAndThreePictures, EveryFileHasTheSizeItsReaderTakes) {
    for (const char* name : {"sinist.rlp", "sinmad.rlp", "ulve.rlp"}) {
        const Bytes f = file(name);
        ASSERT_GT(f.size(), StreamAt) << name;
        // the loader stages at most 64000 bytes of the stream; past that the end code is lost
        EXPECT_LE(f.size() - StreamAt, ScreenBytes) << name;
        EXPECT_EQ(decode_rlp(f).size(), ScreenBytes) << name << " must unpack to a whole screen and end";
    }
    for (const char* name : {"sinist2.pic", "kez.pic", "lab.pic", "mouth.pic"}) EXPECT_EQ(file(name).size(), ScreenBytes) << name;
    EXPECT_EQ(file("mad.pic").size(), 256u + 67u * Width);
}

TEST_F(ChapterTwoAndThreePictures, BuildingAgainGivesTheSameBytes) {
    // one folder per process: the test runner may run these tests side by side
    const auto again = std::filesystem::temp_directory_path() / ("chapter23_pictures_" + std::to_string(::getpid()));
    std::filesystem::create_directories(again);
    ASSERT_TRUE(tools::build_chapter23_pictures({DEMO_SOURCE_DIR "/data", again.string()}));
    for (const char* name : {"sinist.rlp", "sinist2.pic", "kez.pic", "mad.pic", "lab.pic", "sinmad.rlp", "ulve.rlp", "mouth.pic"}) {
        Bytes second;
        ASSERT_TRUE(tools::read_file((again / name).string(), second));
        EXPECT_TRUE(file(name) == second) << name;
    }
    std::filesystem::remove_all(again);
}

// Everything chapter two shows after the heading is in the colours of "sinist.rlp".
TEST_F(ChapterTwoAndThreePictures, ChapterTwoPicturesUseOnlyColoursSinistDefines) {
    const auto palette = palette_of(file("sinist.rlp"));
    EXPECT_EQ(palette_of(file("sinmad.rlp")), palette) << "the last fade starts from sinmad's palette over these pictures";
    for (const char* name : {"sinist.rlp", "sinist2.pic", "kez.pic", "sinmad.rlp", "mad.pic", "lab.pic"}) {
        const Bytes px = pixels(name);
        std::set<int> used(px.begin(), px.end());
        for (int i : used)
            if (i != 0) {
                EXPECT_FALSE(is_black(palette, i)) << name << " uses index " << i << ", which sinist leaves undefined";
            }
        EXPECT_GT(used.size(), 24u) << name << " should be shaded along its ramps, not a few flat colours";
    }
    // the window over sinmad shows its packed bytes, any value at all: every entry is a colour
    for (int i = 1; i < 256; ++i) EXPECT_FALSE(is_black(palette, i)) << i;
}

// The lightning's glow in lab's storm clouds is soft light: an ordered pattern there shows as
// a checkerboard, 2x2 blocks of two colours crosswise.
TEST_F(ChapterTwoAndThreePictures, StormGlowCarriesNoCheckerboard) {
    const Bytes lab = pixels("lab.pic");
    auto at = [&](int x, int y) { return lab[static_cast<std::size_t>(y * Width + x)]; };
    int checkers = 0, blocks = 0;
    for (int y = 20; y < 139; ++y)
        for (int x = 0; x < 109; ++x, ++blocks) checkers += at(x, y) != at(x + 1, y) && at(x, y) == at(x + 1, y + 1) && at(x + 1, y) == at(x, y + 1);
    EXPECT_LT(checkers * 100, blocks) << checkers << " of " << blocks << " blocks";
}

// 252..254 are the lights that erase_high_colours puts out in the top 120 rows of the
// raven picture, where they must be and be seen beside the window (x < 88 or x >= 308).
TEST_F(ChapterTwoAndThreePictures, GlowColoursAreTheLightsThatGoOut) {
    auto glow = [](std::uint8_t v) { return v >= runtime::GlowFirst && v <= runtime::GlowLast; };
    const Bytes sinmad = pixels("sinmad.rlp");
    int seen_beside_window = 0;
    for (std::size_t i = 0; i < sinmad.size(); ++i) {
        if (!glow(sinmad[i])) continue;
        const int x = static_cast<int>(i % Width), y = static_cast<int>(i / Width);
        EXPECT_LT(y, runtime::GlowEraseRows) << "a glow pixel below the erased rows would stay lit";
        if (x < 88 || x >= 308) ++seen_beside_window;
    }
    EXPECT_GT(seen_beside_window, 3);
    for (const char* name : {"sinist.rlp", "kez.pic", "lab.pic", "mad.pic"}) {
        const Bytes px = pixels(name);
        EXPECT_EQ(std::count_if(px.begin(), px.end(), glow), 0) << name;
    }
}

// The slide writes kez.pic's rows 80..199, shifted 30 columns left, skipping colour 0.
TEST_F(ChapterTwoAndThreePictures, KezSlidesInWithoutSmearOrWrap) {
    const Bytes kez = pixels("kez.pic");
    std::size_t opaque = 0, clear = 0;
    for (int x = 0; x < Width; ++x) {
        bool open = false;
        for (int y = 80; y < 200; ++y) {
            const std::uint8_t v = kez[static_cast<std::size_t>(y * Width + x)];
            (v ? opaque : clear)++;
            if (x < 30 && y < 199) {
                EXPECT_EQ(v, 0) << "column " << x << " would come in at the right edge";
            }
            // an opaque pixel under a see-through one would leave a trail as the hand moves down
            if (v == 0) {
                open = true;
            } else {
                EXPECT_FALSE(open) << "at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(opaque, 3000u);
    EXPECT_GT(clear, 3000u);
}

// The window that slides down over sinmad shows WorkBuffer offsets up to 148 * 320 + 244,
// which should all be packed bytes of sinmad and not leftovers of the scene before.
TEST_F(ChapterTwoAndThreePictures, SinmadPacksToFillTheWindow) {
    EXPECT_GT(file("sinmad.rlp").size() - StreamAt, 148u * Width + 244u);
}

// What the window shows of those packed bytes is the picture, not noise: nearly every byte of
// the stream is the pixel at its own offset, give or take the few bytes of the codes.
TEST_F(ChapterTwoAndThreePictures, SinmadsPackedBytesShowThePicture) {
    constexpr int Reach = 4;
    const Bytes rlp = file("sinmad.rlp");
    const Bytes picture = decode_rlp(rlp);
    ASSERT_EQ(picture.size(), ScreenBytes);
    const std::span<const std::uint8_t> stream(rlp.data() + StreamAt, rlp.size() - StreamAt);
    std::size_t matched = 0;
    for (std::size_t p = 0; p < ScreenBytes; ++p) {
        bool near = false;
        for (int k = -Reach; k <= Reach && !near; ++k) {
            const auto at = static_cast<std::ptrdiff_t>(p) + k;
            near = at >= 0 && at < static_cast<std::ptrdiff_t>(stream.size()) && stream[static_cast<std::size_t>(at)] == picture[p];
        }
        matched += near;
    }
    EXPECT_GT(matched, ScreenBytes * 999 / 1000);
}

TEST_F(ChapterTwoAndThreePictures, MadFlashesItsOwnStripFirst) {
    const Bytes mad = file("mad.pic");
    ASSERT_EQ(mad.size(), 256u + 67u * Width);
    // the first 256 bytes land at (64, 133) for a moment, where the strip then puts its own
    EXPECT_TRUE(std::equal(mad.begin(), mad.begin() + 256, mad.begin() + 256 + 64));
}

// The mean colour difference, summed over red, green and blue in 6-bit levels, between row a of
// one picture and row b of another, both in the palette given.
double row_difference(const std::array<std::uint8_t, 768>& palette, const std::uint8_t* a, const std::uint8_t* b) {
    long sum = 0;
    for (int x = 0; x < Width; ++x) sum += colour_distance(palette, a[x], b[x]);
    return static_cast<double>(sum) / Width;
}

// The mean colour difference between column a and column b of a picture, over rows first to last.
double column_difference(const std::array<std::uint8_t, 768>& palette, const Bytes& picture, int a, int b, int first, int last) {
    long sum = 0;
    for (int y = first; y <= last; ++y)
        sum += colour_distance(palette, picture[static_cast<std::size_t>(y * Width + a)], picture[static_cast<std::size_t>(y * Width + b)]);
    return static_cast<double>(sum) / (last - first + 1);
}

// The screen as chapter two composes it: sinmad shown, the window's last pass copying its packed
// bytes (the staged stream, WorkBuffer rows 16-148 from column 25) to rows 0-132 from column 88,
// and the strip of mad.pic over rows 133 and below.
struct Composed {
    Bytes window;  // after the window slide
    Bytes strip;   // after the strip is shown
};

Composed compose_chapter_two(const Bytes& rlp, const Bytes& mad) {
    constexpr int CopyWidth = 220, FromColumn = 25, ToColumn = 88, FromRow = 16, Rows = runtime::StripFirstRow;
    Composed c;
    c.window = decode_rlp(rlp);
    if (c.window.size() != ScreenBytes) return {};
    const std::span<const std::uint8_t> staged(rlp.data() + StreamAt, std::min(rlp.size() - StreamAt, ScreenBytes));
    for (int k = 0; k < Rows; ++k)
        std::copy_n(staged.begin() + (FromRow + k) * Width + FromColumn, CopyWidth, c.window.begin() + k * Width + ToColumn);
    c.strip = c.window;
    std::copy(mad.begin() + 256, mad.end(), c.strip.begin() + runtime::StripFirstRow * Width);
    return c;
}

// What the viewer sees from the window slide on is one picture: the copy's edges (columns 87|88
// and 307|308 of its rows) and the strip's first row (132|133) step no more than the
// neighbouring columns and rows of the composed screen do between them.
TEST_F(ChapterTwoAndThreePictures, TheWindowsCopyAndTheStripJoinThePictureUnderThem) {
    const Bytes rlp = file("sinmad.rlp");
    const auto palette = palette_of(rlp);
    const Bytes mad = file("mad.pic");
    ASSERT_EQ(mad.size(), 256u + 67u * Width);
    const Composed c = compose_chapter_two(rlp, mad);
    ASSERT_EQ(c.strip.size(), ScreenBytes);
    constexpr double Allowance = 1.5;
    constexpr int Spread = 8;
    struct Edge {
        const char* what;
        const Bytes* screen;
        bool rows;  // a join between rows, else between columns
        int at;     // the join is between at - 1 and at
        int first, last;
    };
    const Edge edges[] = {
        {"the window's left edge", &c.window, false, 88, 0, 132},
        {"the window's right edge", &c.window, false, 308, 0, 132},
        {"the strip's first row", &c.strip, true, runtime::StripFirstRow, 0, Width - 1},
    };
    for (const Edge& e : edges) {
        auto step = [&](int at) {
            return e.rows ? row_difference(palette, e.screen->data() + static_cast<std::size_t>(at - 1) * Width,
                                           e.screen->data() + static_cast<std::size_t>(at) * Width)
                          : column_difference(palette, *e.screen, at - 1, at, e.first, e.last);
        };
        double around = 0;
        int counted = 0;
        for (int d = -Spread; d <= Spread; ++d) {
            const int at = e.at + d;
            if (d == 0 || at < 1 || at >= (e.rows ? tools::ScreenHeight : Width)) continue;
            around += step(at);
            ++counted;
        }
        around /= counted;
        EXPECT_LE(step(e.at), Allowance * around) << e.what << ": the join steps " << step(e.at) << ", its neighbours " << around;
    }
    // And the strip is not the picture itself: the raven is in it.
    EXPECT_GT(row_difference(palette, c.window.data() + 152 * Width, c.strip.data() + 152 * Width), 2.0);
}

TEST_F(ChapterTwoAndThreePictures, MouthFramesFitThePortrait) {
    const Bytes rlp = file("ulve.rlp");
    const auto palette = palette_of(rlp);
    const Bytes portrait = decode_rlp(rlp);
    const Bytes mouth = pixels("mouth.pic");
    ASSERT_EQ(portrait.size(), ScreenBytes);
    constexpr int FrameW = runtime::MouthWidth, FrameH = runtime::MouthHeight, SpotX = runtime::MouthLeft, SpotY = runtime::MouthTop;
    for (int y = 0; y < 50; ++y)
        for (int x = 2 * FrameW; x < Width; ++x) EXPECT_EQ(mouth[static_cast<std::size_t>(y * Width + x)], 0) << x << "," << y;
    for (int y = FrameH; y < 50; ++y)
        for (int x = 0; x < 2 * FrameW; ++x) EXPECT_EQ(mouth[static_cast<std::size_t>(y * Width + x)], 0) << x << "," << y;
    std::array<long, 2> darkness{};
    for (int frame = 0; frame < 2; ++frame) {
        int opaque = 0, edge_pixels = 0, edge_distance = 0;
        for (int y = 0; y < FrameH; ++y)
            for (int x = 0; x < FrameW; ++x) {
                const int v = mouth[static_cast<std::size_t>(y * Width + frame * FrameW + x)];
                const int under = portrait[static_cast<std::size_t>((SpotY + y) * Width + SpotX + x)];
                if (v == runtime::MouthSeeThrough) continue;
                ++opaque;
                EXPECT_FALSE(is_black(palette, v)) << "frame " << frame << " uses index " << v << ", undefined in ulve's palette";
                if (x == 0 || y == 0 || x == FrameW - 1 || y == FrameH - 1) {
                    ++edge_pixels;
                    edge_distance += colour_distance(palette, v, under);
                }
                const std::size_t at = static_cast<std::size_t>(v) * 3;
                darkness[static_cast<std::size_t>(frame)] += 189 - (palette[at] + palette[at + 1] + palette[at + 2]);
            }
        EXPECT_GT(opaque, 40) << "frame " << frame;
        EXPECT_LT(opaque, FrameW * FrameH) << "frame " << frame << " should let the face show round the mouth";
        // where a frame reaches the rim of the spot it must match the face, or the box shows
        if (edge_pixels) {
            EXPECT_LT(edge_distance / edge_pixels, 12) << "frame " << frame;
        }
    }
    EXPECT_GT(darkness[1], darkness[0]) << "the open mouth shows the dark inside";
}

}  // namespace
