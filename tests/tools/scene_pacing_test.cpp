// The scenes the tunes pace, played headless on the built data: long enough to be seen whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/png.h"
#include "tests/support/trace_reader.h"
#include "tools/formats/picture_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int Width = 320;
constexpr int FrameEveryMs = 50;

struct ChapterPlay {
    std::vector<test_support::TraceLine> trace;
    fs::path frames;
};

// A chapter from one scene on, with its trace and (optionally) its frames.
ChapterPlay play_from(const fs::path& folder, const std::string& chapter, const std::string& scene, bool frames) {
    ChapterPlay run;
    const fs::path trace = folder / (chapter + "_" + scene + ".jsonl");
    run.frames = folder / (chapter + "_" + scene);
    std::string command = std::string("'") + DEMO_BIN_DIR + "/" + chapter + "' --headless --data '" + DEMO_DATA_DIR +
                          "' --start " + scene + " --trace '" + trace.string() + "'";
    if (frames) {
        fs::create_directories(run.frames);
        command += " --frames '" + run.frames.string() + "' --frame-every " + std::to_string(FrameEveryMs);
    }
    command += " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    run.trace = test_support::read_trace(trace);
    return run;
}

// The first line of op then after the first line that is first (an op, or op:argument), or nullptr.
const test_support::TraceLine* after(const std::vector<test_support::TraceLine>& trace, const std::string& first,
                                     const std::string& then) {
    bool seen = false;
    for (const auto& t : trace) {
        if (!seen) seen = t.step() == first;
        else if (t.op == then) return &t;
    }
    return nullptr;
}

// The first line that is step, or nullptr.
const test_support::TraceLine* find(const std::vector<test_support::TraceLine>& trace, const std::string& step) {
    for (const auto& t : trace)
        if (t.step() == step) return &t;
    return nullptr;
}

class ScenePacing : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("pacing_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// The rightmost column in rows [top, bottom) with at least a few pixels unlike the background
// (and unlike the drops, single pixels of their own colour), or -1.
int front_column(const std::vector<std::uint8_t>& rgb, int top, int bottom, const std::uint8_t* background,
                 const std::uint8_t* drop) {
    constexpr int SolidPixels = 6;
    int front = -1;
    for (int x = 0; x < Width; ++x) {
        int solid = 0;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* p = &rgb[static_cast<std::size_t>(y * Width + x) * 3];
            const bool is_background = std::equal(p, p + 3, background);
            const bool is_drop = std::equal(p, p + 3, drop);
            solid += !is_background && !is_drop;
        }
        if (solid >= SolidPixels) front = x;
    }
    return front;
}

// The car slides in from the left while the drops fall; the scene ends with its pattern. When
// it does, the car must stand whole on the screen: its front where the picture has it, not
// short of it, and not yet run off the right edge.
TEST_F(ScenePacing, TheDropsSceneLastsUntilTheCarIsWhole) {
    std::vector<std::uint8_t> picture;
    ASSERT_TRUE(tools::read_file((fs::path(DEMO_DATA_DIR) / "skoda1.pic").string(), picture));
    ASSERT_GE(picture.size(), 150u * Width + 768u);
    // The car's front in the picture: its rightmost column with a few solid pixels.
    int car_front = -1;
    for (int x = 0; x < Width; ++x) {
        int solid = 0;
        for (int y = 0; y < 150; ++y) solid += picture[static_cast<std::size_t>(y * Width + x)] != 2;
        if (solid >= 6) car_front = x;
    }
    ASSERT_GT(car_front, 200);

    const ChapterPlay run = play_from(folder_, "chapter1", "drops", true);
    const test_support::TraceLine* start = find(run.trace, "scene:drops");
    const test_support::TraceLine* end = after(run.trace, "scene:drops", "drifting_drops");
    ASSERT_TRUE(start && end);
    // The last frame the loop drew before it ended; the fade follows.
    const std::uint64_t frame = (end->t_us - start->t_us) / (FrameEveryMs * 1000);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(frame));
    host::RgbPng shown;
    std::string why;
    ASSERT_TRUE(host::read_png_rgb((run.frames / name).string(), shown, why)) << why;
    ASSERT_EQ(shown.width, Width);
    // The background is the most of the rows above the picture; the drops are its brightest.
    std::map<std::uint32_t, int> counts;
    std::uint32_t drop = 0;
    auto brightness = [](std::uint32_t c) { return (c >> 16) + (c >> 8 & 0xFF) + (c & 0xFF); };
    for (int i = 0; i < 40 * Width; ++i) {
        const std::uint8_t* p = &shown.rgb[static_cast<std::size_t>(i) * 3];
        const std::uint32_t c = static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
        ++counts[c];
        if (brightness(c) > brightness(drop)) drop = c;
    }
    std::uint32_t background = 0;
    for (const auto& [c, n] : counts)
        if (n > counts[background]) background = c;
    auto rgb = [](std::uint32_t c) { return std::array<std::uint8_t, 3>{std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)}; };
    const int front = front_column(shown.rgb, 40, 190, rgb(background).data(), rgb(drop).data());
    EXPECT_GE(front, car_front) << "the scene ends " << (end->t_us - start->t_us) / 1000 << " ms in";
    EXPECT_LT(front, Width - 1);
}

// The foot rolls in on the last picture of chapter two; the pattern that ends after it must
// leave it a while on screen before the fade.
TEST_F(ScenePacing, TheFootStaysOnScreenBeforeTheFade) {
    constexpr std::uint64_t AtLeastUs = 1'800'000;
    const ChapterPlay run = play_from(folder_, "chapter2", "roll", false);
    const test_support::TraceLine* rolled = after(run.trace, "scene:roll", "roll_in_picture");
    const test_support::TraceLine* fade = after(run.trace, "roll_in_picture", "wait_pattern_end");
    ASSERT_TRUE(rolled && fade);
    EXPECT_GE(fade->t_us - rolled->t_us, AtLeastUs);
}

}  // namespace
