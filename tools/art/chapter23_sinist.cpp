// "sinist.rlp" and "sinist2.pic": Death in a gothic window, calm and struck by lightning.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "tools/art/chapter23_canvas.h"
#include "tools/art/chapter23_pictures.h"

namespace tools::chapter23 {

namespace {

// Paints the window scene from back to front into one working image and shrinks it at the end.
// Each painter covers what the earlier ones left, so the call order in draw_sinist is the depth
// order, and several shapes run on under the layer that comes after them. The state is passed down
// to the painters whose light or pose changes, while fixed seeds keep the stone and cloud patterns
// the same in both pictures. The skull also writes palette indices for its burning eyes straight
// into the result, beside the painted image.
constexpr std::uint32_t CloudSeed = 2301;
constexpr std::uint32_t StoneSeed = 2302;
constexpr std::uint32_t StarSeed = 2303;
constexpr std::uint32_t BoltSeed = 2304;
constexpr std::uint32_t ClothSeed = 2305;

// The window: a pointed arch springing at y 100 between x 72 and 248.
constexpr double ArchLeft = 72, ArchRight = 248, ArchSpring = 100, ArchRadius = 120;
constexpr double SillTop = 163;
// Death's skull sits in the middle of the window; the hand of kez.pic comes down on it.
constexpr double SkullX = 160, SkullY = 80;
constexpr double MoonX = 197, MoonY = 40, MoonR = 27;
constexpr double StormJawDrop = 6;
// The candles stand in sconces on the wall, clear of row 148: the scroll that wipes the picture
// away draws that row's right end down the screen, which a candle standing through it would
// stretch into a column. There the row is a mortar joint of one colour.
constexpr double CandleX[] = {36, 284};
constexpr double CandleTop = 112, CandleBottom = 141;
constexpr int SmearedRow = 148, SmearedFrom = 259;
// The courses are laid so that a joint runs along that row.
constexpr double CourseShift = 12;
// The distance at which a candle's light has fallen to exp(-1), about 0.37; at twice that it is
// below 0.02.
constexpr double CandleReach = 48;

// How much of the candles' light reaches a place, 0..1.
double candle_light(double x, double y) {
    double sum = 0;
    for (double cx : CandleX) {
        // The light spreads from the flame, 8 rows above the wax. The vertical distance is scaled
        // by the pixel's shape so that the pool of light looks round on the screen.
        const double dx = x - cx, dy = (y - (CandleTop - 8)) * PixelAspect;
        sum += std::exp(-(dx * dx + dy * dy) / (CandleReach * CandleReach));
    }
    // Next to one candle the other still adds a trace, which would carry the sum just past 1.
    return std::min(1.0, sum);
}

// The arch opening in screen pixels: two arcs drawn round on the 4:3 screen.
void arch_path(cairo_t* cr, double inset) {
    // The arc centres are l + radius = 192 and r - radius = 128 whatever the inset, since it
    // cancels out. Outlines with different insets therefore run parallel, and a negative inset
    // gives a larger arch, as the moulding needs.
    const double l = ArchLeft + inset, r = ArchRight - inset, radius = ArchRadius - inset;
    const double spring = ArchSpring * PixelAspect;
    cairo_save(cr);
    // Inside this scale a unit is equally long both ways, so the arcs come out round; rows have to
    // be multiplied by PixelAspect before they are used here.
    cairo_scale(cr, 1, 1 / PixelAspect);
    const double mid = (l + r) / 2;
    // Height of the arch's point above the springing line, where the two arcs meet over the
    // middle. With no inset it is sqrt(120 * 120 - 32 * 32), about 115.7.
    const double rise = std::sqrt(radius * radius - (mid - l - radius) * (mid - l - radius));
    const double a_left = std::atan2(-rise, mid - (l + radius));
    const double a_right = std::atan2(-rise, mid - (r - radius));
    cairo_move_to(cr, l, SillTop * PixelAspect + 1);
    cairo_line_to(cr, l, spring);
    // Angles grow clockwise here because y points down. The left arc climbs from 180 degrees to
    // the point at about 254.5, which atan2 reports as -105.5 until the full turn is added; the
    // right arc then falls from -74.5 to 0.
    cairo_arc(cr, l + radius, spring, radius, M_PI, a_left + 2 * M_PI);
    cairo_arc(cr, r - radius, spring, radius, a_right, 0);
    cairo_line_to(cr, r, SillTop * PixelAspect + 1);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Lays down the night gradient, clouds and stars, then the moon and the streak across it. It fills
// the whole picture, and the wall later hides what lies outside the arch.
void sky(Image& img, SinistState state) {
    const bool storm = state == SinistState::Storm;
    fill(img, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        double t = 0.04 + 0.30 * smoothstep(0, 150, y);
        const double cloud = fbm(x / 70.0, y / 22.0, CloudSeed, 5);
        const double band = smoothstep(0.45, 0.75, cloud);
        t += band * (storm ? 0.40 : 0.18);
        const double dx = x - MoonX, dy = (y - MoonY) * PixelAspect;
        // Distance from the moon's centre counted in moon radii, so 1 is its rim.
        const double d = std::sqrt(dx * dx + dy * dy) / MoonR;
        // The halo starts at the rim with 0.35 and is down to about 0.10 at two radii. The disc
        // itself gets none, as it is painted separately below.
        t += 0.35 * std::exp(-(d - 1) * 1.3) * (d > 1 ? 1 : 0);
        if (storm) t = 0.18 + t * 1.15;
        Rgb c = ramp_colour(Ramp::Night, t);
        // the clouds near the moon take its cold light
        const double cold = std::clamp(band * std::exp(-(d - 1) * 0.6), 0.0, 1.0) * (storm ? 0.9 : 0.5);
        // The blue weight stays partial, at most 0.54 in the storm and 0.3 in the calm, so the
        // clouds keep some of the night's purple.
        c = mix(c, ramp_colour(Ramp::Ghost, std::min(1.0, t + 0.15)), cold * 0.6);
        return c;
    });
    scatter_stars(img, 700, StarSeed, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        // This repeats the cloud noise of the fill above with the same scales, seed and octaves,
        // so stars stand only where the cloud band is zero. Change one and the other must follow,
        // or stars will shine through cloud. In the storm no place passes.
        return y < 120 && fbm(x / 70.0, y / 22.0, CloudSeed, 5) < 0.45 && !storm && wx % 2 == 0 && wy % 2 == 0;
    });
    // the moon with its seas
    const Mask moon = shape([](cairo_t* cr) { round_path(cr, MoonX, MoonY, MoonR); cairo_fill(cr); });
    const Lit lit = light_relief(dome(moon, MoonR), {-0.5, -0.3, 0.8}, 8);
    paint(img, moon, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double sea = smoothstep(0.5, 0.62, fbm(x / 14.0, y / 11.0, CloudSeed + 7, 4));
        // The seas take off up to 0.2, less than the base of 0.55, so even an unlit sea stays
        // brighter than the night around it.
        const double t = 0.55 + 0.4 * lit.diffuse.at(wx, wy) - 0.2 * sea;
        return ramp_colour(Ramp::Bone, storm ? t + 0.1 : t);
    });
    // thin cloud drifting across the moon's face
    const Mask streak = shape([](cairo_t* cr) {
        cairo_move_to(cr, 150, 46);
        cairo_curve_to(cr, 180, 40, 210, 52, 240, 44);
        cairo_curve_to(cr, 215, 58, 185, 50, 150, 56);
        cairo_close_path(cr);
        cairo_fill(cr);
    }, 3);
    paint(img, streak, [&](int, int) { return ramp_colour(Ramp::Night, storm ? 0.55 : 0.32); }, 0.85);
}

