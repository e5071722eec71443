// The sprite scene: a dusk landscape with a lake and a village, and the flying saucer that crosses it.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"

namespace tools {

namespace {

constexpr int Horizon = 128;
constexpr double SunX = 206, SunY = 117, SunR = 27;
constexpr double MoonX = 52, MoonY = 30, MoonR = 11;
constexpr int LakeTop = 150;
// The saucer's colours get palette entries of their own, at the top of the palette.
constexpr int SpriteEntriesFirst = 224;
constexpr int SpriteEntries = 32;

Rgb sky_at(double y) {
    return gradient({{0.0, hex(0x0a0a30)},
                     {0.3, hex(0x2a1858)},
                     {0.55, hex(0x6a2468)},
                     {0.72, hex(0xc0406a)},
                     {0.86, hex(0xf07848)},
                     {0.95, hex(0xffb050)},
                     {1.0, hex(0xffe090)}},
                    y / Horizon);
}

// Thin clouds lying across the low sky, lit pink from below by the sun.
double cloud_at(int x, int y) {
    const double band = std::exp(-std::pow((y - 82.0) / 18.0, 2.0)) + 0.7 * std::exp(-std::pow((y - 50.0) / 8.0, 2.0));
    const double n = fbm(x * 0.012, y * 0.11, 31, 5);
    return std::clamp((n - 0.52) * 4.0, 0.0, 1.0) * band;
}

// Ridged noise gives the far range sharp peaks; it dips where the sun goes down.
double far_ridge(int x) {
    const double n = fbm(x * 0.013, 0.5, 41, 5);
    const double ridged = 1.0 - std::abs(2.0 * n - 1.0);
    return 122.0 - 34.0 * ridged * ridged + 12.0 * std::exp(-std::pow((x - SunX) / 28.0, 2.0));
}
double mid_ridge(int x) { return 126.0 + 12.0 * fbm(x * 0.02, 3.5, 43, 4) - 9.0 * std::exp(-std::pow((x - 150.0) / 45.0, 2.0)); }
// The near ground: high at the two sides, low in the middle where the lake lies.
double near_ridge(int x) {
    const double valley = std::pow((x - 165.0) / 165.0, 2.0);
    return 176.0 - 52.0 * valley + 6.0 * fbm(x * 0.04, 7.5, 47, 3);
}

Rgb landscape(int x, int y) {
    Rgb c = sky_at(y);
    // clouds
    const double cl = cloud_at(x, y);
    if (cl > 0) {
        const Rgb lit = mix(hex(0xff90a0), hex(0x5a2a6a), std::clamp((90.0 - y) / 60.0, 0.0, 1.0));
        c = mix(c, lit, cl * 0.8);
    }
    // the sun, its lower half cut by the dusk haze into bars
    const double sd = std::hypot(x - SunX, (y - SunY) * PixelAspect);
    if (sd < SunR) {
        // rows of haze across the lower half, thicker towards the hills
        const int v = y - static_cast<int>(SunY) + 17;
        const bool cut = v == 0 || v == 5 || v == 6 || v == 10 || v == 11 || v == 12 || v >= 16;
        if (!cut) c = mix(hex(0xfff4b0), hex(0xff7030), std::clamp((y - (SunY - SunR / PixelAspect)) / (2 * SunR / PixelAspect), 0.0, 1.0));
    } else if (sd < SunR + 18) {
        c = mix(c, hex(0xffd080), 0.45 * std::pow(1.0 - (sd - SunR) / 18.0, 2.0));
    }
    // far mountains: hazy violet, a rim of sunlight on their crests
    const double fr = far_ridge(x);
    if (y >= fr) {
        const double depth = std::clamp((y - fr) / 30.0, 0.0, 1.0);
        c = mix(mix(hex(0x6a3060), hex(0x3a1c50), depth), sky_at(Horizon), 0.12);
        // slopes that fall away towards the sun catch its light; gullies run down the faces
        const double slope = far_ridge(x + 2) - far_ridge(x - 2);
        const double lit = std::clamp(slope * 0.35, -0.6, 1.0) * std::exp(-(y - fr) / 14.0);
        c = lit > 0 ? mix(c, hex(0xd06a70), lit * 0.6) : mix(c, hex(0x2a1840), -lit * 0.6);
        if (y - fr < 1.5) c = mix(c, hex(0xffb080), 0.6);
        c = mix(c, scaled(c, 0.8), std::clamp((fbm(x * 0.18, y * 0.035, 51, 3) - 0.45) * 2.5, 0.0, 1.0));
        // rock ribs running down the faces, lit on the sun's side, with shaded gullies between
        const double faces = fbm(x * 0.09 + (y - fr) * 0.06 * (x < SunX ? 1 : -1), (y - fr) * 0.05, 52, 4);
        const double rib = 1.0 - std::abs(2.0 * faces - 1.0);
        const double sunward = 0.5 + 0.5 * std::tanh((SunX - x) / 90.0 * (x < SunX ? 1 : -1) + 0.5);
        c = mix(c, hex(0xa85a78), 0.5 * rib * rib * rib * sunward * (1.0 - 0.5 * depth));
        c = mix(c, hex(0x24123a), 0.42 * (1.0 - rib) * (1.0 - rib) * (0.4 + 0.6 * depth));
        // the haze over the lake pales the range towards its foot
        c = mix(c, hex(0x8a4a7a), 0.4 * smoothstep(Horizon - 14.0, Horizon + 8.0, y));
    }
    // middle hills: darker, with fields in soft stripes that follow the slope, parted by
    // hedges, and the lake's mist rising round their foot
    const double mr = mid_ridge(x);
    if (y >= mr) {
        const double below = y - mr;
        const double shade = fbm(x * 0.05, y * 0.2, 53, 3);
        c = mix(hex(0x3a1c48), hex(0x24143a), shade);
        const double v = below * 1.1 + 2.5 * fbm(x * 0.03, 9.5, 54, 2);
        const int strip = static_cast<int>(v / 5.0);
        const double across = x + strip * 17.0 + 14.0 * fbm(x * 0.02, strip, 55, 2);
        const int field = static_cast<int>(across / 44.0);
        const double tone = hash01(field, strip, 56);
        c = mix(c, tone > 0.5 ? hex(0x4a2656) : hex(0x2a1640), 0.4 * std::abs(tone - 0.5) * 2.0);
        // a hedge of dark bushes along some of the strips' upper edges
        const double along = std::fmod(v, 5.0);
        if (below > 2.5 && along < 0.8 && hash01(strip, 3, 57) > 0.35 && hash01(x / 2, strip, 58) > 0.3)
            c = mix(c, hex(0x160a22), 0.6);
        // the low sun grazes the crest and the tops of the fields facing it
        c = mix(c, hex(0x8a3a58), 0.35 * std::exp(-below / 3.0) * std::clamp(1.0 - std::abs(x - SunX) / 120.0, 0.0, 1.0));
        c = mix(c, hex(0x6a3a70), 0.5 * smoothstep(LakeTop - 14.0, LakeTop + 0.5, y));
        if (below < 1.2) c = mix(c, hex(0xc06060), 0.5);
    }
    // the lake mirrors the sky, broken by ripples, with the sun's road across it
    if (y >= LakeTop) {
        const double mirror = Horizon - (y - LakeTop) * 2.2 - 4;
        const double ripple = std::sin(y * 1.7 + std::sin(x * 0.07) * 2.0) * 0.5 + 0.5;
        c = mix(sky_at(std::max(0.0, mirror)), hex(0x201040), 0.35 + 0.25 * ripple);
        const double road = std::exp(-std::pow((x - SunX) / (8.0 + (y - LakeTop) * 0.9), 2.0));
        if (ripple > 0.45) c = mix(c, hex(0xffc070), road * 0.85);
        if (y == LakeTop) c = mix(c, hex(0x100818), 0.6);
    }
    // near ground, dark and grassy, lit only on its crest
    const double nr = near_ridge(x);
    if (y >= nr) {
        const double grass = fbm(x * 0.07, y * 0.35, 61, 3);
        c = mix(hex(0x0c0a16), hex(0x2a1a34), std::clamp((grass - 0.3) * 1.6, 0.0, 1.0));
        // the foot path down from the jetty, pale in the last light
        const double path_x = 96.0 + (y - 160.0) * 0.9 + 10.0 * std::sin((y - 160.0) * 0.09);
        const double half = 2.0 + (y - 160.0) * 0.22;
        if (y > 163 && std::abs(x - path_x) < half) c = mix(c, hex(0x5a3a4a), 0.75 - 0.3 * std::abs(x - path_x) / half);
        if (y - nr < 1.0) c = mix(c, hex(0x8a4050), 0.7);
    }
    return c;
}

void draw_moon(Image& image) {
    const Mask disc = draw_mask(image.width, image.height, [](cairo_t* cr) {
        round_path(cr, MoonX, MoonY, MoonR);
        cairo_fill(cr);
    });
    const Mask bite = disc.shifted(5, -2);
    paint(image, disc.minus(bite), [](int x, int y) {
        const double n = fbm(x * 0.4, y * 0.4, 71, 3);
        return mix(hex(0xfff6d8), hex(0xd8c8a0), n);
    });
    paint(image, disc.blurred(4).minus(disc), hex(0xfff0c0), 0.25);
}

// A fir: layered drooping tiers on a thin trunk.
void fir_path(cairo_t* cr, double x, double base, double height) {
    const double width = height * 0.42;
    constexpr int Tiers = 5;
    for (int t = 0; t < Tiers; ++t) {
        const double top = base - height + t * height / (Tiers + 1.0);
        const double bottom = top + height / 2.6;
        const double w = width * (0.35 + 0.65 * (t + 1.0) / Tiers) / 2.0;
        cairo_move_to(cr, x, top);
        cairo_curve_to(cr, x + w * 0.3, bottom - height * 0.1, x + w * 0.8, bottom - 1, x + w, bottom);
        cairo_line_to(cr, x - w, bottom);
        cairo_curve_to(cr, x - w * 0.8, bottom - 1, x - w * 0.3, bottom - height * 0.1, x, top);
        cairo_close_path(cr);
    }
    cairo_rectangle(cr, x - 0.8, base - height * 0.2, 1.6, height * 0.2);
}

void draw_firs(Image& image) {
    struct Fir {
        double x, height;
    };
    constexpr std::array<Fir, 14> Firs{{{6, 62},   {19, 48},  {31, 70},  {44, 40}, {57, 52},  {70, 34},  {84, 26},
                                        {238, 30}, {252, 44}, {264, 58}, {277, 40}, {290, 66}, {303, 50}, {315, 72}}};
    const Mask trees = draw_mask(image.width, image.height, [&](cairo_t* cr) {
        for (const Fir& f : Firs) fir_path(cr, f.x, near_ridge(static_cast<int>(f.x)) + 3, f.height);
        cairo_fill(cr);
    });
    paint(image, trees, hex(0x06060c));
    // sunlight catches the edges that face the sun
    const Mask edge = trees.minus(trees.shifted(-1, 0));
    paint(image, edge, [](int x, int) { return x < SunX ? hex(0x6a3048) : hex(0x301828); }, 0.8);
}

// A hill village: house fronts with a church, windows lit.
void draw_village(Image& image) {
    struct House {
        double x, w, h, roof;
    };
    constexpr std::array<House, 7> Houses{{{118, 9, 6, 4}, {129, 7, 5, 4}, {138, 10, 7, 5}, {151, 8, 5, 4},
                                           {162, 11, 6, 5}, {175, 7, 5, 3}, {184, 9, 6, 4}}};
    const Mask shapes = draw_mask(image.width, image.height, [&](cairo_t* cr) {
        for (const House& h : Houses) {
            const double ground = mid_ridge(static_cast<int>(h.x + h.w / 2)) + 3;
            cairo_move_to(cr, h.x, ground);
            cairo_line_to(cr, h.x, ground - h.h);
            cairo_line_to(cr, h.x + h.w / 2, ground - h.h - h.roof);
            cairo_line_to(cr, h.x + h.w, ground - h.h);
            cairo_line_to(cr, h.x + h.w, ground);
            cairo_close_path(cr);
        }
        // the church with its spire
        const double g = mid_ridge(148) + 3;
        cairo_rectangle(cr, 146, g - 16, 6, 16);
        cairo_move_to(cr, 145, g - 16);
        cairo_line_to(cr, 149, g - 29);
        cairo_line_to(cr, 153, g - 16);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, shapes, hex(0x140a1c));
    for (std::size_t i = 0; i < Houses.size(); ++i) {
        const House& h = Houses[i];
        const int ground = static_cast<int>(mid_ridge(static_cast<int>(h.x + h.w / 2)) + 3);
        if (i % 3 != 1) image.blend(static_cast<int>(h.x + 2), ground - 3, hex(0xffd060), 1.0);
        if (i % 2 == 0) image.blend(static_cast<int>(h.x + h.w - 3), ground - 3, hex(0xffb040), 1.0);
    }
    const int g = static_cast<int>(mid_ridge(148) + 3);
    image.blend(148, g - 10, hex(0xffe080), 1.0);
    image.blend(149, g - 10, hex(0xffe080), 1.0);
}

// A wooden jetty reaching from the left shore into the lake, and reeds along the water.
void draw_shore(Image& image) {
    constexpr double DeckY = 163, DeckLeft = 78, DeckRight = 128;
    const Mask posts = draw_mask(image.width, image.height, [](cairo_t* cr) {
        for (double x = DeckLeft + 6; x < DeckRight; x += 12) cairo_rectangle(cr, x, DeckY, 2, 6);
        cairo_fill(cr);
    });
    const Mask deck = draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_rectangle(cr, DeckLeft, DeckY - 2, DeckRight - DeckLeft, 2.4);
        cairo_fill(cr);
    });
    // the jetty's dark twin in the water first, then the jetty
    paint(image, deck.united(posts).shifted(0, 9).times(draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_rectangle(cr, 0, LakeTop, 320, 50);
        cairo_fill(cr);
    })), hex(0x140a20), 0.55);
    paint(image, posts, hex(0x1a0e10));
    paint(image, deck, [](int x, int y) { return y <= DeckY - 2 ? hex(0xa05a40) : mix(hex(0x4a2418), hex(0x2a1410), hash01(x / 4, 0, 81)); });
    const Mask reeds = draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_set_line_width(cr, 0.9);
        for (int i = 0; i < 34; ++i) {
            const bool left = i < 14;
            const double x = left ? 128 + i * 2.3 + 3 * hash01(i, 0, 83) : 206 + (i - 14) * 1.9 + 3 * hash01(i, 0, 83);
            const double base = near_ridge(static_cast<int>(x)) + 1;
            const double h = 6 + 9 * hash01(i, 1, 83);
            const double lean = (hash01(i, 2, 83) - 0.5) * 5;
            cairo_move_to(cr, x, base);
            cairo_curve_to(cr, x, base - h * 0.5, x + lean * 0.5, base - h * 0.8, x + lean, base - h);
            cairo_stroke(cr);
            if (hash01(i, 3, 83) < 0.35) {
                ellipse_path(cr, x + lean * 0.9, base - h + 1.5, 0.9, 2.0);
                cairo_fill(cr);
            }
        }
    });
    paint(image, reeds, hex(0x0a0810));
    // fireflies over the dark meadow
    for (int i = 0; i < 18; ++i) {
        const int x = 140 + static_cast<int>(hash01(i, 5, 85) * 170);
        const int y = 172 + static_cast<int>(hash01(i, 6, 85) * 24);
        if (y < near_ridge(x) + 3) continue;
        image.blend(x, y, hex(0xe0ff80), 0.9);
        image.blend(x + 1, y, hex(0x80a040), 0.4);
    }
}

