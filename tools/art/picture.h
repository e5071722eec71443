// Pictures as the data builder makes them: 8-bit indices with a 6-bit palette.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/vram.h"

namespace tools {

// The Screen's size as the drawing code counts it, in ints.
constexpr int ScreenWidth = static_cast<int>(machine::ScreenWidth);
constexpr int ScreenHeight = static_cast<int>(machine::ScreenHeight);

using Palette6 = std::array<std::uint8_t, 768>;  // 256 x (r, g, b), levels 0..63

struct IndexedPicture {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<std::uint8_t> pixels;  // width*height colour indices
    Palette6 palette{};
};

// An RGB picture before quantisation: 8-bit channels, width*height*3 bytes.
struct RgbPicture {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<std::uint8_t> rgb;
};

struct QuantiseOptions {
    // Indices the quantiser must not use for picture colours (their roles are set by the
    // caller, who fills their palette entries and pixels afterwards).
    std::vector<int> reserved;
    // Ordered dithering strength, 0 for none.
    double dither = 0.0;
    // Per pixel (or empty): 1 where the colour is matched without dither.
    std::vector<std::uint8_t> undithered;
    // How many palette entries the picture's colours may take at most.
    int max_colours = 256;
};

// Reduces an RGB picture to at most max_colours indices outside the reserved ones.
IndexedPicture quantise(const RgbPicture& picture, const QuantiseOptions& options);

// Maps an RGB picture onto a palette already fixed (no new colours), skipping reserved.
IndexedPicture map_to_palette(const RgbPicture& picture, const Palette6& palette,
                              const QuantiseOptions& options);

}  // namespace tools
