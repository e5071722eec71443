// Headless runs as a user captures them: frames at their virtual times, the machine's speed.
#include <gtest/gtest.h>

#include "host/png.h"
#include "run.h"
#include "tools/art/preview.h"

namespace {

namespace fs = std::filesystem;
using e2e::run;
using e2e::TempDir;

const std::string Data = DEMO_DATA_DIR;

// The virtual time that the operation named op took: from the line before it to its own.
long long duration_of(const std::string& trace, const std::string& op) {
    long long before = 0;
    for (const auto& line : e2e::lines(trace)) {
        const long long t = std::stoll(line.substr(line.find("\"t_us\":") + 7));
        if (line.find("\"op\":\"" + op + "\"") != std::string::npos) return t - before;
        before = t;
    }
    return -1;
}

TEST(HeadlessCapture, FramesShowTheScreenAtTheirVirtualTimes) {
    TempDir dir("capture_frames");
    const fs::path frames = dir.path / "frames";
    auto r = run(e2e::bin("chapter1") + " --headless --data " + Data + " --frames " + frames.string() +
                     " --frame-every 1000",
                 dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    // One a second from 0 through the chapter's 86.40 seconds.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 87);
    auto frame = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", n);
        host::RgbPng png;
        std::string why;
        EXPECT_TRUE(host::read_png_rgb((frames / name).string(), png, why)) << why;
        return png;
    };
    const auto first = frame(0);
    ASSERT_EQ(first.width, 320);
    ASSERT_EQ(first.height, 200);
    EXPECT_EQ(std::count(first.rgb.begin(), first.rgb.end(), 0), 320 * 200 * 3) << "nothing shown at 0 s";
    // At 5 s the opening picture has faded in fully and waits for its pattern's end.
    const auto shown = frame(5);
    const auto picture = tools::preview_picture(Data + "/feldx.rlp");
    ASSERT_EQ(picture.pixels.size(), 320u * 200u);
    std::size_t same = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(shown.rgb[i * 3] << 16 | shown.rgb[i * 3 + 1] << 8 | shown.rgb[i * 3 + 2]);
        same += rgb == (picture.pixels[i] & 0xFFFFFF);
    }
    EXPECT_EQ(same, picture.pixels.size());
}

TEST(HeadlessCapture, SpeedScalesTheMachinesWorkButNotTheMusic) {
    TempDir dir("capture_speed");
    struct Case {
        const char* speed;
        double factor;
    };
    std::vector<long long> fades;
    std::string reference;
    for (Case c : {Case{"1", 1.0}, Case{"2", 0.5}, Case{"0.5", 2.0}}) {
        const fs::path trace = dir.path / (std::string(c.speed) + ".jsonl");
        auto r = run(e2e::bin("chapter1") + " --headless --data " + Data + " --speed " + c.speed + " --trace " +
                         trace.string(),
                     dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string t = e2e::slurp(trace);
        if (reference.empty()) reference = t;
        // A fade is busy waits and colour writes: it takes the machine's time.
        const long long fade = duration_of(t, "fade_in");
        EXPECT_NEAR(static_cast<double>(fade), c.factor * static_cast<double>(duration_of(reference, "fade_in")),
                    0.01 * static_cast<double>(duration_of(reference, "fade_in")))
            << c.speed;
        // The end of a pattern comes with the music, whatever the machine's speed.
        const auto pattern_end = [](const std::string& text) {
            for (const auto& line : e2e::lines(text))
                if (line.find("\"op\":\"wait_pattern_end\"") != std::string::npos)
                    return std::stoll(line.substr(line.find("\"t_us\":") + 7));
            return -1LL;
        };
        EXPECT_NEAR(static_cast<double>(pattern_end(t)), static_cast<double>(pattern_end(reference)), 30000.0) << c.speed;
    }
}

}  // namespace
