// An FNT font read straight from its file and drawn by the tests' own blitter, to check the
// program's text against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

// Rows of 320 pixels, as many as the test needs, drawn with clipping at every edge.
struct Canvas {
    static constexpr int Width = 320;
    explicit Canvas(int rows) : height(rows), pixels(static_cast<std::size_t>(rows) * Width, 0) {}
    int height;
    std::vector<std::uint8_t> pixels;
    void set(int x, int y, std::uint8_t v) {
        if (x >= 0 && x < Width && y >= 0 && y < height) pixels[static_cast<std::size_t>(y) * Width + x] = v;
    }
};

class FontFile {
public:
    // The program reads only this much of the file; glyphs beyond it do not count.
    static constexpr std::size_t LoadedBytes = 9216;

    explicit FontFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    bool loaded() const { return bytes.size() > 9 + 771; }
    std::uint32_t bitmap_bytes() const { return bytes[7] | (bytes[8] << 8); }
    std::uint32_t palette_start() const { return 9 + bitmap_bytes(); }
    int height() const { return bytes[palette_start() + 770]; }

    struct Glyph {
        bool found = false;
        std::uint32_t bitmap = 0;
        int width = 0;
    };
    Glyph glyph(std::uint8_t c) const {
        for (std::size_t e = palette_start() + 771; e + 4 <= bytes.size() && e + 4 <= LoadedBytes; e += 4)
            if (bytes[e] == c) return {true, static_cast<std::uint32_t>(bytes[e + 1] | (bytes[e + 2] << 8)), bytes[e + 3]};
        return {};
    }

    // Draws text with its first glyph's corner at (x, y): each glyph's whole rectangle, the
    // accent 11 columns left of the pen and 15 rows up without moving it. False when a
    // character has no glyph or a glyph lies outside the bytes the program loads.
    bool draw(Canvas& canvas, const std::string& text, int x, int y) const {
        int pen = x;
        for (char ch : text) {
            const auto c = static_cast<std::uint8_t>(ch);
            const Glyph g = glyph(c);
            if (!g.found) return false;
            const bool accent = c == '`';
            const int gx = accent ? pen - 11 : pen;
            const int gy = accent ? y - 15 : y;
            for (int r = 0; r < height(); ++r) {
                for (int i = 0; i < g.width; ++i) {
                    const std::size_t from = 9 + g.bitmap + static_cast<std::size_t>(r) * Canvas::Width + i;
                    if (from >= LoadedBytes || from >= bytes.size()) return false;
                    canvas.set(gx + i, gy + r, bytes[from]);
                }
            }
            if (!accent) pen += g.width + 2;
        }
        return true;
    }

    // The pen's advance over the text: where a following glyph would start.
    int advance(const std::string& text) const {
        int pen = 0;
        for (char ch : text)
            if (ch != '`') pen += glyph(static_cast<std::uint8_t>(ch)).width + 2;
        return pen;
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace test_support
