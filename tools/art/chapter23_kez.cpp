// "kez.pic": the demon's hand that comes down over Death and takes hold of his head.
#include <algorithm>
#include <array>
#include <cmath>

#include "tools/art/chapter23_canvas.h"
#include "tools/art/chapter23_pictures.h"

namespace tools::chapter23 {

namespace {

constexpr std::uint32_t SkinSeed = 2311;

// The slide shows the picture's rows 80..199 moved 30 columns to the left, so a place on
// the screen at (x, y) is the picture's (x + 30, y + 80).
constexpr double ShiftX = 30, ShiftY = 80;
constexpr double FirstShownRow = 80;

struct Finger {
    double x;        // centre where it leaves the back of the hand, in screen pixels
    double tip_y;    // where the flesh ends and the claw begins
    double width;
    double lean;     // sideways drift of the tip
};

// Four fingers, held down so that no finger hangs under another's gap. On the skull of
// "sinist.rlp" (screen x 135..185) the middle two end on its brow and the outer two come
// down past its temples to the cheekbones, curling in towards it as they narrow: a finger
// may drift sideways only within the width it has lost above.
constexpr std::array<Finger, 4> Fingers{{
    {122, 92, 19, 2.5},
    {147, 63, 21, 0.5},
    {173, 65, 21, -0.5},
    {198, 89, 19, -2.5},
}};
constexpr double KnuckleY = 22;
// Long talons of horn, not nails: a demon's hand is read by them first.
constexpr double ClawLength = 26;
// Where along a finger its joints are, from the knuckle to the tip.
constexpr double Joints[] = {0.36, 0.68};

// Drawing happens in screen coordinates of the end of the slide; this moves them to the
// picture's.
void to_picture(cairo_t* cr) { cairo_translate(cr, ShiftX, ShiftY); }

// A finger is three bones, each narrower than the one above: the silhouette only ever
// narrows going down, so no column of the slide opens and closes again. The first bone
// flares into its knuckle, nearly meeting its neighbours', so the gaps open downwards
// as wedges and each finger tapers from the hand to the talon.
constexpr std::array<double, 3> SegmentWidth{1.0, 0.84, 0.68};
constexpr std::array<double, 3> SegmentTopFlare{1.18, 1.0, 1.0};
constexpr std::array<double, 3> SegmentNarrowing{0.86, 0.96, 0.8};

double joint_y(const Finger& f, int joint) {
    if (joint == 0) return KnuckleY - 6;
    if (joint == 3) return f.tip_y;
    return KnuckleY + (f.tip_y - KnuckleY) * Joints[static_cast<std::size_t>(joint - 1)];
}

// One bone of a finger: a slightly tapering rounded block, the joint end a little fuller.
void segment_path(cairo_t* cr, const Finger& f, int k) {
    const double top = joint_y(f, k) - (k == 0 ? 10 : 1.5), bottom = joint_y(f, k + 1) + (k == 2 ? 0 : 1.5);
    const double at_top = k == 0 ? 0 : Joints[static_cast<std::size_t>(k - 1)], at_bottom = k == 2 ? 1 : Joints[static_cast<std::size_t>(k)];
    const double w = f.width * SegmentWidth[static_cast<std::size_t>(k)] / 2;
    const double w0 = w * SegmentTopFlare[static_cast<std::size_t>(k)];
    const double w1 = w * SegmentNarrowing[static_cast<std::size_t>(k)];
    const double x0 = f.x + f.lean * at_top, x1 = f.x + f.lean * at_bottom;
    cairo_move_to(cr, x0 - w0, top);
    if (k < 2) {
        cairo_curve_to(cr, x0 - w0, top + (bottom - top) * 0.5, x1 - w1, bottom - 4, x1 - w1, bottom - 2);
        cairo_curve_to(cr, x1 - w1, bottom + 1, x1 + w1, bottom + 1, x1 + w1, bottom - 2);
        cairo_curve_to(cr, x1 + w1, bottom - 4, x0 + w0, top + (bottom - top) * 0.5, x0 + w0, top);
    } else {
        // the fingertip's hide laps over the root of the talon in a tongue, so the horn
        // shows first at its two sides and then grows out from under it
        cairo_curve_to(cr, x0 - w0, top + (bottom - top) * 0.5, x1 - w1, bottom - 9, x1 - w1, bottom - 7);
        cairo_curve_to(cr, x1 - w1 * 0.8, bottom - 1, x1 - w1 * 0.4, bottom + 2, x1, bottom + 2);
        cairo_curve_to(cr, x1 + w1 * 0.4, bottom + 2, x1 + w1 * 0.8, bottom - 1, x1 + w1, bottom - 7);
        cairo_curve_to(cr, x1 + w1, bottom - 9, x0 + w0, top + (bottom - top) * 0.5, x0 + w0, top);
    }
    cairo_close_path(cr);
}

// A talon grows out of the fingertip and hooks towards the head the hand closes on: its back
// sweeps over in a curve and its inner edge falls nearly straight to the point. The hook is
// kept within the root's width, so that no column of the slide opens and closes again.
struct Talon {
    double x, root_y, half, hook, end;
};

Talon talon_of(const Finger& f) {
    return {f.x + f.lean, f.tip_y - 9, f.width * 0.255, f.x < 160 ? 1.0 : -1.0, f.tip_y + ClawLength};
}

void claw_path(cairo_t* cr, const Finger& f) {
    const Talon t = talon_of(f);
    const double back = t.x - t.hook * t.half, inner = t.x + t.hook * t.half;
    const double point = t.x + t.hook * t.half * 0.9;
    cairo_move_to(cr, back, t.root_y);
    cairo_curve_to(cr, back, t.root_y + ClawLength * 0.75, t.x + t.hook * t.half * 0.3, t.end - 4, point, t.end);
    cairo_curve_to(cr, t.x + t.hook * t.half * 0.95, t.end - 6, inner, t.root_y + 16, inner, t.root_y);
    cairo_close_path(cr);
}

// The hard highlight on the side of the talon that faces the light (the left), a little in
// from its edge, fading out before the point.
void claw_gleam_path(cairo_t* cr, const Finger& f) {
    const Talon t = talon_of(f);
    const double left = t.x - t.half;
    if (t.hook > 0) {
        cairo_move_to(cr, left + 1.6, t.root_y + 7);
        cairo_curve_to(cr, left + 1.6, t.root_y + 15, t.x - t.half * 0.1 + 0.8, t.end - 10, t.x + t.half * 0.25, t.end - 4);
    } else {
        cairo_move_to(cr, left + 1.5, t.root_y + 7);
        cairo_curve_to(cr, left + 1.6, t.root_y + 14, t.x - t.half * 0.7, t.end - 9, t.x - t.half * 0.65, t.end - 5);
    }
}

// The distances to the nearest and the second nearest of a jittered grid of points: where
// the two are close is the border between two scales.
struct Cells {
    double f1, f2;
};

Cells cells(double x, double y, double size, std::uint32_t seed) {
    const double gx = x / size, gy = y / size;
    const int cx = static_cast<int>(std::floor(gx)), cy = static_cast<int>(std::floor(gy));
    Cells c{9, 9};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const double px = cx + dx + 0.15 + 0.7 * hash01(cx + dx, cy + dy, seed);
            const double py = cy + dy + 0.15 + 0.7 * hash01(cx + dx, cy + dy, seed + 1);
            const double d = std::hypot(gx - px, gy - py);
            if (d < c.f1) {
                c.f2 = c.f1;
                c.f1 = d;
            } else if (d < c.f2) {
                c.f2 = d;
            }
        }
    return c;
}

void back_of_hand_path(cairo_t* cr) {
    // from the picture's top (the wrist, out of sight during the slide) to the knuckles
    cairo_move_to(cr, 128, -ShiftY);
    cairo_curve_to(cr, 118, -40, 110, -10, 111, FirstShownRow - ShiftY);
    cairo_line_to(cr, 112, KnuckleY);
    // Webs of hide join the fingers below the knuckles, each crotch a rounded arch, so the
    // fingers grow out of the hand instead of standing apart from the knuckle row.
    cairo_curve_to(cr, 114, KnuckleY + 8, 118, KnuckleY + 12, 122, KnuckleY + 12);
    for (std::size_t i = 0; i + 1 < Fingers.size(); ++i) {
        const double a = Fingers[i].x, b = Fingers[i + 1].x, mid = (a + b) / 2;
        cairo_curve_to(cr, a + 8, KnuckleY + 12, mid - 3, KnuckleY + 8, mid, KnuckleY + 8);
        cairo_curve_to(cr, mid + 3, KnuckleY + 8, b - 8, KnuckleY + 12, b, KnuckleY + 12);
    }
    cairo_curve_to(cr, 202, KnuckleY + 12, 206, KnuckleY + 8, 208, KnuckleY);
    cairo_line_to(cr, 209, 0);
    cairo_curve_to(cr, 210, -20, 204, -50, 196, -ShiftY);
    cairo_close_path(cr);
}

}  // namespace