// The ridge is sampled from x 60 to 260, wider than the arch, and closed at row 170, below the
// sill's top, so its cut ends are hidden by the wall and sill painted later.
void distant_hills(Image& img) {
    const Mask hills = shape([](cairo_t* cr) {
        cairo_move_to(cr, 60, 170);
        for (int x = 60; x <= 260; x += 4) {
            // Two sine waves of unlike length keep the ridge from repeating, and past x 200 it
            // climbs steadily, by 7.2 rows at x 260.
            const double y = 140 + 8 * std::sin(x * 0.045) + 5 * std::sin(x * 0.13 + 1) + (x > 200 ? -(x - 200) * 0.12 : 0);
            cairo_line_to(cr, x, y);
        }
        cairo_line_to(cr, 260, 170);
        cairo_close_path(cr);
        cairo_fill(cr);
        // a ruined tower on the left hill
        cairo_rectangle(cr, 92, 118, 7, 26);
        cairo_move_to(cr, 90, 119);
        cairo_line_to(cr, 95.5, 110);
        cairo_line_to(cr, 101, 119);
        cairo_fill(cr);
        cairo_rectangle(cr, 99, 126, 4, 16);
        cairo_fill(cr);
    });
    // The shade depends on the row alone, darkening from 0.10 to 0.06 downwards, so the tower and
    // the ridge melt into one silhouette.
    paint(img, hills, [&](int, int wy) { return ramp_colour(Ramp::Night, 0.10 - 0.04 * smoothstep(140, 165, screen_y(wy))); });
    const Mask window = shape([](cairo_t* cr) { cairo_rectangle(cr, 94.5, 124, 1.5, 2.5); cairo_fill(cr); });
    paint(img, window, ramp_colour(Ramp::Fire, 0.8));
}

// Grows the bolts as random walks first and strokes them afterwards, because every path is needed
// again for each layer of glow. One generator serves all bolts, so an added or removed draw
// changes each bolt that follows it.
void lightning(Image& img) {
    Scatter rng(BoltSeed);
    struct Bolt {
        double x, y, angle, length, width;
        int depth;
    };
    // The second bolt starts at depth 1, so it can fork but its forks cannot; the first allows one
    // generation more.
    std::vector<Bolt> todo{{118, 0, 1.75, 150, 2.4, 0}, {236, 0, 1.45, 90, 1.6, 1}};
    std::vector<std::vector<std::pair<double, double>>> paths;
    std::vector<double> widths;
    while (!todo.empty()) {
        // A copy, because pop_back ends the life of the element and a fork pushed below may move
        // the vector's storage.
        Bolt b = todo.back();
        todo.pop_back();
        std::vector<std::pair<double, double>> path{{b.x, b.y}};
        double x = b.x, y = b.y, a = b.angle;
        // One step for each 6 pixels of length: 25 for the main bolt, 10 for its forks of 0.4 the
        // length, and 4 for the forks of those.
        const int steps = static_cast<int>(b.length / 6);
        for (int i = 0; i < steps; ++i) {
            a += rng.between(-0.6, 0.6);
            // Without this limit the turns would add up and the bolt could curl back. The main
            // bolt's heading stays between 1.05 and 2.45 radians, which always leads downwards.
            a = std::clamp(a, b.angle - 0.7, b.angle + 0.7);
            x += std::cos(a) * 6;
            y += std::sin(a) * 6 / PixelAspect;
            path.emplace_back(x, y);
            // The depth test is what makes the loop end, since forks at depth 2 add nothing to the
            // list. Over the main bolt's 25 steps a chance of 0.12 gives about three forks.
            if (b.depth < 2 && rng.next() < 0.12)
                todo.push_back({x, y, b.angle + (rng.next() < 0.5 ? -0.6 : 0.6), b.length * 0.4, b.width * 0.5, b.depth + 1});
        }
        paths.push_back(path);
        widths.push_back(b.width);
    }
    // Strokes all the paths in one style, so that each layer is finished before the next begins.
    // Done bolt by bolt, the halo of a later fork would veil the bright core of the bolt it grows
    // from.
    auto stroke_all = [&](cairo_t* cr, double widen, double r, double g, double bl, double alpha) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            cairo_new_path(cr);
            // With the path just emptied, the first cairo_line_to only sets the starting point.
            for (auto [px, py] : paths[i]) cairo_line_to(cr, px, py);
            cairo_set_line_width(cr, widths[i] * widen);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_source_rgba(cr, r, g, bl, alpha);
            cairo_stroke(cr);
        }
    };
    const Rgb halo = ramp_colour(Ramp::Ghost, 0.75), core = ramp_colour(Ramp::Ghost, 1.0);
    draw_over(img, [&](cairo_t* cr) {
        // The layers go from wide and faint to narrow and solid; the main bolt, 2.4 wide, gets
        // strokes of 12, 5.3 and 1.9 pixels.
        stroke_all(cr, 5, halo.r, halo.g, halo.b, 0.25);
        stroke_all(cr, 2.2, halo.r, halo.g, halo.b, 0.6);
        stroke_all(cr, 0.8, core.r, core.g, core.b, 1.0);
    });
}

