// The closing picture: a town park at night, two cast-iron lamps by the path, an old oak and a pond.
#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "tools/art/chapter1_pictures.h"
#include "tools/art/draw.h"

namespace tools {

namespace {

constexpr int Horizon = 132;
constexpr double LampGround = 168;
constexpr double MoonX = 118, MoonY = 28, MoonR = 13;
constexpr double PondX = 140, PondY = 184, PondRx = 46, PondRy = 9;

// The lamp glass when lit: the bright beat mark, 6-bit levels.
constexpr std::array<RoleEntry, 3> LampEntries{{
    {LampLitOuter, {58, 40, 12}, false},
    {LampLitEdge, {63, 56, 28}, false},
    {LampLitCentre, {63, 63, 54}, false},
}};
// The unlit glass takes two of the night's own commonest dark colours, a darker and a
// lighter one, so that they serve the whole picture as well as the dark mark.
constexpr int GlassDarkLumaMax = 60;
constexpr int GlassGleamLumaMin = 70;
constexpr int GlassGleamLumaMax = 140;

Rgb sky_at(int x, int y) {
    Rgb c = gradient({{0.0, hex(0x02030c)}, {0.5, hex(0x0a1430)}, {0.85, hex(0x1a2a4a)}, {1.0, hex(0x3a3a4a)}},
                     static_cast<double>(y) / Horizon);
    // the moon's halo in the thin haze
    const double d = std::hypot(x - MoonX, (y - MoonY) * PixelAspect);
    c = mix(c, hex(0x506080), 0.5 * std::exp(-d / 30.0));
    return c;
}

double hill_line(int x) { return Horizon - 6 + 8 * fbm(x * 0.015, 1.5, 121, 3); }

// 0 below a, 1 above b, straight between.
double rise(double a, double b, double v) { return std::clamp((v - a) / (b - a), 0.0, 1.0); }

Rgb ground_at(int x, int y) {
    // lawn: blue-green in the moonlight, darker towards the viewer's feet
    const double n = fbm(x * 0.06, y * 0.25, 123, 3);
    Rgb c = mix(hex(0x0c1a18), hex(0x1a3028), n);
    // blades catching the moon in tufts, finer and fainter into the distance
    const double near = std::clamp((y - Horizon) / (200.0 - Horizon), 0.0, 1.0);
    const double blades = fbm(x * (1.4 - 0.6 * near), y * 0.12, 125, 2) * fbm(x * 0.08, y * 0.3, 126, 2);
    c = mix(c, hex(0x2c4a3c), 0.55 * rise(0.28, 0.45, blades) * (0.4 + 0.6 * near));
    c = mix(c, hex(0x060a0c), std::clamp((y - 150.0) / 70.0, 0.0, 0.6));
    // the trees' shadows thrown towards the viewer by the moon behind them
    const double oak = std::hypot((x - 208.0) / 46.0, (y - 181.0) / 7.0), lime = std::hypot((x - 18.0) / 30.0, (y - 156.0) / 5.0);
    c = mix(c, hex(0x04070a), 0.55 * (1.0 - rise(0.6, 1.0, std::min(oak, lime))));
    // the gravel path: it comes from the lower left and runs back between the lamps
    const double t = (y - Horizon) / (200.0 - Horizon);
    const double centre = 82 + (1 - t) * 30 * std::sin(t * 3.0) - t * t * 40;
    const double half = 2 + t * t * 46;
    const double edge = std::abs(x - centre) / half;
    if (edge < 1.0) {
        const Rgb gravel = mix(hex(0x34343e), hex(0x5a5864), fbm(x * 0.3, y * 0.6, 127, 2));
        c = mix(gravel, c, std::pow(edge, 6.0));
    }
    return c;
}

// A leafy crown: a dense heap of round clumps, each lit on the moon's side and shaded
// underneath, darker as a whole away from the moon, with a ragged edge of leaves.
// Cluster centres jittered one to a cell of a grid: the nearest two to a place, for clusters
// of leaves that meet in seams.
struct Clusters {
    double best = 1e9, second = 1e9;  // distances in cells
    double ox = 0, oy = 0;             // the place from the nearest centre, in cells
};

template <typename Inside>
Clusters nearest_clusters(double x, double y, double cell_x, double cell_y, std::uint32_t seed, const Inside& inside) {
    Clusters c;
    const int gx = static_cast<int>(std::floor(x / cell_x)), gy = static_cast<int>(std::floor(y / cell_y));
    for (int j = gy - 1; j <= gy + 1; ++j)
        for (int i = gx - 1; i <= gx + 1; ++i) {
            const double px = (i + 0.1 + 0.8 * hash01(i, j, seed)) * cell_x;
            const double py = (j + 0.1 + 0.8 * hash01(i, j, seed + 1)) * cell_y;
            if (!inside(px, py)) continue;
            const double dx = (x - px) / cell_x, dy = (y - py) / cell_y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < c.best) {
                c.second = c.best;
                c.best = d, c.ox = dx, c.oy = dy;
            } else if (d < c.second) {
                c.second = d;
            }
        }
    return c;
}

// A tree's crown as one mass of leaves: a few big masses, each lit on its side towards the
// moon and parted from the next by a dark seam, broken up into small clusters of leaves
// that also make its ragged rim; over it all the crown's fall from the lit top to the dark
// underside, cut into a few flat steps as a painter's ramp would be.
void draw_crown(Image& image, double cx, double cy, double rx, double ry, std::uint32_t seed, Rgb dark, Rgb lit,
                double light_x) {
    constexpr int Steps = 7;
    const double mass_x = std::max(8.0, rx * 0.42), mass_y = mass_x * 0.72;
    constexpr double LeafX = 4.5, LeafY = 3.6;
    const int x0 = std::max(0, static_cast<int>(cx - rx - 2 * mass_x)), x1 = std::min(image.width, static_cast<int>(cx + rx + 2 * mass_x));
    const int y0 = std::max(0, static_cast<int>(cy - ry - 2 * mass_y)), y1 = std::min(image.height, static_cast<int>(cy + ry + 2 * mass_y));
    // 0 at the crown's centre, 1 on its rim; the underside is flatter than the top, as a crown hangs
    auto place = [&](double x, double y) {
        const double dx = (x - cx) / rx, dy = (y - cy) / (y > cy ? ry * 0.8 : ry * 1.2);
        return std::sqrt(dx * dx + dy * dy);
    };
    auto in_crown = [&](double x, double y) { return place(x, y) <= 1.0; };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double wx = x + 5.0 * (fbm(x / 7.0, y / 6.0, seed + 6, 2) - 0.5);
            const double wy = y + 4.0 * (fbm(x / 7.0, y / 6.0, seed + 7, 2) - 0.5);
            const Clusters mass = nearest_clusters(wx, wy, mass_x, mass_y, seed, in_crown);
            const Clusters leaf = nearest_clusters(wx, wy, LeafX, LeafY, seed + 11, [](double, double) { return true; });
            // the rim is where the masses end, scalloped by the small clusters
            if (mass.best > 0.75) continue;
            if (mass.best > 0.5 && leaf.best > 0.5 + 0.5 * (0.75 - mass.best)) continue;
            const double lean = light_x * 0.6 * -mass.ox - 0.8 * mass.oy;
            const double small = light_x * 0.5 * -leaf.ox - 0.7 * leaf.oy;
            const double local = std::clamp(0.5 + 0.7 * lean + 0.4 * small, 0.0, 1.0);
            const double seams = std::clamp((mass.second - mass.best) * 4.0, 0.0, 1.0) * (0.7 + 0.3 * std::clamp((leaf.second - leaf.best) * 4.0, 0.0, 1.0));
            const double whole = std::clamp(0.75 + 0.4 * light_x * (x - cx) / rx - 0.5 * (y - cy) / ry - 0.15 * place(x, y), 0.05, 1.0);
            const double v = std::clamp(whole * (0.28 + 0.6 * local + 0.27 * seams + 0.12 * (hash01(x, y, seed + 3) - 0.5)), 0.0, 0.999);
            image.at(x, y) = mix(dark, lit, std::floor(v * Steps) / (Steps - 1));
        }
}

