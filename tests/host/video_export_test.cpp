// The recording's frame: how the display's pictures are scaled into it, here and by ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/offline/video_export.h"
#include "host/options.h"
#include "machine/host.h"
#include "machine/render.h"

namespace {

using machine::RgbImage;

// A picture in which every pixel has a colour of its own: its position.
RgbImage numbered(int width, int height) {
    RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(static_cast<std::uint32_t>(y << 12 | x));
    return image;
}

// The source pixel an output pixel shows, read back from the colour the scaler wrote.
struct Source {
    int x;
    int y;
};
Source source_of(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
    const std::uint8_t* p = &rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x))];
    const int v = p[0] << 16 | p[1] << 8 | p[2];
    return {v & 0xFFF, v >> 12};
}

TEST(RecordingFrame, ShowsEachGraphicsPixelAsAFiveBySixBlockAtTheDefaultSize) {
    const host::RunOptions defaults;
    ASSERT_EQ(defaults.record_width, 1600);
    ASSERT_EQ(defaults.record_height, 1200);
    std::vector<std::uint8_t> rgb;
    host::scale_nearest(numbered(320, 200), 1600, 1200, rgb);
    ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
    int wrong = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            const Source s = source_of(rgb, 1600, x, y);
            wrong += s.x != x / 5 || s.y != y / 6;
        }
    EXPECT_EQ(wrong, 0);
}

// The source index that each output column (or row) shows, in order.
std::vector<int> axis(const std::vector<std::uint8_t>& rgb, int to_w, int to_h, bool columns) {
    std::vector<int> out;
    for (int i = 0; i < (columns ? to_w : to_h); ++i) {
        const Source s = columns ? source_of(rgb, to_w, i, 0) : source_of(rgb, to_w, 0, i);
        out.push_back(columns ? s.x : s.y);
    }
    return out;
}

// Text mode's 720x400 and the graphics at any size fill the whole frame: the first and last
// output pixels show the pixels under their centres at the display's edges, and from one
// output pixel to the next the source
// moves on by the scale's ratio, rounded down or up, never by more, so that scaled up no
// column or row of the display is lost and each is as wide as its neighbours within one pixel.
TEST(RecordingFrame, FillsTheFrameWithTheWholeDisplayInEitherMode) {
    struct Case {
        int from_w, from_h, to_w, to_h;
    };
    for (const Case c : {Case{machine::TextPixelWidth, machine::TextPixelHeight, 1600, 1200},
                         Case{320, 200, 640, 480}, Case{machine::TextPixelWidth, machine::TextPixelHeight, 320, 240}}) {
        SCOPED_TRACE(std::to_string(c.from_w) + "x" + std::to_string(c.from_h) + " into " + std::to_string(c.to_w) + "x" +
                     std::to_string(c.to_h));
        std::vector<std::uint8_t> rgb;
        host::scale_nearest(numbered(c.from_w, c.from_h), c.to_w, c.to_h, rgb);
        for (const bool columns : {true, false}) {
            const int from = columns ? c.from_w : c.from_h;
            const int to = columns ? c.to_w : c.to_h;
            const auto s = axis(rgb, c.to_w, c.to_h, columns);
            const double ratio = static_cast<double>(from) / to;
            EXPECT_EQ(s.front(), static_cast<int>(ratio / 2)) << columns;
            EXPECT_EQ(s.back(), static_cast<int>(from - ratio / 2)) << columns;
            std::vector<int> width(static_cast<std::size_t>(from));
            for (std::size_t i = 0; i < s.size(); ++i) {
                ++width[static_cast<std::size_t>(s[i])];
                if (i == 0) continue;
                const int step = s[i] - s[i - 1];
                EXPECT_TRUE(step == static_cast<int>(std::floor(ratio)) || step == static_cast<int>(std::ceil(ratio)))
                    << columns << " at " << i << ": " << step;
            }
            if (to >= from) {
                const auto [low, high] = std::minmax_element(width.begin(), width.end());
                EXPECT_GE(*low, 1) << columns;
                EXPECT_LE(*high - *low, 1) << columns;
            }
        }
    }
}

// The frame ffmpeg makes of a handed-over picture with the recording's filter, as RGB.
std::vector<std::uint8_t> scaled_by_ffmpeg(const std::vector<std::uint8_t>& ppm, int width, int height) {
    const auto path = std::filesystem::temp_directory_path() / ("handover_" + std::to_string(::getpid()) + ".ppm");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(ppm.data()), static_cast<std::streamsize>(ppm.size()));
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -f image2pipe -c:v ppm -i '" + path.string() +
                                "' -vf '" + host::frame_scale_filter(width, height) + "' -f rawvideo -pix_fmt rgb24 -";
    std::vector<std::uint8_t> rgb;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) rgb.insert(rgb.end(), buffer, buffer + n);
        pclose(pipe);
    }
    std::filesystem::remove(path);
    return rgb;
}

// What ffmpeg makes of what it is handed is the frame scale_nearest makes, byte for byte:
// at the sizes where ffmpeg's point sampling agrees with ours (320x200 and text mode into the
// default 1600x1200, handed over at the display's size), where it does not on one side
// (320 into 330, 200 into 750: that side handed over at the frame's size) and scaled down.
TEST(RecordingFrame, FfmpegMakesTheFrameScaleNearestMakesOfWhatItIsHanded) {
    struct Case {
        int from_w, from_h, to_w, to_h;
        const char* handed;  // the PPM's size
    };
    constexpr int TextW = machine::TextPixelWidth;
    constexpr int TextH = machine::TextPixelHeight;
    for (const Case c : {Case{320, 200, 1600, 1200, "320 200"}, Case{TextW, TextH, 1600, 1200, "720 400"},
                         Case{320, 200, 330, 240, "330 200"}, Case{320, 200, 1000, 750, "320 750"},
                         Case{TextW, TextH, 320, 240, "320 240"}, Case{320, 200, 32, 24, "32 24"}}) {
        SCOPED_TRACE(std::to_string(c.from_w) + "x" + std::to_string(c.from_h) + " into " + std::to_string(c.to_w) + "x" +
                     std::to_string(c.to_h));
        const RgbImage picture = numbered(c.from_w, c.from_h);
        std::vector<std::uint8_t> ppm;
        host::handover_frame(picture, c.to_w, c.to_h, ppm);
        // The header ends on the size handed and fills the picture to whole blocks.
        const std::string size_line = std::string(c.handed) + "\n255\n";
        EXPECT_EQ(ppm.size() % host::FrameBlock, 0u);
        int handed_w = 0, handed_h = 0;
        ASSERT_EQ(std::sscanf(c.handed, "%d %d", &handed_w, &handed_h), 2);
        const std::size_t pixels_size = 3 * static_cast<std::size_t>(handed_w) * static_cast<std::size_t>(handed_h);
        ASSERT_GT(ppm.size(), pixels_size);
        const std::size_t header_size = ppm.size() - pixels_size;
        ASSERT_GE(header_size, 3 + size_line.size());
        EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + 3), "P6\n");
        EXPECT_EQ(std::string(ppm.begin() + static_cast<std::ptrdiff_t>(header_size - size_line.size()),
                              ppm.begin() + static_cast<std::ptrdiff_t>(header_size)),
                  size_line);
        std::vector<std::uint8_t> expected;
        host::scale_nearest(picture, c.to_w, c.to_h, expected);
        const std::vector<std::uint8_t> made = scaled_by_ffmpeg(ppm, c.to_w, c.to_h);
        ASSERT_EQ(made.size(), expected.size());
        EXPECT_TRUE(made == expected);
    }
}

}  // namespace
