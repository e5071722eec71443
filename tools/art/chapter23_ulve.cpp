// "ulve.rlp" and the mouths of "mouth.pic": the old storyteller's face by candlelight, whose
// mouth the chapter moves with the music.
#include <algorithm>
#include <cmath>

#include "tools/art/chapter23_canvas.h"
#include "tools/art/chapter23_pictures.h"

namespace tools::chapter23 {

namespace {

// Each seed starts its own run of random numbers, and the code derives further ones by adding
// small offsets. Changing a seed or an offset moves every strand, spot or book that hangs on it.
constexpr std::uint32_t SkinSeed = 2341;
constexpr std::uint32_t HairSeed = 2342;
constexpr std::uint32_t RoomSeed = 2343;

// The face is set so that its mouth is in the middle of the spot the frames are drawn on.
constexpr double FaceX = MouthLeft + MouthWidth / 2.0;            // 173.5
constexpr double MouthY = MouthTop + MouthHeight / 2.0;           // 129.5
// With y growing downward, the face hangs from the mouth: eyes at 88.5, nose tip at 113.5, chin at
// 153.5. Moving the mouth spot therefore moves all the features together, while the room, the
// candle and a few fixed heights in the robe and beard stay where they are.
constexpr double EyeY = MouthY - 41;
constexpr double EyeSpread = 19;
constexpr double EyeHalfWidth = 8.5;
constexpr double NoseTipY = MouthY - 16;
constexpr double ChinY = MouthY + 24;
constexpr double MouthHalfWidth = 11.5;
// The flame stands 129.5 to the left of the face's middle and almost level with the mouth. The
// glow, the warm tint on the wall and the tint on the skin are all measured from this point, but
// the light directions given to light_relief are written by hand and must be changed along with
// it.
constexpr double CandleX = 44, CandleFlameY = 128;

// Skin from shadow to the candle's highlight; the cold light from the window at the right.
const Rgb SkinDark = hex(0x160806), SkinShade = hex(0x4C2416), SkinMid = hex(0x94543A), SkinLight = hex(0xD89A70),
          SkinHigh = hex(0xFFE0BC);
const Rgb ColdLight = hex(0x6E8CC0);

// The tones the light on the face is laid on in.
constexpr double SkinTones = 16;

// The one ramp for all skin, from 0 in shadow to 1 in highlight. weathering() works back from a
// painted colour to a place on this ramp, so the stops here and the weights there belong together.
Rgb skin(double t) {
    return gradient({{0.0, SkinDark}, {0.25, SkinShade}, {0.5, SkinMid}, {0.78, SkinLight}, {1.0, SkinHigh}}, t);
}

// Adds the outline to the context without filling it, as the other path functions do, so the
// caller chooses fill, stroke or clip. The two halves mirror each other about FaceX, at most about
// 46 to a side.
void head_path(cairo_t* cr) {
    // the skull, then the jaw narrowing to the chin
    cairo_move_to(cr, FaceX, EyeY - 56);
    cairo_curve_to(cr, FaceX + 30, EyeY - 56, FaceX + 46, EyeY - 38, FaceX + 46, EyeY - 8);
    cairo_curve_to(cr, FaceX + 47, EyeY + 12, FaceX + 46, EyeY + 24, FaceX + 41, ChinY - 30);
    cairo_curve_to(cr, FaceX + 36, ChinY - 14, FaceX + 22, ChinY - 2, FaceX + 10, ChinY + 2);
    cairo_curve_to(cr, FaceX + 4, ChinY + 4, FaceX - 4, ChinY + 4, FaceX - 10, ChinY + 2);
    cairo_curve_to(cr, FaceX - 22, ChinY - 2, FaceX - 36, ChinY - 14, FaceX - 41, ChinY - 30);
    cairo_curve_to(cr, FaceX - 46, EyeY + 24, FaceX - 47, EyeY + 12, FaceX - 46, EyeY - 8);
    cairo_curve_to(cr, FaceX - 46, EyeY - 38, FaceX - 30, EyeY - 56, FaceX, EyeY - 56);
    cairo_close_path(cr);
}

// side is -1 for the left ear and 1 for the right, and mirrors every x offset. The ear starts 44
// out from FaceX, where the head is still about that wide or wider, so the two masks join without
// a gap.
void ear_path(cairo_t* cr, double side) {
    const double x = FaceX + side * 44;
    cairo_move_to(cr, x, EyeY - 6);
    cairo_curve_to(cr, x + side * 10, EyeY - 14, x + side * 14, EyeY - 2, x + side * 11, EyeY + 12);
    cairo_curve_to(cr, x + side * 9, EyeY + 22, x + side * 5, EyeY + 28, x, EyeY + 26);
    cairo_close_path(cr);
}

// Lip shapes for each state; "open" drops the lower lip inside the mouth spot only.
struct LipShape {
    double part;    // gap between the lips at the middle
    double drop;    // how far the lower lip moves down
    double spread;  // how much wider the corners go
};

// The default case is the barely parted mouth. Its part of 1.2 stays under the limit of 1.5 that
// face() sets for teeth and tongue, so it gets only a dark slit.
LipShape lips_for(MouthState mouth) {
    switch (mouth) {
        case MouthState::Shut: return {0.0, 0.0, -0.5};
        case MouthState::Open: return {6.5, 4.0, 1.0};
        default: return {1.2, 0.4, 0.0};
    }
}

// Only the spread is used here: the upper lip keeps its height in every state, and the mouth opens
// by the lower lip alone.
void upper_lip_path(cairo_t* cr, const LipShape& s) {
    const double w = MouthHalfWidth + s.spread, y = MouthY - 0.5;
    cairo_move_to(cr, FaceX - w, y);
    cairo_curve_to(cr, FaceX - w * 0.6, y - 3.2, FaceX - 3, y - 4.2, FaceX, y - 3.0);
    cairo_curve_to(cr, FaceX + 3, y - 4.2, FaceX + w * 0.6, y - 3.2, FaceX + w, y);
    cairo_curve_to(cr, FaceX + w * 0.5, y + 0.8, FaceX - w * 0.5, y + 0.8, FaceX - w, y);
    cairo_close_path(cr);
}

// The corners stay fixed at MouthY - 0.3 and only the control points sink, so the lip bows down
// and does not slide. A curve reaches three quarters of the way to its controls at the middle: the
// lower edge is at about 132.2 when shut and 138.0 when open.
void lower_lip_path(cairo_t* cr, const LipShape& s) {
    const double w = MouthHalfWidth + s.spread, y = MouthY - 0.5 + s.part;
    cairo_move_to(cr, FaceX - w + 1, MouthY - 0.3);
    cairo_curve_to(cr, FaceX - w * 0.5, y + 0.6, FaceX + w * 0.5, y + 0.6, FaceX + w - 1, MouthY - 0.3);
    cairo_curve_to(cr, FaceX + w * 0.6, y + 4.2 + s.drop * 0.3, FaceX - w * 0.6, y + 4.2 + s.drop * 0.3, FaceX - w + 1,
                   MouthY - 0.3);
    cairo_close_path(cr);
}

void mouth_gap_path(cairo_t* cr, const LipShape& s) {
    const double w = MouthHalfWidth + s.spread - 1.0, y = MouthY;
    cairo_move_to(cr, FaceX - w, y - 0.4);
    cairo_curve_to(cr, FaceX - w * 0.5, y + 0.4, FaceX + w * 0.5, y + 0.4, FaceX + w, y - 0.4);
    cairo_curve_to(cr, FaceX + w * 0.5, y + s.part + 0.6, FaceX - w * 0.5, y + s.part + 0.6, FaceX - w, y - 0.4);
    cairo_close_path(cr);
}

void room(Image& img) {
    fill(img, [&](int wx, int wy) {
        // Painters are called with pixels of the work image, while shapes are laid out in screen
        // units. Positions must go through screen_x and screen_y, but masks and light maps are
        // read with the raw wx and wy.
        const double x = screen_x(wx), y = screen_y(wy);
        // A bell-shaped falloff with a spread of 90. The vertical distance is multiplied by
        // PixelAspect so that the pool of light looks round on pixels that are not square.
        const double warm = std::exp(-(std::pow(x - CandleX, 2) + std::pow((y - CandleFlameY) * PixelAspect, 2)) / (2 * 90.0 * 90.0));
        const double plaster = fbm(x / 9.0, y / 7.0, RoomSeed, 4);
        const double base = 0.05 + 0.05 * plaster;
        Rgb c = mix(hex(0x06070E), hex(0x2A3048), base * 4);
        return mix(c, hex(0x8A4A20), warm * 0.55);
    });
    // the window at the upper right, the night behind its bars
    const Mask window = shape([](cairo_t* cr) {
        cairo_rectangle(cr, 258, 14, 50, 70);
        // With y downward, the angles from pi to two pi trace the upper half of the circle. The
        // arch tops out at y = -11, which is why the night's gradient below starts at -10.
        cairo_arc(cr, 283, 14, 25, M_PI, 2 * M_PI);
        cairo_fill(cr);
    });
    paint(img, window, [&](int, int wy) {
        const double y = screen_y(wy);
        return mix(hex(0x1A2A58), hex(0x050814), smoothstep(-10, 84, y));
    });
    // The bars are drawn as plain rectangles from y = -12 and then cut to the window. Without the
    // cut the outer ones would stick out above the arch, which at x = 270 only reaches about y =
    // -7.4.
    const Mask bars = shape([](cairo_t* cr) {
        for (double x : {270.0, 283.0, 296.0}) cairo_rectangle(cr, x - 1, -12, 2, 96);
        cairo_rectangle(cr, 258, 44, 50, 2);
        cairo_fill(cr);
    }).times(window);
    paint(img, bars, hex(0x040406));
    // a shelf of books at the left, half in the dark
    Scatter rng(RoomSeed);
    double x = 4;
    // Each book takes its width, height and colour from rng in that order, so an extra draw would
    // change all the books after it. A book begun just short of 96 can still end near 104, the
    // length of the plank.
    while (x < 96) {
        const double w = rng.between(5, 9), h = rng.between(22, 32);
        const Rgb spine = gradient({{0.0, hex(0x3A0E0A)}, {0.33, hex(0x1C2E18)}, {0.66, hex(0x3A2A10)}, {1.0, hex(0x1A1A3A)}}, rng.next());
        // All books stand on y = 72, the top of the plank. Drawing each one 0.6 narrower than its
        // place leaves a slit of dark wall between neighbours.
        const Mask book = shape([&](cairo_t* cr) { cairo_rectangle(cr, x, 72 - h, w - 0.6, h); cairo_fill(cr); });
        paint(img, book, [&](int wx, int wy) {
            const double bx = (screen_x(wx) - x) / w, by = screen_y(wy);
            // bx runs from 0 to 1 across the spine, so the brightness goes from 0.5 at the edges
            // to 1 in the middle and the flat rectangle looks round.
            const double round = 0.5 + 0.5 * std::sin(bx * M_PI);
            const double light = std::exp(-std::pow((bx * w + x - CandleX) / 70.0, 2));
            Rgb c = scaled(spine, 0.4 + 0.9 * round * light);
            // Two gilt bands: one 5 below the book's own top, one at y = 70 on every book. A book
            // 30 high has them at 47 and 70.
            if (std::abs(by - (72 - h + 5)) < 0.7 || std::abs(by - (70)) < 0.6) c = hex(0x8A6A28);
            return c;
        });
        x += w;
    }
    const Mask plank = shape([](cairo_t* cr) { cairo_rectangle(cr, 0, 72, 104, 5); cairo_fill(cr); });
    paint(img, plank, [&](int wx, int) { return mix(hex(0x2A1608), hex(0x6A3C18), std::exp(-std::pow((screen_x(wx) - CandleX) / 60.0, 2))); });
}

void candle(Image& img) {
    // The glow is added to what is already there, so it needs the wall behind it and must come
    // before the wax and flame, which are painted over it.
    add_glow(img, CandleX, CandleFlameY, 60, hex(0xC06020), 0.45);
    const Mask wax = shape([](cairo_t* cr) {
        cairo_rectangle(cr, CandleX - 6, CandleFlameY + 10, 12, 80);
        ellipse_path(cr, CandleX, CandleFlameY + 10, 6, 1.8);
        cairo_fill(cr);
    });
    paint(img, wax, [&](int wx, int wy) {
        const double u = (screen_x(wx) - (CandleX - 6)) / 12;
        // The edges are given in falling order, so the value falls as y grows: 1 at y = 138, the
        // top of the wax, and 0 at y = 158. Many calls below use the same reversal to fade
        // downward or to the right.
        const double near = smoothstep(CandleFlameY + 30, CandleFlameY + 10, screen_y(wy));
        return mix(hex(0x5A4A30), hex(0xF4E4B8), std::clamp(0.3 + 0.5 * std::sin(u * M_PI) + 0.3 * near, 0.0, 1.0));
    });
    const Mask flame = shape([](cairo_t* cr) {
        // The flame's foot is at 137, inside the ellipse that rounds the top of the wax (138, give
        // or take 1.8), so no gap shows between them. Its tip is at 120, leaning half a unit to
        // the right.
        const double y = CandleFlameY + 9;
        cairo_move_to(cr, CandleX, y);
        cairo_curve_to(cr, CandleX - 5, y - 2, CandleX - 4, y - 9, CandleX + 0.5, y - 17);
        cairo_curve_to(cr, CandleX + 4, y - 9, CandleX + 5, y - 2, CandleX, y);
        cairo_fill(cr);
    });
    paint(img, flame, [&](int wx, int wy) {
        const double d = std::hypot(screen_x(wx) - CandleX, (screen_y(wy) - (CandleFlameY + 5)) * PixelAspect) / 11;
        return gradient({{0.0, hex(0xFFFFF0)}, {0.4, hex(0xFFD060)}, {0.8, hex(0xE06010)}, {1.0, hex(0x802000)}}, d);
    });
}

// The coat and the neck below the face.
void body(Image& img) {
    // The neck starts 20 above the chin, so the head painted later overlaps it and no background
    // shows under the jaw.
    const Mask neck = shape([](cairo_t* cr) {
        cairo_rectangle(cr, FaceX - 26, ChinY - 20, 52, 60);
        cairo_fill(cr);
    });
    const Lit neck_lit = light_relief(dome(neck, 18), {-0.5, 0.3, 0.8}, 6);
    paint(img, neck, [&](int wx, int wy) {
        const double y = screen_y(wy);
        // The second factor is the shadow deepening below the chin: full light at y = 149.5, down
        // to 0.4 of it at 169.5.
        return skin((0.08 + 0.4 * neck_lit.diffuse.at(wx, wy)) * (0.4 + 0.6 * smoothstep(ChinY + 16, ChinY - 4, y)));
    });
    // a heavy robe closed high at the throat, its collar standing up behind the neck
    const Mask coat = shape([](cairo_t* cr) {
        // The collar's points stand at y = 136, above the chin, 42 to either side of FaceX. They
        // look as if they were behind the jaw only because face() paints the head over them
        // afterwards.
        cairo_move_to(cr, FaceX - 120, 201);
        cairo_curve_to(cr, FaceX - 112, 180, FaceX - 84, 170, FaceX - 48, 164);
        cairo_curve_to(cr, FaceX - 40, 156, FaceX - 40, 146, FaceX - 42, 136);
        cairo_curve_to(cr, FaceX - 30, 150, FaceX - 20, ChinY + 8, FaceX - 12, ChinY + 16);
        cairo_line_to(cr, FaceX, ChinY + 30);
        cairo_line_to(cr, FaceX + 12, ChinY + 16);
        cairo_curve_to(cr, FaceX + 20, ChinY + 8, FaceX + 30, 150, FaceX + 42, 136);
        cairo_curve_to(cr, FaceX + 40, 146, FaceX + 40, 156, FaceX + 48, 164);
        cairo_curve_to(cr, FaceX + 84, 170, FaceX + 112, 180, FaceX + 120, 201);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    const Lit coat_lit = light_relief(dome(coat, 14), {-0.6, -0.3, 0.7}, 10);
    paint(img, coat, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double weave = fbm(x / 1.5, y / 1.5, HairSeed + 9, 2);
        // The weave is centred by taking off 0.5, so it roughens the cloth both lighter and darker
        // without shifting its overall tone.
        const double t = 0.1 + 0.55 * coat_lit.diffuse.at(wx, wy) + 0.1 * (weave - 0.5);
        return gradient({{0.0, hex(0x080406)}, {0.5, hex(0x3A1018)}, {1.0, hex(0x8A3038)}}, t);
    });
    // a clasp at the collar
    const Mask clasp = shape([](cairo_t* cr) { round_path(cr, FaceX, ChinY + 36, 3.5); cairo_fill(cr); });
    const Lit clasp_lit = light_relief(dome(clasp, 3), {-0.5, -0.4, 0.7}, 30);
    paint(img, clasp, [&](int wx, int wy) {
        return gradient({{0.0, hex(0x3A2A08)}, {0.6, hex(0xC8A040)}, {1.0, hex(0xFFF0C0)}},
                        0.2 + 0.5 * clasp_lit.diffuse.at(wx, wy) + 0.5 * clasp_lit.specular.at(wx, wy));
    });
}

// What the years have written on the face, laid over its light: each line is a dark groove
// with the candle catching the ridge below it, stronger on the lit side; the liver spots of
// an old man's scalp and temples.
void weathering(Image& img, const Mask& head, const Lit& key) {
    // Strokes a path into a soft mask and cuts it to the head, so that no crease runs out over the
    // ears' outer parts or the background.
    auto lines = [&](const Draw& path, double width, int blur) {
        return shape([&](cairo_t* cr) {
            path(cr);
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }, blur).times(head);
    };
    // the forehead's long furrows, wavering and broken over the middle, and the two upright
    // furrows of the frown between the brows
    auto furrows = [](double shift) {
        // The inner function is used after furrows() has returned, so shift has to be captured by
        // value. The same drawing serves twice: unshifted for the grooves, and moved a little down
        // for the ridges under them.
        return [shift](cairo_t* cr) {
            for (int i = 0; i < 4; ++i) {
                // The furrows climb from y = 69.5 in steps of 6.2 to 50.9, and their reach shrinks
                // from 27 to 19.5 as the skull narrows. The ends hang lower by sag, and the break
                // between FaceX - 3 and FaceX + 2 keeps them from looking ruled.
                const double y = EyeY - 19 - i * 6.2 + shift, reach = 27 - i * 2.5, sag = 1.6 + 0.3 * i;
                cairo_move_to(cr, FaceX - reach, y + sag + 1.5);
                cairo_curve_to(cr, FaceX - reach * 0.6, y - 0.6, FaceX - 10, y + 0.8, FaceX - 3, y + 0.2 * i);
                cairo_move_to(cr, FaceX + 2, y + 0.6 - 0.2 * i);
                cairo_curve_to(cr, FaceX + 10, y - 0.4, FaceX + reach * 0.6, y + 0.8, FaceX + reach, y + sag + 1.0);
            }
            for (double side : {-1.0, 1.0}) {
                cairo_move_to(cr, FaceX + side * 3.5, EyeY - 15 + shift);
                cairo_curve_to(cr, FaceX + side * 2.5, EyeY - 11 + shift, FaceX + side * 3, EyeY - 8 + shift, FaceX + side * 2, EyeY - 5 + shift);
            }
        };
    };
    // crow's feet fanning from the eyes' outer corners, a second fold under each bag, and
    // the line from the cheekbone down towards the beard
    auto creases = [](double shift) {
        return [shift](cairo_t* cr) {
            for (double side : {-1.0, 1.0}) {
                const double cx = FaceX + side * (EyeSpread + EyeHalfWidth + 1.5), cy = EyeY + 1 + shift;
                for (int k = 0; k < 4; ++k) {
                    // The angles are -0.55, -0.17, 0.21 and 0.59 radians, so the first line rises
                    // about 3 at its outer end and the last falls about 3. Starting each one at a
                    // * 2 keeps the four from meeting in one point.
                    const double a = -0.55 + k * 0.38;
                    cairo_move_to(cr, cx, cy + a * 2);
                    cairo_line_to(cr, cx + side * 7 * std::cos(a), cy + 6 * std::sin(a));
                }
                const double ex = FaceX + side * EyeSpread;
                cairo_move_to(cr, ex - side * 5, EyeY + 9.5 + shift);
                cairo_curve_to(cr, ex - side * 1, EyeY + 11.5 + shift, ex + side * 4, EyeY + 11 + shift, ex + side * 8, EyeY + 8 + shift);
                cairo_move_to(cr, FaceX + side * 23, EyeY + 19 + shift);
                cairo_curve_to(cr, FaceX + side * 25, EyeY + 25 + shift, FaceX + side * 26, EyeY + 30 + shift, FaceX + side * 25, MouthY - 10 + shift);
                cairo_move_to(cr, FaceX + side * 8.5, NoseTipY + 0.5 + shift);
                cairo_curve_to(cr, FaceX + side * 12, NoseTipY + 2 + shift, FaceX + side * 14, NoseTipY + 4 + shift, FaceX + side * 15, NoseTipY + 7 + shift);
            }
        };
    };
    const Mask grooves = lines(furrows(0), 0.9, 1).united(lines(creases(0), 0.8, 1));
    // Taking the grooves out of the ridges keeps a pixel from being darkened and then lightened
    // again where the two soft strokes overlap.
    const Mask ridges = lines(furrows(1.3), 0.8, 1).united(lines(creases(1.1), 0.7, 1)).minus(grooves);
    // A groove is the skin a few tones down its own ramp, a ridge a tone or two up: a line
    // of any other hue would be matched to the hair's greys.
    auto tone = [&](int wx, int wy) {
        const Rgb c = img.at(wx, wy);
        // Brightness times 1.2 is a rough inverse of skin(): SkinMid gives 0.47 for its stop at
        // 0.5, SkinLight 0.79 for 0.78. SkinHigh gives about 1.08, one reason why the results are
        // clamped before going back to the ramp.
        return 1.2 * (0.3 * c.r + 0.59 * c.g + 0.11 * c.b);
    };
    // 0.22 is about three and a half of the 16 skin tones. The tone is read from the image itself,
    // so a groove is darker than the skin around it in light and in shadow alike.
    paint(img, grooves, [&](int wx, int wy) { return skin(std::clamp(tone(wx, wy) - 0.22, 0.0, 1.0)); }, 0.8);
    paint(img, ridges, [&](int wx, int wy) { return skin(std::clamp(tone(wx, wy) + 0.06 + 0.08 * key.diffuse.at(wx, wy), 0.0, 1.0)); }, 0.7);
    Scatter rng(SkinSeed + 7);
    for (int i = 0; i < 9; ++i) {
        // The angles are negative, which is upward here, so the spots gather on the scalp and
        // temples around a centre 14 above the eyes. Some land past the outline, and the cut with
        // head trims them.
        const double a = rng.between(-2.6, -0.5), r = rng.between(28, 44);
        const double x = FaceX + std::cos(a) * r, y = EyeY - 14 + std::sin(a) * r * 0.8;
        const double size = rng.between(1.2, 2.6);
        const Mask spot = shape([&](cairo_t* cr) { ellipse_path(cr, x, y, size, size * 0.8); cairo_fill(cr); }, 1).times(head);
        paint(img, spot, hex(0x5A2C18), rng.between(0.25, 0.45));
    }
}

// Builds masks for the features, sums them into one height map, lights that from two sides and
// paints the skin from the result; the creases, lips, mouth, eyes and hairs then go on top in that
// order. Only lip depends on the mouth, so everything else is laid out alike in each state.
void face(Image& img, MouthState mouth) {
    const LipShape lip = lips_for(mouth);
    const Mask head = shape([](cairo_t* cr) { head_path(cr); cairo_fill(cr); });
    const Mask ears = shape([](cairo_t* cr) { ear_path(cr, -1); ear_path(cr, 1); cairo_fill(cr); });
    // The blur matters because these shapes go into the height map: a hard edge there would be lit
    // as a step in the skin.
    auto blob = [](double x, double y, double rx, double ry, int blur) {
        return shape([=](cairo_t* cr) { ellipse_path(cr, x, y, rx, ry); cairo_fill(cr); }, blur);
    };
    auto pair = [](double dx, double y, double rx, double ry, int blur) {
        return shape([=](cairo_t* cr) {
            ellipse_path(cr, FaceX - dx, y, rx, ry);
            ellipse_path(cr, FaceX + dx, y, rx, ry);
            cairo_fill(cr);
        }, blur);
    };
    const Mask brow = pair(EyeSpread, EyeY - 9, 15, 4, 5);
    const Mask sockets = pair(EyeSpread, EyeY + 1, 12, 8, 6);
    const Mask cheekbones = pair(28, EyeY + 17, 13, 8, 8);
    const Mask hollows = pair(30, MouthY - 2, 9, 10, 8);
    const Mask chin = blob(FaceX, ChinY - 8, 12, 8, 6);
    const Mask nose = shape([](cairo_t* cr) {
        cairo_move_to(cr, FaceX - 3, EyeY + 2);
        cairo_curve_to(cr, FaceX - 4, EyeY + 14, FaceX - 7, NoseTipY - 6, FaceX - 6, NoseTipY);
        cairo_line_to(cr, FaceX + 6, NoseTipY);
        cairo_curve_to(cr, FaceX + 7, NoseTipY - 6, FaceX + 4, EyeY + 14, FaceX + 3, EyeY + 2);
        cairo_close_path(cr);
        cairo_fill(cr);
    }, 3);
    const Mask nose_tip = blob(FaceX, NoseTipY - 1, 6, 5, 3);
    const Mask wings = pair(6.5, NoseTipY + 1, 4, 4, 3);
    const Mask nostrils = pair(3.5, NoseTipY + 3, 2, 1.2, 1);
    const Mask folds = shape([](cairo_t* cr) {
        for (double side : {-1.0, 1.0}) {
            cairo_move_to(cr, FaceX + side * 10, NoseTipY);
            cairo_curve_to(cr, FaceX + side * 16, NoseTipY + 6, FaceX + side * 17, MouthY, FaceX + side * 15, MouthY + 8);
        }
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }, 4);
    const Mask wrinkles = shape([](cairo_t* cr) {
        for (int i = 0; i < 3; ++i) {
            const double y = EyeY - 24 - i * 7;
            cairo_move_to(cr, FaceX - 26 + i * 3, y + 2);
            cairo_curve_to(cr, FaceX - 10, y - 1, FaceX + 10, y - 1, FaceX + 26 - i * 3, y + 2);
        }
        for (double side : {-1.0, 1.0})
            for (int i = 0; i < 3; ++i) {
                cairo_move_to(cr, FaceX + side * 31, EyeY - 2 + i * 3);
                cairo_line_to(cr, FaceX + side * 37, EyeY - 4 + i * 4.5);
            }
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
    }, 1);
    const Mask upper_lip = shape([&](cairo_t* cr) { upper_lip_path(cr, lip); cairo_fill(cr); });
    const Mask lower_lip = shape([&](cairo_t* cr) { lower_lip_path(cr, lip); cairo_fill(cr); });
    const Mask gap = shape([&](cairo_t* cr) { mouth_gap_path(cr, lip); cairo_fill(cr); });
    // A softened copy for the relief only. The painting further down uses the crisp masks, so the
    // lips swell gently but keep a clear edge.
    const Mask lips_h = soft(upper_lip.united(lower_lip), 2);
    // The swelling under the lip moves down with it, from MouthY + 8 when shut to MouthY + 12 when
    // open.
    const Mask chin_lip = blob(FaceX, MouthY + 8 + lip.drop, 9, 3, 3);

    Mask height = dome(head, 40);
    const Mask ear_h = dome(ears, 4);
    // All the masks cover the same work image, so one index serves them all. The factors are
    // heights added to the head's dome or taken from it: where nose and nose_tip are both full,
    // the skin rises by 9 + 6 = 15.
    for (std::size_t i = 0; i < height.a.size(); ++i) {
        float h = height.a[i];
        h += 5 * brow.a[i] - 6 * sockets.a[i] + 5 * cheekbones.a[i] - 3 * hollows.a[i] + 5 * chin.a[i];
        h += 9 * nose.a[i] + 6 * nose_tip.a[i] + 4 * wings.a[i] - 5 * nostrils.a[i];
        h -= 2.0f * folds.a[i] + 0.8f * wrinkles.a[i];
        h += 3 * lips_h.a[i] - 2.0f * gap.a[i] + 2 * chin_lip.a[i];
        // Outside the head its dome gives the ears nothing to stand on, so they are raised to at
        // least 10 plus their own dome. This comes after the sums, so that the features' soft
        // edges cannot push an ear below that.
        if (head.a[i] < 0.5f && ears.a[i] > 0) h = std::max(h, 10 + ear_h.a[i]);
        height.a[i] = h;
    }
    const Mask skin_mask = head.united(ears);
    // Smooths the joins, above all the jump where the ears meet the head, before the lights turn
    // slopes into brightness.
    height = soft(height, 2);
    // the key light is the candle's, low at the left: it lights the face from below the eyes
    const Lit key = light_relief(height, {-0.62, 0.22, 0.75}, 8);
    const Lit cold = light_relief(height, {0.85, -0.3, 0.35}, 30);
    const Mask edge = inside_distance(skin_mask);
    paint(img, skin_mask, [&](int wx, int wy) {
        const double x = screen_x(wx), y = screen_y(wy);
        const double pores = fbm(x / 1.6, y / 1.6, SkinSeed, 2);
        // Taking the absolute distance from FaceX gives two patches from one formula, 26 to either
        // side and 20 below the eyes.
        const double ruddy = std::exp(-std::pow((std::abs(x - FaceX) - 26) / 10.0, 2) - std::pow((y - EyeY - 20) / 10.0, 2));
        // Matte, weathered skin: little shine, the light laid on in many close tones whose
        // edges wander with the skin's grain, the candle's side warm and bright, the far side
        // sinking into shadow.
        double t = 0.12 + 0.80 * key.diffuse.at(wx, wy) + 0.08 * key.specular.at(wx, wy);
        t += 0.05 * (pores - 0.5) - 0.04 * smoothstep(0.62, 0.72, fbm(x / 4.0, y / 4.0, SkinSeed + 3, 2));
        // The factor falls from 1.06 at the candle's side to 0.66 at the far side; at FaceX it is
        // about 0.89.
        t *= 0.66 + 0.4 * smoothstep(FaceX + 55, FaceX - 45, x);
        const double grain = 0.06 * (fbm(x / 1.2, y / 1.0, SkinSeed + 4, 2) - 0.5);
        // Rounds t to the middle of one of the tones: 0.60 * 16 = 9.6 falls in tone 9 and becomes
        // 9.5 / 16 = 0.594. The limit of 0.999 keeps full light in tone 15, since 1.0 would make a
        // seventeenth. The grain has to be added before the rounding, or it would speckle the
        // tones and leave their edges smooth.
        t = (std::floor(std::clamp(t + grain, 0.0, 0.999) * SkinTones) + 0.5) / SkinTones;
        Rgb c = skin(t);
        const double candle_side = std::exp(-std::pow((x - CandleX) / 110.0, 2) - std::pow((y - CandleFlameY) / 90.0, 2));
        c = mix(c, hex(0xE08848), 0.22 * candle_side * key.diffuse.at(wx, wy));
        c = mix(c, hex(0xB04838), ruddy * 0.2);
        // The diffuse part of the cold light starts only to the right of FaceX, leaving the
        // candle's side to the candle; the specular part may show anywhere.
        const double rim = 0.6 * cold.diffuse.at(wx, wy) * smoothstep(FaceX, FaceX + 45, x) + 0.4 * cold.specular.at(wx, wy);
        c = added(c, scaled(ColdLight, rim * 0.35));
        // the face's outline goes dark where it turns away
        c = scaled(c, 0.55 + 0.45 * smoothstep(0, 3, edge.at(wx, wy)));
        return c;
    });
    // Must follow the skin, whose painted tones it reads back, and come before the lips and eyes,
    // which would otherwise be creased too.
    weathering(img, head, key);
    // the lips, a little darker and redder than the skin
    const Mask lips = upper_lip.united(lower_lip);
    paint(img, lips, [&](int wx, int wy) {
        const double t = 0.08 + 0.6 * key.diffuse.at(wx, wy) + 0.3 * key.specular.at(wx, wy);
        return mix(skin(t * 0.85), hex(0x9A4038), 0.35);
    }, 0.9);
    // The limit lies between the 1.2 of the barely parted mouth and the 6.5 of the open one, so
    // only the open mouth shows teeth and tongue.
    if (lip.part > 1.5) {
        // an open mouth: the dark inside, the upper teeth and the tip of the tongue
        paint(img, gap, hex(0x1A0606));
        const Mask teeth = shape([&](cairo_t* cr) {
            cairo_rectangle(cr, FaceX - 7, MouthY - 0.5, 14, 2.6);
            cairo_fill(cr);
        }).times(gap);
        paint(img, teeth, [&](int wx, int) {
            const double u = std::abs(screen_x(wx) - FaceX) / 7;
            return mix(hex(0xE8DCC0), hex(0x8A7A60), u);
        });
        // The ellipse is centred at MouthY + 6.5 = 136, below the floor of the gap at about 134.7.
        // Cutting it to the gap leaves just its upper curve showing, as the tip of the tongue.
        const Mask tongue = shape([&](cairo_t* cr) { ellipse_path(cr, FaceX, MouthY + lip.part, 6, 2.5); cairo_fill(cr); }).times(gap);
        paint(img, tongue, hex(0x7A2824));
    } else {
        paint(img, gap, hex(0x240A08));
    }
    // eyes: dim whites, pale grey-blue irises, a spark of the candle in each
    constexpr double W = EyeHalfWidth, IrisR = 3.8;
    for (double side : {-1.0, 1.0}) {
        const double ex = FaceX + side * EyeSpread, ey = EyeY + 1;
        // the iris sits high, its top under the heavy lid, so the eye has a look and not a stare
        const double ix = ex - side * 0.6, iy = ey - 1.3;
        const Mask white = shape([&](cairo_t* cr) {
            cairo_move_to(cr, ex - W, ey);
            cairo_curve_to(cr, ex - W * 0.5, ey - 3.9, ex + W * 0.5, ey - 3.9, ex + W, ey - 0.5);
            cairo_curve_to(cr, ex + W * 0.5, ey + 3.6, ex - W * 0.5, ey + 3.6, ex - W, ey);
            cairo_close_path(cr);
            cairo_fill(cr);
        });
        paint(img, white, [&](int wx, int wy) {
            const double u = (screen_x(wx) - ex) / W;
            const double lid_shadow = smoothstep(ey - 1, ey - 4, screen_y(wy));
            return mix(hex(0xA89484), hex(0x3A2A24), std::min(1.0, std::abs(u) * 0.9 + 0.15 + 0.6 * lid_shadow));
        });
        // The iris would reach 5.1 above ey, but the white ends about 3 above it, so the cut hides
        // its top. Without the cut it would lie over the skin of the lid.
        const Mask iris = shape([&](cairo_t* cr) { round_path(cr, ix, iy, IrisR); cairo_fill(cr); }).times(white);
        paint(img, iris, [&](int wx, int wy) {
            const double d = std::hypot(screen_x(wx) - ix, (screen_y(wy) - iy) * PixelAspect) / IrisR;
            // Nine streaks around the iris. The multiplier must be a whole number: atan2 jumps
            // from pi to -pi at the left, and only then do the two ends of the sine meet without a
            // seam.
            const double fibre = 0.5 + 0.5 * std::sin(std::atan2(screen_y(wy) - iy, screen_x(wx) - ix) * 9);
            return mix(mix(hex(0x4A6478), hex(0x2C4050), fibre), hex(0x0C1218), smoothstep(0.5, 0.95, d));
        });
        const Mask pupil = shape([&](cairo_t* cr) { round_path(cr, ix, iy, 2.0); cairo_fill(cr); }).times(white);
        paint(img, pupil, hex(0x040404));
        // The offset is not multiplied by side: both sparks sit at the upper left of the iris
        // because both eyes reflect the same candle.
        const Mask spark = shape([&](cairo_t* cr) { round_path(cr, ix - 1.6, iy - 1.2, 0.8); cairo_fill(cr); });
        paint(img, spark, hex(0xFFF4D8));
        // the heavy upper lid, its crease and the bag below
        const Mask lid = shape([&](cairo_t* cr) {
            cairo_move_to(cr, ex - W - 0.5, ey + 0.2);
            cairo_curve_to(cr, ex - W * 0.5, ey - 4.4, ex + W * 0.5, ey - 4.4, ex + W + 0.5, ey - 0.5);
            cairo_set_line_width(cr, 2.2);
            cairo_stroke(cr);
        });
        paint(img, lid, hex(0x200C08));
        const Mask crease = shape([&](cairo_t* cr) {
            cairo_move_to(cr, ex - W + 1, ey - 4);
            cairo_curve_to(cr, ex - W * 0.4, ey - 8, ex + W * 0.4, ey - 8, ex + W, ey - 4.5);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }, 1);
        paint(img, crease, hex(0x3A1C12), 0.6);
        const Mask bag = shape([&](cairo_t* cr) {
            cairo_move_to(cr, ex - W + 2, ey + 4.5);
            cairo_curve_to(cr, ex - 2, ey + 7, ex + 3, ey + 7, ex + W - 1, ey + 4);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }, 1);
        paint(img, bag, hex(0x3A1C12), 0.5);
    }
    // bushy grey brows and the white hair left at the temples
    draw_over(img, [&](cairo_t* cr) {
        // A fresh generator on every call, so the hairs fall in the same places for each mouth.
        // Brows and temples share it: changing the number of brow hairs also moves the hair at the
        // temples.
        Scatter rng(HairSeed);
        for (double side : {-1.0, 1.0})
            for (int i = 0; i < 90; ++i) {
                const double u = rng.next();
                // u runs along the brow from 9 to 31 out from FaceX; the sine below lifts its
                // middle by 3.5.
                const double x = FaceX + side * (EyeSpread - 10 + u * 22);
                const double y = EyeY - 8 - 3.5 * std::sin(u * M_PI) + rng.between(-1.5, 1.5) + side * u * 0.5;
                // Works out to 0.85 on the right, the side away from the candle, and 1 on the
                // left.
                const double g = rng.between(0.35, 0.9) * (1 - 0.5 * (side > 0 ? 0.3 : 0.0));
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + side * rng.between(2, 4), y - rng.between(0.5, 2));
                cairo_set_line_width(cr, 0.5);
                cairo_set_source_rgba(cr, g, g * 0.95, g * 0.9, 0.9);
                cairo_stroke(cr);
            }
        for (double side : {-1.0, 1.0})
            for (int i = 0; i < 260; ++i) {
                // The angle is measured up from the side of the head and stops at 1.25 radians, so
                // no hair starts within about 14 of FaceX and the crown stays bald.
                const double a = rng.between(-0.3, 1.25);
                const double r = rng.between(46, 54);
                const double x = FaceX + side * std::cos(a) * r, y = EyeY - 6 - std::sin(a) * r * 0.75;
                const double g = rng.between(0.3, 0.85) * (side < 0 ? 1.0 : 0.75);
                cairo_move_to(cr, x, y);
                cairo_curve_to(cr, x + side * 3, y + 3, x + side * 4, y + 7, x + side * rng.between(3, 7), y + rng.between(8, 14));
                cairo_set_line_width(cr, 0.6);
                cairo_set_source_rgba(cr, g, g, g * 1.02, 0.85);
                cairo_stroke(cr);
            }
    });
}

// The outline runs down the left side, round the bottom at 206 and up the right, then back along
// an inner edge below the mouth. That inner edge keeps the beard, which is painted after the face,
// off the mouth and cheeks.
void beard_path(cairo_t* cr) {
    cairo_move_to(cr, FaceX - 45, EyeY + 6);
    cairo_curve_to(cr, FaceX - 52, ChinY - 30, FaceX - 50, ChinY + 10, FaceX - 30, 188);
    cairo_curve_to(cr, FaceX - 18, 200, FaceX - 8, 206, FaceX, 206);
    cairo_curve_to(cr, FaceX + 8, 206, FaceX + 18, 200, FaceX + 30, 188);
    cairo_curve_to(cr, FaceX + 50, ChinY + 10, FaceX + 52, ChinY - 30, FaceX + 45, EyeY + 6);
    // up the right cheek and under the mouth, where the chin shows in two rounded hollows
    // either side of the tuft under the lower lip
    cairo_curve_to(cr, FaceX + 40, EyeY + 26, FaceX + 28, MouthY - 6, FaceX + 18, MouthY + 4);
    cairo_curve_to(cr, FaceX + 15, MouthY + 10.5, FaceX + 8, MouthY + 11.5, FaceX + 4, MouthY + 8.5);
    // The top of the tuft is at about MouthY + 7.5. The open lower lip reaches about MouthY + 8.5,
    // so the beard covers its lowest edge; moving either changes how much of the lip is seen.
    cairo_curve_to(cr, FaceX + 2, MouthY + 7.2, FaceX - 2, MouthY + 7.2, FaceX - 4, MouthY + 8.5);
    cairo_curve_to(cr, FaceX - 8, MouthY + 11.5, FaceX - 15, MouthY + 10.5, FaceX - 18, MouthY + 4);
    cairo_curve_to(cr, FaceX - 28, MouthY - 6, FaceX - 40, EyeY + 26, FaceX - 45, EyeY + 6);
    cairo_close_path(cr);
}

// Two closed halves that share the edge at FaceX. That edge ends at MouthY - 4.5 = 125, one above
// the middle of the upper lip at 126, so the lip stays in view.
void moustache_path(cairo_t* cr) {
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, FaceX, NoseTipY + 4);
        cairo_curve_to(cr, FaceX + side * 8, NoseTipY + 3, FaceX + side * 15, MouthY - 6, FaceX + side * 17, MouthY - 1);
        cairo_curve_to(cr, FaceX + side * 19, MouthY + 4, FaceX + side * 19, MouthY + 8, FaceX + side * 18, MouthY + 11);
        cairo_curve_to(cr, FaceX + side * 15, MouthY + 6, FaceX + side * 13, MouthY - 1, FaceX + side * 9, MouthY - 3.5);
        cairo_curve_to(cr, FaceX + side * 5, MouthY - 4.5, FaceX + side * 2, MouthY - 4, FaceX, MouthY - 4.5);
        cairo_close_path(cr);
    }
}

