// PNG in and out for captures, previews and the picture tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// 8-bit RGB, width*height*3 bytes.
bool write_png_rgb(const std::string& path, int width, int height, const std::uint8_t* rgb);
// 8-bit palette PNG (palette as 256 RGB triples of 8 bits).
bool write_png_indexed(const std::string& path, int width, int height, const std::uint8_t* indices,
                       const std::array<std::uint8_t, 768>& palette8);

// A PNG in memory made for speed over size (the fastest deflate, no filters), for frames
// written by the thousand: 8-bit palette when the picture has at most 256 colours, in the order
// they are met, RGB otherwise. pixels are 0x00RRGGBB, width*height of them. False only when the
// deflate fails.
bool encode_png_fast(int width, int height, const std::uint32_t* pixels, std::vector<std::uint8_t>& out);

// The same kind of PNG of a picture of colour indices as it is, its palette the colours in the
// indices' own order, made in two parts so that the indices shown again in other colours (a
// fade) are deflated once: the image data (the IDAT and IEND chunks) of the indices, false only
// when the deflate fails,
bool encode_png_image_data(int width, int height, const std::uint8_t* indices, std::vector<std::uint8_t>& out);
// the palette entries the indices need (their highest and all below it),
int palette_entries_used(const std::uint8_t* indices, std::size_t count);
// and the head that goes before the image data: the signature, the header and the palette of
// colours 0 to entries - 1 (0x00RRGGBB).
void png_head_indexed(int width, int height, const std::array<std::uint32_t, 256>& colours, int entries,
                      std::vector<std::uint8_t>& out);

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
