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
constexpr double ClawLength = 15;
// Where along a finger its joints are, from the knuckle to the tip.
constexpr double Joints[] = {0.36, 0.68};

// Drawing happens in screen coordinates of the end of the slide; this moves them to the
// picture's.
void to_picture(cairo_t* cr) { cairo_translate(cr, ShiftX, ShiftY); }

void finger_path(cairo_t* cr, const Finger& f) {
    const double top = KnuckleY - 16;
    const double half_top = f.width / 2, half_tip = f.width * 0.32;
    const double tx = f.x + f.lean;
    cairo_move_to(cr, f.x - half_top, top);
    cairo_curve_to(cr, f.x - half_top, top + 25, tx - half_tip - 1, f.tip_y - 14, tx - half_tip, f.tip_y - 3);
    cairo_curve_to(cr, tx - half_tip, f.tip_y + 2, tx + half_tip, f.tip_y + 2, tx + half_tip, f.tip_y - 3);
    cairo_curve_to(cr, tx + half_tip + 1, f.tip_y - 14, f.x + half_top, top + 25, f.x + half_top, top);
    cairo_close_path(cr);
}

void claw_path(cairo_t* cr, const Finger& f) {
    const double tx = f.x + f.lean, half = f.width * 0.3;
    const double hook = f.lean >= 0 ? 1.5 : -1.5;
    cairo_move_to(cr, tx - half, f.tip_y - 5);
    cairo_curve_to(cr, tx - half, f.tip_y + 3, tx - 1 + hook, f.tip_y + ClawLength - 3, tx + hook * 1.6, f.tip_y + ClawLength);
    cairo_curve_to(cr, tx + half * 0.6 + hook, f.tip_y + ClawLength - 4, tx + half, f.tip_y + 3, tx + half, f.tip_y - 5);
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
    std::array<Mask, 4> finger;
    for (std::size_t i = 0; i < Fingers.size(); ++i)
        finger[i] = in_picture([&](cairo_t* cr) {
            const Finger& f = Fingers[i];
            finger_path(cr, f);
            cairo_fill(cr);
            // the joints swell a little, like knots in a root
            for (double at : Joints) {
                const double y = KnuckleY + (f.tip_y - KnuckleY) * at;
                const double half = f.width * (0.5 - at * 0.2);
                ellipse_path(cr, f.x + f.lean * at, y, half * 1.08, 3.2);
            }
            cairo_fill(cr);
        });
    const Mask claws = in_picture([](cairo_t* cr) {
        for (const Finger& f : Fingers) claw_path(cr, f);
        cairo_fill(cr);
    });

    // Heights: the back of the hand is a broad cushion with tendons running to the
    // knuckles; each finger is a tube with creases at its joints.
    Mask height = dome(back, 14);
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
        height.a[i] += 3.0f * tendons.a[i] + 5.0f * knuckles.a[i] + 1.2f * veins.a[i];
    const Mask creases = in_picture([](cairo_t* cr) {
        // a few short wrinkles over each joint
        for (const Finger& f : Fingers)
            for (double at : Joints)
                for (int k = -1; k <= 1; ++k) {
                    const double y = KnuckleY + (f.tip_y - KnuckleY) * at + k * 1.6;
                    const double half = f.width * (0.42 - at * 0.2) * (1.0 - 0.25 * std::abs(k));
                    const double x = f.x + f.lean * at;
                    cairo_move_to(cr, x - half, y + 0.5 * k);
                    cairo_curve_to(cr, x - half * 0.3, y + 1.2, x + half * 0.3, y + 1.2, x + half, y - 0.5 * k);
                }
        cairo_set_line_width(cr, 0.7);
        cairo_stroke(cr);
    });
    std::array<Mask, 4> finger_h;
    for (std::size_t i = 0; i < Fingers.size(); ++i) finger_h[i] = dome(finger[i], Fingers[i].width * 0.5);
    Mask hand = back;
    for (std::size_t i = 0; i < Fingers.size(); ++i) hand = hand.united(finger[i]);
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        float h = height.a[i];
        for (const Mask& f : finger_h) h = std::max(h, f.a[i] + 4.0f * (f.a[i] > 0 ? 1.0f : 0.0f));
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
        t += 0.12 * (scales - 0.5) - 0.12 * smoothstep(0.55, 0.7, mottling);
        // deeper in shadow towards the wrist, where the hand leaves the light
        t *= 0.45 + 0.55 * smoothstep(FirstShownRow - 40, FirstShownRow + 40, y);
        const double rim = std::exp(-edge.at(wx, wy) / 1.3);
        t += 0.15 * rim;
        t -= 0.25 * creases.at(wx, wy);
        return ramp_colour(Ramp::Moss, t);
    });
    const Lit claw_lit = light_relief(dome(claws, 2), {0.4, -0.5, 0.7}, 30);
    paint(img, claws, [&](int wx, int wy) {
        const double along = smoothstep(-4, ClawLength, screen_y(wy) - ShiftY - Fingers[0].tip_y);
        const double t = 0.04 + 0.22 * claw_lit.diffuse.at(wx, wy) + 0.65 * claw_lit.specular.at(wx, wy) + 0.1 * along;
        return ramp_colour(Ramp::Wood, t);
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
