// Demo-style logo lettering: metal faces with a horizon line, bevel, outline and shadow.
#pragma once

#include <functional>
#include <vector>

#include "tools/art/draw.h"

namespace tools {

struct LetterStyle {
    // Face colours from the top of the letters (0) to their bottom (1).
    std::vector<ColourStop> face;
    // The chrome horizon wanders by this many pixels along the letters (0 keeps it straight).
    double horizon_wave = 0.0;
    Rgb outline{0, 0, 0};
    double outline_width = 2.0;  // pixels outside the face
    Rgb rim{0, 0, 0};            // a second, outer outline; width 0 for none
    double rim_width = 0.0;
    Rgb shadow{0, 0, 0};
    int shadow_dx = 4;
    int shadow_dy = 4;
    double shadow_opacity = 0.75;
    int bevel_radius = 2;
    double bevel_strength = 2.5;
    double glow_opacity = 0.0;  // a soft halo behind the letters
    Rgb glow{1, 1, 1};
    int glow_radius = 6;
};

struct Lettering {
    std::function<void(cairo_t*)> path;  // adds the letters' outline to the current path
    double top = 0;                      // the face gradient runs from top to bottom
    double bottom = 0;
};

// The letters' coverage, as the face is filled.
Mask lettering_mask(const Image& image, const Lettering& letters);
// Draws the letters with their halo, shadow, outlines, face and bevel; returns the area
// the whole lettering covers (outlines included), for reflections and sparkles.
Mask draw_lettering(Image& image, const Lettering& letters, const LetterStyle& style);

// A four-pointed glint of light, the sparkle that sits on polished edges.
void sparkle(Image& image, double x, double y, double size, Rgb colour);

}  // namespace tools
