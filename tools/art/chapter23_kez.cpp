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

// Four fingers, held straight down so that no finger hangs under another's gap. On the
// skull of "sinist.rlp" (screen x 135..185) the middle two end on its brow and the outer
// two come down past its temples to the cheekbones.
constexpr std::array<Finger, 4> Fingers{{
    {122, 92, 19, -1},
    {147, 63, 21, 0},
    {173, 65, 21, 0},
    {198, 89, 19, 1},
}};
constexpr double KnuckleY = 22;
// Long talons of horn, not nails: a demon's hand is read by them first.
constexpr double ClawLength = 24;
// Where along a finger its joints are, from the knuckle to the tip.
constexpr double Joints[] = {0.36, 0.68};

// Drawing happens in screen coordinates of the end of the slide; this moves them to the
// picture's.
void to_picture(cairo_t* cr) { cairo_translate(cr, ShiftX, ShiftY); }

// A finger is three bones, each narrower than the one above: the silhouette only ever
// narrows going down, so no column of the slide opens and closes again.
constexpr std::array<double, 3> SegmentWidth{1.0, 0.84, 0.68};

double joint_y(const Finger& f, int joint) {
    if (joint == 0) return KnuckleY - 6;
    if (joint == 3) return f.tip_y;
    return KnuckleY + (f.tip_y - KnuckleY) * Joints[static_cast<std::size_t>(joint - 1)];
}

// One bone of a finger: a slightly tapering rounded block, the joint end a little fuller.
void segment_path(cairo_t* cr, const Finger& f, int k) {
    const double top = joint_y(f, k) - (k == 0 ? 10 : 1.5), bottom = joint_y(f, k + 1) + (k == 2 ? 0 : 1.5);
    const double at_top = k == 0 ? 0 : Joints[static_cast<std::size_t>(k - 1)], at_bottom = k == 2 ? 1 : Joints[static_cast<std::size_t>(k)];
    const double w0 = f.width * SegmentWidth[static_cast<std::size_t>(k)] / 2;
    const double w1 = w0 * (k == 2 ? 0.62 : 0.9);
    const double x0 = f.x + f.lean * at_top, x1 = f.x + f.lean * at_bottom;
    cairo_move_to(cr, x0 - w0, top);
    cairo_curve_to(cr, x0 - w0, top + (bottom - top) * 0.5, x1 - w1, bottom - 4, x1 - w1, bottom - 2);
    cairo_curve_to(cr, x1 - w1, bottom + 1, x1 + w1, bottom + 1, x1 + w1, bottom - 2);
    cairo_curve_to(cr, x1 + w1, bottom - 4, x0 + w0, top + (bottom - top) * 0.5, x0 + w0, top);
    cairo_close_path(cr);
}

// A talon rises out of the fingertip wide at its root and curls to a point under it, the
// curl kept within the root's width so that no column of the slide opens and closes again.
void claw_path(cairo_t* cr, const Finger& f) {
    const double tx = f.x + f.lean, half = f.width * 0.34;
    const double hook = f.lean >= 0 ? 1.0 : -1.0;
    const double end = f.tip_y + ClawLength;
    cairo_move_to(cr, tx - half, f.tip_y - 6);
    cairo_curve_to(cr, tx - half * 1.05, f.tip_y + 6, tx - half * 0.5 + hook * 2, end - 8, tx + hook * half * 0.7, end);
    cairo_curve_to(cr, tx + hook * half * 0.2 + half * 0.3, end - 9, tx + half * 0.95, f.tip_y + 5, tx + half, f.tip_y - 6);
    cairo_close_path(cr);
}