// The saucer, drawn at its place in the sheet: hull, dome, lamps, and a dark outline that
// keeps it readable against the bright sky and the dark hills alike.
Image draw_saucer(Mask& solid) {
    Image sprite(320, 200, {0, 0, 0});
    constexpr double Cx = 39.5, Cy = 27.0;
    const Mask hull = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, Cx, Cy, 37.5, 9.5);
        cairo_fill(cr);
    });
    const Mask skirt = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, Cx, Cy + 5.5, 22, 6.5);
        cairo_fill(cr);
    });
    const Mask dome = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, Cx - 17, Cy - 3);
        cairo_curve_to(cr, Cx - 17, Cy - 27, Cx + 17, Cy - 27, Cx + 17, Cy - 3);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask body = hull.united(skirt).united(dome);
    solid = body.blurred(1).hardened(0.2);

    paint(sprite, solid, hex(0x0a0a12));
    paint(sprite, skirt, [](int x, int y) {
        const double t = std::clamp((x - (Cx - 22)) / 44.0, 0.0, 1.0);
        return mix(gradient({{0.0, hex(0x404858)}, {0.35, hex(0x9098a8)}, {1.0, hex(0x282c38)}}, t), hex(0x101018),
                   std::clamp((y - Cy - 4) / 8.0, 0.0, 0.6));
    });
    paint(sprite, hull, [](int x, int y) {
        const double t = (y - (Cy - 9.5)) / 19.0;
        Rgb c = gradient({{0.0, hex(0xf0f4ff)}, {0.35, hex(0xa8b0c0)}, {0.5, hex(0xe8ecf8)}, {0.58, hex(0x606878)},
                          {1.0, hex(0x20242e)}},
                         t);
        // a brushed sheen across the rim
        const double across = (x - Cx) / 37.5;
        return mix(c, hex(0x303644), std::clamp(across * 0.5, 0.0, 0.5));
    });
    // a seam along the rim
    for (int x = 4; x < 76; ++x) sprite.blend(x, static_cast<int>(Cy + 1), hex(0x202430), 0.8);
    paint(sprite, dome, [](int x, int y) {
        const double dx = (x - (Cx - 6)) / 14.0, dy = (y - (Cy - 16)) / 9.0;
        const double glint = std::exp(-(dx * dx + dy * dy) * 2.5);
        return mix(gradient({{0.0, hex(0x70f0ff)}, {0.6, hex(0x2088c0)}, {1.0, hex(0x0a2848)}}, (y - (Cy - 21)) / 18.0),
                   hex(0xffffff), glint);
    });
    // a pilot's silhouette behind the glass
    const Mask pilot = draw_mask(320, 200, [](cairo_t* cr) {
        round_path(cr, Cx + 3, Cy - 11, 3.6);
        cairo_fill(cr);
        ellipse_path(cr, Cx + 3, Cy - 4, 6.5, 4);
        cairo_fill(cr);
    });
    paint(sprite, pilot.times(dome), hex(0x0c3040), 0.9);
    // lamps round the rim, warm and cool in turn
    constexpr std::array<Rgb, 3> Lamps{hex(0xff4030), hex(0xffe040), hex(0x40ff80)};
    for (int i = 0; i < 7; ++i) {
        const double x = Cx - 30 + i * 10.0;
        const int lx = static_cast<int>(std::lround(x));
        const int ly = static_cast<int>(Cy + 4);
        const Rgb lamp = Lamps[static_cast<std::size_t>(i % 3)];
        sprite.blend(lx, ly, lamp, 1.0);
        sprite.blend(lx + 1, ly, lamp, 1.0);
        sprite.blend(lx, ly - 1, mix(lamp, hex(0xffffff), 0.6), 1.0);
        sprite.blend(lx + 1, ly - 1, lamp, 0.7);
    }
    // the glow under the skirt
    for (int x = 28; x < 52; ++x) {
        const double w = 1.0 - std::abs(x - Cx) / 12.0;
        sprite.blend(x, static_cast<int>(Cy + 11), hex(0x80ffff), std::clamp(w, 0.0, 1.0));
    }
    return sprite;
}

}  // namespace

