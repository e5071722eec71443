// "lab.pic": a giant's bare foot coming down out of the storm. The picture rolls in from
// the top sole first, so the foot seems to stamp down on the graveyard of the scene before.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/art/chapter23_canvas.h"
#include "tools/art/chapter23_pictures.h"

namespace tools::chapter23 {

namespace {

constexpr std::uint32_t StormSeed = 2331;
constexpr std::uint32_t SkinSeed = 2332;
constexpr std::uint32_t RainSeed = 2333;
constexpr std::uint32_t BoltSeed = 2334;
constexpr std::uint32_t HairSeed = 2335;

// Where the lightning's blue meets the night's purple in the clouds, the two colours blend:
// the sky is matched without dither, so the blend comes out as soft bands of the two ramps'
// colours, never as single pixels of the one in the other.
Rgb cloud_mix(Ramp a, double ta, Ramp b, double tb, double weight_b) {
    return mix(ramp_colour(a, ta), ramp_colour(b, tb), std::clamp(weight_b, 0.0, 1.0));
}

void storm_sky(Image& img) {
    fill(img, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double billow = fbm(x / 45.0, y / 30.0, StormSeed, 5);
        const double ridge = 1.0 - std::abs(fbm(x / 25.0 + 7, y / 18.0, StormSeed + 1, 4) * 2 - 1);
        double t = 0.06 + 0.25 * smoothstep(0.35, 0.8, billow) + 0.12 * ridge * billow;
        // the bolts at the left light the clouds from inside
        const double flash = std::exp(-std::pow((x - 50) / 60.0, 2) - std::pow((y - 70) / 70.0, 2));
        t += 0.3 * flash * billow;
        return cloud_mix(Ramp::Night, t, Ramp::Ghost, t + 0.05, smoothstep(0.25, 0.7, flash * billow * 1.6));
    });
    // rain slanting across the storm
    draw_over(img, [&](cairo_t* cr) {
        Scatter rng(RainSeed);
        const Rgb c = ramp_colour(Ramp::Ghost, 0.55);
        for (int i = 0; i < 420; ++i) {
            const double x = rng.between(-20, 330), y = rng.between(-10, 200), len = rng.between(5, 11);
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x - len * 0.35, y + len);
            cairo_set_line_width(cr, 0.5);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, rng.between(0.25, 0.6));
            cairo_stroke(cr);
        }
    });
}

void bolt(Image& img, double x0, double y0, double angle, double length, std::uint32_t seed) {
    Scatter rng(seed);
    std::vector<std::pair<double, double>> main_path{{x0, y0}};
    std::vector<std::vector<std::pair<double, double>>> forks;
    double x = x0, y = y0;
    for (int i = 0; i < static_cast<int>(length / 5); ++i) {
        const double a = angle + rng.between(-0.7, 0.7);
        x += std::cos(a) * 5;
        y += std::sin(a) * 5 / PixelAspect;
        main_path.emplace_back(x, y);
        if (rng.next() < 0.15) {
            std::vector<std::pair<double, double>> fork{{x, y}};
            double fx = x, fy = y;
            const double fa = angle + (rng.next() < 0.5 ? -0.8 : 0.8);
            for (int k = 0; k < 5; ++k) {
                const double a2 = fa + rng.between(-0.5, 0.5);
                fx += std::cos(a2) * 4;
                fy += std::sin(a2) * 4 / PixelAspect;
                fork.emplace_back(fx, fy);
            }
            forks.push_back(fork);
        }
    }
    const Rgb halo = ramp_colour(Ramp::Ghost, 0.75), core = ramp_colour(Ramp::Ghost, 1.0);
    draw_over(img, [&](cairo_t* cr) {
        auto stroke = [&](const std::vector<std::pair<double, double>>& p, double w, Rgb c, double a) {
            cairo_new_path(cr);
            for (auto [px, py] : p) cairo_line_to(cr, px, py);
            cairo_set_line_width(cr, w);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
            cairo_stroke(cr);
        };
        stroke(main_path, 7, halo, 0.2);
        stroke(main_path, 3, halo, 0.55);
        for (const auto& f : forks) stroke(f, 1.5, halo, 0.6);
        stroke(main_path, 1.1, core, 1.0);
        for (const auto& f : forks) stroke(f, 0.6, core, 1.0);
    });
}

