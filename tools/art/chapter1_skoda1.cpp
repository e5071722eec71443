// The drops scene's picture: a little old rear-engined saloon in side view, cut out over the rain.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"

namespace tools {

namespace {

// The rain-night colour behind the car and the drops that stream across it.
constexpr std::array<int, 3> BackgroundLevels{6, 8, 13};
constexpr std::array<int, 3> DropLevels{46, 52, 62};
// Where the ivory of the roof and its pillars meets the red: x 92 to 216, above the belt.
constexpr int RoofLeft = 92, RoofRight = 216;

constexpr double Ground = 140;
constexpr double RearWheelX = 82, FrontWheelX = 232, WheelR = 21;
constexpr double Belt = 93;  // the line under the windows
constexpr float EdgeCoverage = 0.2f;

void body_path(cairo_t* cr) {
    cairo_move_to(cr, 30, 130);
    cairo_curve_to(cr, 22, 128, 20, 112, 24, 102);   // the rounded tail
    cairo_curve_to(cr, 28, 94, 50, 90, 78, 89);      // engine lid
    cairo_curve_to(cr, 92, 72, 100, 60, 114, 56);    // rear window slope
    cairo_curve_to(cr, 140, 53, 170, 53, 190, 56);   // roof
    cairo_curve_to(cr, 200, 64, 210, 80, 222, 91);   // windscreen
    cairo_curve_to(cr, 250, 94, 280, 96, 294, 102);  // short bonnet
    cairo_curve_to(cr, 302, 106, 304, 118, 300, 130);  // the nose
    cairo_close_path(cr);
}

void wheel_arch_path(cairo_t* cr, double x) {
    ellipse_path(cr, x, Ground - WheelR / PixelAspect, WheelR + 5, (WheelR + 5) / PixelAspect);
}

void windows_path(cairo_t* cr) {
    // front door glass, up to the windscreen pillar
    cairo_move_to(cr, 156, Belt - 1);
    cairo_line_to(cr, 156, 62);
    cairo_curve_to(cr, 172, 61, 182, 61, 188, 63);
    cairo_curve_to(cr, 196, 72, 203, 82, 211, Belt - 1);
    cairo_close_path(cr);
    // rear side glass, down to the rear pillar
    cairo_move_to(cr, 150, Belt - 1);
    cairo_line_to(cr, 150, 62);
    cairo_curve_to(cr, 138, 60, 126, 61, 117, 63);
    cairo_curve_to(cr, 108, 71, 102, 80, 96, Belt - 1);
    cairo_close_path(cr);
}

Rgb paint_at(int x, int y) {
    // the ivory roof and pillars of the two-tone finish
    if (y < Belt - 0.5 && x > RoofLeft && x < RoofRight) {
        const Rgb roof = gradient({{0.0, hex(0xfffaf0)}, {0.4, hex(0xe0d8c4)}, {1.0, hex(0x9a9078)}}, (y - 53.0) / (Belt - 53.0));
        return mix(roof, scaled(roof, 0.85), std::clamp((x - 150.0) / 200.0, 0.0, 0.4));
    }
    // red enamel: a pale band of sky above the waist, the street's dark below it
    const double t = (y - Belt) / (132.0 - Belt);
    Rgb c = gradient({{0.0, hex(0xe85040)},
                      {0.15, hex(0xb01c10)},
                      {0.32, hex(0x7a0c06)},
                      {0.38, hex(0xffa088)},
                      {0.44, hex(0xd03020)},
                      {0.6, hex(0x901810)},
                      {0.8, hex(0x4a0604)},
                      {1.0, hex(0x1a0202)}},
                     t);
    // a slow sheen along the body's length
    const double sheen = 0.5 + 0.5 * std::sin(x * 0.02 + 1.3);
    return mix(c, scaled(c, 1.25), sheen * 0.3);
}

// The street the car stands in, in colours of its own: colour 2 is the night the drops run
// over, so the street is no box behind the car but a few things in front of that night. Each
// step of the slide writes every pixel of its strip that is not colour 2, and the further
// right a pixel is, the more steps write it: the scenery stands behind the car's tail, where
// it costs least, so that the car still comes in whole before the scene ends.
constexpr double StreetLeft = 14, StreetRight = 296;  // short of the nose: the car leads the slide
constexpr double RoadFar = 127;                        // the blocks' foot, hidden behind the car
constexpr double LampX = 40, LampTop = 16;
constexpr double SkylineRight = 64;

// Where the wet tarmac has gathered into water that mirrors the sky.
double wetness(double noise) { return std::clamp((noise - 0.45) / 0.2, 0.0, 1.0); }

// How much the ground covers a column: it thins out at its two ends into the night, in the
// ordered pattern, instead of stopping at an edge.
double street_cover(double x) {
    const auto ramp = [](double a, double b, double v) {
        const double t = std::clamp((v - a) / (b - a), 0.0, 1.0);
        return t * t * (3 - 2 * t);
    };
    return ramp(StreetLeft, StreetLeft + 34, x) * ramp(StreetRight, StreetRight - 34, x);
}

double ordered_threshold(int x, int y) {
    static constexpr int Bayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return (Bayer4[y & 3][x & 3] + 0.5) / 16.0;
}

// Blocks of flats behind the tail, darker than the sky, a few windows still lit; the lamp post
// in front of them; the car's shadow and a puddle under the lamp. `covered` marks the pixels
// the street takes from the night.
void paint_street(Image& image, std::vector<std::uint8_t>& covered, Rgb night) {
    Image street(320, 200);
    Mask cover(320, 200);
    // blocks of varied height, their tops flat, now and then a chimney stack
    const Mask blocks = draw_mask(320, 200, [](cairo_t* cr) {
        double x = StreetLeft;
        for (int i = 0; x < SkylineRight; ++i) {
            const double w = 16 + 22 * hash01(i, 1, 71);
            const double top = 72 + 20 * hash01(i, 2, 71);
            cairo_rectangle(cr, x, top, w + 0.5, RoadFar + 1 - top);
            if (hash01(i, 3, 71) > 0.7) cairo_rectangle(cr, x + w * 0.3, top - 6, 3, 6);  // a chimney stack
            x += w;
        }
        cairo_fill(cr);
    }).hardened();
    const Mask windows = draw_mask(320, 200, [&](cairo_t* cr) {
        for (int y = 66; y < 122; y += 5)
            for (int x = static_cast<int>(StreetLeft); x < StreetRight; x += 4)
                if (hash01(x, y, 72) > 0.7) cairo_rectangle(cr, x, y, 2, 2);
        cairo_fill(cr);
    }).times(blocks.shifted(0, 2)).hardened();
    paint(street, blocks, [](int x, int y) {
        // nearer the ground the blocks stand in the haze of the street lights
        const double haze = std::clamp((y - 80.0) / (RoadFar - 80.0), 0.0, 1.0);
        return mix(hex(0x0a0c16), hex(0x1c2030), haze * haze + 0.06 * hash01(x / 3, 0, 73));
    });
    paint(street, windows, [](int x, int y) { return hash01(x, y, 74) > 0.35 ? hex(0x6a5424) : hex(0x2c3848); });
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (blocks.at(x, y) > 0.5f) cover.ref(x, y) = static_cast<float>(std::clamp((SkylineRight - x) / 4.0, 0.0, 1.0));

    // the lamp post behind the tail, its lamp over the car and the small glow round it
    const Mask post = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, LampX - 1, LampTop + 3, 2, RoadFar - LampTop - 2);
        cairo_move_to(cr, LampX, LampTop + 4);
        cairo_curve_to(cr, LampX + 2, LampTop - 2, LampX + 8, LampTop - 2, LampX + 12, LampTop + 1);
        cairo_line_to(cr, LampX + 12, LampTop + 3);
        cairo_curve_to(cr, LampX + 8, LampTop, LampX + 3, LampTop, LampX + 1, LampTop + 5);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const double glow_x = LampX + 11, glow_y = LampTop + 4;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x) {
            const double d = std::hypot(x - glow_x, (y - glow_y) * PixelAspect);
            if (d > 11) continue;
            const double g = 1 - d / 11;
            street.at(x, y) = mix(street.at(x, y), hex(0x6a6450), g * g);
            cover.ref(x, y) = static_cast<float>(std::max<double>(cover.at(x, y), std::min(1.0, 1.6 * g)));
        }
    paint(street, post, hex(0x05060a));
    paint(street, draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, LampX + 11, LampTop + 3.5, 3, 1.6);
        cairo_fill(cr);
    }), hex(0xfff0c0));
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (post.at(x, y) > 0.5f) cover.ref(x, y) = 1;

    // The ground: the car's thin shadow on the wet tarmac, darkest under the wheels, and under
    // the lamp a puddle with the lamp's broken streak in it. A whole road under the car would
    // hold the slide back so far that the car were not whole on the screen when the scene ends:
    // the rest of the road below is only its edges and what the lamp lights.
    const Mask shadow = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, 163, Ground, 134, 1.0);
        cairo_fill(cr);
    });
    const Mask contact = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, RearWheelX, Ground + 0.5, WheelR + 2, 1.8);
        ellipse_path(cr, FrontWheelX, Ground + 0.5, WheelR + 2, 1.8);
        cairo_fill(cr);
    });
    const Mask puddle = draw_mask(320, 200, [&](cairo_t* cr) {
        ellipse_path(cr, glow_x + 2, 145, 30, 3.6);
        cairo_fill(cr);
    });
    for (int y = static_cast<int>(Ground) - 8; y < 150; ++y)
        for (int x = 0; x < 320; ++x) {
            const double wet = fbm(x / 9.0, y / 1.5, 75, 3);
            const double streak = std::exp(-std::pow((x - glow_x) / 2.0, 2)) * (0.5 + 0.5 * std::sin(y * 1.9 + wet * 5));
            const Rgb water = mix(mix(hex(0x1a1e2a), hex(0x3a4254), wetness(wet)), hex(0xd0c090), std::clamp(streak, 0.0, 1.0));
            const double p = puddle.at(x, y), sh = std::max(shadow.at(x, y), contact.at(x, y));
            if (p <= 0 && sh <= 0) continue;
            street.at(x, y) = sh > 0 ? mix(hex(0x0c0e16), hex(0x020203), contact.at(x, y)) : water;
            cover.ref(x, y) = static_cast<float>(std::max(std::min(1.0, 1.3 * p), static_cast<double>(std::max(shadow.at(x, y) > 0.3f ? 1.0f : 0.0f, contact.at(x, y)))) * street_cover(x));
        }

    // The road. Its far kerb runs the whole width at the blocks' foot, but the car hides all
    // of it except beside the tail and ahead of the nose, so it costs the slide next to
    // nothing. The tarmac in front shows only where the lamp lights it: a pool round the post's
    // foot that reaches under the tail and dies out in the ordered pattern long before the
    // front wheel, where every pixel would cost the most steps.
    for (int x = 0; x < 320; ++x) {
        const double near_lamp = std::exp(-std::abs(x - LampX) / 60.0);
        const Rgb stone = mix(hex(0x1e2230), hex(0x5a5a58), near_lamp);
        // its top catches the light, its face falls away into the gutter; one row lower and it
        // would show under the car from wheel to wheel
        street.at(x, static_cast<int>(RoadFar) + 1) = stone;
        street.at(x, static_cast<int>(RoadFar) + 2) = scaled(stone, 0.45);
        cover.ref(x, static_cast<int>(RoadFar) + 1) = cover.ref(x, static_cast<int>(RoadFar) + 2) = 1;
    }
    // The near edge of the road, at the picture's foot, lit as far as the lamp reaches: it
    // fades out before the nose rather than pay for the columns every step writes.
    for (int x = 1; x < 320; ++x) {
        const double reach = std::exp(-std::abs(x - LampX) / 110.0);
        if (reach < 0.12) continue;
        street.at(x, 149) = mix(night, hex(0x4e4c4a), reach);
        cover.ref(x, 149) = 1;
    }
    for (int y = static_cast<int>(RoadFar) + 3; y < 149; ++y)
        for (int x = 0; x < 320; ++x) {
            if (cover.at(x, y) >= 1.0f || shadow.at(x, y) > 0.3f || contact.at(x, y) > 0) continue;
            const double d = std::hypot((x - LampX) / 1.6, (y - RoadFar) * 2.2);
            const double light = std::exp(-d / 22.0);
            if (light < 0.14) continue;
            const double wet = fbm(x / 7.0, y / 1.2, 76, 3);
            // it fades out in its colour, into the night's at its rim: a pool dithered away
            // would cost more, each lone pixel written with the see-through one at its left
            const double lit = (light - 0.14) / 0.86 * (0.6 + 0.7 * wet);
            street.at(x, y) = mix(night, hex(0x807868), std::clamp(lit, 0.0, 1.0));
            cover.ref(x, y) = 1;
        }

    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (cover.at(x, y) > ordered_threshold(x, y)) {
                image.at(x, y) = street.at(x, y);
                covered[static_cast<std::size_t>(y * 320 + x)] = 1;
            }
}

}  // namespace

