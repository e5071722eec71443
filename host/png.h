// PNG in and out for captures, previews and the picture tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// 8-bit RGB, width*height*3 bytes.
bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
// 8-bit palette PNG (palette as 256 RGB triples of 8 bits).
bool write_png_indexed(const std::string& path, int width, int height, const std::uint8_t* indices,
                       const std::array<std::uint8_t, 768>& palette8);

// A PNG in memory made for speed over size (the fastest zlib level, no filters), for frames
// written by the thousand: 8-bit palette when the picture has at most 256 colours, RGB
// otherwise. pixels are 0x00RRGGBB, width*height of them. False only when libpng fails.
bool encode_png_fast(int width, int height, const std::uint32_t* pixels, std::vector<std::uint8_t>& out);
// The same PNG, byte for byte, of a picture of colour indices and their colours (0x00RRGGBB),
// without making its 32-bit pixels first.
bool encode_png_fast_indexed(int width, int height, const std::uint8_t* indices,
                             const std::array<std::uint32_t, 256>& colours, std::vector<std::uint8_t>& out);

struct IndexedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> indices;
    std::array<std::uint8_t, 768> palette8{};  // entries past the PNG's palette are 0
    int palette_entries = 0;
};
// Reads an 8-bit (or lower depth) palette PNG; false and a reason otherwise.
bool read_png_indexed(const std::string& path, IndexedPng& out, std::string& why);

struct RgbPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
bool read_png_rgb(const std::string& path, RgbPng& out, std::string& why);

}  // namespace host