// The bats' wings are up in one picture and down in the other, so they flap on the beat.
void bats(Image& img, SinistState state) {
    const bool up = state == SinistState::Storm;
    const Mask bats_mask = shape([&](cairo_t* cr) {
        for (auto [bx, by, s] : {std::tuple{105.0, 40.0, 1.0}, {226.0, 78.0, 0.8}, {96.0, 74.0, 0.6}}) {
            // Saved and restored round each bat, otherwise the next one would be placed and scaled
            // relative to the last.
            cairo_save(cr);
            cairo_translate(cr, bx, by);
            cairo_scale(cr, s, s);
            // Height of the wing tips against the body. Rows count downwards, so -9 raises the
            // wings and 5 lowers them.
            const double tip = up ? -9 : 5;
            cairo_move_to(cr, 0, -1);
            cairo_curve_to(cr, -4, -3, -8, tip - 1, -13, tip);
            cairo_curve_to(cr, -10, tip + 2, -8, tip + 4, -6, 2);
            cairo_curve_to(cr, -4, 1, -2, 3, 0, 3);
            cairo_curve_to(cr, 2, 3, 4, 1, 6, 2);
            cairo_curve_to(cr, 8, tip + 4, 10, tip + 2, 13, tip);
            cairo_curve_to(cr, 8, tip - 1, 4, -3, 0, -1);
            cairo_fill(cr);
            ellipse_path(cr, 0, 0, 1.6, 2.4);
            cairo_fill(cr);
            cairo_restore(cr);
        }
    });
    paint(img, bats_mask, ramp_colour(Ramp::Night, 0.02));
}

void wall(Image& img, SinistState state) {
    const bool storm = state == SinistState::Storm;
    const Mask opening = shape([](cairo_t* cr) { arch_path(cr, 0); cairo_fill(cr); });
    const Mask stone = opening.inverted();
    // ashlar courses, with the joints staggered
    paint(img, stone, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        constexpr double Course = 16;
        const double cy = y + CourseShift;
        const int row = static_cast<int>(std::floor(cy / Course));
        const double block_w = 34;
        const double off = (row % 2) * block_w / 2;
        const int col = static_cast<int>(std::floor((x + off) / block_w));
        const double fy = cy - row * Course, fx = x + off - col * block_w;
        const double joint = std::min({fy, Course - fy, (fx) * 0.9, (block_w - fx) * 0.9});
        const double grain = fbm(x / 6.0, y / 4.0, StoneSeed, 4);
        const double per_block = hash01(col, row, StoneSeed);
        double t = 0.20 + 0.10 * per_block + 0.12 * (grain - 0.5);
        // top edges of the blocks catch the light from below poorly, the undersides better
        t += 0.05 * smoothstep(Course - 3, Course - 0.5, fy) - 0.04 * smoothstep(2, 0.3, fy);
        if (joint < 1.0) t = 0.07;
        // darker towards the corners and the top
        const double vignette = std::hypot((x - 160) / 200.0, (y - 140) / 170.0);
        t *= 1.15 - 0.75 * vignette;
        const double warm = candle_light(x, y);
        t += 0.22 * warm;
        if (storm) {
            // the flash reaches the window's edge
            const double edge = smoothstep(40, 0, std::abs(x - 160) - 88);
            t += 0.10 * edge;
        }
        return ramp_mix(Ramp::Stone, t, Ramp::Wood, t + 0.02, smoothstep(0.2, 0.9, warm) * 0.85, wx, wy);
    });
    // the moulding round the opening
    const Mask outer = shape([](cairo_t* cr) { arch_path(cr, -10); cairo_fill(cr); });
    const Mask ring = outer.minus(opening);
    const Mask ring_height = dome(ring, 5);
    const Lit ring_lit = light_relief(ring_height, {0.2, 0.6, 0.75}, 20);
    paint(img, ring, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        double t = 0.18 + 0.38 * ring_lit.diffuse.at(wx, wy) + 0.25 * ring_lit.specular.at(wx, wy);
        t += 0.08 * (fbm(x / 5.0, y / 5.0, StoneSeed + 3, 3) - 0.5);
        t *= 1.1 - 0.5 * smoothstep(160, 0, y);
        if (storm) t += 0.15 * smoothstep(0, 1, ring_lit.diffuse.at(wx, wy));
        return ramp_colour(Ramp::Stone, t);
    });
}

// The sill: long stones butted end to end, worn round at their front edge, cracked and
// chipped. The moon through the window lays a cold light on it between the jambs, the candles
// a warm one under them, where their wax has run down onto it.
constexpr double SillNose = SillTop + 8;  // where the top rounds over into the front
constexpr double SillJoints[] = {24, 106, 190, 262};

