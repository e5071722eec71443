// Demo-style logo lettering: metal faces, bevels, outlines, shadows and glints.
#include "tools/art/lettering.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

// Lays logo lettering on an image in layers, from back to front. The letters' path is rasterised
// filled for the face, and filled plus stroked for the wider outline and rim. draw_lettering
// paints glow, shadow, rim, outline, face gradient and bevel in that order, since each covers part
// of what lies below; sparkle adds a glint at a given point.
Mask stroked(const Image& image, const Lettering& letters, double width) {
    return draw_mask(image.width, image.height, [&](cairo_t* cr) {
        letters.path(cr);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Half of a stroke falls inside the path, so a line of 6 leaves an outline of 3.
        cairo_set_line_width(cr, width * 2.0);
        // A plain fill would clear the path before the stroke.
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
    });
}

}  // namespace

Mask lettering_mask(const Image& image, const Lettering& letters) {
    return draw_mask(image.width, image.height, [&](cairo_t* cr) {
        letters.path(cr);
        cairo_fill(cr);
    });
}

Mask draw_lettering(Image& image, const Lettering& letters, const LetterStyle& style) {
    const Mask face = lettering_mask(image, letters);
    const Mask outlined = stroked(image, letters, style.outline_width);
    const Mask rimmed = style.rim_width > 0 ? stroked(image, letters, style.outline_width + style.rim_width) : outlined;

    if (style.glow_opacity > 0) paint(image, rimmed.blurred(style.glow_radius), style.glow, style.glow_opacity);
    paint(image, rimmed.shifted(style.shadow_dx, style.shadow_dy), style.shadow, style.shadow_opacity);
    if (style.rim_width > 0) paint(image, rimmed, style.rim);
    paint(image, outlined, style.outline);

    // At least 1, as it divides below.
    const double span = std::max(1.0, letters.bottom - letters.top);
    paint(image, face, [&](int x, int y) {
        double t = (y - letters.top) / span;
        // Dividing by span turns the wave's height from pixels into gradient units.
        if (style.horizon_wave != 0) t += style.horizon_wave / span * std::sin(x * 0.045 + 0.7);
        return gradient(style.face, t);
    });
    emboss(image, face, style.bevel_radius, style.bevel_strength);
    // Covers letters, outline and rim, but not glow or shadow.
    return rimmed;
}

// size must be above 0, being a divisor.
void sparkle(Image& image, double x, double y, double size, Rgb colour) {
    const int reach = static_cast<int>(std::ceil(size));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const double ax = std::abs(dx), ay = std::abs(dy) * PixelAspect;
            // thin rays along the axes, a soft core in the middle
            const double ray = std::max(std::max(0.0, 1.0 - ax / size) * std::max(0.0, 1.0 - ay * 1.6),
                                        std::max(0.0, 1.0 - ay / size) * std::max(0.0, 1.0 - ax * 1.6));
            const double core = std::max(0.0, 1.0 - std::hypot(ax, ay) / (size * 0.35));
            const double w = std::min(1.0, ray * 1.2 + core);
            image.blend(static_cast<int>(std::lround(x)) + dx, static_cast<int>(std::lround(y)) + dy, colour, w);
        }
}

}  // namespace tools
