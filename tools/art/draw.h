// Drawing helpers for the demo's pictures: a float canvas, Cairo-made masks, noise, lettering.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tools/art/picture.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace tools {

// Mode 13h pixels are shown 1.2 times taller than wide: round things are drawn this much
// flatter in pixels so that they look round on the screen.
constexpr double PixelAspect = 1.2;

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

constexpr Rgb hex(std::uint32_t rrggbb) {
    return {((rrggbb >> 16) & 0xFF) / 255.0, ((rrggbb >> 8) & 0xFF) / 255.0, (rrggbb & 0xFF) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb scaled(Rgb a, double k);
Rgb added(Rgb a, Rgb b);

struct ColourStop {
    double at;  // 0..1, rising
    Rgb colour;
};
// The colour at t along the stops (clamped at both ends).
Rgb gradient(std::initializer_list<ColourStop> stops, double t);
Rgb gradient(const std::vector<ColourStop>& stops, double t);

// The picture being drawn, in linear 0..1 channels before quantisation.
struct Image {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<Rgb> pixels;

    Image(int w = ScreenWidth, int h = ScreenHeight, Rgb fill = {});
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Mixes colour into the pixel by weight (0 keeps it, 1 replaces it); outside is ignored.
    void blend(int x, int y, Rgb colour, double weight);
    RgbPicture to_picture() const;
};

// Coverage 0..1 per pixel, as Cairo rasterises a shape (antialiased).
struct Mask {
    int width = ScreenWidth;
    int height = ScreenHeight;
    std::vector<float> a;

    Mask(int w = ScreenWidth, int h = ScreenHeight, float fill = 0.0f);
    float at(int x, int y) const;  // 0 outside
    float& ref(int x, int y) { return a[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
    Mask blurred(int radius) const;         // two box passes: a soft, round falloff
    Mask shifted(int dx, int dy) const;     // moved by whole pixels
    Mask inverted() const;
    Mask minus(const Mask& other) const;    // this and not other
    Mask times(const Mask& other) const;    // both
    Mask united(const Mask& other) const;   // either
    Mask hardened(float threshold = 0.5f) const;  // 0 or 1: crisp pixel-art edges
};

// Runs draw on a Cairo context over an empty A8 surface with an opaque source set; what
// it fills or strokes becomes the mask.
Mask draw_mask(int width, int height, const std::function<void(cairo_t*)>& draw);

using ColourAt = std::function<Rgb(int x, int y)>;
// Lays colour over the image where the mask covers it.
void paint(Image& image, const Mask& mask, const ColourAt& colour, double opacity = 1.0);
void paint(Image& image, const Mask& mask, Rgb colour, double opacity = 1.0);
// Fills the whole image from a function of the place.
void fill(Image& image, const ColourAt& colour);

// Lights the inside of a shape as if it were raised: its blurred coverage is a height
// field, lit from the upper left; highlight and shade are laid over the shape only.
void emboss(Image& image, const Mask& shape, int radius, double strength, Rgb highlight = {1, 1, 1},
            Rgb shade = {0, 0, 0});

// Deterministic noise: hash01 per lattice point, value_noise smooth between them, fbm in octaves.
double hash01(int x, int y, std::uint32_t seed);
double value_noise(double x, double y, std::uint32_t seed);
double fbm(double x, double y, std::uint32_t seed, int octaves = 4);

// 0 below a, 1 above b, a smooth S between.
inline double smoothstep(double a, double b, double v) {
    const double t = std::clamp((v - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// An ellipse path (Cairo has only arcs); new sub-path.
void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry);
// A circle as it should look on the 4:3 screen.
inline void round_path(cairo_t* cr, double cx, double cy, double r) { ellipse_path(cr, cx, cy, r, r / PixelAspect); }

// A TrueType face from the system's fonts, for lettering through Cairo.
class Font {
public:
    explicit Font(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return face_ != nullptr; }
    // Adds the text's outline to the current path, the left end of its baseline at (x, y);
    // stretch makes the letters taller (before the screen's own 1.2).
    void text_path(cairo_t* cr, std::string_view text, double size, double x, double y, double stretch = 1.0) const;
    double width(std::string_view text, double size) const;

private:
    FT_Library library_ = nullptr;
    FT_Face ft_face_ = nullptr;
    cairo_font_face_t* face_ = nullptr;
};

constexpr const char* SansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* SansBoldOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf";
constexpr const char* SerifBold = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
constexpr const char* SerifBoldItalic = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf";
constexpr const char* CondensedBold = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";

// Scatters stars where allowed(x, y) holds: mostly faint single pixels, a few bright ones
// with a small cross.
void scatter_stars(Image& image, int count, std::uint32_t seed, const std::function<bool(int, int)>& allowed);

// Copies a 6-bit palette entry.
void set_entry(Palette6& palette, int index, int r6, int g6, int b6);
Rgb entry_colour(const Palette6& palette, int index);

}  // namespace tools
