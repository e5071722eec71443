// The star scene's picture: a back-street garage at night, the little car in its lit doorway,
// under a wide black sky that the stars fly across.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"
#include "tools/art/lettering.h"

namespace tools {

namespace {

constexpr std::array<int, 3> SkyLevels{1, 1, 5};
// Far stars pale blue, near ones white. A star is one pixel for a moment, and most of them
// at any time are far: dimmer than this they vanish against the black sky.
constexpr std::array<int, 3> FarLevels{40, 43, 54};
constexpr std::array<int, 3> MiddleLevels{52, 55, 62};
constexpr std::array<int, 3> NearLevels{63, 63, 63};
constexpr double MoonX = 262, MoonY = 30, MoonR = 17;

constexpr double GarageLeft = 36, GarageRight = 206, GarageTop = 104, GarageGround = 178;
constexpr double DoorLeft = 66, DoorRight = 176, DoorTop = 124;
constexpr double PostX = 268, PostY = 104;

// Roof lines of the town beyond the garage: (x, height) steps, left to right.
struct Block {
    double left, right, top;
};
constexpr std::array<Block, 14> Town{{{0, 26, 44},     {26, 48, 80},    {48, 70, 90},    {70, 98, 98},
                                      {98, 120, 92},   {120, 150, 100}, {150, 172, 94},  {172, 196, 86},
                                      {196, 214, 96},  {214, 236, 78},  {236, 250, 92},  {250, 282, 84},
                                      {282, 298, 100}, {298, 320, 52}}};

Mask town_mask() {
    return draw_mask(320, 200, [](cairo_t* cr) {
        for (const Block& b : Town) cairo_rectangle(cr, b.left, b.top, b.right - b.left, 200 - b.top);
        // a water tower on the roof of the tall block at the right, a chimney on the left
        cairo_rectangle(cr, 303, 36, 12, 10);
        cairo_rectangle(cr, 305, 46, 1.5, 6);
        cairo_rectangle(cr, 312, 46, 1.5, 6);
        cairo_move_to(cr, 302, 36);
        cairo_line_to(cr, 309, 30);
        cairo_line_to(cr, 316, 36);
        cairo_close_path(cr);
        cairo_rectangle(cr, 14, 34, 5, 10);
        // television aerials on a few roofs
        for (double x : {36.0, 84.0, 182.0, 226.0, 262.0}) {
            double top = 0;
            for (const Block& b : Town)
                if (x >= b.left && x < b.right) top = b.top;
            cairo_rectangle(cr, x, top - 9, 0.8, 9);
            cairo_rectangle(cr, x - 4, top - 8, 8.8, 0.8);
            cairo_rectangle(cr, x - 2.5, top - 5, 5.8, 0.8);
        }
        // a church spire far off in the middle
        cairo_move_to(cr, 133, 100);
        cairo_line_to(cr, 137, 62);
        cairo_line_to(cr, 141, 100);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
}

Rgb town_at(int x, int y) {
    for (const Block& b : Town)
        if (x >= b.left && x < b.right) {
            Rgb c = mix(hex(0x10142a), hex(0x0a0c1a), std::clamp((y - b.top) / 60.0, 0.0, 1.0));
            // lit windows on a grid, some dark, some in the blue of a television
            const int wx = (x - static_cast<int>(b.left)) - 2, wy = y - static_cast<int>(b.top) - 4;
            if (wx >= 0 && wy >= 0 && x < b.right - 2 && wx % 5 < 2 && wy % 7 < 3) {
                const double h = hash01(static_cast<int>(b.left) + wx / 5, wy / 7, 101);
                if (h < 0.22) c = hex(0xffd27a);
                else if (h < 0.3) c = hex(0x7ab0ff);
                else if (h < 0.4) c = hex(0x3a3020);
            }
            if (y - b.top < 1) c = mix(c, hex(0x40486a), 0.7);  // moonlight on the parapets
            return c;
        }
    return hex(0x0a0c1a);
}

Rgb brick_at(int x, int y) {
    const int row = (y - static_cast<int>(GarageTop)) / 4;
    const int shift = (row % 2) * 4;
    const bool mortar = (y - static_cast<int>(GarageTop)) % 4 == 3 || (x + shift) % 9 == 8;
    const double h = hash01((x + shift) / 9, row, 103);
    Rgb c = mortar ? hex(0x2a2428) : mix(hex(0x5a2a22), hex(0x7a3a2a), h);
    // the wall is lit from the door: warmer and brighter near it
    const double glow = std::exp(-std::pow((x - (DoorLeft + DoorRight) / 2) / 120.0, 2.0));
    c = mix(scaled(c, 0.45), c, glow);
    return mix(c, hex(0x100810), std::clamp((y - 150.0) / 80.0, 0.0, 0.5));
}

Rgb garage_inside(int x, int y) {
    // a single bulb under the ceiling, pooling warm light on the floor and the back wall
    const double d = std::hypot(x - 121.0, (y - 128.0) * PixelAspect);
    Rgb c = mix(hex(0xffe0a0), hex(0x6a4020), std::clamp(d / 70.0, 0.0, 1.0));
    if (y > 158) c = mix(c, hex(0x3a2a1a), 0.45 + 0.4 * fbm(x * 0.1, y * 0.4, 105, 2));  // the floor
    return c;
}

// The little car from the front, headlamps on, parked in the doorway.
void draw_car_front(Image& image) {
    constexpr double Cx = 121, Bottom = 177;
    const Mask wheels = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, Cx - 36, Bottom - 12, 13, 12);
        cairo_rectangle(cr, Cx + 23, Bottom - 12, 13, 12);
        cairo_fill(cr);
    });
    paint(image, wheels, hex(0x0a0a0c));
    const Mask cabin = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, Cx - 30, Bottom - 34);
        cairo_curve_to(cr, Cx - 28, Bottom - 50, Cx - 24, Bottom - 56, Cx - 18, Bottom - 57);
        cairo_line_to(cr, Cx + 18, Bottom - 57);
        cairo_curve_to(cr, Cx + 24, Bottom - 56, Cx + 28, Bottom - 50, Cx + 30, Bottom - 34);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, cabin, [](int, int y) { return gradient({{0.0, hex(0xfff6e0)}, {1.0, hex(0xa09478)}}, (y - (Bottom - 57)) / 23.0); });
    const Mask glass = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, Cx - 26, Bottom - 35);
        cairo_curve_to(cr, Cx - 24, Bottom - 47, Cx - 21, Bottom - 52, Cx - 16, Bottom - 53);
        cairo_line_to(cr, Cx + 16, Bottom - 53);
        cairo_curve_to(cr, Cx + 21, Bottom - 52, Cx + 24, Bottom - 47, Cx + 26, Bottom - 35);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, glass, [](int x, int y) {
        // the garage's back wall mirrored in the windscreen, with one bright streak
        const double streak = std::abs((x - Cx) + (y - (Bottom - 44)) * 1.4 + 8);
        return mix(mix(hex(0x3a3040), hex(0x8a7060), (y - (Bottom - 53)) / 18.0), hex(0xfff0d0), std::max(0.0, 1.0 - streak / 3.0) * 0.8);
    });
    const Mask body = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, Cx - 38, Bottom - 10);
        cairo_curve_to(cr, Cx - 40, Bottom - 22, Cx - 38, Bottom - 32, Cx - 31, Bottom - 35);
        cairo_line_to(cr, Cx + 31, Bottom - 35);
        cairo_curve_to(cr, Cx + 38, Bottom - 32, Cx + 40, Bottom - 22, Cx + 38, Bottom - 10);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, body, [](int x, int y) {
        const Rgb c = gradient({{0.0, hex(0xff7a60)}, {0.25, hex(0xc02818)}, {0.7, hex(0x7a0c08)}, {1.0, hex(0x300404)}},
                               (y - (Bottom - 35)) / 25.0);
        return mix(c, scaled(c, 0.6), std::abs(x - Cx) / 60.0);
    });
    emboss(image, body, 3, 2.0, hex(0xffd0b8), hex(0x100000));
    // grille, bumper and plate in chrome and white
    const Mask grille = draw_mask(320, 200, [](cairo_t* cr) {
        for (int i = 0; i < 4; ++i) cairo_rectangle(cr, Cx - 14, Bottom - 28 + i * 3, 28, 1.6);
        cairo_fill(cr);
    });
    paint(image, grille, [](int, int y) { return (y % 3) == 0 ? hex(0xf0f0f8) : hex(0x8088a0); });
    const Mask bumper = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, Cx - 41, Bottom - 14, 82, 4);
        cairo_fill(cr);
    });
    paint(image, bumper, [](int, int y) { return gradient({{0.0, hex(0xffffff)}, {0.5, hex(0x7a8090)}, {1.0, hex(0xd0d8e0)}}, (y - (Bottom - 14)) / 4.0); });
    const Mask plate = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, Cx - 9, Bottom - 19, 18, 4);
        cairo_fill(cr);
    });
    paint(image, plate, hex(0xe8e8e0));
    for (int i = 0; i < 5; ++i) image.blend(static_cast<int>(Cx) - 7 + i * 3, static_cast<int>(Bottom) - 17, hex(0x101010), 0.9);
    // headlamps lit, each with a soft halo
    for (double side : {-1.0, 1.0}) {
        const double lx = Cx + side * 27, ly = Bottom - 24;
        const Mask lamp = draw_mask(320, 200, [&](cairo_t* cr) {
            round_path(cr, lx, ly, 6);
            cairo_fill(cr);
        });
        paint(image, lamp.blurred(5), hex(0xfff0b0), 0.7);
        paint(image, lamp, [&](int x, int y) {
            const double d = std::hypot(x - lx, (y - ly) * PixelAspect) / 6.0;
            return mix(hex(0xffffff), hex(0xffd060), d);
        });
    }
}