// The foot, side on from its inner side, toes to the right, its sole on the bottom edge
// of the picture.
void foot_outline(cairo_t* cr) {
    cairo_move_to(cr, 112, -2);                          // back of the calf, at the top
    cairo_curve_to(cr, 108, 40, 128, 80, 124, 112);      // calf down to the Achilles tendon
    cairo_curve_to(cr, 121, 132, 106, 146, 104, 168);    // back of the heel
    cairo_curve_to(cr, 102, 190, 114, 201, 142, 201);    // heel pad
    cairo_curve_to(cr, 190, 199, 210, 196, 240, 199);    // the arch of the sole
    cairo_curve_to(cr, 262, 201, 286, 201, 296, 195);    // under the big toe
    cairo_curve_to(cr, 306, 188, 304, 176, 294, 172);    // tip of the big toe
    cairo_curve_to(cr, 280, 168, 262, 166, 244, 160);    // top of the toes
    cairo_curve_to(cr, 222, 152, 204, 136, 194, 116);    // instep
    cairo_curve_to(cr, 186, 98, 190, 50, 196, -2);       // front of the shin
    cairo_close_path(cr);
}

// The toes behind the big one, seen a little from above: each a long lobe from the ball of
// the foot to its tip, the farther ones higher and shorter, lying side by side with a cleft
// between each and the next. Listed from the farthest (the little toe) to the nearest.
struct Toe {
    double back_x, back_y, tip_x, tip_y, r;
};
// Their tips stand out of the top of the foot as a row of rounded ends stepping down to the
// big toe, so that the silhouette reads as toes and not as one wedge.
// They fan out from staggered knuckles and bend down at their ends, each tip a little lower
// than its knuckle, so that they lie as toes on the ground do and not as stacked slabs.
constexpr Toe SmallToes[] = {
    {226, 156, 266, 158.5, 4.6},
    {233, 160, 276, 163.5, 5.2},
    {240, 164, 286, 168.5, 5.8},
    {247, 169, 295, 174, 6.2},
};

// The lobe of one toe: a rounded stroke that rises a little over the knuckle.
void toe_path(cairo_t* cr, const Toe& t) {
    const double mx = (t.back_x + t.tip_x) / 2, my = (t.back_y + t.tip_y) / 2 - t.r * 0.7;
    cairo_move_to(cr, t.back_x, t.back_y);
    cairo_curve_to(cr, mx, my, mx + (t.tip_x - mx) * 0.6, my, t.tip_x - t.r, t.tip_y);
}

Mask toe_mask(const Toe& t, double widen = 0) {
    return shape([&](cairo_t* cr) {
        toe_path(cr, t);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 2 * t.r + widen);
        cairo_stroke(cr);
    });
}

// The big toe's upper edge, where the small toes tuck in behind it.
void big_toe_top(cairo_t* cr) {
    cairo_move_to(cr, 300, 180);
    cairo_curve_to(cr, 284, 174, 266, 174, 246, 178);
}