std::array<RoleEntry, 2> drops_entries() {
    return {{{DropsBackground, BackgroundLevels, true}, {DropsColour, DropLevels, false}}};
}

Drawn draw_drops_picture() {
    Palette6 fixed{};
    set_entry(fixed, DropsBackground, BackgroundLevels[0], BackgroundLevels[1], BackgroundLevels[2]);
    const Rgb night = entry_colour(fixed, DropsBackground);

    Drawn drawn;
    Image& image = drawn.image;
    image = Image(320, 200, night);
    std::vector<std::uint8_t> street(static_cast<std::size_t>(image.width * image.height), 0);
    paint_street(image, street, night);
    const Mask arches = draw_mask(320, 200, [](cairo_t* cr) {
        wheel_arch_path(cr, RearWheelX);
        wheel_arch_path(cr, FrontWheelX);
        cairo_fill(cr);
    });
    const Mask body = draw_mask(320, 200, [](cairo_t* cr) {
        body_path(cr);
        cairo_fill(cr);
    }).minus(arches);
    const Mask windows = draw_mask(320, 200, [](cairo_t* cr) {
        windows_path(cr);
        cairo_fill(cr);
    });
    const Mask tyres = draw_mask(320, 200, [](cairo_t* cr) {
        round_path(cr, RearWheelX, Ground - WheelR / PixelAspect, WheelR);
        round_path(cr, FrontWheelX, Ground - WheelR / PixelAspect, WheelR);
        cairo_fill(cr);
    });

    // the dark underside and the inside of the arches
    paint(image, draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, 40, 118, 250, 16);
        cairo_fill(cr);
    }).united(arches.times(draw_mask(320, 200, [](cairo_t* cr) {
        body_path(cr);
        cairo_fill(cr);
    }))), hex(0x080406));

    const Mask shell = body.minus(windows);
    paint(image, shell, paint_at);
    emboss(image, shell, 4, 2.6, hex(0xffd8c8), hex(0x100000));

    // panel gaps of the doors and the engine lid
    const Mask gaps = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 0.8);
        cairo_move_to(cr, 153, 60);
        cairo_line_to(cr, 153, 126);
        cairo_move_to(cr, 214, 93);
        cairo_curve_to(cr, 216, 105, 214, 118, 212, 126);
        cairo_move_to(cr, 94, 93);
        cairo_curve_to(cr, 98, 105, 100, 116, 102, 126);
        cairo_move_to(cr, 34, 96);
        cairo_curve_to(cr, 50, 93, 66, 92, 78, 92);
        cairo_stroke(cr);
    });
    paint(image, gaps.times(shell), hex(0x200000), 0.85);

    // chrome: a strip along the flank, the window frames, handles, bumpers
    auto chrome = [](int, int y) {
        return gradient({{0.0, hex(0xffffff)}, {0.45, hex(0x8890a0)}, {0.55, hex(0x303440)}, {1.0, hex(0xc8d0e0)}},
                        std::fmod(y, 4.0) / 4.0);
    };
    const Mask trim = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, 30, 108);
        cairo_curve_to(cr, 120, 106, 220, 106, 298, 110);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.3);
        windows_path(cr);
        cairo_stroke(cr);
        cairo_rectangle(cr, 139, 97, 8, 2);
        cairo_rectangle(cr, 198, 97, 8, 2);
        cairo_fill(cr);
    }).times(body);
    paint(image, trim, chrome);
    const Mask bumpers = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, 16, 116);
        cairo_curve_to(cr, 14, 124, 20, 126, 42, 125);
        cairo_line_to(cr, 42, 120);
        cairo_line_to(cr, 20, 120);
        cairo_close_path(cr);
        cairo_move_to(cr, 306, 116);
        cairo_curve_to(cr, 308, 124, 302, 126, 280, 125);
        cairo_line_to(cr, 280, 120);
        cairo_line_to(cr, 302, 120);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, bumpers, [](int, int y) {
        return gradient({{0.0, hex(0xffffff)}, {0.35, hex(0xb0b8c8)}, {0.6, hex(0x404858)}, {1.0, hex(0x9098a8)}}, (y - 116.0) / 10.0);
    });
    // lamps: the round headlamp at the nose, the tail lamp, an indicator
    const Mask headlamp = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, 298, 107, 5, 6);
        cairo_fill(cr);
    });
    paint(image, headlamp, [](int x, int y) {
        const double d = std::hypot(x - 296.0, (y - 105.0) * 0.8);
        return mix(hex(0xffffe8), hex(0x8a9098), std::clamp(d / 6.0, 0.0, 1.0));
    });
    const Mask tail = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, 22, 100, 5, 9);
        cairo_fill(cr);
    });
    paint(image, tail, [](int, int y) { return y < 104 ? hex(0xff6030) : hex(0xc01008); });
    image.blend(289, 114, hex(0xffa020), 1.0);
    image.blend(290, 114, hex(0xffa020), 1.0);

    // what shows through the glass: seat backs and the wheel; the rest stays see-through
    const Mask inside = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, 170, Belt);
        cairo_curve_to(cr, 168, 80, 170, 72, 176, 70);
        cairo_curve_to(cr, 182, 70, 184, 76, 184, Belt);
        cairo_close_path(cr);
        cairo_move_to(cr, 112, Belt);
        cairo_curve_to(cr, 112, 82, 116, 76, 122, 75);
        cairo_curve_to(cr, 128, 76, 130, 82, 130, Belt);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_save(cr);
        cairo_translate(cr, 196, 84);
        cairo_rotate(cr, 0.35);
        cairo_scale(cr, 3.5, 8);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        cairo_stroke(cr);
    }).times(windows);
    paint(image, inside, [](int x, int y) { return mix(hex(0x201a1e), hex(0x3a3034), std::clamp((x % 60) / 60.0 + (Belt - y) / 40.0, 0.0, 1.0)); });

    // wheels: black tyres, ribbed sidewalls, domed chrome hubcaps
    paint(image, tyres, [](int x, int y) {
        const double cx = x < 160 ? RearWheelX : FrontWheelX, cy = Ground - WheelR / PixelAspect;
        const double r = std::hypot(x - cx, (y - cy) * PixelAspect);
        return r > WheelR - 2 ? hex(0x101014) : hex(0x1c1c22);
    });
    for (double wx : {RearWheelX, FrontWheelX}) {
        const double cy = Ground - WheelR / PixelAspect;
        const Mask hub = draw_mask(320, 200, [&](cairo_t* cr) {
            round_path(cr, wx, cy, 12.5);
            cairo_fill(cr);
        });
        paint(image, hub, [&](int x, int y) {
            const double dx = (x - wx) / 12.5, dy = (y - cy) * PixelAspect / 12.5;
            const double r = std::hypot(dx, dy);
            const double light = std::clamp(0.55 - 0.6 * dx - 0.7 * dy, 0.0, 1.0);
            Rgb c = mix(hex(0x383c48), hex(0xf0f4ff), light);
            if (r > 0.78 && r < 0.92) c = scaled(c, 0.55);  // the rim's groove
            if (r < 0.22) c = mix(hex(0x902018), hex(0xff7060), light);  // the maker's red badge
            return c;
        });
        const Mask lugs = draw_mask(320, 200, [&](cairo_t* cr) {
            for (int k = 0; k < 4; ++k) {
                const double a = k * M_PI / 2 + 0.4;
                round_path(cr, wx + 6.5 * std::cos(a), cy + 6.5 * std::sin(a) / PixelAspect, 1.3);
            }
            cairo_fill(cr);
        });
        paint(image, lugs, hex(0x202430));
    }

    // the engine breathes through slots behind the rear side glass; a mirror on the door
    const Mask vents = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.0);
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, 80 + i * 3.5, 104);
            cairo_line_to(cr, 84 + i * 3.5, 96);
        }
        cairo_stroke(cr);
    });
    paint(image, vents.times(shell), hex(0x180000), 0.9);
    const Mask mirror = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, 209, 88, 1.5, 4);
        ellipse_path(cr, 212, 87, 4, 2.2);
        cairo_fill(cr);
    });
    paint(image, mirror, [](int, int y) { return y < 87 ? hex(0xf0f4ff) : hex(0x606878); });

    // the black rubber that seats the glass: a soft dark line between the ivory and the night,
    // where the bare edge stepped from one to the other in stairs
    const Mask seal = draw_mask(320, 200, [](cairo_t* cr) {
        windows_path(cr);
        cairo_set_line_width(cr, 1.3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
    paint(image, seal, hex(0x2a2622), 0.9);
    // the roof's crown turns away from the light at its edge, so it meets the sky in a shade
    const Mask crown = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, 92, 76);
        cairo_curve_to(cr, 100, 62, 104, 58, 114, 56);
        cairo_curve_to(cr, 140, 53, 170, 53, 190, 56);
        cairo_curve_to(cr, 196, 61, 201, 67, 206, 73);
        cairo_stroke(cr);
    }).times(body);
    paint(image, crown, hex(0xb8ae98), 0.6);

    // the rain gutter along the roof edge
    const Mask gutter = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 0.9);
        cairo_move_to(cr, 112, 60);
        cairo_curve_to(cr, 140, 57, 170, 57, 190, 60);
        cairo_stroke(cr);
    });
    paint(image, gutter, hex(0x8a8470), 0.8);
    // water running down the doors in thin streaks
    for (int i = 0; i < 26; ++i) {
        const int x = 40 + static_cast<int>(hash01(i, 7, 95) * 250);
        const int top = static_cast<int>(Belt) + 2 + static_cast<int>(hash01(i, 8, 95) * 8);
        const int length = 4 + static_cast<int>(hash01(i, 9, 95) * 14);
        for (int y = top; y < top + length; ++y)
            if (shell.at(x, y) >= 1.0f && trim.at(x, y) == 0.0f)
                image.blend(x, y, hex(0xffb0a0), 0.2 * (1.0 - static_cast<double>(y - top) / length));
    }

    // rain beading on the roof, the bonnet and the engine lid
    for (int i = 0; i < 90; ++i) {
        const int x = 24 + static_cast<int>(hash01(i, 1, 93) * 280);
        const int y = 54 + static_cast<int>(hash01(i, 2, 93) * 50);
        if (shell.at(x, y) < 1.0f || shell.at(x, y - 3) > 0.0f) continue;  // only near the top surfaces
        image.blend(x, y + 1, hex(0xffe0d8), 0.8);
    }

    // The street lamp behind the tail catches the car's upper surfaces that face it: a warm
    // sheen along the engine lid, the tail and the rear of the roof, fading with the distance.
    for (int y = 50; y < 112; ++y)
        for (int x = 16; x < 200; ++x) {
            if (shell.at(x, y) < 1.0f) continue;
            int depth = 0;  // how far below the car's top surface
            while (depth < 4 && shell.at(x, y - depth - 1) >= 0.5f) ++depth;
            if (depth >= 4) continue;
            const double d = std::hypot(x - (LampX + 11), (y - (LampTop + 4)) * PixelAspect);
            const double reach = std::exp(-d / 70.0) * (1.0 - depth / 4.0);
            image.blend(x, y, hex(0xffd49a), 0.75 * reach);
        }

    // The car against the rain: whatever it does not cover is the see-through colour. An edge
    // pixel the car covers even a fifth of keeps its blend of the car and the night, which is
    // the colour behind it in the scene too: the shallow curves of the roof and the pillars
    // then step smoothly instead of in stairs.
    const Mask car = body.minus(windows).united(seal.times(body)).united(inside).united(tyres).united(bumpers).united(mirror);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * image.width + x);
            if (y >= DropsShownRows || (car.at(x, y) < EdgeCoverage && !street[at])) drawn.fixed_index[at] = DropsBackground;
            // the ivory roof and its pillars are smooth enamel: dithered they read as a checkerboard
            if (y < Belt && x > RoofLeft && x < RoofRight) drawn.undithered[at] = 1;
        }
    return drawn;
}

}  // namespace tools