void back_of_hand_path(cairo_t* cr) {
    // from the picture's top (the wrist, out of sight during the slide) to the knuckles
    cairo_move_to(cr, 128, -ShiftY);
    cairo_curve_to(cr, 118, -40, 110, -10, 111, FirstShownRow - ShiftY);
    cairo_line_to(cr, 112, KnuckleY);
    cairo_curve_to(cr, 130, KnuckleY + 10, 190, KnuckleY + 10, 208, KnuckleY);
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
    // the wrist to the knuckles, with hollows between them; each bone of a finger rounds on
    // its own, so the joints read between them.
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
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }, 3);
    const Mask tendons = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) {
            cairo_move_to(cr, 150 + (f.x - 155) * 0.3, -30);
            cairo_curve_to(cr, 150 + (f.x - 155) * 0.5, -5, f.x, KnuckleY - 14, f.x, KnuckleY - 2);
        }
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
    }, 3);
    const Mask knuckles = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) ellipse_path(cr, f.x, KnuckleY - 3, f.width * 0.45, 5);
        cairo_fill(cr);
    }, 4);
    const Mask veins = in_picture([](cairo_t* cr) {
        cairo_move_to(cr, 125, -10);
        cairo_curve_to(cr, 135, 0, 128, 8, 136, 16);
        cairo_move_to(cr, 172, -20);
        cairo_curve_to(cr, 164, -6, 176, 2, 170, 12);
        cairo_move_to(cr, 190, -12);
        cairo_curve_to(cr, 184, -2, 194, 4, 188, 14);
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
    }, 1);
    for (std::size_t i = 0; i < height.a.size(); ++i)
        height.a[i] += 4.0f * bones.a[i] + 1.5f * tendons.a[i] + 6.0f * knuckles.a[i] + 1.2f * veins.a[i] - 2.5f * hollows.a[i];
    const Mask creases = in_picture([](cairo_t* cr) {
        // loose skin bunched over each joint: short wrinkles that bow over the bone
        for (const Finger& f : Fingers)
            for (double at : Joints)
                for (int k = 0; k < 2; ++k) {
                    const double y = KnuckleY + (f.tip_y - KnuckleY) * at - 3.5 - k * 1.7;
                    const double half = f.width * (0.2 - at * 0.06) * (1.0 - 0.3 * k);
                    const double x = f.x + f.lean * at + (k ? 0.8 : -0.5);
                    cairo_move_to(cr, x - half, y + 0.6);
                    cairo_curve_to(cr, x - half * 0.3, y - 0.6, x + half * 0.3, y - 0.6, x + half, y + 0.6);
                }
        cairo_set_line_width(cr, 0.7);
        cairo_stroke(cr);
    });
    // the bony ends of the bones stand out at each joint
    const Mask joint_bumps = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers)
            for (int j = 1; j <= 2; ++j) {
                const double at = Joints[static_cast<std::size_t>(j - 1)];
                ellipse_path(cr, f.x + f.lean * at, joint_y(f, j) - 1, f.width * SegmentWidth[static_cast<std::size_t>(j - 1)] * 0.3, 2.6);
            }
        cairo_fill(cr);
    }, 3);
    std::vector<Mask> segment_h;
    for (std::size_t i = 0; i < Fingers.size(); ++i)
        for (const Mask& m : segment[i]) segment_h.push_back(dome(m, Fingers[i].width * 0.42));
    const Mask thumb_h = dome(thumb, 6);
    Mask hand = back.united(thumb);
    for (std::size_t i = 0; i < Fingers.size(); ++i) hand = hand.united(finger[i]);
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        float h = height.a[i];
        for (const Mask& f : segment_h) h = std::max(h, f.a[i] + 4.0f * (f.a[i] > 0 ? 1.0f : 0.0f));
        h = std::max(h, thumb_h.a[i] + 3.0f * (thumb_h.a[i] > 0 ? 1.0f : 0.0f));
        h += 4.0f * joint_bumps.a[i];
        h -= 1.5f * creases.a[i];
        height.a[i] = h;
    }
    // The hand is lit from below by the candles and has the moon's cold light on its rim.
    const Lit lit = light_relief(height, {-0.35, 0.55, 0.75}, 10);
    const Mask edge = inside_distance(hand);
    paint(img, hand, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double scales = fbm(x / 2.5, y / 2.5, SkinSeed, 3);
        const double mottling = fbm(x / 12.0, y / 12.0, SkinSeed + 1, 3);
        double t = 0.04 + 0.50 * lit.diffuse.at(wx, wy) + 0.2 * lit.specular.at(wx, wy);
        // hard, small scales and a warty mottling: hide, not rubber
        const double scale_edge = smoothstep(0.42, 0.5, scales) - smoothstep(0.5, 0.58, scales);
        t += 0.16 * (scales - 0.5) - 0.12 * scale_edge - 0.14 * smoothstep(0.55, 0.7, mottling);
        // deeper in shadow towards the wrist, where the hand leaves the light
        t *= 0.45 + 0.55 * smoothstep(FirstShownRow - 40, FirstShownRow + 40, y);
        const double rim = std::exp(-edge.at(wx, wy) / 1.3);
        t += 0.15 * rim;
        t -= 0.4 * creases.at(wx, wy);
        return ramp_colour(Ramp::Moss, t);
    });
    // Dark, glossy horn: a hard highlight runs down each talon, the root darkest where it
    // leaves the flesh, the point paler where the horn thins.
    const Lit claw_lit = light_relief(dome(claws, 2.5), {-0.35, 0.55, 0.75}, 60);
    const Mask claw_edge = inside_distance(claws);
    paint(img, claws, [&](int wx, int wy) {
        const double y = screen_y(wy) - ShiftY;
        double along = 0;
        for (const Finger& f : Fingers) along = std::max(along, smoothstep(f.tip_y - 6, f.tip_y + ClawLength, y) * (y < f.tip_y + ClawLength + 1 ? 1 : 0));
        const double t = 0.02 + 0.14 * claw_lit.diffuse.at(wx, wy) + 0.8 * claw_lit.specular.at(wx, wy) + 0.14 * along +
                         0.1 * std::exp(-claw_edge.at(wx, wy) / 0.8);
        return ramp_mix(Ramp::Wood, t, Ramp::Bone, t * 0.9, 0.35 * along, wx, wy);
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