void draw_oak(Image& image) {
    const Mask trunk = draw_mask(image.width, image.height, [](cairo_t* cr) {
        // the roots flare into the lawn
        cairo_move_to(cr, 184, 178);
        cairo_curve_to(cr, 192, 176, 196, 172, 198, 164);
        cairo_line_to(cr, 226, 164);
        cairo_curve_to(cr, 228, 172, 234, 176, 242, 178);
        cairo_close_path(cr);
        cairo_fill(cr);
        // boughs that go on up into the crown, seen through its underside
        for (const auto& [x0, y0, x1, y1, w] : {std::tuple{205.0, 98.0, 184.0, 50.0, 4.5}, {214.0, 96.0, 240.0, 46.0, 4.0},
                                               {210.0, 112.0, 270.0, 72.0, 3.5}, {201.0, 110.0, 150.0, 70.0, 3.2},
                                               {240.0, 72.0, 262.0, 56.0, 2.2}, {176.0, 72.0, 160.0, 50.0, 2.0}}) {
            cairo_move_to(cr, x0, y0);
            cairo_curve_to(cr, x0 + (x1 - x0) * 0.3, y0 - (y0 - y1) * 0.5, x1 - (x1 - x0) * 0.2, y1 + 4, x1, y1);
            cairo_set_line_width(cr, w);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, 196, 176);
        cairo_curve_to(cr, 204, 150, 204, 120, 196, 96);
        cairo_curve_to(cr, 190, 84, 180, 76, 170, 72);
        cairo_line_to(cr, 176, 70);
        cairo_curve_to(cr, 190, 76, 204, 84, 210, 92);
        cairo_curve_to(cr, 218, 80, 232, 70, 248, 66);
        cairo_line_to(cr, 250, 70);
        cairo_curve_to(cr, 236, 76, 224, 88, 220, 100);
        cairo_curve_to(cr, 216, 124, 218, 150, 228, 176);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, trunk, [](int x, int y) {
        const double bark = fbm(x * 0.6, y * 0.08, 131, 3);
        const double lit = std::clamp((212.0 - x) / 20.0, 0.0, 1.0);
        return mix(mix(hex(0x0a0808), hex(0x1e1a1c), bark), hex(0x3a3848), lit * 0.6);
    });
    // the lime tree on the left, its trunk forking under the crown
    const Mask lime = draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_move_to(cr, 14, 152);
        cairo_curve_to(cr, 18, 130, 18, 100, 12, 80);
        cairo_line_to(cr, 17, 78);
        cairo_curve_to(cr, 22, 90, 24, 94, 26, 96);
        cairo_curve_to(cr, 32, 88, 38, 82, 48, 78);
        cairo_line_to(cr, 49, 81);
        cairo_curve_to(cr, 38, 88, 30, 100, 28, 112);
        cairo_curve_to(cr, 27, 126, 28, 140, 32, 152);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(image, lime, [](int x, int y) {
        const double bark = fbm(x * 0.6, y * 0.08, 137, 3);
        return mix(mix(hex(0x080606), hex(0x1a1618), bark), hex(0x30303c), std::clamp((x - 20.0) / 10.0, 0.0, 1.0) * 0.7);
    });
    draw_crown(image, 222, 54, 80, 40, 133, hex(0x04080a), hex(0x3a5a58), -1.0);
    draw_crown(image, 34, 62, 56, 27, 135, hex(0x030607), hex(0x2a4042), 1.0);
}

// A cast-iron lamp: a post on a stepped foot, a lantern with a peaked cap; the 3x3 glass
// sits exactly where the beat marks are drawn.
void draw_lamp(Image& image, int gx) {
    const double cx = gx + 1.5;
    const Mask iron = draw_mask(image.width, image.height, [&](cairo_t* cr) {
        cairo_rectangle(cr, cx - 1, LampY + 4, 2, LampGround - LampY - 8);      // post
        cairo_rectangle(cr, cx - 2, LampGround - 10, 4, 6);                      // collar
        cairo_rectangle(cr, cx - 3, LampGround - 4, 6, 4);                       // foot
        cairo_rectangle(cr, cx - 3, LampY + 3, 6, 1.5);                          // lantern floor
        cairo_rectangle(cr, gx - 1, LampY - 1, 5, 1);                            // glass frame, top
        cairo_rectangle(cr, gx - 1, LampY, 1, LampSize + 1);                     // left
        cairo_rectangle(cr, gx + LampSize, LampY, 1, LampSize + 1);              // right
        cairo_move_to(cr, cx - 4.5, LampY - 1);                                  // cap
        cairo_line_to(cr, cx, LampY - 6);
        cairo_line_to(cr, cx + 4.5, LampY - 1);
        cairo_close_path(cr);
        cairo_rectangle(cr, cx - 0.5, LampY - 8, 1, 2);                          // finial
        cairo_fill(cr);
    });
    paint(image, iron, [&](int x, int) { return x > cx ? hex(0x2a3038) : hex(0x0c0e12); });
}

// Low shrubs: a hedge along the far lawn and a bush in the front corner.
void draw_shrubs(Image& image) {
    for (int i = 0; i < 9; ++i) {
        const double x = 150 + i * 20 + 8 * hash01(i, 0, 145);
        draw_crown(image, x, Horizon - 1, 14, 9, 147 + static_cast<std::uint32_t>(i), hex(0x03070a), hex(0x1a2e30), -1.0);
    }
    draw_crown(image, 300, 192, 34, 14, 157, hex(0x020405), hex(0x20383a), -1.0);
}

void draw_bench(Image& image) {
    const Mask wood = draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_rectangle(cr, 128, 150, 36, 2);   // back rails
        cairo_rectangle(cr, 128, 153, 36, 2);
        cairo_rectangle(cr, 126, 158, 40, 2);   // seat
        cairo_fill(cr);
    });
    const Mask frame = draw_mask(image.width, image.height, [](cairo_t* cr) {
        cairo_rectangle(cr, 130, 149, 2, 16);
        cairo_rectangle(cr, 160, 149, 2, 16);
        cairo_rectangle(cr, 127, 160, 2, 5);
        cairo_rectangle(cr, 163, 160, 2, 5);
        cairo_fill(cr);
    });
    paint(image, wood, [](int, int y) { return (y % 2) == 0 ? hex(0x4a3a30) : hex(0x2a2018); });
    paint(image, frame, hex(0x0a0a0e));
}

