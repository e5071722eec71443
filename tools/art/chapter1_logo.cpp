// The title logo: "VURMA OKTEL" in fire-gold metal over copper bars and a ringed planet.
#include <algorithm>
#include <utility>
#include <array>
#include <cmath>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"
#include "tools/art/lettering.h"

namespace tools {

namespace {

// Builds the whole picture back to front in one image, so each layer covers those before it: bars,
// stars, planet and ring, two lines of lettering, then two sparkles. The backdrop is a function of
// position that fills every pixel. The stars then read the filled image to find dark places, so
// they have to follow it. Shapes are drawn as masks and coloured through them by per-pixel
// functions.
constexpr std::uint32_t StarSeed = 23;
constexpr int StarCount = 220;

struct CopperBar {
    double centre;  // row
    double half;    // half height in rows
    Rgb colour;
};
// The bars behind the letters, each a cosine swell from black to its colour to white-hot.
constexpr std::array<CopperBar, 6> Bars{{
    {14.0, 10.0, hex(0x2040ff)},
    {52.0, 9.0, hex(0x8020e0)},
    {98.0, 9.0, hex(0xff2060)},
    {117.0, 8.0, hex(0xff8010)},
    {146.0, 9.0, hex(0x20a0ff)},
    {188.0, 10.0, hex(0x10c080)},
}};

Rgb backdrop(int x, int y) {
    Rgb c = gradient({{0.0, hex(0x000000)}, {0.5, hex(0x0a0618)}, {1.0, hex(0x000000)}}, y / 199.0);
    for (const CopperBar& bar : Bars) {
        // Distance from the bar's centre line as a share of its half height, taken at the pixel's
        // middle. The first bar, centre 14 and half 10, gives row 18 a d of 0.45 and a swell of
        // about 0.58.
        const double d = std::abs(y + 0.5 - bar.centre) / bar.half;
        if (d >= 1.0) continue;
        const double swell = 0.5 + 0.5 * std::cos(d * M_PI);
        c = mix(c, bar.colour, swell);
        // Only the core whitens, and at most halfway: a swell of 1.0 gives 0.5.
        if (swell > 0.8) c = mix(c, hex(0xffffff), (swell - 0.8) * 2.5);
    }
    (void)x;
    return c;
}

// A dark ringed planet low on the right, lit from the upper left.
void draw_planet(Image& image) {
    constexpr double Cx = 262, Cy = 40, R = 40;
    const Mask body = draw_mask(image.width, image.height, [](cairo_t* cr) {
        round_path(cr, Cx, Cy, R);
        cairo_fill(cr);
    });
    paint(image, body, [](int x, int y) {
        const double dx = (x - Cx) / R, dy = (y - Cy) * PixelAspect / R;
        // Height of the sphere's surface towards the viewer. The max keeps the root real for edge
        // pixels that fall just outside the disc.
        const double z = std::sqrt(std::max(0.0, 1.0 - dx * dx - dy * dy));
        // Clamping at zero also matters to the pow below, which has no real result for a negative
        // base.
        const double light = std::clamp(-0.6 * dx - 0.5 * dy + 0.6 * z, 0.0, 1.0);
        const double bands = 0.5 + 0.5 * std::sin(dy * 11.0 + 2.0 * fbm(x * 0.08, y * 0.3, 5));
        const Rgb base = mix(hex(0x40204a), hex(0x8a5070), bands);
        return mix(hex(0x08040c), scaled(base, 1.4), std::pow(light, 0.7));
    });
    // the ring: front half over the body, back half hidden behind it
    for (int pass = 0; pass < 2; ++pass) {
        const Mask ring = draw_mask(image.width, image.height, [&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, Cx, Cy);
            cairo_rotate(cr, -0.28);
            cairo_scale(cr, 1.0, 0.22);
            // Angles grow clockwise on the screen, so pass 0 takes the upper, far half and pass 1
            // the lower, near half. The inner arc runs back the other way to close a half band.
            cairo_arc(cr, 0, 0, R * 1.75, pass == 0 ? M_PI : 0, pass == 0 ? 2 * M_PI : M_PI);
            cairo_arc_negative(cr, 0, 0, R * 1.3, pass == 0 ? 2 * M_PI : M_PI, pass == 0 ? M_PI : 0);
            cairo_close_path(cr);
            cairo_restore(cr);
            cairo_fill(cr);
        });
        // The far half loses whatever the planet covers; the near half is painted over it.
        const Mask shown = pass == 0 ? ring.minus(body) : ring;
        paint(image, shown, [](int x, int y) {
            const double r = std::hypot(x - Cx, (y - Cy) * 4.0);
            const double stripes = 0.5 + 0.5 * std::sin(r * 0.55);
            return mix(hex(0x6a4a58), hex(0xd8b0a0), stripes * 0.8);
        }, 0.85);
    }
}

}  // namespace

Drawn draw_title_logo() {
    Image image;
    fill(image, backdrop);
    scatter_stars(image, StarCount, StarSeed, [&](int x, int y) {
        const Rgb c = image.at(std::clamp(x, 0, 319), std::clamp(y, 0, 199));
        // Keeps stars off the glowing bars.
        return c.r + c.g + c.b < 0.2;
    });
    draw_planet(image);

    const Font serif(SerifBold);
    constexpr double LineWidth = 288.0;
    constexpr double Stretch = 1.25;
    LetterStyle fire;
    fire.face = {{0.0, hex(0xfffff0)}, {0.22, hex(0xffe060)}, {0.46, hex(0xf08018)}, {0.5, hex(0x701000)},
                 {0.56, hex(0x9a1a04)}, {0.8, hex(0xe05a10)}, {1.0, hex(0xffc060)}};
    fire.horizon_wave = 1.5;
    fire.outline = hex(0x100000);
    fire.outline_width = 1.5;
    fire.rim = hex(0xffd8a0);
    fire.rim_width = 1.0;
    fire.shadow = hex(0x000000);
    fire.shadow_dx = 5;
    fire.shadow_dy = 4;
    fire.shadow_opacity = 0.8;
    fire.bevel_radius = 2;
    fire.bevel_strength = 3.0;

    struct Line {
        const char* text;
        double baseline;
    };
    constexpr std::array<Line, 2> Lines{{{"VURMA", 88.0}, {"OKTEL", 178.0}}};
    for (const Line& line : Lines) {
        // Measuring at size 1 gives the scale that makes both words 288 wide, whatever their
        // letters.
        const double size = LineWidth / serif.width(line.text, 1.0);
        // Gives 14: the letters end at 302 and their shadow at 307, leaving nearly equal margins.
        const double x = (320.0 - LineWidth) / 2.0 - 2.0;
        const double top = line.baseline - size * 0.73 * Stretch;
        const Lettering letters{[&, size, x](cairo_t* cr) { serif.text_path(cr, line.text, size, x, line.baseline, Stretch); },
                                top, line.baseline};
        draw_lettering(image, letters, fire);
    }
    sparkle(image, 44, 22, 8, hex(0xffffff));
    sparkle(image, 282, 118, 6, hex(0xfff0c0));

    Drawn drawn;
    drawn.image = std::move(image);
    return drawn;
}

}  // namespace tools