void draw_street_lamp(Image& image) {
    const Mask post = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, PostX - 1.5, PostY, 3, GarageGround + 6 - PostY);
        cairo_rectangle(cr, PostX - 3, GarageGround + 2, 6, 4);
        cairo_move_to(cr, PostX, PostY + 2);
        cairo_curve_to(cr, PostX, PostY - 10, PostX - 14, PostY - 12, PostX - 18, PostY - 6);
        cairo_set_line_width(cr, 2);
        cairo_stroke_preserve(cr);
        cairo_new_path(cr);
        cairo_fill(cr);
    });
    // the light cone falling to the pavement, drawn before the post
    const Mask cone = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_move_to(cr, PostX - 21, PostY - 4);
        cairo_line_to(cr, PostX - 15, PostY - 4);
        cairo_line_to(cr, PostX + 12, GarageGround + 4);
        cairo_line_to(cr, PostX - 48, GarageGround + 4);
        cairo_close_path(cr);
        cairo_fill(cr);
    }).blurred(3);
    paint(image, cone, [](int, int y) { return mix(hex(0xffe0a0), hex(0xc09060), (y - PostY) / 80.0); }, 0.22);
    paint(image, post, hex(0x141418));
    const Mask head = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, PostX - 18, PostY - 4, 5, 2.5);
        cairo_fill(cr);
    });
    paint(image, head.blurred(4), hex(0xffe8a0), 0.6);
    paint(image, head, hex(0xfff6d0));
}

}  // namespace