void draw_pond(Image& image) {
    const Mask water = draw_mask(image.width, image.height, [](cairo_t* cr) {
        ellipse_path(cr, PondX, PondY, PondRx, PondRy);
        cairo_fill(cr);
    });
    paint(image, water.blurred(1).minus(water), hex(0x2a3a38));  // the stone rim
    paint(image, water, [](int x, int y) {
        Rgb c = mix(hex(0x0a1428), hex(0x1a2a48), (PondY + PondRy - y) / (2 * PondRy));
        // the moon's broken road across the water
        const double road = std::exp(-std::pow((x - MoonX) / 6.0, 2.0));
        const double ripple = 0.5 + 0.5 * std::sin(y * 2.6 + x * 0.15);
        return mix(c, hex(0xe8ecf0), road * ripple * 0.85);
    });
}

// Fireflies of light: the town's glow far off behind the hill.
void draw_skyline(Image& image) {
    for (int x = 0; x < image.width; ++x) {
        const int top = static_cast<int>(hill_line(x)) - static_cast<int>(10 * std::floor(hash01(x / 9, 0, 137) * 3) / 2);
        for (int y = top; y < hill_line(x) + 2; ++y) {
            image.blend(x, y, hex(0x141c2c), 1.0);
            if ((x % 3) == 1 && (y % 3) == 0 && hash01(x, y, 139) < 0.2) image.blend(x, y, hex(0xffc870), 0.8);
        }
    }
}

}  // namespace