void sill(Image& img, SinistState state) {
    const bool storm = state == SinistState::Storm;
    auto near_joint = [](double x) {
        double d = 99;
        for (double j : SillJoints) d = std::min(d, std::abs(x - j));
        return d;
    };
    const Mask cracks = shape([](cairo_t* cr) {
        Scatter rng(StoneSeed + 8);
        for (int i = 0; i < 7; ++i) {
            double x = rng.between(10, 310), y = SillTop + rng.between(0.5, 3);
            cairo_move_to(cr, x, y);
            const int steps = 3 + static_cast<int>(rng.next() * 3);
            for (int k = 0; k < steps; ++k) {
                x += rng.between(-5, 5);
                y += rng.between(0.8, 2.2);
                cairo_line_to(cr, x, std::min(y, SillNose + 3));
            }
        }
        cairo_set_line_width(cr, 0.6);
        cairo_stroke(cr);
    }, 1);
    // bites out of the worn front edge, where the highlight breaks
    auto chipped = [](double x) { return hash01(static_cast<int>(x / 3), 5, StoneSeed + 9) > 0.86; };
    const Mask top = shape([](cairo_t* cr) { cairo_rectangle(cr, 0, SillTop, 320, 9); cairo_fill(cr); });
    const Mask front = shape([](cairo_t* cr) { cairo_rectangle(cr, 0, SillTop + 9, 320, 200 - SillTop - 9); cairo_fill(cr); });
    paint(img, top, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double grain = fbm(x / 8.0, y / 3.0, StoneSeed + 5, 3);
        double t = 0.34 - 0.10 * smoothstep(SillTop, SillNose, y) + 0.10 * (grain - 0.5);
        // each stone a little different, and worn hollow in its middle
        const int stone = static_cast<int>(std::upper_bound(std::begin(SillJoints), std::end(SillJoints), x) - std::begin(SillJoints));
        t += 0.05 * (hash01(stone, 1, StoneSeed + 10) - 0.5);
        // the rounded nose catches the light along the front
        const double nose = std::exp(-std::pow((y - SillNose + 0.5) / 1.0, 2));
        t += (chipped(x) ? -0.10 : 0.13) * nose;
        if (near_joint(x) < 0.7) t = 0.07;
        t -= 0.25 * cracks.at(wx, wy);
        const double moon = smoothstep(ArchLeft - 6, ArchLeft + 16, x) * smoothstep(ArchRight + 6, ArchRight - 16, x);
        t *= 1.0 - 0.4 * std::abs(x - 160) / 160;
        t += (storm ? 0.16 : 0.07) * moon;
        // the candles' light in the stone's own tones: mixed with the warm ramp in the
        // ordered pattern, the fine-grained top would read as rust
        t += 0.1 * candle_light(x, y - 40);
        return ramp_colour(Ramp::Stone, t);
    });
    paint(img, front, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        double t = 0.14 + 0.06 * (fbm(x / 7.0, y / 5.0, StoneSeed + 6, 3) - 0.5);
        // the wall under the sill is laid in long blocks, worn at their edges
        constexpr double Block = 46, Course = 14;
        const double below = y - (SillTop + 14);
        if (below > 0) {
            const int row = static_cast<int>(below / Course);
            const double fx = std::fmod(x + (row % 2) * Block / 2, Block), fy = std::fmod(below, Course);
            const double joint = std::min({fx, Block - fx, fy * 2.5, (Course - fy) * 2.5});
            t += 0.04 * hash01(static_cast<int>((x + (row % 2) * Block / 2) / Block), row, StoneSeed + 7) +
                 0.05 * smoothstep(3, 0.5, fy);
            if (joint < 0.8) t = 0.05;
        } else {
            // the sill's front face, the stones' joints running down it
            if (near_joint(x) < 0.7) t = 0.05;
        }
        if (std::abs(y - (SillTop + 11)) < 0.8) t = 0.30;
        if (std::abs(y - (SillTop + 13)) < 0.6) t = 0.05;
        t *= 1.0 - 0.5 * std::abs(x - 160) / 160;
        // the candles above warm it a little at the sides
        t += 0.06 * candle_light(x, y - 30);
        return ramp_colour(Ramp::Stone, t);
    });
    // wax that ran down from the sconces and set in pools on the sill
    for (double cx : CandleX) {
        const Mask wax = shape([&](cairo_t* cr) {
            ellipse_path(cr, cx, SillTop + 2.5, 4, 1.3);
            ellipse_path(cr, cx + (cx < 160 ? -3.5 : 3.5), SillTop + 3.6, 2, 0.9);
            cairo_fill(cr);
        }, 1);
        paint(img, wax, [&](int, int wy) {
            const double y = screen_y(wy);
            return ramp_colour(Ramp::Bone, 0.55 + 0.35 * smoothstep(SillTop + 4.5, SillTop + 1.5, y));
        });
    }
}

