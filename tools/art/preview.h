// Pictures read back from their files, through the demo's own RLP decoder, for previews.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/render.h"
#include "tools/art/picture.h"

namespace tools {

struct LoadedPicture {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<std::uint8_t> pixels;  // width*height
    Palette6 palette{};
    bool has_palette = false;
};

// An RLP file (decoded by runtime::decode_rlp on the display window) or a PIC file: its
// first rows (height 0: all 200, or as many as the file holds) and its palette block if
// it has one. False and a reason when the file is missing, short or corrupt.
bool load_picture(const std::string& path, LoadedPicture& out, std::string& why, int height = 0);
// The palette block of an RLP file or of a PIC file that carries one.
bool load_palette(const std::string& path, Palette6& out, std::string& why);

// The picture in its own colours (or in those of palette_from, an RLP or PIC file, which
// a PIC without a palette block needs). False and a reason on failure.
bool preview_picture(const std::string& path, const std::string& palette_from, machine::RgbImage& out,
                     std::string& why, int height = 0);
// The same for callers that only need the picture: empty (0x0) when it cannot be made.
machine::RgbImage preview_picture(const std::string& path, const std::string& palette_from = {});

// 6-bit palette to the 8-bit one of a PNG, with the display's rounding.
std::array<std::uint8_t, 768> palette_to_8bit(const Palette6& palette);

}  // namespace tools