Mask foot(Image& img) {
    // Each toe in front hides the one behind; its rim casts a thin dark cleft on it.
    Mask toes(WorkWidth, WorkHeight);
    Mask toes_h(WorkWidth, WorkHeight);
    Mask clefts(WorkWidth, WorkHeight);
    // Towards the ball of the foot a toe flattens into it: its roundness and its cleft fade
    // over the back part of its length.
    Mask toe_weight(WorkWidth, WorkHeight);
    for (const Toe& t : SmallToes) {
        const Mask lobe = toe_mask(t);
        const Mask rim = toe_mask(t, 1.6).minus(lobe).times(toes);
        const Mask h = dome(lobe, t.r * 1.2);
        for (int wy = 0; wy < WorkHeight; ++wy)
            for (int wx = 0; wx < WorkWidth; ++wx) {
                const std::size_t i = static_cast<std::size_t>(wy) * WorkWidth + static_cast<std::size_t>(wx);
                const float fade = static_cast<float>(smoothstep(t.back_x + 2, t.back_x + 18, screen_x(wx)));
                const float w = lobe.a[i] * fade;
                clefts.a[i] = std::max(clefts.a[i] * (1.0f - lobe.a[i]), rim.a[i] * fade);
                toes_h.a[i] = toes_h.a[i] * (1.0f - w) + h.a[i] * w;
                toe_weight.a[i] = std::max(toe_weight.a[i] * (1.0f - lobe.a[i]), w);
            }
        toes = toes.united(lobe);
    }
    const Mask big_rim = shape([](cairo_t* cr) {
        big_toe_top(cr);
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
    }).times(toes);
    for (std::size_t i = 0; i < clefts.a.size(); ++i) clefts.a[i] = std::max(clefts.a[i], big_rim.a[i]);
    const Mask skin = shape([](cairo_t* cr) { foot_outline(cr); cairo_fill(cr); }).united(toes);
    Mask height = dome(skin, 30);
    // bones and tendons under the skin
    const Mask bumps = shape([](cairo_t* cr) {
        ellipse_path(cr, 162, 126, 8, 7);      // ankle bone
        cairo_fill(cr);
        ellipse_path(cr, 272, 188, 18, 10);    // ball of the big toe
        cairo_fill(cr);
        cairo_move_to(cr, 190, 118);           // the tendon over the instep to the big toe
        cairo_curve_to(cr, 214, 138, 240, 158, 282, 180);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }, 10);
    const Mask veins = shape([](cairo_t* cr) {
        cairo_move_to(cr, 170, 106);
        cairo_curve_to(cr, 186, 124, 202, 132, 220, 150);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }, 3);
    // the knuckle of the big toe and the fold of skin under it
    const Mask gaps = shape([](cairo_t* cr) {
        cairo_move_to(cr, 262, 196);
        cairo_curve_to(cr, 266, 192, 270, 191, 276, 192);
        cairo_set_line_width(cr, 0.9);
        cairo_stroke(cr);
    }).united(clefts);
    const Mask creases = shape([](cairo_t* cr) {
        for (int i = 0; i < 3; ++i) {
            const double y = 128 + i * 5;
            cairo_move_to(cr, 182 + i * 3, y);
            cairo_curve_to(cr, 186 + i * 3, y + 3, 190 + i * 3, y + 6, 194 + i * 3, y + 8);
        }
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
    }, 3);
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        // on the toes their own roundness takes over from the foot's
        const float on_toe = toe_weight.a[i];
        const float foot_h = height.a[i] + 4 * bumps.a[i] + 1.2f * veins.a[i] - 1.5f * creases.a[i];
        height.a[i] = foot_h * (1.0f - on_toe) + (toes_h.a[i] * 2.2f + 14.0f) * on_toe - 2.0f * gaps.a[i];
    }
    const Lit key = light_relief(height, {-0.75, -0.35, 0.55}, 14);
    const Lit under = light_relief(height, {0.5, 0.6, 0.3}, 4);
    const Mask edge = inside_distance(skin);
    paint(img, skin, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double pores = fbm(x / 1.8, y / 1.8, SkinSeed, 3);
        const double blotch = fbm(x / 14.0, y / 14.0, SkinSeed + 1, 3);
        double t = 0.05 + 0.60 * key.diffuse.at(wx, wy) + 0.22 * key.specular.at(wx, wy) + 0.08 * under.diffuse.at(wx, wy);
        t += 0.06 * (pores - 0.5) - 0.08 * (blotch - 0.5);
        t -= 0.35 * gaps.at(wx, wy);
        // in the cloud's shadow where the leg comes out of it
        t *= 0.45 + 0.55 * smoothstep(14, 80, y);
        // the lightning's edge light along the back of the leg
        t += 0.3 * std::exp(-edge.at(wx, wy) / 1.5) * smoothstep(170, 110, x);
        // grime on the sole: darker skin, on the skin's own ramp, so no pattern of two ramps
        const double sole = smoothstep(192, 201, y);
        return ramp_colour(Ramp::Flesh, t * (1.0 - 0.3 * sole));
    });
    // the toenails, thick and yellowed
    const Mask nails = shape([](cairo_t* cr) {
        cairo_move_to(cr, 284, 172);
        cairo_curve_to(cr, 292, 170, 300, 173, 302, 180);
        cairo_curve_to(cr, 296, 181, 288, 179, 283, 176);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    // on the small toes the nail caps the tip, tilted down with it, and half in the big toe's shade
    const Mask small_nails = shape([](cairo_t* cr) {
        for (const Toe& t : SmallToes) {
            ellipse_path(cr, t.tip_x - t.r * 1.25, t.tip_y - t.r * 0.55, t.r * 0.7, t.r * 0.36);
            cairo_fill(cr);
        }
    });
    const Lit nail_lit = light_relief(dome(nails.united(small_nails), 1.5), {-0.6, -0.5, 0.6}, 30);
    paint(img, nails, [&](int wx, int wy) {
        return ramp_colour(Ramp::Bone, 0.3 + 0.35 * nail_lit.diffuse.at(wx, wy) + 0.4 * nail_lit.specular.at(wx, wy));
    });
    // a small toe's nail is a sliver of horn on the skin, not a bead on it: flesh shows through
    paint(img, small_nails, [&](int wx, int wy) {
        const double t = 0.16 + 0.3 * nail_lit.diffuse.at(wx, wy) + 0.3 * nail_lit.specular.at(wx, wy);
        return ramp_mix(Ramp::Flesh, t + 0.1, Ramp::Bone, t, 0.45, wx, wy);
    });
    // coarse hair on the shin
    draw_over(img, [&](cairo_t* cr) {
        Scatter rng(HairSeed);
        const Rgb c = ramp_colour(Ramp::Flesh, 0.1);
        for (int i = 0; i < 140; ++i) {
            const double y = rng.between(0, 90);
            const double left = 112 + y * 0.1, right = 194 - y * 0.05;
            const double x = rng.between(left + 8, right - 6);
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x + 0.5, y + 2, x + 1.5, y + 3, x + rng.between(1.5, 3), y + rng.between(3, 5));
            cairo_set_line_width(cr, 0.4);
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.55);
            cairo_stroke(cr);
        }
    });
    return skin;
}

