// Drawing at twice the screen's resolution, and the relief lighting that gives the
// chapter two and three pictures their rounded, lit look.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <functional>

#include "tools/art/chapter23_palette.h"
#include "tools/art/draw.h"

namespace tools::chapter23 {

// The pictures are drawn on a grid twice as fine as the screen's each way and averaged
// down at the end: edges and gradients then come out smooth before the colours are fixed.
constexpr int Supersample = 2;
constexpr int WorkWidth = ScreenWidth * Supersample;
constexpr int WorkHeight = ScreenHeight * Supersample;

// Screen pixel coordinates of the centre of a work pixel.
constexpr double screen_x(int work_x) { return (work_x + 0.5) / Supersample; }
constexpr double screen_y(int work_y) { return (work_y + 0.5) / Supersample; }

using Draw = std::function<void(cairo_t*)>;

Image work_image(Rgb fill = {});
// A shape drawn in screen pixel coordinates, rasterised on the work grid, and softened by
// `blur` work pixels if asked.
Mask shape(const Draw& draw, int blur = 0);
// Two box passes of the given radius, done with running sums: a soft, round falloff at a
// cost that does not grow with the radius.
Mask soft(const Mask& mask, int radius);
// Cairo drawing in screen pixel coordinates straight onto the work image, alpha included.
void draw_over(Image& image, const Draw& draw);

Image downsample(const Image& work);
Mask downsample(const Mask& work);

// Colour from a ramp at a place-dependent position.
void paint_ramp(Image& image, const Mask& coverage, Ramp ramp, const std::function<double(int, int)>& t,
                double opacity = 1.0);

// The ordered-dither threshold (0..1) of the screen pixel that a work pixel belongs to.
// Where one ramp gives way to another, each screen pixel takes one ramp or the other by
// this threshold, so the change reads as a dithered blend and not as a hard seam.
double dither_threshold(int work_x, int work_y);
Rgb ramp_mix(Ramp a, double ta, Ramp b, double tb, double weight_b, int work_x, int work_y);

// Light added around a point (screen coordinates), fading with distance as seen on the
// 4:3 screen.
void add_glow(Image& image, double cx, double cy, double radius, Rgb colour, double strength);

// A height field in screen-width units: how far each pixel of the shape stands out.
// dome rises from the outline like a cushion and is flat beyond the given radius.
Mask dome(const Mask& shape, double radius);
// Distance to the outline in the 4:3 screen's units, for shapes that are not cushions.
Mask inside_distance(const Mask& shape);

struct Light {
    double x, y, z;  // towards the light; y grows downward, z towards the viewer
};

struct Lit {
    Mask diffuse;   // 0..1
    Mask specular;  // 0..1
};
// Lambert and a Blinn highlight for a viewer straight in front.
Lit light_relief(const Mask& height, Light light, double shininess);

// A deterministic generator for scattering things: the same seed gives the same sequence.
class Scatter {
public:
    explicit Scatter(std::uint32_t seed) : state_(seed * 2654435761u + 0x9E3779B9u) {}
    double next();  // 0..1
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    std::uint32_t state_;
};

}  // namespace tools::chapter23