std::array<RoleEntry, 3> lamp_entries() { return LampEntries; }

std::array<SharedEntry, 2> glass_entries() {
    return {{{LampGlassDark, 1, GlassDarkLumaMax}, {LampGlassGleam, GlassGleamLumaMin, GlassGleamLumaMax}}};
}

Drawn draw_closing_picture() {
    Drawn drawn;
    Image& image = drawn.image;
    fill(image, [](int x, int y) { return y < hill_line(x) ? sky_at(x, y) : ground_at(x, y); });
    scatter_stars(image, 300, 141, [](int x, int y) { return y < Horizon - 20 && std::hypot(x - MoonX, (y - MoonY) * PixelAspect) > 40; });
    const Mask moon = draw_mask(image.width, image.height, [](cairo_t* cr) {
        round_path(cr, MoonX, MoonY, MoonR);
        cairo_fill(cr);
    });
    paint(image, moon, [](int x, int y) {
        const double n = fbm(x * 0.3, y * 0.3, 143, 3);
        return mix(hex(0xfffcf0), hex(0xc8ccc8), std::clamp((n - 0.4) * 2.0, 0.0, 1.0));
    });
    draw_skyline(image);
    draw_shrubs(image);
    draw_oak(image);
    draw_pond(image);
    draw_bench(image);
    for (int x : {LampLeftX, LampRightX}) draw_lamp(image, x);

    return drawn;
}

}  // namespace tools
