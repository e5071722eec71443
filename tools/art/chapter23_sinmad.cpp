// "sinmad.rlp" and "mad.pic": the raven on the dead tree over the graveyard, and the same
// graveyard with the raven swooping low over it.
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

// Positions here are in screen pixels. Vertical distances to the moon are multiplied by
// PixelAspect before use, which is what keeps the disc and its halo round on pixels that are not
// square.
constexpr double MoonX = 46, MoonY = 44, MoonR = 34;
constexpr double Horizon = 152;
// The raven sits on the branch in front of the moon, inside the strip at the left that
// stays in view beside the window of the next scene (screen x 0..87).
constexpr double RavenX = 50, RavenY = 62;
// The lights that go out when the chapter blacks out the glow colours in the top 120 rows:
// the raven's eye, and a pair of eyes in the black hollow of the tree, which then simply
// are not there any more.
constexpr double RavenEyeR = 1.8;
constexpr double HollowX = 16, HollowY = 112;
// The eyes sit at columns 12.8 and 19.2, on row 111. With a radius of 1.6 they stay inside the top
// 120 rows; move them below that and they would no longer go out with the rest.
constexpr std::array<double, 2> HollowEyeX{HollowX - 3.2, HollowX + 3.2};
constexpr double HollowEyeY = HollowY - 1;

// Marks a round light in the table of fixed palette indices, which has one entry per screen pixel,
// and not in the larger work image. Pixels outside the radius keep what they had, and a later
// light overwrites an earlier one. The table must already hold ScreenWidth * ScreenHeight entries.
void set_glow(Drawn& out, double cx, double cy, double r) {
    for (int py = 0; py < ScreenHeight; ++py)
        for (int px = 0; px < ScreenWidth; ++px) {
            // Distance is measured from the pixel's centre. For r = 1.8 the core within 0.9 gets
            // GlowFirst + 2 and the ring from 0.9 up to 1.8 gets GlowFirst + 1.
            const double d = std::hypot(px + 0.5 - cx, (py + 0.5 - cy) * PixelAspect);
            const std::size_t i = static_cast<std::size_t>(py) * ScreenWidth + static_cast<std::size_t>(px);
            if (d < r * 0.5) out.fixed_index[i] = GlowFirst + 2;
            else if (d < r) out.fixed_index[i] = GlowFirst + 1;
        }
}

// The two waves add at most 4 + 2.5, so the line stays between rows 145.5 and 158.5.
double ground_line(double x) { return Horizon + 4 * std::sin(x * 0.03 + 0.5) + 2.5 * std::sin(x * 0.11); }

// Painted in layers: sky and clouds first, then stars, then the moon over both.
void night_sky(Image& img) {
    fill(img, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double dx = x - MoonX, dy = (y - MoonY) * PixelAspect;
        const double d = std::sqrt(dx * dx + dy * dy) / MoonR;
        double t = 0.05 + 0.22 * smoothstep(0, Horizon, y);
        // Dividing x by 55 but y by 18 stretches the noise sideways into long, flat clouds.
        const double cloud = fbm(x / 55.0, y / 18.0, SkySeed, 5);
        const double band = smoothstep(0.48, 0.72, cloud);
        t += 0.16 * band;
        // d counts in moon radii. The halo adds 0.45 at the rim and about 0.15 at d = 2; inside
        // the disc it adds nothing, since the moon is painted there afterwards.
        t += 0.45 * std::exp(-(d - 1) * 1.1) * (d > 1 ? 1 : 0);
        Rgb c = ramp_colour(Ramp::Night, t);
        // Within the disc the exponent turns positive and the product can pass 1, as it can near
        // the rim under thick cloud. The clamp holds the ghostly tint to a share of 0.3 at most.
        const double cold = std::clamp(std::exp(-(d - 1) * 0.8) * (0.4 + band), 0.0, 1.0);
        c = mix(c, ramp_colour(Ramp::Ghost, t), cold * 0.3);
        return c;
    });
    scatter_stars(img, 900, StarSeed, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double d = std::hypot(x - MoonX, (y - MoonY) * PixelAspect);
        // The cloud noise is repeated with the same scales, seed and octaves as in the fill above,
        // so stars appear only where there is little or no cloud. Change one call and the other
        // must follow. The moon keeps a clear ring out to 1.6 radii, 54.4 pixels.
        return wx % 2 == 0 && wy % 2 == 0 && y < 125 && d > MoonR * 1.6 && fbm(x / 55.0, y / 18.0, SkySeed, 5) < 0.5;
    });
    const Mask moon = shape([](cairo_t* cr) { round_path(cr, MoonX, MoonY, MoonR); cairo_fill(cr); });
    const Lit lit = light_relief(dome(moon, MoonR), {0.4, -0.2, 0.9}, 6);
    paint(img, moon, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        // The offset and the different seed give the dark patches on the moon a pattern of their
        // own, unrelated to the clouds. Each darkens the bone colour by up to 0.16.
        const double sea = smoothstep(0.5, 0.64, fbm(x / 16.0 + 3, y / 12.0, SkySeed + 7, 4));
        const double t = 0.62 + 0.38 * lit.diffuse.at(wx, wy) - 0.16 * sea;
        return ramp_colour(Ramp::Bone, t);
    });
}

