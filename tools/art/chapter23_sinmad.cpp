// "sinmad.rlp" and "mad.pic": the raven on the dead tree over the graveyard, and the same
// graveyard with the raven swooping low over it.
//
// Neither picture is seen alone for long. The window that slides down over "sinmad.rlp"
// copies its rows 16-148 to rows 0-132 of columns 88-307, moved right, and the strip of
// "mad.pic" then covers rows 133 and below. So the night is drawn once as the screen shows it
// at the end (the world), and "sinmad.rlp" holds, where the window takes its pixels from,
// the same world seen as far right and as much higher as the copy moves it: the copy puts
// every part of it back in its place. Where the picture is both seen and copied (columns
// 26-87 of rows 16-132), the world is only sky, lit along the slant of the copy, so that the
// sky it is copied onto matches it.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "tools/art/chapter23_canvas.h"
#include "tools/art/chapter23_pictures.h"

namespace tools::chapter23 {

namespace {

// Fixed seeds keep the scene repeatable. Both pictures call the same sky, church, ground and tree
// code with them, so changing one changes both pictures together.
constexpr std::uint32_t SkySeed = 2321;
constexpr std::uint32_t GroundSeed = 2322;
constexpr std::uint32_t TreeSeed = 2323;
constexpr std::uint32_t StarSeed = 2324;
constexpr std::uint32_t MistSeed = 2325;

// The window's copy, as the chapter makes it (chapter2/slides.cpp): the packed stream's
// bytes taken as pixels. The stream is one literal and a single short fill (see
// encode_rlp_ghost_stream), which this picture places in its first row, where the window
// takes nothing: from there on each byte shows the pixel one further on, so the copy moves
// the picture 62 columns right, not 63.
constexpr int CopyDx = 88 - 25 - 1;
constexpr int CopyDy = 148 + 1 - 133;
constexpr int CopyFirstColumn = 25 + 1;
constexpr int FillFirstColumn = 100, FillLength = 100;
constexpr int CopyFirstRow = CopyDy, CopyLastRow = 148;
// The world's sky brightens along this slant, the same at a place and at the place the copy
// takes it to: down 16 rows is the same as left 62 columns.
constexpr double SkySlant = static_cast<double>(CopyDy) / CopyDx;
// Only sky stands in the world's columns from here to there, above the graves.
constexpr double OpenSkyLeft = 24, OpenSkyRight = 152;

constexpr double MoonX = 272, MoonY = 42, MoonR = 25;
// The low ground at the left, where the hillside the church and the tree stand on begins.
constexpr double LowGround = 151, SlopeFoot = 25;
constexpr double RavenX = 268, RavenY = 64;
// The lights that go out when the chapter blacks out the glow colours in the top 120 rows:
// the raven's eye, and a pair of eyes in the black hollow of the old trunk at the left edge,
// which then simply are not there any more.
constexpr double RavenEyeR = 1.8;
constexpr double HollowX = 12, HollowY = 108;
// The eyes sit at columns 12.8 and 19.2, on row 111. With a radius of 1.6 they stay inside the top
// 120 rows; move them below that and they would no longer go out with the rest.
constexpr std::array<double, 2> HollowEyeX{HollowX - 3.2, HollowX + 3.2};
constexpr double HollowEyeY = HollowY - 1;

// Where on the world the picture being drawn looks: its pixel (x, y) is the world's (x + dx, y + dy).
struct View {
    double dx = 0, dy = 0;
    double x(int wx) const { return screen_x(wx) + dx; }
    double y(int wy) const { return screen_y(wy) + dy; }
    // A shape drawn in the world's coordinates.
    Mask shape(const Draw& draw, int blur = 0) const {
        return chapter23::shape([&](cairo_t* cr) { cairo_translate(cr, -dx, -dy); draw(cr); }, blur);
    }
};

// The ground rises to the right along the copy's slant, and its bumps come round every 62
// columns: the window's copy and the rows under it meet on the same hillside.
double ground_line(double x) {
    constexpr double Period = 2 * M_PI / CopyDx;
    const double bumps = 1.6 * std::sin(x * Period + 0.5) + 0.8 * std::sin(2 * x * Period + 1.3);
    return LowGround - SkySlant * std::max(0.0, x - SlopeFoot) + bumps;
}

double open_sky(double x) { return smoothstep(OpenSkyLeft - 14, OpenSkyLeft, x) * (1 - smoothstep(OpenSkyRight, OpenSkyRight + 22, x)); }

double moon_distance(double x, double y) { return std::hypot(x - MoonX, (y - MoonY) * PixelAspect) / MoonR; }

void set_glow(const View& v, Drawn& out, double cx, double cy, double r) {
    for (int py = 0; py < ScreenHeight; ++py)
        for (int px = 0; px < ScreenWidth; ++px) {
            const double d = std::hypot(px + 0.5 + v.dx - cx, (py + 0.5 + v.dy - cy) * PixelAspect);
            const std::size_t i = static_cast<std::size_t>(py) * ScreenWidth + static_cast<std::size_t>(px);
            if (d < r * 0.5) out.fixed_index[i] = GlowFirst + 2;
            else if (d < r) out.fixed_index[i] = GlowFirst + 1;
        }
}

void night_sky(const View& v, Image& img) {
    fill(img, [&](int wx, int wy) {
        const double x = v.x(wx), y = v.y(wy);
        const double d = moon_distance(x, y);
        // Dark at the top left, paler towards the horizon under the moon.
        double t = 0.04 + 0.21 * smoothstep(-10, 215, y + SkySlant * x);
        // Clouds drift across the moon's side of the sky only: the open sky is clear.
        const double cloud = fbm(x / 55.0, y / 18.0, SkySeed, 5);
        const double band = smoothstep(0.48, 0.72, cloud) * (1 - open_sky(x)) * smoothstep(OpenSkyRight, OpenSkyRight + 40, x);
        t += 0.16 * band;
        t += 0.40 * std::exp(-(d - 1) * 1.3) * (d > 1 ? 1 : 0);
        Rgb c = ramp_colour(Ramp::Night, t);
        const double cold = std::clamp(std::exp(-(d - 1) * 0.9) * (0.4 + band), 0.0, 1.0);
        c = mix(c, ramp_colour(Ramp::Ghost, t), cold * 0.3);
        return c;
    });
    // Stars at places of the world, so that a star copied by the window lands on itself.
    Scatter rng(StarSeed);
    for (int i = 0; i < 480; ++i) {
        const double x = rng.between(-10, 400), y = rng.between(-20, 128);
        const double kind = rng.next(), tint = rng.next(), level = rng.next();
        if (moon_distance(x, y) < 1.7 || y > ground_line(x) - 6) continue;
        if (fbm(x / 55.0, y / 18.0, SkySeed, 5) > 0.5 && open_sky(x) < 0.5) continue;
        const int wx = static_cast<int>(std::floor((x - v.dx) * Supersample)) & ~1;
        const int wy = static_cast<int>(std::floor((y - v.dy) * Supersample)) & ~1;
        const Rgb colour = tint < 0.3 ? hex(0xFFE8C8) : tint < 0.6 ? hex(0xC8D8FF) : hex(0xFFFFFF);
        const double weight = kind < 0.08 ? 1.0 : 0.25 + 0.6 * level;
        for (int k = 0; k < 4; ++k) img.blend(wx + k % 2, wy + k / 2, colour, weight);
    }
    const Mask moon = v.shape([](cairo_t* cr) { round_path(cr, MoonX, MoonY, MoonR); cairo_fill(cr); });
    const Lit lit = light_relief(dome(moon, MoonR), {0.4, -0.2, 0.9}, 6);
    paint(img, moon, [&](int wx, int wy) {
        const double x = v.x(wx), y = v.y(wy);
        const double sea = smoothstep(0.5, 0.64, fbm((x - MoonX) / 11.0 + 3, (y - MoonY) / 8.5, SkySeed + 7, 4));
        const double t = 0.62 + 0.38 * lit.diffuse.at(wx, wy) - 0.16 * sea;
        return ramp_colour(Ramp::Bone, t);
    });
}

// A church on the rise at the right, roof and spire against the sky, its windows lit.
void church(const View& v, Image& img) {
    // It stands on the slope; the hillside drawn over it buries its foot.
    constexpr double tx = 172, nx = 190, base = 130, lift = 12;
    const View raised{v.dx, v.dy + lift};
    const Mask body = raised.shape([&](cairo_t* cr) {
        cairo_rectangle(cr, tx, 78, 16, base - 78);  // tower
        cairo_move_to(cr, tx - 1.5, 79);
        cairo_line_to(cr, tx + 8, 50);
        cairo_line_to(cr, tx + 17.5, 79);
        cairo_close_path(cr);
        cairo_rectangle(cr, tx + 7.2, 42, 1.6, 9);  // cross
        cairo_rectangle(cr, tx + 5, 45, 6, 1.5);
        cairo_rectangle(cr, nx - 2, 97, 38, base - 97);  // nave
        cairo_move_to(cr, nx - 4, 98);
        cairo_line_to(cr, nx + 17, 84);
        cairo_line_to(cr, nx + 38, 98);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask roof = raised.shape([&](cairo_t* cr) {
        cairo_move_to(cr, tx - 1.5, 79);
        cairo_line_to(cr, tx + 8, 50);
        cairo_line_to(cr, tx + 17.5, 79);
        cairo_close_path(cr);
        cairo_move_to(cr, nx - 4, 98);
        cairo_line_to(cr, nx + 17, 84);
        cairo_line_to(cr, nx + 38, 98);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(img, body, [&](int wx, int wy) {
        // the moon at the right catches the walls' right-hand edges
        const double x = raised.x(wx), y = raised.y(wy);
        const double lit_side = smoothstep(tx + 12, tx + 16, x) * (1 - smoothstep(tx + 16, tx + 16.5, x)) +
                                smoothstep(nx + 32, nx + 36, x) * (1 - smoothstep(nx + 36, nx + 36.5, x));
        return ramp_colour(Ramp::Night, 0.05 + 0.03 * smoothstep(60, 115, y) + 0.07 * lit_side);
    });
    paint(img, roof, [&](int wx, int wy) {
        const double x = raised.x(wx), y = raised.y(wy);
        const double tile = 0.5 + 0.5 * std::sin(y * 2.6);
        return ramp_colour(Ramp::Stone, 0.05 + 0.05 * tile + 0.06 * smoothstep(tx, nx + 38, x));
    });
    const Mask windows = raised.shape([&](cairo_t* cr) {
        for (double x : {nx + 5.0, nx + 14.5, nx + 24.0}) {
            cairo_rectangle(cr, x, 103, 3, 6);
            cairo_arc(cr, x + 1.5, 103, 1.5, M_PI, 2 * M_PI);
        }
        cairo_rectangle(cr, tx + 6, 88, 4, 7);
        cairo_arc(cr, tx + 8, 88, 2, M_PI, 2 * M_PI);
        cairo_fill(cr);
    });
    paint(img, windows, ramp_colour(Ramp::Fire, 0.62));
    for (double x : {nx + 6.5, nx + 16.0, nx + 25.5})
        add_glow(img, x - raised.dx, 106 - raised.dy, 7, ramp_colour(Ramp::Fire, 0.4), 0.3);
}

// Only adds to the current path; the caller must fill it. The origin is moved to the middle of the
// foot, with the stone rising into negative y, so the tilt turns it about the ground. Restoring
// the transform at the end does not discard the path.
void tombstone_path(cairo_t* cr, int kind, double x, double base, double w, double h, double tilt) {
    cairo_save(cr);
    cairo_translate(cr, x, base);
    cairo_rotate(cr, tilt);
    // The remainder also covers a kind of exactly 3, should the random range ever return its upper
    // end: it becomes a rounded slab.
    switch (kind % 3) {
        case 0:  // rounded slab
            cairo_move_to(cr, -w / 2, 0);
            // The sides stop half a width short of the top so that the arc peaks exactly at -h.
            // With w = 13 and h = 17 they end at -10.5, and the radius of 6.5 completes the
            // height. This needs h to be at least w / 2.
            cairo_line_to(cr, -w / 2, -h + w / 2);
            cairo_arc(cr, 0, -h + w / 2, w / 2, M_PI, 2 * M_PI);
            cairo_line_to(cr, w / 2, 0);
            cairo_close_path(cr);
            break;
        case 1:  // cross
            cairo_rectangle(cr, -w * 0.16, -h, w * 0.32, h);
            cairo_rectangle(cr, -w / 2, -h * 0.78, w, w * 0.3);
            break;
        default:  // pointed stone
            cairo_move_to(cr, -w / 2, 0);
            cairo_line_to(cr, -w / 2, -h * 0.75);
            cairo_line_to(cr, 0, -h);
            cairo_line_to(cr, w / 2, -h * 0.75);
            cairo_line_to(cr, w / 2, 0);
            cairo_close_path(cr);
            break;
    }
    cairo_restore(cr);
}

// x and base give the middle of the foot in screen pixels, w and h the size before tilting, and
// tilt an angle in radians.
struct Stone {
    int kind;
    double x, base, w, h, tilt;
};

// Nearer stones stand lower on the screen and are larger; drawn back to front. Every stone
// stands wholly below the strip's first row, where the strip shows it whole.
std::vector<Stone> graves() {
    std::vector<Stone> stones;
    Scatter rng(GroundSeed);
    for (int row = 0; row < 3; ++row) {
        const double base = 163 + row * 14;
        const double scale = 0.7 + row * 0.5;
        for (double x = 40 - row * 24 + rng.between(0, 16); x < 330; x += rng.between(30, 46) * scale) {
            const Stone s{static_cast<int>(rng.between(0, 3)), x, base + rng.between(-2, 3), rng.between(11, 15) * scale,
                          rng.between(13, 18) * scale, rng.between(-0.15, 0.15)};
            if (s.base - s.h > 137) stones.push_back(s);
        }
    }
    return stones;
}

void ground(const View& v, Image& img) {
    const Mask earth = v.shape([](cairo_t* cr) {
        cairo_move_to(cr, -80, 230);
        for (int x = -80; x <= 420; x += 2) cairo_line_to(cr, x, ground_line(x));
        cairo_line_to(cr, 420, 230);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(img, earth, [&](int wx, int wy) {
        const double x = v.x(wx), y = v.y(wy);
        const double grass = fbm(x / 1.5, y / 4.0, GroundSeed + 1, 3);
        const double patch = fbm(x / 20.0, y / 8.0, GroundSeed + 2, 3);
        const double depth = smoothstep(ground_line(x), 200, y);
        double t = 0.04 + 0.10 * depth + 0.10 * (grass - 0.5) + 0.05 * patch;
        return ramp_mix(Ramp::Moss, t, Ramp::Wood, t * 0.9, smoothstep(0.5, 0.7, patch), wx, wy);
    });
    // the stones, lit from the moon at the upper right
    for (const Stone& s : graves()) {
        const Mask m = v.shape([&](cairo_t* cr) { tombstone_path(cr, s.kind, s.x, s.base, s.w, s.h, s.tilt); cairo_fill(cr); });
        const Lit lit = light_relief(dome(m, 2.5), {0.6, -0.3, 0.7}, 12);
        paint(img, m, [&](int wx, int wy) {
            const double x = v.x(wx), y = v.y(wy);
            const double moss = smoothstep(0.55, 0.7, fbm(x / 4.0, y / 4.0, GroundSeed + 3, 3));
            double t = 0.12 + 0.35 * lit.diffuse.at(wx, wy) + 0.12 * lit.specular.at(wx, wy);
            t *= 0.6 + 0.4 * smoothstep(s.base + 2, s.base - s.h, y);
            return ramp_mix(Ramp::Stone, t, Ramp::Moss, t * 0.7, moss * 0.45, wx, wy);
        });
        if (s.h > 18) {
            const Mask cut = v.shape([&](cairo_t* cr) {
                cairo_save(cr);
                cairo_translate(cr, s.x, s.base);
                cairo_rotate(cr, s.tilt);
                for (int k = 0; k < 3; ++k) cairo_rectangle(cr, -s.w * 0.28, -s.h * (0.58 - k * 0.13), s.w * 0.56, 0.7);
                cairo_restore(cr);
                cairo_fill(cr);
            }).times(m);
            paint(img, cut, ramp_colour(Ramp::Stone, 0.06), 0.8);
        }
        // its shadow on the grass, thrown down and to the left
        const Mask shadow = v.shape([&](cairo_t* cr) { ellipse_path(cr, s.x - s.w * 0.6, s.base + 1, s.w * 0.8, 1.8); cairo_fill(cr); })
                                .minus(m);
        paint(img, shadow, ramp_colour(Ramp::Moss, 0.02), 0.7);
    }
    // mist lying along the low ground and up the foot of the rise
    for (int wy = 0; wy < WorkHeight; ++wy)
        for (int wx = 0; wx < WorkWidth; ++wx) {
            const double x = v.x(wx), y = v.y(wy);
            const double band = std::exp(-std::pow((y - (ground_line(x) + 8)) / 10.0, 2));
            const double wisps = smoothstep(0.35, 0.8, fbm(x / 50.0, y / 5.0, MistSeed, 4));
            const double w = band * wisps * 0.3;
            if (w > 0.01) img.blend(wx, wy, ramp_colour(Ramp::Night, 0.45), w);
        }
}

// The iron railing along the front of the graveyard.
void railing(const View& v, Image& img) {
    const Mask iron = v.shape([](cairo_t* cr) {
        cairo_rectangle(cr, -80, 183, 500, 1.6);
        cairo_rectangle(cr, -80, 194, 500, 1.6);
        for (double x = 3 - 81; x < 420; x += 9) {
            cairo_rectangle(cr, x, 179, 1.6, 21);
            cairo_move_to(cr, x - 1.4, 179.5);
            cairo_line_to(cr, x + 0.8, 175);
            cairo_line_to(cr, x + 3.0, 179.5);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    });
    paint(img, iron, [&](int wx, int) { return ramp_colour(Ramp::Night, 0.03 + 0.05 * hash01(static_cast<int>(std::floor(v.x(wx) / 2)), 0, GroundSeed)); });
}

// Draws one limb as six short segments and calls itself for side twigs and for the continuation at
// the tip. Depth falls by one with each call, which ends the recursion. The generator is passed by
// reference, so the shape of every limb depends on all draws made before it.
void branch(cairo_t* cr, Scatter& rng, double x, double y, double angle, double length, double width, int depth) {
    const int steps = 6;
    double a = angle;
    for (int i = 0; i < steps; ++i) {
        // Angles are in radians, with negative ones pointing up. Dividing the vertical step by
        // PixelAspect keeps a limb equally long on the display whichever way it points.
        const double nx = x + std::cos(a) * length / steps, ny = y + std::sin(a) * length / steps / PixelAspect;
        // The width tapers to 0.45 of its starting value by the sixth segment; the continuation
        // then begins at 0.4, so the join hardly shows.
        const double w = width * (1.0 - 0.55 * (i + 1) / steps);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, nx, ny);
        // Every segment is stroked on its own because a cairo stroke has a single width. Round
        // caps close the corners between segments.
        cairo_set_line_width(cr, std::max(0.7, w));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        x = nx;
        y = ny;
        a += rng.between(-0.35, 0.35);
        // Depth is tested first, so the last generation draws no number here. Swapping the two
        // tests would change the random sequence and with it the whole tree.
        if (depth > 0 && rng.next() < 0.45) {
            const double side = rng.next() < 0.5 ? -1 : 1;
            branch(cr, rng, x, y, a + side * rng.between(0.5, 1.0), length * 0.5, w * 0.6, depth - 1);
        }
    }
    if (depth > 0) branch(cr, rng, x, y, a + rng.between(-0.4, 0.4), length * 0.55, width * 0.4, depth - 1);
}

void paint_wood(const View& v, Image& img, const Mask& wood, Light light) {
    const Lit lit = light_relief(dome(wood, 4), light, 8);
    paint(img, wood, [&](int wx, int wy) {
        const double x = v.x(wx), y = v.y(wy);
        const double bark = fbm(x / 1.2, y / 7.0, TreeSeed + 1, 3);
        const double knots = smoothstep(0.6, 0.75, fbm(x / 5.0, y / 5.0, TreeSeed + 2, 3));
        const double t = 0.04 + 0.26 * lit.diffuse.at(wx, wy) * (0.6 + 0.8 * bark) - 0.05 * knots;
        return ramp_colour(Ramp::Wood, t);
    });
}

// The dead tree on the rise: its trunk grows from the crest, one long bough runs out under
// the raven across the moon. Its twigs stay right of the open sky.
void dead_tree(const View& v, Image& img) {
    const Mask reach = v.shape([](cairo_t* cr) { cairo_rectangle(cr, OpenSkyRight + 6, -40, 400, 300); cairo_fill(cr); });
    const Mask wood = v.shape([](cairo_t* cr) {
        cairo_move_to(cr, 224, ground_line(224) + 4);
        cairo_curve_to(cr, 232, 94, 230, 84, 234, 70);
        cairo_curve_to(cr, 236, 56, 232, 40, 228, 22);
        cairo_line_to(cr, 236, 22);
        cairo_curve_to(cr, 240, 40, 242, 60, 244, 76);
        cairo_curve_to(cr, 262, 76, 290, 80, 330, 70);
        cairo_curve_to(cr, 300, 86, 268, 86, 246, 88);
        cairo_curve_to(cr, 244, 90, 246, 94, 254, ground_line(254) + 4);
        cairo_close_path(cr);
        cairo_fill(cr);
        Scatter rng(TreeSeed);
        branch(cr, rng, 232, 24, -1.9, 40, 2.8, 2);
        branch(cr, rng, 236, 30, -1.0, 46, 2.6, 2);
        branch(cr, rng, 234, 52, -2.6, 40, 2.4, 2);
        branch(cr, rng, 300, 76, -0.6, 30, 2.0, 1);
    }).times(reach);
    paint_wood(v, img, wood, {-0.5, -0.4, 0.6});
}

// The old trunk at the left edge, hollow, standing in front of everything.
void old_trunk(const View& v, Image& img) {
    const Mask wood = v.shape([](cairo_t* cr) {
        cairo_move_to(cr, -8, 200);
        cairo_curve_to(cr, 2, 170, 0, 130, 4, 100);
        cairo_curve_to(cr, 6, 70, 0, 40, -4, -2);
        cairo_line_to(cr, 14, -2);
        cairo_curve_to(cr, 14, 40, 20, 70, 21, 100);
        cairo_curve_to(cr, 21, 130, 18, 170, 22, 200);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint_wood(v, img, wood, {0.5, -0.4, 0.6});
    const Mask hollow = v.shape([](cairo_t* cr) { ellipse_path(cr, HollowX, HollowY, 6, 8.5); cairo_fill(cr); });
    const Mask lip = v.shape([](cairo_t* cr) { ellipse_path(cr, HollowX + 0.5, HollowY + 0.8, 7.2, 9.8); cairo_fill(cr); }).minus(hollow);
    paint(img, lip, ramp_colour(Ramp::Wood, 0.16));
    paint(img, hollow, ramp_colour(Ramp::Wood, 0.0));
}

// The perched raven, side on, facing right. Its eye is one of the lights that go out.
void perched_raven(const View& v, Image& img, Drawn& out) {
    const double x = RavenX, y = RavenY;
    const Mask body = v.shape([&](cairo_t* cr) {
        cairo_move_to(cr, x - 14, y + 4);
        cairo_line_to(cr, x - 28, y + 24);
        cairo_line_to(cr, x - 22, y + 26);
        cairo_line_to(cr, x - 8, y + 10);
        cairo_close_path(cr);
        cairo_fill(cr);
        ellipse_path(cr, x - 3, y, 15, 9);
        cairo_fill(cr);
        ellipse_path(cr, x + 5, y - 4, 9, 8);
        cairo_fill(cr);
        ellipse_path(cr, x + 12, y - 12, 6.5, 6);
        cairo_fill(cr);
        cairo_move_to(cr, x + 4, y - 12);
        cairo_line_to(cr, x + 14, y - 18);
        cairo_line_to(cr, x + 14, y - 4);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_move_to(cr, x + 16, y - 16);
        cairo_curve_to(cr, x + 22, y - 16, x + 27, y - 14, x + 30, y - 10);
        cairo_curve_to(cr, x + 26, y - 10, x + 21, y - 9, x + 16, y - 8);
        cairo_close_path(cr);
        cairo_fill(cr);
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, x + 8 + i * 2, y - 8);
            cairo_line_to(cr, x + 9 + i * 2.2, y - 1 + (i % 2) * 2);
            cairo_line_to(cr, x + 12 + i * 2, y - 8);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_fill(cr);
    });
    const Mask wing = v.shape([&](cairo_t* cr) {
        cairo_move_to(cr, x + 6, y - 6);
        cairo_curve_to(cr, x - 4, y - 10, x - 16, y - 4, x - 24, y + 14);
        cairo_curve_to(cr, x - 14, y + 8, x - 2, y + 6, x + 6, y + 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask legs = v.shape([&](cairo_t* cr) {
        for (double lx : {-2.0, 4.0}) {
            cairo_move_to(cr, x + lx, y + 7);
            cairo_line_to(cr, x + lx + 1, y + 14);
            cairo_line_to(cr, x + lx + 5, y + 15);
        }
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
    });
    const Mask all = body.united(wing);
    const Lit lit = light_relief(dome(all, 5), {-0.7, -0.4, 0.5}, 25);
    const Lit wing_lit = light_relief(dome(wing, 3), {-0.7, -0.4, 0.5}, 25);
    const Mask edge = inside_distance(all);
    paint(img, all, [&](int wx, int wy) {
        const double sx = v.x(wx), sy = v.y(wy);
        const double w = wing.at(wx, wy);
        const double diffuse = w > 0.5f ? wing_lit.diffuse.at(wx, wy) : lit.diffuse.at(wx, wy);
        const double shine = w > 0.5f ? wing_lit.specular.at(wx, wy) : lit.specular.at(wx, wy);
        const double quill = 0.5 + 0.5 * std::sin((sx * 0.5 + sy * 1.3) * 2.2 + 3 * fbm(sx / 3, sy / 3, TreeSeed + 5, 2));
        double t = 0.03 + 0.12 * diffuse + 0.45 * shine + 0.05 * quill * w;
        // the moon behind lights its rim
        t += 0.35 * std::exp(-edge.at(wx, wy) / 0.8) * smoothstep(1.4, 0, moon_distance(sx, sy));
        return ramp_colour(Ramp::Ghost, t);
    });
    paint(img, legs, ramp_colour(Ramp::Night, 0.1));
    const double ex = x + 13.5, ey = y - 13;
    add_glow(img, ex - v.dx, ey - v.dy, 4, ramp_colour(Ramp::Fire, 0.4), 0.5);
    set_glow(v, out, ex, ey, RavenEyeR);
}

void hollow_eyes(const View& v, Drawn& out) {
    for (double x : HollowEyeX) {
        set_glow(v, out, x, HollowEyeY, 1.6);
        for (int dx : {-2, 2}) {
            const int px = static_cast<int>(x + dx - v.dx), py = static_cast<int>(HollowEyeY - v.dy);
            if (px < 0 || py < 0 || px >= ScreenWidth || py >= ScreenHeight) continue;
            out.fixed_index[static_cast<std::size_t>(py) * ScreenWidth + static_cast<std::size_t>(px)] = GlowFirst;
        }
    }
}

// The raven in flight, seen from behind as it glides away low over the graves.
void flying_raven(Image& img) {
    constexpr double cx = 120, cy = 160;
    const Mask bird = shape([&](cairo_t* cr) {
        for (double side : {-1.0, 1.0}) {
            cairo_move_to(cr, cx + side * 4, cy - 5);
            cairo_curve_to(cr, cx + side * 16, cy - 13, cx + side * 30, cy - 16, cx + side * 42, cy - 13);
            cairo_line_to(cr, cx + side * 48, cy - 4);
            for (int k = 0; k < 6; ++k) {
                const double x0 = cx + side * (46 - k * 7), x1 = cx + side * (46 - (k + 1) * 7);
                cairo_curve_to(cr, x0, cy + 3 + k * 0.6, x1, cy + 3 + k * 0.6, x1, cy + 0.5 + k * 0.6);
            }
            cairo_line_to(cr, cx + side * 4, cy + 5);
            cairo_close_path(cr);
            cairo_fill(cr);
            for (int f = 0; f < 6; ++f) {
                const double a = -0.42 + f * 0.16;
                const double bx = cx + side * (40 + f * 1.5), by = cy - 10 + f * 1.6;
                const double len = 24 - std::abs(f - 2) * 1.8;
                cairo_save(cr);
                cairo_translate(cr, bx, by);
                cairo_rotate(cr, side > 0 ? a : M_PI - a);
                cairo_move_to(cr, 0, -1.8);
                cairo_curve_to(cr, len * 0.5, -2.2, len * 0.9, -1.2, len, 0);
                cairo_curve_to(cr, len * 0.9, 1.2, len * 0.5, 2.0, 0, 2.0);
                cairo_close_path(cr);
                cairo_fill(cr);
                cairo_restore(cr);
            }
        }
        ellipse_path(cr, cx, cy + 1, 5.5, 9);
        cairo_fill(cr);
        ellipse_path(cr, cx, cy - 9, 4, 4);
        cairo_fill(cr);
        cairo_move_to(cr, cx - 1.5, cy - 12);
        cairo_line_to(cr, cx, cy - 17);
        cairo_line_to(cr, cx + 1.5, cy - 12);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_move_to(cr, cx - 4, cy + 7);
        cairo_line_to(cr, cx - 10, cy + 19);
        cairo_line_to(cr, cx, cy + 23);
        cairo_line_to(cr, cx + 10, cy + 19);
        cairo_line_to(cr, cx + 4, cy + 7);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Lit lit = light_relief(dome(bird, 3), {0.5, -0.7, 0.5}, 16);
    const Mask edge = inside_distance(bird);
    paint(img, bird, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double vane = 0.5 + 0.5 * std::sin(std::atan2((y - cy) * 3, x - cx) * 14);
        const double t = 0.02 + 0.10 * lit.diffuse.at(wx, wy) + 0.35 * lit.specular.at(wx, wy) + 0.04 * vane +
                         0.25 * std::exp(-edge.at(wx, wy) / 0.6);
        return ramp_colour(Ramp::Ghost, t);
    });
    const Mask shadow = shape([&](cairo_t* cr) { ellipse_path(cr, cx - 12, 190, 46, 4); cairo_fill(cr); }, 4);
    paint(img, shadow, ramp_colour(Ramp::Moss, 0.02), 0.5);
}

// The world through a view, with the perched raven or the flying one.
Image draw_world(const View& v, Drawn& out, bool raven_flies) {
    Image img = work_image();
    night_sky(v, img);
    church(v, img);
    ground(v, img);
    dead_tree(v, img);
    if (raven_flies) flying_raven(img);
    else perched_raven(v, img, out);
    railing(v, img);
    old_trunk(v, img);
    if (!raven_flies) hollow_eyes(v, out);
    return downsample(img);
}

// Where "sinmad.rlp" holds the shifted view: the rows the window copies, from its left edge on
// the screen to its right (columns 245-307 are only seen before the window covers them), and
// under the open sky the copied rows the world's own view does not already match.
bool shifted_view(int x, int y) {
    if (y < CopyFirstRow || y > CopyLastRow) return false;
    if (x >= 88 && x <= 307) return true;
    return x >= CopyFirstColumn && x < 88 && y >= 133;
}

}  // namespace

Drawn draw_sinmad() {
    Drawn world, through;
    const Image seen = draw_world({}, world, false);
    const Image shifted = draw_world({CopyDx, -CopyDy}, through, false);
    Drawn out;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(x);
            // Columns 25-87 of rows 16-132 are seen and copied both: the world there is open
            // sky, the same in both views.
            const bool shift = shifted_view(x, y);
            out.image.at(x, y) = shift ? shifted.at(x, y) : seen.at(x, y);
            out.fixed_index[i] = shift ? through.fixed_index[i] : world.fixed_index[i];
        }
    // The longest run of one colour in the picture, where the stream's fill goes: the window
    // covers these pixels in its first passes.
    const Rgb flat = out.image.at(FillFirstColumn, 0);
    for (int x = FillFirstColumn; x < FillFirstColumn + FillLength; ++x) {
        out.image.at(x, 0) = flat;
        out.undithered[static_cast<std::size_t>(x)] = 1;
    }
    return out;
}

// The strip is laid over the window's copy from row 133 down and flickers with the picture
// under it: the same world, only the raven has left its branch and glides low over the graves.
Drawn draw_mad() {
    Drawn out;
    out.image = draw_world({}, out, true);
    return out;
}

}  // namespace tools::chapter23