// A small skull left on the sill, clear of the rows the scroll takes away: it stays where it
// is while the picture above it climbs off the screen.
void sill_skull(Image& img) {
    constexpr double cx = 52, base = SillTop + 2;
    const Mask bone = shape([&](cairo_t* cr) {
        ellipse_path(cr, cx, base - 7.5, 7, 5.5);  // the cranium, side on, facing right
        cairo_fill(cr);
        cairo_move_to(cr, cx + 2, base - 5);
        cairo_curve_to(cr, cx + 8, base - 5, cx + 9, base - 2, cx + 7.5, base);
        cairo_line_to(cr, cx - 1, base);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask holes = shape([&](cairo_t* cr) {
        ellipse_path(cr, cx + 3.2, base - 7, 2.0, 1.7);  // the eye socket
        cairo_fill(cr);
        ellipse_path(cr, cx + 6.6, base - 4.4, 0.8, 1.0);  // the nose
        cairo_fill(cr);
        for (double tx : {4.0, 5.4, 6.8}) cairo_rectangle(cr, cx + tx, base - 2.2, 0.6, 1.6);  // the teeth's gaps
        cairo_fill(cr);
    });
    const Lit lit = light_relief(dome(bone, 3), {-0.7, -0.4, 0.6}, 18);
    paint(img, bone, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        return ramp_colour(Ramp::Bone, 0.12 + 0.5 * lit.diffuse.at(wx, wy) + 0.25 * lit.specular.at(wx, wy) +
                                            0.1 * candle_light(x, y));
    });
    paint(img, holes, ramp_colour(Ramp::Night, 0.02));
    // its shadow on the sill, away from the candle at the left
    const Mask shadow = shape([&](cairo_t* cr) { ellipse_path(cr, cx + 6, base + 0.5, 9, 1.4); cairo_fill(cr); }).minus(bone);
    paint(img, shadow, ramp_colour(Ramp::Stone, 0.08), 0.7);
}

// The hooded robe, lit from behind by the moon (a cold rim) and from below by the candles.
void robe(Image& img, SinistState state) {
    const bool storm = state == SinistState::Storm;
    const Mask cloth = shape([](cairo_t* cr) {
        // The hem ends two rows below the sill's top, so the sill covers it and the robe seems to
        // go on behind.
        cairo_move_to(cr, 86, SillTop + 2);
        cairo_curve_to(cr, 92, 140, 108, 120, 116, 104);
        cairo_curve_to(cr, 112, 80, 116, 44, 136, 30);
        cairo_curve_to(cr, 150, 18, 174, 18, 186, 30);
        cairo_curve_to(cr, 204, 46, 208, 80, 204, 104);
        cairo_curve_to(cr, 214, 120, 228, 140, 234, SillTop + 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask dist = inside_distance(cloth);
    // folds fall from the shoulders and fan out towards the sill
    const Mask folds = shape(
        [](cairo_t* cr) {
            for (int k = -4; k <= 4; ++k) {
                // No fold down the middle, where it would run straight below the skull.
                if (k == 0) continue;
                const double top_x = 160 + k * 9.0, top_y = 104 + std::abs(k) * 2.0;
                cairo_move_to(cr, top_x, top_y);
                // Each fold spreads with its distance from the middle: the outermost starts at x
                // 196 and ends at 228, still inside the hem, which reaches 234.
                cairo_curve_to(cr, top_x + k * 2.0, top_y + 20, 160 + k * 15.0, 140, 160 + k * 17.0, SillTop + 2);
            }
            cairo_set_line_width(cr, 3.0);
            cairo_stroke(cr);
        },
        7);
    Mask drape = dome(cloth, 18);
    // The folds are raised on the cloth's own dome before lighting, so a single relief shades both
    // the body and its creases.
    for (std::size_t i = 0; i < drape.a.size(); ++i) drape.a[i] += 7 * folds.a[i];
    const Lit left = light_relief(drape, {-0.7, 0.4, 0.55}, 8);
    const Lit right = light_relief(drape, {0.7, 0.4, 0.55}, 8);
    paint(img, cloth, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double fold_light = 0.5 * (left.diffuse.at(wx, wy) + right.diffuse.at(wx, wy));
        // Squaring the light deepens the creases: half light counts as a quarter. The row term
        // leaves the cloth above row 60 without it, as the candles stand low.
        double t = 0.03 + 0.34 * fold_light * fold_light * smoothstep(60, 165, y) + 0.03 * (fbm(x / 6.0, y / 10.0, ClothSeed, 3) - 0.5);
        const double rim = std::exp(-dist.at(wx, wy) / 2.2);
        // The rim falls to about 0.37 at a distance of 2.2 from the edge. It is full above row 40
        // and gone below row 150, so it stays on the hood and shoulders.
        t += rim * (storm ? 0.55 : 0.32) * smoothstep(150, 40, y);
        Rgb c = ramp_colour(Ramp::Night, t);
        return mix(c, ramp_colour(Ramp::Ghost, t), rim * 0.5);
    });
    // the hood's opening: deep shadow around the skull
    const Mask hollow = shape([](cairo_t* cr) {
        cairo_move_to(cr, 160, 40);
        cairo_curve_to(cr, 190, 40, 196, 80, 190, 104);
        cairo_curve_to(cr, 184, 122, 136, 122, 130, 104);
        cairo_curve_to(cr, 124, 80, 130, 40, 160, 40);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask hollow_soft = soft(hollow, 4);
    // Must be painted before the lip, which covers the blurred border of this shadow and gives the
    // opening a firm edge.
    paint(img, hollow_soft, ramp_colour(Ramp::Night, 0.0), 0.95);
    // the hood's edge is a thick fold of cloth round the opening
    const Mask lip = shape([](cairo_t* cr) {
        cairo_move_to(cr, 160, 36);
        cairo_curve_to(cr, 194, 36, 201, 80, 194, 106);
        cairo_curve_to(cr, 188, 128, 132, 128, 126, 106);
        cairo_curve_to(cr, 119, 80, 126, 36, 160, 36);
        cairo_close_path(cr);
        cairo_fill(cr);
    }).minus(hollow);
    const Lit lip_lit = light_relief(dome(lip, 4), {0.1, -0.4, 0.8}, 10);
    paint(img, lip, [&](int wx, int wy) {
        const double t = 0.06 + 0.22 * lip_lit.diffuse.at(wx, wy) * smoothstep(120, 50, screen_y(wy)) +
                         (storm ? 0.12 : 0.0);
        return ramp_colour(Ramp::Night, t);
    });
}

// Parts of the skull in screen pixels; the jaw drops in the storm.
void skull(Image& img, Drawn& out, SinistState state) {
    const bool storm = state == SinistState::Storm;
    // Shared by the mandible, the lower teeth and the mouth gap; zero leaves the mouth closed.
    const double jaw = storm ? StormJawDrop : 0;
    const Mask head = shape([](cairo_t* cr) {
        ellipse_path(cr, SkullX, SkullY - 6, 25, 24);
        cairo_fill(cr);
        ellipse_path(cr, SkullX, SkullY + 8, 24, 13);
        cairo_fill(cr);
        cairo_move_to(cr, SkullX - 15, SkullY + 12);
        cairo_line_to(cr, SkullX + 15, SkullY + 12);
        cairo_line_to(cr, SkullX + 13, SkullY + 25);
        cairo_line_to(cr, SkullX - 13, SkullY + 25);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask mandible = shape([&](cairo_t* cr) {
        // The reference row of the mandible, 102 in the calm and 108 in the storm. The outline is
        // a U: the notch between its arms leaves room for the teeth.
        const double y = SkullY + 22 + jaw;
        cairo_move_to(cr, SkullX - 19, y - 10);
        cairo_curve_to(cr, SkullX - 20, y + 6, SkullX - 10, y + 13, SkullX, y + 13);
        cairo_curve_to(cr, SkullX + 10, y + 13, SkullX + 20, y + 6, SkullX + 19, y - 10);
        cairo_line_to(cr, SkullX + 13, y - 10);
        cairo_line_to(cr, SkullX + 12, y);
        cairo_line_to(cr, SkullX - 12, y);
        cairo_line_to(cr, SkullX - 13, y - 10);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    // sockets slant down to the nose: a scowl
    auto socket_path = [](cairo_t* cr, double side) {
        // Side is -1 or 1 and multiplies every horizontal offset, so one path serves as both
        // sockets, mirrored about the skull's middle.
        const double cx = SkullX + side * 10.5, cy = SkullY + 1;
        cairo_move_to(cr, cx - side * 7, cy - 2);
        cairo_curve_to(cr, cx - side * 4, cy - 8, cx + side * 6, cy - 7, cx + side * 8, cy - 2);
        cairo_curve_to(cr, cx + side * 9, cy + 5, cx + side * 2, cy + 8, cx - side * 3, cy + 6);
        cairo_curve_to(cr, cx - side * 7, cy + 4, cx - side * 8, cy + 1, cx - side * 7, cy - 2);
        cairo_close_path(cr);
    };
    const Mask sockets = shape([&](cairo_t* cr) {
        socket_path(cr, -1);
        socket_path(cr, 1);
        cairo_fill(cr);
    });
    const Mask nose = shape([](cairo_t* cr) {
        cairo_move_to(cr, SkullX, SkullY + 8);
        cairo_curve_to(cr, SkullX - 2, SkullY + 10, SkullX - 5, SkullY + 15, SkullX - 4, SkullY + 17);
        cairo_curve_to(cr, SkullX - 3, SkullY + 18, SkullX - 1, SkullY + 17, SkullX, SkullY + 16);
        cairo_curve_to(cr, SkullX + 1, SkullY + 17, SkullX + 3, SkullY + 18, SkullX + 4, SkullY + 17);
        cairo_curve_to(cr, SkullX + 5, SkullY + 15, SkullX + 2, SkullY + 10, SkullX, SkullY + 8);
        cairo_fill(cr);
    });
    const double upper_teeth_y = SkullY + 20;
    // single teeth with rounded ends, the ones further round the jaw smaller
    auto tooth = [](cairo_t* cr, double x, double y, double w, double h, double dir) {
        const double r = w / 2;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + w, y);
        cairo_line_to(cr, x + w, y + dir * (h - r));
        cairo_arc(cr, x + r, y + dir * (h - r), r, dir > 0 ? 0 : M_PI, dir > 0 ? M_PI : 2 * M_PI);
        cairo_close_path(cr);
    };
    const Mask teeth = shape([&](cairo_t* cr) {
        for (int i = 0; i < 8; ++i) {
            // From 0.14 for the two middle teeth to 1 for the outermost, which shrinks the upper
            // ones from about 5.5 to 4.6 rows in length.
            const double off = std::abs(i - 3.5) / 3.5;
            const double x = SkullX - 12 + i * 3.0;
            const double w = 2.7 - 0.3 * off;
            tooth(cr, x + (3.0 - w) / 2, upper_teeth_y - 0.5, w, 5.6 - 1.0 * off, 1);
            // The lower teeth hang on the jaw. In the middle their tips are about 0.4 rows from
            // the upper ones when the mouth is shut and 6.4 when it drops.
            tooth(cr, x + (3.0 - w) / 2, upper_teeth_y + 10.0 + jaw, w, 4.8 - 1.0 * off, -1);
        }
        cairo_fill(cr);
    });
    const Mask mouth_gap = shape([&](cairo_t* cr) {
        // Grows by the jaw's drop, from 8 rows to 14, so the dark keeps filling the space between
        // the two rows of teeth.
        cairo_rectangle(cr, SkullX - 12.5, upper_teeth_y + 1, 25, 8 + jaw);
        cairo_fill(cr);
    });
    // cheekbones and brow stand out of the dome
    const Mask cheeks = shape([](cairo_t* cr) {
        ellipse_path(cr, SkullX - 16, SkullY + 10, 7, 5);
        ellipse_path(cr, SkullX + 16, SkullY + 10, 7, 5);
        cairo_fill(cr);
    });
    const Mask brow = shape([](cairo_t* cr) {
        ellipse_path(cr, SkullX - 10, SkullY - 7, 9, 3.5);
        ellipse_path(cr, SkullX + 10, SkullY - 7, 9, 3.5);
        cairo_fill(cr);
    });
    // The teeth are joined on last because they lie inside the mouth gap and would be cut away
    // with it.
    const Mask bone = head.minus(sockets).minus(nose).minus(mouth_gap).united(mandible.minus(mouth_gap)).united(teeth);
    Mask height = dome(head, 22);
    const Mask jaw_h = dome(mandible, 10);
    const Mask cheek_h = soft(cheeks, 5);
    const Mask brow_h = soft(brow, 4);
    const Mask socket_h = dome(sockets, 5);
    const Mask teeth_h = dome(teeth, 1.2);
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        // Taking the larger height lets the jaw stand in front of the head where they overlap
        // instead of piling both up. Cheeks and brow are added on top and the sockets sunk in.
        height.a[i] = std::max(height.a[i], jaw_h.a[i] + 8 * mandible.a[i]) + 5 * cheek_h.a[i] + 3 * brow_h.a[i] -
                      2.2f * socket_h.a[i];
        // Teeth get a level base with only their own rounding, so the curve of the skull and jaw
        // beneath does not tilt their shading.
        if (teeth.a[i] > 0.5f) height.a[i] = 14 + teeth_h.a[i];
    }
    const Lit lit = light_relief(height, {-0.25, 0.55, 0.8}, 14);
    const Lit cold = light_relief(height, {0.8, -0.6, 0.3}, 30);
    paint(img, bone, [&](int wx, int wy) {
        const double y = screen_y(wy), x = screen_x(wx);
        double t = 0.10 + 0.62 * lit.diffuse.at(wx, wy) + 0.28 * lit.specular.at(wx, wy);
        // the top of the skull sinks into the hood's shadow
        t *= 0.35 + 0.65 * smoothstep(SkullY - 34, SkullY - 4, y);
        t += 0.05 * (fbm(x / 3.0, y / 3.0, StoneSeed + 9, 2) - 0.5);
        // The flash comes in after the hood's shadow has been applied, so lightning reaches the
        // crown of the skull at full strength.
        if (storm) t += 0.30 * cold.diffuse.at(wx, wy) + 0.3 * cold.specular.at(wx, wy);
        return ramp_colour(Ramp::Bone, t);
    });
    // the teeth catch the candlelight whichever way their edges face
    paint(img, teeth, [&](int wx, int wy) {
        const double x = screen_x(wx);
        const double across = std::abs(x - SkullX) / 12.0;
        // The row of teeth bends away at the sides: the tone drops with the square of the
        // distance, from 0.62 in the middle to 0.32 at 12 pixels out.
        double t = 0.62 - 0.3 * across * across + 0.12 * lit.diffuse.at(wx, wy);
        if (storm) t += 0.1 * cold.diffuse.at(wx, wy);
        return ramp_colour(Ramp::Bone, t);
    });
    // sockets, nose and mouth are holes into the dark
    const Mask holes = sockets.united(nose).united(mouth_gap.minus(teeth)).times(head.united(mandible).united(mouth_gap));
    // Painted after bone and teeth, so the holes cut cleanly into both; the teeth were taken out
    // of the mouth's part of the mask and stay visible.
    paint(img, holes, ramp_colour(Ramp::Night, 0.0));
    if (storm) {
        for (double side : {-1.0, 1.0}) {
            const double ex = SkullX + side * 10.5, ey = SkullY + 1.5;
            add_glow(img, ex, ey, 14, ramp_colour(Ramp::Fire, 0.55), 0.9);
            // the pupils of fire use the glow colours; they stay lit in this picture
            for (int wy = 0; wy < WorkHeight; ++wy)
                for (int wx = 0; wx < WorkWidth; ++wx) {
                    const double dx = screen_x(wx) - ex, dy = (screen_y(wy) - ey) * PixelAspect;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    // Colours the pupils in the working image out to 4.5 pixels, a little beyond
                    // the 3.8 that get fixed indices below, so a rim of ordinary fire surrounds
                    // them.
                    if (d < 4.5) img.at(wx, wy) = mix(ramp_colour(Ramp::Fire, 0.9), ramp_colour(Ramp::Fire, 0.6), d / 4.5);
                }
            for (int y = 0; y < ScreenHeight; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    // This loop runs over the finished picture's pixels and measures from their
                    // centres. Pixel (149, 81) has its centre at 149.5, 81.5, exactly on the left
                    // eye, and gets the hottest glow entry.
                    const double dx = x + 0.5 - ex, dy = (y + 0.5 - ey) * PixelAspect;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    const std::size_t i = static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(x);
                    // Later painters cover the image but do not touch these indices, so nothing
                    // painted after the skull may lie over the eyes.
                    if (d < 1.3) out.fixed_index[i] = GlowFirst + 2;
                    else if (d < 2.6) out.fixed_index[i] = GlowFirst + 1;
                    else if (d < 3.8) out.fixed_index[i] = GlowFirst;
                }
        }
    } else {
        // a faint ember deep in each socket
        for (double side : {-1.0, 1.0}) add_glow(img, SkullX + side * 10.5, SkullY + 2, 3.5, ramp_colour(Ramp::Fire, 0.4), 0.8);
    }
}

void scythe(Image& img, SinistState state) {
    const bool storm = state == SinistState::Storm;
    // the snath, from behind the sill up past the hood
    const Mask pole = shape([](cairo_t* cr) {
        cairo_move_to(cr, 234, 200);
        // The snath leans 16 pixels over 188 rows. The finger bones below repeat this slope, so
        // the two have to be changed together.
        cairo_line_to(cr, 218, 12);
        cairo_set_line_width(cr, 4.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    const Lit pole_lit = light_relief(dome(pole, 2.2), {-0.6, 0.3, 0.7}, 12);
    paint(img, pole, [&](int wx, int wy) {
        const double y = screen_y(wy);
        // Stripes that run across the snath, bent by noise so that they do not look ruled.
        const double grain = 0.5 + 0.5 * std::sin(y * 0.9 + 2 * fbm(screen_x(wx), y / 6.0, ClothSeed + 3, 2));
        return ramp_colour(Ramp::Wood, 0.12 + 0.45 * pole_lit.diffuse.at(wx, wy) + 0.08 * grain +
                                           0.2 * pole_lit.specular.at(wx, wy));
    });
    const Mask blade = shape([](cairo_t* cr) {
        cairo_move_to(cr, 216, 14);
        cairo_curve_to(cr, 250, 6, 286, 16, 306, 52);
        cairo_curve_to(cr, 284, 30, 252, 24, 220, 26);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask edge = shape([](cairo_t* cr) {
        cairo_move_to(cr, 220, 25);
        cairo_curve_to(cr, 252, 23, 284, 29, 306, 52);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    });
    paint(img, blade, [&](int wx, int) {
        const double x = screen_x(wx);
        const double sheen = std::exp(-std::pow((x - 262) / 18.0, 2));
        double t = 0.25 + 0.35 * sheen + (storm ? 0.25 : 0.0);
        // In the calm the blade darkens by up to 0.12 towards its tip; in the storm that is left
        // out and the whole blade is lifted by 0.25.
        return ramp_colour(Ramp::Stone, t - 0.12 * smoothstep(214, 300, x) * (storm ? 0 : 1));
    });
    paint(img, edge, ramp_colour(Ramp::Stone, storm ? 1.0 : 0.82));
    // the collar that fixes the blade to the snath
    const Mask collar = shape([](cairo_t* cr) { cairo_rectangle(cr, 214, 13, 8, 8); cairo_fill(cr); });
    paint(img, collar, ramp_colour(Ramp::Stone, 0.3));
    // Centred close to the sheen at x 262, so that the flash seems to glint off the brightest part
    // of the blade.
    if (storm) add_glow(img, 264, 19, 10, ramp_colour(Ramp::Ghost, 1.0), 0.8);
    // the sleeve that the bony hand comes out of
    const Mask sleeve = shape([](cairo_t* cr) {
        cairo_move_to(cr, 196, 100);
        cairo_curve_to(cr, 204, 104, 210, 108, 216, 110);
        cairo_line_to(cr, 217, 127);
        cairo_curve_to(cr, 210, 130, 202, 134, 196, 140);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Lit sleeve_lit = light_relief(dome(sleeve, 6), {-0.3, 0.6, 0.7}, 8);
    paint(img, sleeve, [&](int wx, int wy) {
        return ramp_colour(Ramp::Night, 0.04 + 0.22 * sleeve_lit.diffuse.at(wx, wy) + (storm ? 0.06 : 0.0));
    });
    // the bones of the hand: four fingers round the snath, two joints each
    const Mask bones = shape([](cairo_t* cr) {
        for (int i = 0; i < 4; ++i) {
            const double y = 111 + i * 5.0;
            // Follows the lean of the snath so each finger closes round it: for the first, at row
            // 111, the middle is at x 226.4.
            const double px = 218 + (y - 12) * 16 / 188;  // the snath's middle at this height
            ellipse_path(cr, px - 4.5, y, 3.6, 2.0);
            ellipse_path(cr, px + 1.5, y + 0.3, 3.2, 1.8);
            ellipse_path(cr, px + 5.6, y + 0.9, 1.9, 1.5);
            // the knuckle where finger meets hand
            round_path(cr, px - 7.8, y - 0.2, 2.0);
        }
        cairo_fill(cr);
    });
    const Lit bone_lit = light_relief(dome(bones, 1.6), {-0.4, 0.5, 0.75}, 16);
    // Painted after both snath and sleeve, which puts the fingers in front of the wood and the
    // knuckles over the cuff.
    paint(img, bones, [&](int wx, int wy) {
        return ramp_colour(Ramp::Bone, 0.10 + 0.62 * bone_lit.diffuse.at(wx, wy) + 0.3 * bone_lit.specular.at(wx, wy) +
                                           (storm ? 0.08 : 0.0));
    });
}

void candle(Image& img, double cx, SinistState state) {
    const bool storm = state == SinistState::Storm;
    const double top = CandleTop, bottom = CandleBottom;
    add_glow(img, cx, top - 8, 16, ramp_colour(Ramp::Fire, 0.5), storm ? 0.5 : 0.35);
    // the iron sconce behind it: a plate on the wall with a knob at its foot
    const Mask iron = shape([&](cairo_t* cr) {
        cairo_rectangle(cr, cx - 3, bottom - 8, 6, 12);
        round_path(cr, cx, bottom + 4, 3);
        cairo_fill(cr);
    });
    const Lit iron_lit = light_relief(dome(iron, 2), {-0.3, -0.6, 0.7}, 14);
    paint(img, iron, [&](int wx, int wy) { return ramp_colour(Ramp::Night, 0.04 + 0.12 * iron_lit.diffuse.at(wx, wy) + 0.2 * iron_lit.specular.at(wx, wy)); });
    const Mask wax = shape([&](cairo_t* cr) {
        cairo_rectangle(cr, cx - 6, top, 12, bottom - top);
        cairo_fill(cr);
        // drips down the side
        for (auto [dx, len] : {std::pair{-4.5, 9.0}, {2.5, 14.0}, {5.0, 6.0}}) {
            cairo_rectangle(cr, cx + dx - 1.2, top, 2.4, len);
            round_path(cr, cx + dx, top + len, 1.3);
            cairo_fill(cr);
        }
        ellipse_path(cr, cx, top, 6, 1.6);
        cairo_fill(cr);
    });
    const Lit lit = light_relief(dome(wax, 5), {-0.5, -0.1, 0.8}, 10);
    paint(img, wax, [&](int wx, int wy) {
        const double y = screen_y(wy);
        const double near_flame = smoothstep(top + 18, top, y);
        return ramp_colour(Ramp::Bone, 0.25 + 0.45 * lit.diffuse.at(wx, wy) + 0.25 * near_flame);
    });
    // the brass dish the candle stands in
    const Mask dish = shape([&](cairo_t* cr) { ellipse_path(cr, cx, bottom, 10, 2.8); cairo_fill(cr); });
    paint(img, dish, [&](int wx, int) { return ramp_colour(Ramp::Wood, 0.35 + 0.4 * smoothstep(cx + 12, cx - 8, screen_x(wx))); });
    const double lean = storm ? 3.5 : 0.6, height = storm ? 19 : 15;
    const Mask flame = shape([&](cairo_t* cr) {
        cairo_move_to(cr, cx, top - 1);
        cairo_curve_to(cr, cx - 5, top - 3, cx - 4, top - height * 0.55, cx + lean, top - height);
        cairo_curve_to(cr, cx + 4, top - height * 0.55, cx + 5, top - 3, cx, top - 1);
        cairo_fill(cr);
    });
    paint(img, flame, [&](int wx, int wy) {
        const double d = std::hypot(screen_x(wx) - cx, (screen_y(wy) - (top - 5)) * PixelAspect);
        return ramp_colour(Ramp::Fire, 1.0 - d / 14.0);
    });
    const Mask wick = shape([&](cairo_t* cr) { cairo_rectangle(cr, cx - 0.5, top - 3, 1, 3); cairo_fill(cr); });
    paint(img, wick, ramp_colour(Ramp::Night, 0.02));
}

}  // namespace

Drawn draw_sinist(SinistState state) {
    Drawn out;
    Image img = work_image();
    sky(img, state);
    if (state == SinistState::Storm) lightning(img);
    bats(img, state);
    distant_hills(img);
    wall(img, state);
    robe(img, state);
    skull(img, out, state);
    scythe(img, state);
    sill(img, state);
    sill_skull(img);
    for (double cx : CandleX) candle(img, cx, state);
    out.image = downsample(img);
    const Rgb joint = out.image.at(SmearedFrom, SmearedRow);
    for (int x = SmearedFrom; x < ScreenWidth; ++x) {
        out.image.at(x, SmearedRow) = joint;
        out.undithered[static_cast<std::size_t>(SmearedRow * ScreenWidth + x)] = 1;
    }
    return out;
}

}  // namespace tools::chapter23