RoleEntry star_sky_entry() { return {StarSky, SkyLevels, true}; }

std::array<RoleEntry, 3> star_entries() {
    return {{{StarFar, FarLevels, false}, {StarMiddle, MiddleLevels, false}, {StarNear, NearLevels, false}}};
}

Drawn draw_star_picture() {
    Palette6 fixed{};
    set_entry(fixed, StarSky, SkyLevels[0], SkyLevels[1], SkyLevels[2]);
    const Rgb sky = entry_colour(fixed, StarSky);

    Drawn drawn;
    Image& image = drawn.image;
    image = Image(320, 200, sky);
    const Mask moon = draw_mask(320, 200, [](cairo_t* cr) {
        round_path(cr, MoonX, MoonY, MoonR);
        cairo_fill(cr);
    });
    paint(image, moon.blurred(5).minus(moon), hex(0x303850), 0.9);
    paint(image, moon, [](int x, int y) {
        const double dx = (x - MoonX) / MoonR, dy = (y - MoonY) * PixelAspect / MoonR;
        const double n = fbm(x * 0.25, y * 0.25, 107, 4);
        Rgb c = mix(hex(0xf8f4e0), hex(0xb8b4a8), std::clamp((n - 0.35) * 2.2, 0.0, 1.0));
        // maria, and the terminator's shade on the lower left
        if (fbm(x * 0.09 + 3, y * 0.09, 109, 3) > 0.56) c = scaled(c, 0.78);
        return mix(c, hex(0x606470), std::clamp((-dx - dy * 0.6 - 0.2) * 0.9, 0.0, 0.8));
    });

    const Mask town = town_mask();
    paint(image, town, town_at);
    // a red warning light on the water tower
    image.blend(309, 29, hex(0xff3020), 1.0);
    image.blend(309, 28, hex(0xff8060), 0.7);

    // the garage: brick front, flat roof with a neon sign, the open door
    const Mask front = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, GarageLeft, GarageTop, GarageRight - GarageLeft, GarageGround - GarageTop);
        cairo_fill(cr);
    });
    paint(image, front, brick_at);
    const Mask coping = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, GarageLeft - 3, GarageTop - 3, GarageRight - GarageLeft + 6, 4);
        cairo_fill(cr);
    });
    paint(image, coping, [](int, int y) { return y < GarageTop - 2 ? hex(0x8a8a9a) : hex(0x3a3a48); });
    const Mask door = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, DoorLeft, DoorTop, DoorRight - DoorLeft, GarageGround - DoorTop);
        cairo_fill(cr);
    });
    paint(image, door, garage_inside);
    // the shutter, rolled up under the lintel
    const Mask shutter = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, DoorLeft, DoorTop, DoorRight - DoorLeft, 6);
        cairo_fill(cr);
    });
    paint(image, shutter, [](int, int y) { return (y % 2) == 0 ? hex(0x9a9aa0) : hex(0x5a5a64); });
    // a pegboard of tools on the back wall, either side of the car
    const Mask tools = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_set_line_width(cr, 1.2);
        for (int i = 0; i < 5; ++i) {
            const double x = DoorLeft + 7 + i * 4;
            cairo_move_to(cr, x, 135);
            cairo_line_to(cr, x, 143 + (i % 2) * 3);
            cairo_stroke(cr);
        }
        round_path(cr, DoorRight - 14, 138, 5);
        cairo_stroke(cr);
        cairo_rectangle(cr, DoorRight - 26, 148, 18, 9);  // a work bench
        cairo_fill(cr);
    });
    paint(image, tools, hex(0x3a2416));
    draw_car_front(image);
    // the garage cat, keeping watch on the roof's edge
    const Mask cat = draw_mask(320, 200, [](cairo_t* cr) {
        ellipse_path(cr, 192, GarageTop - 7, 4, 5);             // body
        round_path(cr, 192, GarageTop - 14, 3);                 // head
        cairo_move_to(cr, 189.5, GarageTop - 15);               // ears
        cairo_line_to(cr, 190, GarageTop - 19);
        cairo_line_to(cr, 192, GarageTop - 16);
        cairo_line_to(cr, 194, GarageTop - 19);
        cairo_line_to(cr, 194.5, GarageTop - 15);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.2);
        cairo_move_to(cr, 195, GarageTop - 3);                  // the tail over the edge
        cairo_curve_to(cr, 200, GarageTop - 3, 200, GarageTop + 3, 198, GarageTop + 7);
        cairo_stroke(cr);
    });
    paint(image, cat, hex(0x050508));
    image.blend(191, static_cast<int>(GarageTop) - 14, hex(0x90ff60), 1.0);
    image.blend(193, static_cast<int>(GarageTop) - 14, hex(0x90ff60), 1.0);

    const Font sign_font(CondensedBold);
    const Lettering sign{[&](cairo_t* cr) { sign_font.text_path(cr, "AUTOSZERVIZ", 15, (DoorLeft + DoorRight) / 2 - sign_font.width("AUTOSZERVIZ", 15) / 2, 119, 1.0); },
                         108, 119};
    LetterStyle neon;
    neon.face = {{0.0, hex(0xfff0ff)}, {0.5, hex(0xff60c0)}, {1.0, hex(0xc02080)}};
    neon.outline = hex(0x300018);
    neon.outline_width = 1.0;
    neon.shadow_opacity = 0.0;
    neon.glow = hex(0xff3090);
    neon.glow_opacity = 0.7;
    neon.glow_radius = 3;
    neon.bevel_strength = 0.0;
    draw_lettering(image, sign, neon);

    // the street: pavement, kerb, wet tarmac mirroring the door's light and the lamp
    const Mask street = draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, 0, GarageGround, 320, 200 - GarageGround);
        cairo_fill(cr);
    });
    paint(image, street, [](int x, int y) {
        Rgb c = y < GarageGround + 6 ? hex(0x2a2a34) : hex(0x101018);
        if (y == static_cast<int>(GarageGround) + 6) c = hex(0x5a5a68);  // the kerb's edge
        if (y > GarageGround + 6) {
            const double door_glow = std::exp(-std::pow((x - 121.0) / 40.0, 2.0)) * std::exp(-(y - GarageGround) / 20.0);
            const double lamp_glow = std::exp(-std::pow((x - (PostX - 18.0)) / 10.0, 2.0));
            const double ripple = 0.6 + 0.4 * std::sin(y * 2.1 + std::sin(x * 0.3));
            c = mix(c, hex(0xd0a060), door_glow * 0.8 * ripple);
            c = mix(c, hex(0xffe0a0), lamp_glow * 0.5 * ripple);
            c = mix(c, hex(0x1a1a2a), 0.3 * fbm(x * 0.15, y * 0.5, 111, 2));
        }
        return c;
    });
    // the car's lamps mirrored in the wet street
    for (double side : {-1.0, 1.0})
        for (int y = static_cast<int>(GarageGround) + 8; y < 200; y += 2)
            for (int dx = -2; dx <= 2; ++dx)
                image.blend(static_cast<int>(121 + side * 27) + dx, y, hex(0xffe8a0), 0.5 * (1.0 - std::abs(dx) / 3.0) * (1.0 - (y - GarageGround) / 25.0));
    draw_street_lamp(image);

    // Sky is colour 1 wherever nothing else was drawn over it; the rest is quantised into
    // the entries below the star colours.
    const Mask covered = moon.blurred(5).united(town).united(cat).united(front).united(coping).united(street).united(draw_mask(320, 200, [](cairo_t* cr) {
        cairo_rectangle(cr, PostX - 24, PostY - 14, 28, GarageGround - PostY + 20);
        cairo_fill(cr);
    }));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = image.at(x, y);
            const bool plain_sky = std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b) < 0.01;
            if (plain_sky && covered.at(x, y) < 0.02f) drawn.fixed_index[static_cast<std::size_t>(y * image.width + x)] = StarSky;
        }
    return drawn;
}

}  // namespace tools