SpriteScene draw_sprite_scene(double dither) {
    // The saucer first: its colours take the palette entries the landscape leaves free.
    Mask solid;
    const Image saucer = draw_saucer(solid);
    QuantiseOptions sprite_options;
    for (int i = 0; i < 256; ++i)
        if (i < SpriteEntriesFirst || i >= SpriteEntriesFirst + SpriteEntries) sprite_options.reserved.push_back(i);
    Image saucer_only(SpriteWidth, SpriteHeight);
    for (int y = 0; y < SpriteHeight; ++y)
        for (int x = 0; x < SpriteWidth; ++x) saucer_only.at(x, y) = solid.at(x, y) > 0 ? saucer.at(x, y) : hex(0x0a0a12);
    const IndexedPicture saucer_colours = quantise(saucer_only.to_picture(), sprite_options);

    Image land;
    fill(land, landscape);
    scatter_stars(land, 140, 73, [](int x, int y) { return y < 60 - x / 12 && hash01(x, y, 75) < 0.9; });
    draw_moon(land);
    draw_village(land);
    draw_shore(land);
    draw_firs(land);

    QuantiseOptions land_options;
    land_options.dither = dither;
    for (int i = SpriteEntriesFirst; i < SpriteEntriesFirst + SpriteEntries; ++i) land_options.reserved.push_back(i);
    SpriteScene scene;
    scene.background = quantise(land.to_picture(), land_options);
    for (int i = SpriteEntriesFirst; i < SpriteEntriesFirst + SpriteEntries; ++i)
        for (int c = 0; c < 3; ++c)
            scene.background.palette[static_cast<std::size_t>(i * 3 + c)] = saucer_colours.palette[static_cast<std::size_t>(i * 3 + c)];

    // The sheet: the saucer in the background's colours, all else see-through.
    QuantiseOptions sheet_options;
    sheet_options.reserved = {SpriteSeeThrough};
    IndexedPicture sheet = map_to_palette(saucer.to_picture(), scene.background.palette, sheet_options);
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) {
            const bool opaque = x < SpriteWidth && y < SpriteHeight && solid.at(x, y) > 0;
            if (!opaque) sheet.pixels[static_cast<std::size_t>(y * sheet.width + x)] = SpriteSeeThrough;
        }
    scene.sheet = std::move(sheet);
    return scene;
}

}  // namespace tools