// The storm cloud the leg comes down out of, lit from below by the lightning.
void cloud_bank(Image& img) {
    for (int wy = 0; wy < WorkHeight; ++wy)
        for (int wx = 0; wx < WorkWidth; ++wx) {
            const double x = screen_x(wx), y = screen_y(wy);
            const double edge = 22 + 14 * fbm(x / 22.0, 0.5, StormSeed + 5, 4) + 7 * std::sin(x * 0.05 + 1);
            const double billow = fbm(x / 10.0, y / 7.0, StormSeed + 6, 4);
            const double cover = smoothstep(edge + 3, edge - 3, y + 12 * (billow - 0.5));
            if (cover <= 0) continue;
            // the undersides of the billows catch the lightning
            const double under = smoothstep(edge - 12, edge + 2, y + 6 * (billow - 0.5));
            const double t = 0.14 + 0.35 * under * billow + 0.18 * billow;
            img.blend(wx, wy, cloud_mix(Ramp::Night, t, Ramp::Ghost, t + 0.05, under * 0.4), cover);
        }
}

}  // namespace

Drawn draw_lab() {
    Drawn out;
    Image img = work_image();
    storm_sky(img);
    const Mask skin = downsample(foot(img));
    cloud_bank(img);
    bolt(img, 40, 16, 1.55, 140, BoltSeed);
    bolt(img, 296, 14, 1.8, 70, BoltSeed + 1);
    out.image = downsample(img);
    // the storm's glow is smooth light: the quantiser's ordered pattern stays on the skin
    for (std::size_t i = 0; i < out.undithered.size(); ++i) out.undithered[i] = skin.a[i] < 0.5f ? 1 : 0;
    return out;
}

}  // namespace tools::chapter23