Drawn draw_kez() {
    Drawn out;
    Image img = work_image();
    auto in_picture = [](const Draw& draw, int blur = 0) {
        return shape(
            [&](cairo_t* cr) {
                to_picture(cr);
                draw(cr);
            },
            blur);
    };
    const Mask back = in_picture([](cairo_t* cr) { back_of_hand_path(cr); cairo_fill(cr); });
    std::array<std::array<Mask, 3>, 4> segment;
    std::array<Mask, 4> finger;
    for (std::size_t i = 0; i < Fingers.size(); ++i) {
        finger[i] = Mask(WorkWidth, WorkHeight);
        for (int k = 0; k < 3; ++k) {
            segment[i][static_cast<std::size_t>(k)] = in_picture([&](cairo_t* cr) {
                segment_path(cr, Fingers[i], k);
                cairo_fill(cr);
            });
            finger[i] = finger[i].united(segment[i][static_cast<std::size_t>(k)]);
        }
    }
    // The thumb hangs at the side, shorter and turned in under the hand.
    const Mask thumb = in_picture([](cairo_t* cr) {
        cairo_move_to(cr, 113, -24);
        cairo_curve_to(cr, 104, -14, 98, 2, 97, 14);
        cairo_curve_to(cr, 97, 24, 100, 32, 104, 35);
        cairo_curve_to(cr, 108, 34, 111, 28, 112, 18);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask thumb_claw = in_picture([](cairo_t* cr) {
        cairo_move_to(cr, 99, 30);
        cairo_curve_to(cr, 99, 38, 102, 44, 105, 47);
        cairo_curve_to(cr, 106, 42, 108, 36, 109, 30);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Mask claws = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) claw_path(cr, f);
        cairo_fill(cr);
    }).united(thumb_claw);

    // Heights: the back of the hand is a low cushion over four long bones that fan out from
    // the wrist to the knuckles, with the tendons standing out over them and hollows between;
    // each bone of a finger rounds on its own, so the joints read between them.
    Mask height = dome(back.united(thumb), 9);
    const Mask bones = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) {
            cairo_move_to(cr, 150 + (f.x - 160) * 0.35, -40);
            cairo_curve_to(cr, 150 + (f.x - 160) * 0.55, -14, f.x, KnuckleY - 18, f.x, KnuckleY - 4);
        }
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }, 4);
    const Mask hollows = in_picture([](cairo_t* cr) {
        for (std::size_t i = 0; i + 1 < Fingers.size(); ++i) {
            const double x = (Fingers[i].x + Fingers[i + 1].x) / 2;
            cairo_move_to(cr, 150 + (x - 160) * 0.4, -28);
            cairo_curve_to(cr, 150 + (x - 160) * 0.6, -8, x, KnuckleY - 16, x, KnuckleY + 2);
        }
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }, 3);
    // the cords that pull the fingers: taut ridges from the wrist to each knuckle
    const Mask tendons = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) {
            cairo_move_to(cr, 150 + (f.x - 155) * 0.3, -30);
            cairo_curve_to(cr, 150 + (f.x - 155) * 0.5, -5, f.x - 1, KnuckleY - 14, f.x - 1, KnuckleY - 4);
        }
        cairo_set_line_width(cr, 2.4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }, 2);
    const Mask knuckles = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) ellipse_path(cr, f.x - 0.5, KnuckleY - 3, f.width * 0.44, 7);
        cairo_fill(cr);
    }, 3);
    const Mask veins = in_picture([](cairo_t* cr) {
        cairo_move_to(cr, 125, -10);
        cairo_curve_to(cr, 135, 0, 128, 8, 134, 14);
        cairo_move_to(cr, 162, -20);
        cairo_curve_to(cr, 156, -6, 166, 2, 160, 12);
        cairo_move_to(cr, 190, -12);
        cairo_curve_to(cr, 184, -2, 194, 4, 186, 12);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }, 1);
    for (std::size_t i = 0; i < height.a.size(); ++i)
        height.a[i] += 4.0f * bones.a[i] + 3.5f * tendons.a[i] + 12.0f * knuckles.a[i] + 1.4f * veins.a[i] - 3.0f * hollows.a[i];
    // Loose hide bunched over each joint: wrinkles that bow over the bone, across the finger.
    const Mask creases = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers)
            for (int j = 0; j <= 2; ++j) {
                const double at = j == 0 ? 0.0 : Joints[static_cast<std::size_t>(j - 1)];
                const double base = j == 0 ? KnuckleY + 1 : joint_y(f, j);
                const double half = f.width * (j == 0 ? 0.42 : SegmentWidth[static_cast<std::size_t>(j)] * 0.46);
                const double x = f.x + f.lean * at;
                for (int k = 0; k < 3; ++k) {
                    const double y = base - 3.0 + k * 2.2;
                    const double h = half * (1.0 - 0.12 * std::abs(k - 1));
                    const double bow = 1.4 - 0.3 * k;
                    cairo_move_to(cr, x - h, y - bow);
                    cairo_curve_to(cr, x - h * 0.4, y + bow * 0.6, x + h * 0.4, y + bow * 0.6, x + h, y - bow);
                }
            }
        cairo_set_line_width(cr, 1.1);
        cairo_stroke(cr);
    });
    // the bony ends of the bones stand out at each joint
    const Mask joint_bumps = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers)
            for (int j = 1; j <= 2; ++j) {
                const double at = Joints[static_cast<std::size_t>(j - 1)];
                ellipse_path(cr, f.x + f.lean * at - 0.5, joint_y(f, j) - 0.5, f.width * SegmentWidth[static_cast<std::size_t>(j - 1)] * 0.34, 2.8);
            }
        cairo_fill(cr);
    }, 2);
    std::vector<Mask> segment_h;
    for (std::size_t i = 0; i < Fingers.size(); ++i)
        for (const Mask& m : segment[i]) segment_h.push_back(dome(m, Fingers[i].width * 0.46));
    const Mask thumb_h = dome(thumb, 6);
    Mask hand = back.united(thumb);
    for (std::size_t i = 0; i < Fingers.size(); ++i) hand = hand.united(finger[i]);
    // Where a pixel lies across its finger (-1 at the left edge, 1 at the right) and down it
    // (0 at the knuckle, 1 at the tip); the thumb and the back of the hand have none.
    auto across_finger = [&](std::size_t i, double x, double y) {
        const Finger& f = Fingers[i];
        const double along = std::clamp((y - KnuckleY) / (f.tip_y - KnuckleY), 0.0, 1.0);
        const double half = f.width * 0.5 * (1.0 - 0.36 * along);
        return std::pair{(x - f.x - f.lean * along) / half, along};
    };
    std::vector<float> texture(height.a.size(), 0.0f);
    for (int wy = 0; wy < WorkHeight; ++wy)
        for (int wx = 0; wx < WorkWidth; ++wx) {
            const std::size_t i = static_cast<std::size_t>(wy) * WorkWidth + static_cast<std::size_t>(wx);
            if (hand.a[i] <= 0) continue;
            const double x = screen_x(wx) - ShiftX, y = screen_y(wy) - ShiftY;
            // hide of small pebbled scales everywhere, smaller where the skin is stretched
            const Cells c = cells(x, y * PixelAspect, y > KnuckleY ? 2.6 : 3.2, SkinSeed + 3);
            float scale = static_cast<float>(smoothstep(0.0, 0.32, c.f2 - c.f1) * (1.0 - 0.4 * c.f1));
            // stretched smooth over the knuckles
            scale *= 1.0f - 0.7f * knuckles.a[i];
            for (std::size_t f = 0; f < Fingers.size(); ++f) {
                if (finger[f].a[i] <= 0 || y < KnuckleY + 3) continue;
                // Over the top of each bone the hide is in broad plates across the finger,
                // like a bird's toe: each plate overlaps the next towards the tip, so it rises
                // going down and drops off at its lower edge, which the light leaves dark.
                const auto [u, along] = across_finger(f, x, y);
                const double bowed = y + 2.0 * u * u;
                const double phase = bowed / 4.2 - std::floor(bowed / 4.2);
                const double saw = phase < 0.78 ? phase / 0.78 : (1.0 - phase) / 0.22;
                double near_joint = 1.0;
                for (int j = 1; j <= 2; ++j) near_joint = std::min(near_joint, smoothstep(2.0, 5.0, std::abs(y - joint_y(Fingers[f], j))));
                const double on_top = std::max(0.0, 1.0 - u * u * 1.3) * near_joint * (1.0 - 0.4 * along);
                scale = static_cast<float>(scale * (1.0 - on_top) + saw * on_top * 1.1);
            }
            texture[i] = scale;
        }
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        float h = height.a[i];
        for (const Mask& f : segment_h) h = std::max(h, f.a[i] + 4.0f * (f.a[i] > 0 ? 1.0f : 0.0f));
        h = std::max(h, thumb_h.a[i] + 3.0f * (thumb_h.a[i] > 0 ? 1.0f : 0.0f));
        h += 7.0f * joint_bumps.a[i];
        h += 0.7f * texture[i] - 3.0f * creases.a[i];
        height.a[i] = h;
    }
    // Dark, glossy horn, hooked towards the head it closes on: a hard highlight runs down the
    // lit side of each talon, the root darkest where it leaves the flesh, the point paler
    // where the horn thins.
    const Mask claw_height = dome(claws, 3.0);
    const Lit claw_lit = light_relief(claw_height, Light{-0.8, 0.25, 0.45}, 40);
    // the moon's rim along the curved back of the talons that hook away from the candle
    const Lit claw_rim = light_relief(claw_height, Light{0.95, -0.2, 0.1}, 1);
    const Mask claw_edge = inside_distance(claws);
    const Mask gleam = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) claw_gleam_path(cr, f);
        cairo_set_line_width(cr, 0.9);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }, 1);
    paint(img, claws, [&](int wx, int wy) {
        const std::size_t i = static_cast<std::size_t>(wy) * WorkWidth + static_cast<std::size_t>(wx);
        const double y = screen_y(wy) - ShiftY;
        double along = 0;
        for (const Finger& f : Fingers)
            if (y < f.tip_y + ClawLength + 1) along = std::max(along, smoothstep(f.tip_y - 2, f.tip_y + ClawLength, y));
        double t = 0.04 + 0.42 * claw_lit.diffuse.a[i] + 0.5 * claw_lit.specular.a[i] + 0.25 * along + 0.8 * gleam.a[i];
        t += 0.45 * claw_rim.diffuse.a[i] * std::exp(-claw_edge.a[i] / 0.7);
        t *= 0.5 + 0.5 * smoothstep(0.25, 0.9, claw_edge.a[i]);
        return ramp_mix(Ramp::Wood, t, Ramp::Bone, t * 0.95, 0.6 * along + gleam.a[i], wx, wy);
    });

    // One light, the left-hand candle's, low and to the side: every finger has a lit flank and
    // a shadow flank, and the plates, wrinkles and knobs catch it on their edges. Hollows
    // (the field below its own blur) are darkened on top, where the light would not reach.
    const Lit lit = light_relief(height, Light{-0.8, 0.25, 0.45}, 12);
    const Lit rim = light_relief(height, Light{0.95, -0.2, 0.1}, 1);
    const Mask edge = inside_distance(hand);
    const Mask blurred = soft(height, 5);
    paint(img, hand, [&](int wx, int wy) {
        const double x = screen_x(wx) - ShiftX, y = screen_y(wy) - ShiftY;
        const std::size_t i = static_cast<std::size_t>(wy) * WorkWidth + static_cast<std::size_t>(wx);
        const double mottling = fbm(x / 9.0, y / 9.0, SkinSeed + 1, 3);
        const double cavity = std::clamp(static_cast<double>(height.a[i] - blurred.a[i]), -2.0, 1.0);
        double t = 0.04 + 0.6 * lit.diffuse.a[i] + 0.22 * lit.specular.a[i];
        t += 0.07 * cavity - 0.12 * smoothstep(0.5, 0.72, mottling);
        // the knuckles are the hand's highest points, polished where the candle catches them
        t += 0.3 * knuckles.a[i] * lit.diffuse.a[i];
        // darker towards the fingertips, where the hide hardens into the horn
        double tip = 0;
        for (std::size_t f = 0; f < Fingers.size(); ++f)
            if (finger[f].a[i] > 0) tip = std::max(tip, smoothstep(Fingers[f].tip_y - 12, Fingers[f].tip_y + 2, y));
        t *= 1.0 - 0.45 * tip;
        // Each bone is waisted between its joints: its flanks there turn away into shadow,
        // so the knuckles and joints stand out of the outline as knobs, not as a tube.
        for (std::size_t f = 0; f < Fingers.size(); ++f) {
            if (finger[f].a[i] <= 0 || y < KnuckleY + 2 || y > Fingers[f].tip_y - 6) continue;
            double from_joint = 99;
            for (int j = 0; j <= 2; ++j) from_joint = std::min(from_joint, std::abs(y - (j == 0 ? KnuckleY - 2 : joint_y(Fingers[f], j))));
            const double waist = 1.0 - 0.22 * smoothstep(2.0, 9.0, from_joint);
            const double u = std::abs(across_finger(f, x, y).first);
            t *= 1.0 - 0.7 * smoothstep(waist - 0.14, waist + 0.02, u);
        }
        // and in shadow towards the wrist, where the hand leaves the light
        t *= 0.45 + 0.55 * smoothstep(-40, 10, y);
        // the moon behind on the right leaves a thin cold rim on the shadow flank, so that it
        // does not sink into the dark robe
        t += 0.16 * rim.diffuse.a[i] * std::exp(-edge.a[i] / 0.9);
        // a dark line all round keeps the outline crisp against whatever is behind
        t *= 0.45 + 0.55 * smoothstep(0.3, 1.1, edge.a[i]);
        return ramp_colour(Ramp::Moss, t);
    });
    // A ragged sleeve hides the forearm; during the slide it never comes into view.
    const Mask sleeve = shape([](cairo_t* cr) {
        cairo_move_to(cr, 120, 0);
        cairo_line_to(cr, 250, 0);
        cairo_line_to(cr, 248, 30);
        for (int i = 0; i <= 12; ++i) cairo_line_to(cr, 248 - i * 10.5, 30 + ((i % 2) ? 10 : 2) + (i % 3) * 2);
        cairo_line_to(cr, 122, 34);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    paint(img, sleeve, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double folds = 0.5 + 0.5 * std::sin(x * 0.3 + 2 * fbm(x / 20.0, y / 20.0, SkinSeed + 2, 2));
        return ramp_colour(Ramp::Night, 0.04 + 0.12 * folds);
    });

    out.image = downsample(img);
    // Colour 0 is see-through. A pixel is part of the hand where the drawing covers most of
    // it; then every column is cut below its first see-through pixel, counting from the
    // first row that the slide shows, so the slide leaves no smear.
    const Mask solid = downsample(hand.united(claws).united(sleeve));
    for (int x = 0; x < ScreenWidth; ++x) {
        bool open = false;
        for (int y = 0; y < ScreenHeight; ++y) {
            const std::size_t i = static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(x);
            const bool covered = solid.a[i] >= 0.5f;
            if (y >= FirstShownRow && !covered) open = true;
            if (!covered || open) out.fixed_index[i] = BlackIndex;
        }
    }
    return out;
}

}  // namespace tools::chapter23