// Long white hair drawn as strands that follow the shape downward, over a lit base.
void hair_mass(Image& img, const Draw& outline, double top, double bottom, int strands, std::uint32_t seed, double wave) {
    const Mask mass = shape([&](cairo_t* cr) { outline(cr); cairo_fill(cr); });
    const Lit lit = light_relief(dome(mass, 8), {-0.6, -0.2, 0.75}, 10);
    paint(img, mass, [&](int wx, int wy) {
        const double t = 0.08 + 0.5 * lit.diffuse.at(wx, wy);
        // lit from the candle at the left, sinking into shadow towards the right and the chest
        const double fade = (0.4 + 0.6 * smoothstep(FaceX + 50, FaceX - 40, screen_x(wx))) *
                            (1.0 - 0.35 * smoothstep(MouthY + 10, 200, screen_y(wy)));
        // The same fade, with the same numbers, is worked out again for each strand below. The two
        // should be changed together, or the strands will no longer match the base they lie on.
        return scaled(gradient({{0.0, hex(0x1A1A20)}, {0.5, hex(0x7A7A84)}, {1.0, hex(0xE8E8F0)}}, t), fade);
    });
    draw_over(img, [&](cairo_t* cr) {
        outline(cr);
        // The clip is what gives the hair its shape: starting points are scattered over a box 112
        // wide, and whatever falls outside the outline is lost. strands is therefore the number
        // tried, not the number seen.
        cairo_clip(cr);
        Scatter rng(seed);
        for (int i = 0; i < strands; ++i) {
            // Starting up to 6 above top lets strands hang into the mass from over its edge, so
            // the upper border is not left thin.
            const double x = rng.between(FaceX - 56, FaceX + 56), y = rng.between(top - 6, bottom);
            const double len = rng.between(6, 14);
            // strands fan out from the middle and curl a little
            const double dx = (x - FaceX) * 0.08;
            const double g = rng.between(0.4, 1.0) * (0.4 + 0.6 * smoothstep(FaceX + 50, FaceX - 40, x)) *
                             (1.0 - 0.35 * smoothstep(MouthY + 10, 200, y));
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x + dx + wave * rng.between(-1.5, 1.5), y + len * 0.4, x + dx * 1.5 - wave * rng.between(-1.5, 1.5),
                           y + len * 0.7, x + dx * 2, y + len);
            cairo_set_line_width(cr, rng.between(0.35, 0.7));
            cairo_set_source_rgba(cr, g * 0.95, g * 0.95, g, 0.7);
            cairo_stroke(cr);
        }
    });
}

}  // namespace

// Paints from back to front, each step covering part of the one before, so the calls cannot change
// places. Every mouth state gets a whole new picture at work size, shrunk only when all is
// painted.
Drawn draw_ulve(MouthState mouth) {
    Drawn out;
    Image img = work_image();
    room(img);
    candle(img);
    body(img);
    face(img, mouth);
    // the beard and moustache are the same in every state: only the lips move
    hair_mass(img, beard_path, EyeY, 206, 2600, HairSeed + 1, 1.0);
    // After the beard, because the tips of the moustache hang down to MouthY + 11 and lie over it.
    // The smaller wave keeps its short hairs straighter.
    hair_mass(img, moustache_path, NoseTipY, MouthY + 11, 500, HairSeed + 2, 0.4);
    out.image = downsample(img);
    return out;
}

}  // namespace tools::chapter23
