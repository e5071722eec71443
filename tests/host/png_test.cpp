// Fast PNGs of captured frames: the pixels come back exactly, in a palette when they fit one,
// and a picture of colour indices as its indices.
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

// A picture of colour indices is its head and its image data: it decodes to the indices as
// they are, in a palette of the colours in their own order as far as the highest index used,
// and the same image data after the head of other colours is the picture in those colours.
TEST(FastPng, IndicesDecodeAsTheyAreInTheColoursOfEachHead) {
    const auto path = std::filesystem::temp_directory_path() / ("fast_png_" + std::to_string(::getpid()) + ".png");
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint32_t>(i * 0x030507u) & 0xFFFFFF;
    colours[9] = colours[200];  // two indices of one colour stay two indices
    std::array<std::uint32_t, 256> faded{};
    for (std::size_t i = 0; i < faded.size(); ++i) faded[i] = colours[i] >> 1 & 0x7F7F7F;
    struct Case {
        int width, height;
        std::uint8_t highest;  // the highest index in the picture, at its last pixel
    };
    for (const Case c : {Case{320, 200, 250}, Case{320, 200, 255}, Case{7, 3, 0}, Case{5, 1, 9}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", highest " + std::to_string(c.highest));
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(c.width) * c.height);
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint8_t>((i * 13 + i / 320) % (c.highest + 1u));
        indices.back() = c.highest;
        const int entries = host::palette_entries_used(indices.data(), indices.size());
        EXPECT_EQ(entries, c.highest + 1);
        std::vector<std::uint8_t> image_data;
        ASSERT_TRUE(host::encode_png_image_data(c.width, c.height, indices.data(), image_data));
        for (const auto* shown : {&colours, &faded}) {
            std::vector<std::uint8_t> png;
            host::png_head_indexed(c.width, c.height, *shown, entries, png);
            png.insert(png.end(), image_data.begin(), image_data.end());
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                        static_cast<std::streamsize>(png.size()));
            host::IndexedPng back;
            std::string why;
            ASSERT_TRUE(host::read_png_indexed(path.string(), back, why)) << why;
            EXPECT_EQ(back.width, c.width);
            EXPECT_EQ(back.height, c.height);
            EXPECT_TRUE(back.indices == indices);
            ASSERT_EQ(back.palette_entries, entries);
            std::size_t wrong = 0;
            for (int i = 0; i < entries; ++i) {
                const std::uint32_t got = static_cast<std::uint32_t>(back.palette8[i * 3]) << 16 |
                                          static_cast<std::uint32_t>(back.palette8[i * 3 + 1]) << 8 | back.palette8[i * 3 + 2];
                wrong += got != (*shown)[static_cast<std::size_t>(i)];
            }
            EXPECT_EQ(wrong, 0u);
            // And as its pixels, through libpng's own checks of every chunk.
            host::RgbPng rgb;
            ASSERT_TRUE(host::read_png_rgb(path.string(), rgb, why)) << why;
            wrong = 0;
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const std::uint32_t got = static_cast<std::uint32_t>(rgb.rgb[i * 3]) << 16 |
                                          static_cast<std::uint32_t>(rgb.rgb[i * 3 + 1]) << 8 | rgb.rgb[i * 3 + 2];
                wrong += got != (*shown)[indices[i]];
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
    std::filesystem::remove(path);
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
