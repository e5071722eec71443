// The group logo: chrome "FELDEX" under gold "ZINKORA", standing on a checkered floor at dusk.
#include <algorithm>
#include <utility>
#include <cmath>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"
#include "tools/art/lettering.h"

namespace tools {

namespace {

// Paints back to front into one image: sky and floor, stars, the horizon line, the two words,
// their reflection and last the sparkles. The order matters, since the reflection copies finished
// pixels from above the horizon, and sparkles drawn before it could be mirrored too. The mask
// returned for the large word tells the reflection which pixels are letter and which are sky.
constexpr int Horizon = 132;
constexpr double FloorHeight = 900.0;  // camera height over the floor, in floor units * focal
constexpr double FloorTile = 40.0;
constexpr int FloorSamples = 4;  // per axis: the far squares would shimmer without it
constexpr std::uint32_t StarSeed = 11;
constexpr int StarCount = 260;
constexpr double ReflectionOpacity = 0.5;
constexpr int ReflectionDepth = 64;

Rgb sky_at(int y) {
    return gradient({{0.0, hex(0x020208)},
                     {0.45, hex(0x0c0a2a)},
                     {0.75, hex(0x2a1050)},
                     {0.9, hex(0x7a2060)},
                     {0.97, hex(0xe05838)},
                     {1.0, hex(0xffb060)}},
                    static_cast<double>(y) / Horizon);
}

// Averages 16 sample points per pixel, each projected from the screen onto the floor plane. Depth
// is FloorHeight / d: at d = 0.125, the first sample row, z is 7200, and at d = 60 it is 15. Call
// it only for y >= Horizon; the half-step offsets then keep d above zero.
Rgb floor_at(int x, int y) {
    Rgb sum{};
    for (int sy = 0; sy < FloorSamples; ++sy)
        for (int sx = 0; sx < FloorSamples; ++sx) {
            const double px = x + (sx + 0.5) / FloorSamples, py = y + (sy + 0.5) / FloorSamples;
            const double d = py - Horizon;
            const double z = FloorHeight / d;
            const double u = (px - 160.0) * z / 160.0 * 1.4;
            // The parity of the two tile numbers picks the colour. floor rather than a plain cast
            // keeps the squares even across u = 0, where truncation would merge the tiles on both
            // sides into one of double width.
            const bool dark = ((static_cast<int>(std::floor(u / FloorTile * 4.0)) +
                                static_cast<int>(std::floor(z / FloorTile * 2.0))) & 1) != 0;
            Rgb c = dark ? hex(0x06051a) : hex(0x23185c);
            // the far floor melts into the glow of the horizon
            const double fog = std::exp(-d / 9.0);
            c = mix(c, hex(0xc04848), fog * 0.85);
            sum = added(sum, c);
        }
    return scaled(sum, 1.0 / (FloorSamples * FloorSamples));
}

}  // namespace

Drawn draw_group_logo() {
    Image image;
    fill(image, [](int x, int y) { return y < Horizon ? sky_at(y) : floor_at(x, y); });
    scatter_stars(image, StarCount, StarSeed, [](int, int y) { return y < Horizon - 30; });

    // a thin copper line where the floor meets the sky
    for (int x = 0; x < image.width; ++x) image.blend(x, Horizon, hex(0xffd090), 0.8);

    const Font bold(SansBoldOblique);
    const Font plain(SansBold);

    constexpr double BigWidth = 292.0;
    // Measuring at size 1 gives the width per unit of size, so the word comes out about BigWidth
    // wide whatever the font's proportions, as long as width grows in step with size.
    const double BigSize = BigWidth / bold.width("FELDEX", 1.0);
    constexpr double BigStretch = 1.35;
    const double big_width = bold.width("FELDEX", BigSize);
    const double big_x = (320.0 - big_width) / 2.0 - 4.0;
    constexpr double BigBaseline = 128.0;
    // The lambda refers to the locals around it, so the lettering must be drawn before they go out
    // of scope. The top edge is worked out from the same size and stretch that text_path gets;
    // change them together.
    const Lettering feldex{[&](cairo_t* cr) { bold.text_path(cr, "FELDEX", BigSize, big_x, BigBaseline, BigStretch); },
                           BigBaseline - BigSize * 0.73 * BigStretch, BigBaseline};
    LetterStyle chrome;
    // The stops at 0.5 and 0.53 lie close together on purpose: near-white turns to dark brown
    // almost at once, giving a hard line between the blue upper half and the copper lower half.
    chrome.face = {{0.0, hex(0x1a2a78)},  {0.3, hex(0x6090e0)},  {0.5, hex(0xe8f4ff)},
                   {0.53, hex(0x2a1608)}, {0.62, hex(0x6a3a18)}, {0.85, hex(0xd89a58)},
                   {1.0, hex(0xfff0c8)}};
    chrome.horizon_wave = 2.5;
    chrome.outline = hex(0x000000);
    chrome.outline_width = 1.6;
    chrome.rim = hex(0x6a78c8);
    chrome.rim_width = 1.2;
    chrome.shadow = hex(0x000000);
    chrome.shadow_dx = 4;
    chrome.shadow_dy = 3;
    chrome.glow = hex(0x8040a0);
    chrome.glow_opacity = 0.55;
    chrome.glow_radius = 5;
    const Mask big = draw_lettering(image, feldex, chrome);

    constexpr double SmallSize = 34.0;
    const double small_width = plain.width("ZINKORA", SmallSize);
    const double small_x = (320.0 - small_width) / 2.0;
    constexpr double SmallBaseline = 50.0;
    const Lettering zinkora{[&](cairo_t* cr) { plain.text_path(cr, "ZINKORA", SmallSize, small_x, SmallBaseline, 1.05); },
                            SmallBaseline - SmallSize * 0.73 * 1.05, SmallBaseline};
    LetterStyle gold;
    gold.face = {{0.0, hex(0xfff4b0)}, {0.35, hex(0xf0b030)}, {0.6, hex(0xa05010)}, {0.8, hex(0xe09028)},
                 {1.0, hex(0x603008)}};
    gold.outline = hex(0x1a0800);
    gold.outline_width = 1.4;
    gold.shadow = hex(0x000000);
    gold.shadow_dx = 3;
    gold.shadow_dy = 3;
    gold.bevel_strength = 3.0;
    gold.bevel_radius = 1;
    draw_lettering(image, zinkora, gold);

    // the letters mirrored in the polished floor, fading with distance and rippled a little
    const Image upright = image;
    for (int y = Horizon + 1; y < std::min(image.height, Horizon + ReflectionDepth); ++y) {
        const int depth = y - Horizon;
        // The extra 4 skips the gap between the baseline at 128 and the horizon at 132. Row 133
        // thus copies row 127, and row 195 would copy row 65, so the small word, whose baseline is
        // at 50, is not reached.
        const int source_y = Horizon - depth - 4;
        if (source_y < 0) break;
        // Opacity falls in a straight line: about 0.49 at depth 1, 0.25 at depth 32 and under 0.01
        // at depth 63.
        const double fade = ReflectionOpacity * (1.0 - static_cast<double>(depth) / ReflectionDepth);
        for (int x = 0; x < image.width; ++x) {
            // The sine rounds to -1, 0 or 1, so a whole row slides by at most one pixel; the clamp
            // keeps the lookup inside the image at both sides.
            const int sx = std::clamp(x + static_cast<int>(std::lround(0.8 * std::sin(y * 0.55))), 0, image.width - 1);
            const double cover = big.at(sx, source_y);
            if (cover > 0) image.blend(x, y, upright.at(sx, source_y), cover * fade);
        }
    }

    sparkle(image, big_x + 46, BigBaseline - 58, 7, hex(0xffffff));
    sparkle(image, big_x + big_width - 26, BigBaseline - 2, 5, hex(0xfff0d0));
    sparkle(image, small_x + small_width - 10, SmallBaseline - 24, 4, hex(0xffffe0));

    Drawn drawn;
    drawn.image = std::move(image);
    return drawn;
}

}  // namespace tools