// A church on the far rise at the right, its windows lit.
void church(Image& img) {
    // All the parts go into one path with a single fill. They are wound the same way round, so
    // under cairo's default winding rule overlaps such as tower and spire stay solid.
    const Mask body = shape([](cairo_t* cr) {
        cairo_rectangle(cr, 236, 104, 24, 52);  // tower
        cairo_move_to(cr, 234, 105);
        cairo_line_to(cr, 248, 66);
        cairo_line_to(cr, 262, 105);
        cairo_close_path(cr);
        cairo_rectangle(cr, 247, 56, 2, 12);  // cross
        cairo_rectangle(cr, 244, 60, 8, 2);
        cairo_rectangle(cr, 260, 122, 48, 34);  // nave
        cairo_move_to(cr, 258, 123);
        cairo_line_to(cr, 284, 108);
        cairo_line_to(cr, 310, 123);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(img, body, [&](int, int wy) {
        return ramp_colour(Ramp::Night, 0.06 + 0.03 * smoothstep(60, 150, screen_y(wy)));
    });
    const Mask windows = shape([](cairo_t* cr) {
        for (double x : {268.0, 280.0, 292.0}) {
            cairo_rectangle(cr, x, 132, 4, 8);
            // The half circle from pi to 2 pi bulges upwards, because y grows downwards. It starts
            // at the corner where the closed rectangle leaves the current point, so no stray line
            // joins the two.
            cairo_arc(cr, x + 2, 132, 2, M_PI, 2 * M_PI);
        }
        cairo_rectangle(cr, 245.5, 118, 5, 9);
        cairo_arc(cr, 248, 118, 2.5, M_PI, 2 * M_PI);
        cairo_fill(cr);
    });
    paint(img, windows, ramp_colour(Ramp::Fire, 0.62));
    // Each glow is centred on a nave window: 268 + 2 = 270 across, and row 136 halfway down the
    // pane from 132 to 140.
    for (double x : {270.0, 282.0, 294.0}) add_glow(img, x, 136, 9, ramp_colour(Ramp::Fire, 0.4), 0.35);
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

// Nearer stones stand lower on the screen and are larger; drawn back to front.
std::vector<Stone> graves() {
    std::vector<Stone> stones;
    Scatter rng(GroundSeed);
    for (int row = 0; row < 3; ++row) {
        // The rows stand at 160, 176 and 192 with scales 0.7, 1.25 and 1.8. The later jitter of -2
        // to 3 is far smaller than the gap of 16, so rows cannot swap places and the list needs no
        // sorting.
        const double base = 160 + row * 16;
        const double scale = 0.7 + row * 0.55;
        for (double x = 96 - row * 30 + rng.between(0, 16); x < 330; x += rng.between(30, 46) * scale) {
            // One generator feeds every value, so an added or removed draw shifts all later
            // stones. The braces matter too: they guarantee evaluation from left to right, which
            // an ordinary argument list would not.
            stones.push_back({static_cast<int>(rng.between(0, 3)), x, base + rng.between(-2, 3), rng.between(11, 15) * scale,
                              rng.between(14, 20) * scale, rng.between(-0.15, 0.15)});
        }
    }
    return stones;
}

void ground(Image& img) {
    const Mask earth = shape([](cairo_t* cr) {
        cairo_move_to(cr, 0, 200);
        for (int x = 0; x <= 320; x += 2) cairo_line_to(cr, x, ground_line(x));
        cairo_line_to(cr, 320, 200);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(img, earth, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        // Noise squeezed in x and stretched in y reads as upright blades; the broader patch noise
        // below decides where moss gives way to bare earth.
        const double grass = fbm(x / 1.5, y / 4.0, GroundSeed + 1, 3);
        const double patch = fbm(x / 20.0, y / 8.0, GroundSeed + 2, 3);
        double t = 0.04 + 0.10 * smoothstep(Horizon, 200, y) + 0.10 * (grass - 0.5) + 0.05 * patch;
        return ramp_mix(Ramp::Moss, t, Ramp::Wood, t * 0.9, smoothstep(0.5, 0.7, patch), wx, wy);
    });
    // the stones, lit from the moon at the upper left
    for (const Stone& s : graves()) {
        const Mask m = shape([&](cairo_t* cr) { tombstone_path(cr, s.kind, s.x, s.base, s.w, s.h, s.tilt); cairo_fill(cr); });
        const Lit lit = light_relief(dome(m, 2.5), {-0.6, -0.3, 0.7}, 12);
        paint(img, m, [&](int wx, int wy) {
            const double x = screen_x(wx), y = screen_y(wy);
            const double moss = smoothstep(0.55, 0.7, fbm(x / 4.0, y / 4.0, GroundSeed + 3, 3));
            double t = 0.12 + 0.35 * lit.diffuse.at(wx, wy) + 0.12 * lit.specular.at(wx, wy);
            // The edges are given in falling order, so the factor is 1 at the top of the stone and
            // drops to 0.6 just below its foot. For base 176 and h 20, row 156 keeps its full
            // light and row 178 keeps 0.6.
            t *= 0.6 + 0.4 * smoothstep(s.base + 2, s.base - s.h, y);
            return ramp_mix(Ramp::Stone, t, Ramp::Moss, t * 0.7, moss * 0.45, wx, wy);
        });
        // the inscription, a few cut lines
        if (s.h > 18) {
            const Mask cut = shape([&](cairo_t* cr) {
                cairo_save(cr);
                cairo_translate(cr, s.x, s.base);
                cairo_rotate(cr, s.tilt);
                for (int k = 0; k < 3; ++k) cairo_rectangle(cr, -s.w * 0.28, -s.h * (0.58 - k * 0.13), s.w * 0.56, 0.7);
                cairo_restore(cr);
                cairo_fill(cr);
            }).times(m);
            paint(img, cut, ramp_colour(Ramp::Stone, 0.06), 0.8);
        }
        // its shadow on the grass, thrown down and to the right
        const Mask shadow = shape([&](cairo_t* cr) { ellipse_path(cr, s.x + s.w * 0.6, s.base + 1, s.w * 0.8, 1.8); cairo_fill(cr); })
                                .minus(m);
        // Only the stone's own shape was cut out of the shadow, so it can fall across stones drawn
        // earlier, while those drawn later cover it.
        paint(img, shadow, ramp_colour(Ramp::Moss, 0.02), 0.7);
    }
    // mist creeping between the graves
    for (int wy = 0; wy < WorkHeight; ++wy)
        for (int wx = 0; wx < WorkWidth; ++wx) {
            const double x = screen_x(wx), y = screen_y(wy);
            // The mist is thickest at row 162 and falls to about 0.37 of that 12 rows above or
            // below. It comes after the stones so that it veils them, and it is not limited to the
            // earth, so it also drifts over the foot of the sky.
            const double band = std::exp(-std::pow((y - (Horizon + 10)) / 12.0, 2));
            const double wisps = smoothstep(0.35, 0.8, fbm(x / 50.0, y / 5.0, MistSeed, 4));
            // At its densest the mist covers 0.3 of what lies beneath; weights of 0.01 or less are
            // skipped.
            const double w = band * wisps * 0.3;
            if (w > 0.01) img.blend(wx, wy, ramp_colour(Ramp::Night, 0.45), w);
        }
}

// The iron railing along the front of the graveyard.
void railing(Image& img) {
    const Mask iron = shape([](cairo_t* cr) {
        cairo_rectangle(cr, 0, 183, 320, 1.6);
        cairo_rectangle(cr, 0, 194, 320, 1.6);
        for (double x = 3; x < 320; x += 9) {
            cairo_rectangle(cr, x, 179, 1.6, 21);
            // The spike is centred on x + 0.8, the middle of a post 1.6 wide, and overlaps its top
            // by half a row so no gap shows.
            cairo_move_to(cr, x - 1.4, 179.5);
            cairo_line_to(cr, x + 0.8, 175);
            cairo_line_to(cr, x + 3.0, 179.5);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    });
    // The shade depends on the column alone, in groups of four work pixels, which gives the iron
    // upright streaks.
    paint(img, iron, [&](int wx, int) { return ramp_colour(Ramp::Night, 0.03 + 0.05 * hash01(wx / 4, 0, GroundSeed)); });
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

void dead_tree(Image& img) {
    const Mask wood = shape([](cairo_t* cr) {
        // the trunk leans out of the left edge; one long bough runs under the raven
        cairo_move_to(cr, -6, 200);
        cairo_curve_to(cr, 4, 170, 2, 130, 6, 100);
        cairo_curve_to(cr, 8, 76, 0, 40, -4, -2);
        cairo_line_to(cr, 16, -2);
        cairo_curve_to(cr, 14, 30, 20, 60, 28, 80);
        // The upper edge of the bough passes near row 78 under the perched raven, whose feet end
        // at row 77. Move the bough or the bird and the other has to follow.
        cairo_curve_to(cr, 50, 76, 80, 80, 110, 70);
        cairo_curve_to(cr, 84, 86, 48, 86, 28, 92);
        cairo_curve_to(cr, 24, 120, 26, 170, 32, 200);
        cairo_close_path(cr);
        cairo_fill(cr);
        Scatter rng(TreeSeed);
        // This limb starts inside the bough, just short of its tip at x = 110, and so grows out of
        // it without a break. The three calls share one generator, so their order matters as well.
        branch(cr, rng, 104, 72, -0.25, 90, 3.5, 3);
        branch(cr, rng, 12, 34, -0.7, 44, 3.5, 2);
        branch(cr, rng, 6, 130, -2.7, 30, 2.5, 1);
    });
    const Lit lit = light_relief(dome(wood, 4), {0.5, -0.4, 0.6}, 8);
    paint(img, wood, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double bark = fbm(x / 1.2, y / 7.0, TreeSeed + 1, 3);
        const double knots = smoothstep(0.6, 0.75, fbm(x / 5.0, y / 5.0, TreeSeed + 2, 3));
        double t = 0.04 + 0.26 * lit.diffuse.at(wx, wy) * (0.6 + 0.8 * bark) - 0.05 * knots;
        return ramp_colour(Ramp::Wood, t);
    });
    const Mask hollow = shape([](cairo_t* cr) { ellipse_path(cr, HollowX, HollowY, 7, 9); cairo_fill(cr); });
    // The lip is larger than the hollow and shifted right and down, so what remains after the
    // subtraction is a rim about 0.7 wide on the left and 1.7 on the right.
    const Mask lip = shape([](cairo_t* cr) { ellipse_path(cr, HollowX + 0.5, HollowY + 0.8, 8.2, 10.2); cairo_fill(cr); }).minus(hollow);
    paint(img, lip, ramp_colour(Ramp::Wood, 0.16));
    paint(img, hollow, ramp_colour(Ramp::Wood, 0.0));
}

// The perched raven, side on, facing right. Its eye is one of the lights that go out.
void perched_raven(Image& img, Drawn& out) {
    const double x = RavenX, y = RavenY;
    const Mask body = shape([&](cairo_t* cr) {
        // tail
        cairo_move_to(cr, x - 14, y + 4);
        // The pieces of the bird are filled one by one, so overlapping parts add up to a solid
        // shape whichever way each is wound.
        cairo_line_to(cr, x - 28, y + 24);
        cairo_line_to(cr, x - 22, y + 26);
        cairo_line_to(cr, x - 8, y + 10);
        cairo_close_path(cr);
        cairo_fill(cr);
        // body and breast
        ellipse_path(cr, x - 3, y, 15, 9);
        cairo_fill(cr);
        ellipse_path(cr, x + 5, y - 4, 9, 8);
        cairo_fill(cr);
        // head and neck
        ellipse_path(cr, x + 12, y - 12, 6.5, 6);
        cairo_fill(cr);
        cairo_move_to(cr, x + 4, y - 12);
        cairo_line_to(cr, x + 14, y - 18);
        cairo_line_to(cr, x + 14, y - 4);
        cairo_close_path(cr);
        cairo_fill(cr);
        // the heavy beak
        cairo_move_to(cr, x + 16, y - 16);
        cairo_curve_to(cr, x + 22, y - 16, x + 27, y - 14, x + 30, y - 10);
        cairo_curve_to(cr, x + 26, y - 10, x + 21, y - 9, x + 16, y - 8);
        cairo_close_path(cr);
        cairo_fill(cr);
        // the throat hackles, ragged
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, x + 8 + i * 2, y - 8);
            cairo_line_to(cr, x + 9 + i * 2.2, y - 1 + (i % 2) * 2);
            cairo_line_to(cr, x + 12 + i * 2, y - 8);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_fill(cr);
    });
    // Kept apart from the body so that the wing gets its own relief and stands out against a bird
    // of nearly the same colour.
    const Mask wing = shape([&](cairo_t* cr) {
        cairo_move_to(cr, x + 6, y - 6);
        cairo_curve_to(cr, x - 4, y - 10, x - 16, y - 4, x - 24, y + 14);
        cairo_curve_to(cr, x - 14, y + 8, x - 2, y + 6, x + 6, y + 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    // The legs start at y + 7, still inside the belly, so no gap opens when they are painted over
    // the body. They stay out of the joint mask and get no feathers or rim light.
    const Mask legs = shape([&](cairo_t* cr) {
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
    // Measured on body and wing together, so the moonlit rim follows the outer silhouette and does
    // not trace the wing where it crosses the body.
    const Mask edge = inside_distance(all);
    paint(img, all, [&](int wx, int wy) {
        const double sx = screen_x(wx), sy = screen_y(wy);
        const double w = wing.at(wx, wy);
        // Where the wing covers more than half of a work pixel its own relief is used, elsewhere
        // that of the whole bird.
        const double diffuse = w > 0.5f ? wing_lit.diffuse.at(wx, wy) : lit.diffuse.at(wx, wy);
        const double shine = w > 0.5f ? wing_lit.specular.at(wx, wy) : lit.specular.at(wx, wy);
        // feathers: fine strokes along the body
        const double quill = 0.5 + 0.5 * std::sin((sx * 0.5 + sy * 1.3) * 2.2 + 3 * fbm(sx / 3, sy / 3, TreeSeed + 5, 2));
        double t = 0.03 + 0.12 * diffuse + 0.45 * shine + 0.05 * quill * w;
        // the moon behind lights its rim
        t += 0.35 * std::exp(-edge.at(wx, wy) / 0.8) * smoothstep(MoonR * 1.3, 0, std::hypot(sx - MoonX, (sy - MoonY) * PixelAspect));
        return ramp_colour(Ramp::Ghost, t);
    });
    paint(img, legs, ramp_colour(Ramp::Night, 0.1));
    const double ex = x + 13.5, ey = y - 13;
    // The soft halo goes into the picture, the eye itself into the index table. The halo has to
    // come after the body, which would otherwise paint over it.
    add_glow(img, ex, ey, 4, ramp_colour(Ramp::Fire, 0.4), 0.5);
    set_glow(out, ex, ey, RavenEyeR);
}

void hollow_eyes(Drawn& out) {
    for (double x : HollowEyeX) {
        set_glow(out, x, HollowEyeY, 1.6);
        // a slit of ember either side of the pupil
        for (int dx : {-2, 2}) {
            // Truncation puts the slits at columns 10 and 14 for the left eye and 17 and 21 for
            // the right, all on row 111. Their centres lie more than 1.6 from the eye, so they do
            // not overwrite the lights just set. There is no bounds check; the eyes must stay on
            // the screen.
            const int px = static_cast<int>(x + dx), py = static_cast<int>(HollowEyeY);
            out.fixed_index[static_cast<std::size_t>(py) * ScreenWidth + static_cast<std::size_t>(px)] = GlowFirst;
        }
    }
}

// The raven in flight, seen from behind as it glides away low over the graves.
void flying_raven(Image& img) {
    // The bird fits the strip that starts at row 133: the highest feather tip reaches about row
    // 133.7, the beak row 135, and the tail ends at row 175. Raising cy would push the wing tips
    // out of the strip.
    constexpr double cx = 166, cy = 152;
    const Mask bird = shape([&](cairo_t* cr) {
        for (double side : {-1.0, 1.0}) {
            // the arm of the wing, its trailing edge scalloped by the secondaries
            cairo_move_to(cr, cx + side * 4, cy - 5);
            cairo_curve_to(cr, cx + side * 16, cy - 13, cx + side * 30, cy - 16, cx + side * 42, cy - 13);
            cairo_line_to(cr, cx + side * 48, cy - 4);
            for (int k = 0; k < 6; ++k) {
                // Six scallops of 7 pixels run inwards from 46 to 4, ending above the point where
                // the wing meets the body.
                const double x0 = cx + side * (46 - k * 7), x1 = cx + side * (46 - (k + 1) * 7);
                cairo_curve_to(cr, x0, cy + 3 + k * 0.6, x1, cy + 3 + k * 0.6, x1, cy + 0.5 + k * 0.6);
            }
            cairo_line_to(cr, cx + side * 4, cy + 5);
            cairo_close_path(cr);
            cairo_fill(cr);
            // the primaries, splayed like fingers
            for (int f = 0; f < 6; ++f) {
                const double a = -0.42 + f * 0.16;
                const double bx = cx + side * (40 + f * 1.5), by = cy - 10 + f * 1.6;
                // The third feather is the longest at 24; the others shorten by 1.8 for each step
                // away from it, down to 18.6 for the last.
                const double len = 24 - std::abs(f - 2) * 1.8;
                cairo_save(cr);
                cairo_translate(cr, bx, by);
                // Pi minus the angle flips only the horizontal direction, so the feathers of both
                // wings rise and fall alike.
                cairo_rotate(cr, side > 0 ? a : M_PI - a);
                cairo_move_to(cr, 0, -1.8);
                cairo_curve_to(cr, len * 0.5, -2.2, len * 0.9, -1.2, len, 0);
                cairo_curve_to(cr, len * 0.9, 1.2, len * 0.5, 2.0, 0, 2.0);
                cairo_close_path(cr);
                cairo_fill(cr);
                cairo_restore(cr);
            }
        }
        // body, head and the wedge of the tail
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
    const Lit lit = light_relief(dome(bird, 3), {-0.5, -0.7, 0.5}, 16);
    const Mask edge = inside_distance(bird);
    paint(img, bird, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        // The stripes fan out from the middle of the bird. The factor 14 has to be a whole number:
        // the angle jumps from pi to -pi along the left wing, and a fraction would leave a visible
        // break there.
        const double vane = 0.5 + 0.5 * std::sin(std::atan2((y - cy) * 3, x - cx) * 14);
        const double t = 0.02 + 0.10 * lit.diffuse.at(wx, wy) + 0.35 * lit.specular.at(wx, wy) + 0.04 * vane +
                         0.25 * std::exp(-edge.at(wx, wy) / 0.6);
        return ramp_colour(Ramp::Ghost, t);
    });
    // its shadow on the mist
    const Mask shadow = shape([&](cairo_t* cr) { ellipse_path(cr, cx + 12, 188, 46, 4); cairo_fill(cr); }, 4);
    // The shadow lies around row 188, clear of the tail, so painting it after the bird does not
    // darken the bird.
    paint(img, shadow, ramp_colour(Ramp::Moss, 0.02), 0.5);
}

}  // namespace

Drawn draw_sinmad() {
    Drawn out;
    Image img = work_image();
    night_sky(img);
    church(img);
    // Each call paints over the ones before, so the order runs from far to near: the ground over
    // the sky, the tree over the graves, the raven over its bough and the railing across the
    // front.
    ground(img);
    dead_tree(img);
    perched_raven(img, out);
    railing(img);
    // Touches only the index table, so unlike the painting calls it does not depend on their
    // order.
    hollow_eyes(out);
    out.image = downsample(img);
    return out;
}

// The strip is laid over the raven's picture from row 133 down and flickers with it, so it is
// the same night, lit the same way: only the raven has left its branch and glides low over the
// graves. A brighter strip would show a seam across the screen at row 133.
Drawn draw_mad() {
    Drawn out;
    Image img = work_image();
    night_sky(img);
    church(img);
    ground(img);
    dead_tree(img);
    // This is the only painting step that differs from the other picture. No lights are set here,
    // since the raven is seen from behind and the hollow stays dark.
    flying_raven(img);
    railing(img);
    out.image = downsample(img);
    return out;
}

}  // namespace tools::chapter23
