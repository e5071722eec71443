// Glyph coverage from a FreeType face: the grey levels of one character at a pixel size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// A glyph's anti-aliased coverage (0 to 255), tight around its ink.
struct GlyphCoverage {
    int width = 0;
    int rows = 0;
    int top = 0;  // rows of the coverage above the baseline
    std::vector<std::uint8_t> alpha;  // rows of width

    std::uint8_t at(int x, int y) const { return alpha[static_cast<std::size_t>(y * width + x)]; }
};

struct FaceHandles;

// One face at one pixel size.
class Face {
public:
    Face();
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool open(const std::string& path, int pixel_size, std::string& why);
    // Rasterises code with light (vertical-only) hinting. Parts of the outline below the
    // baseline are pressed up to at most max_descent pixels, so that tails and hooks keep
    // their shape within a short box instead of being cut off.
    std::optional<GlyphCoverage> rasterise(char32_t code, int max_descent, std::string& why);

private:
    std::unique_ptr<FaceHandles> handles_;
};

}  // namespace tools
