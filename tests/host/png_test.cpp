// Fast PNGs of captured frames: the pixels come back exactly, in a palette when they fit one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/png.h"

namespace {

// A picture of `colours` distinct colours spread over it, the last of them only once.
std::vector<std::uint32_t> picture(int width, int height, std::uint32_t colours) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(i * 7 % (colours > 1 ? colours - 1 : 1));
        pixels[i] = n * 0x010305u & 0xFFFFFF;
    }
    pixels.back() = (colours - 1) * 0x010305u & 0xFFFFFF;
    return pixels;
}

TEST(FastPng, DecodesToThePixelsItWasGiven) {
    struct Case {
        int width, height;
        std::uint32_t colours;
        bool palette;
    };
    const auto path = std::filesystem::temp_directory_path() / ("fast_png_" + std::to_string(::getpid()) + ".png");
    for (Case c : {Case{320, 200, 1, true}, Case{320, 200, 256, true}, Case{320, 200, 257, false},
                   Case{720, 400, 16, true}, Case{3, 1, 2, true}}) {
        const auto pixels = picture(c.width, c.height, c.colours);
        std::vector<std::uint8_t> png;
        ASSERT_TRUE(host::encode_png_fast(c.width, c.height, pixels.data(), png));
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    static_cast<std::streamsize>(png.size()));
        host::RgbPng back;
        std::string why;
        ASSERT_TRUE(host::read_png_rgb(path.string(), back, why)) << why;
        ASSERT_EQ(back.width, c.width);
        ASSERT_EQ(back.height, c.height);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint32_t got = static_cast<std::uint32_t>(back.rgb[i * 3]) << 16 |
                                      static_cast<std::uint32_t>(back.rgb[i * 3 + 1]) << 8 | back.rgb[i * 3 + 2];
            wrong += got != pixels[i];
        }
        EXPECT_EQ(wrong, 0u) << c.colours << " colours";
        // The colour type byte of the header: 3 palette, 2 RGB.
        EXPECT_EQ(png.at(25), c.palette ? 3 : 2) << c.colours << " colours";
    }
    std::filesystem::remove(path);
}

TEST(FastPng, ColourIndicesMakeTheSameBytesAsTheirPixels) {
    // Indices met out of order, two indices of one colour, and indices never used.
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint32_t>(i * 0x030507u) & 0xFFFFFF;
    colours[9] = colours[200];
    colours[77] = 0xFF000000u | colours[4];  // bits above the colour are no part of it
    std::vector<std::uint8_t> indices(320 * 200);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>((i * 13 + i / 320) % 251);
    indices[5] = 9;
    indices[6] = 200;
    indices[7] = 77;
    std::vector<std::uint32_t> pixels(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) pixels[i] = colours[indices[i]];
    std::vector<std::uint8_t> from_pixels;
    std::vector<std::uint8_t> from_indices;
    ASSERT_TRUE(host::encode_png_fast(320, 200, pixels.data(), from_pixels));
    ASSERT_TRUE(host::encode_png_fast_indexed(320, 200, indices.data(), colours, from_indices));
    EXPECT_TRUE(from_indices == from_pixels);
}

// A PNG whose bytes cannot all be written is a failure, and what it was written to is left as
// it was when that is no file of the run's making (a device: removed, it is gone for everyone).
TEST(PngFile, AWriteThatFailsIsAFailureAndADeviceStays) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const std::vector<std::uint8_t> rgb(16 * 16 * 3, 0x80);
    EXPECT_FALSE(host::write_png_rgb("/dev/full", 16, 16, rgb.data()));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A file the programs write is named in UTF-8 whatever the system's own encoding.
TEST(PngFile, IsWrittenUnderAUtf8Name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string name = (folder / "bild \xc3\xa4\xc3\xb6.png").string();
    const std::vector<std::uint8_t> rgb(16 * 16 * 3, 0x40);
    EXPECT_TRUE(host::write_png_rgb(name, 16, 16, rgb.data()));
    EXPECT_GT(std::filesystem::file_size(std::filesystem::path(std::u8string(name.begin(), name.end()))), 8u);
    std::filesystem::remove_all(folder);
}

}  // namespace
