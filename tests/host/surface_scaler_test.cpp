// The surface path without a display: nearest-neighbour maps, scaling into surfaces of every format, drawing only what changed.
#include "host/sdl/surface_scaler.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "host/options.h"
#include "host/sdl/presenter.h"

namespace host {

using namespace machine;
namespace {

// How many output pixels each source pixel covers, in order.
std::vector<int> spans(const std::vector<int>& map, int source) {
    // Counts start at zero, so a source pixel that the map skips stays in the result as 0; the
    // shrinking case below depends on seeing those zeros. Using at() makes an entry outside the
    // source throw, and a negative entry throws too because the cast turns it into a huge index.
    std::vector<int> counts(static_cast<std::size_t>(source), 0);
    for (int s : map) ++counts.at(static_cast<std::size_t>(s));
    return counts;
}

TEST(NearestMap, EachSourcePixelCoversTheOutputPixelsWhoseCentresItHolds) {
    struct Case {
        int source, output;
        std::vector<int> pattern;  // the span lengths, repeating from the first source pixel
    };
    // Each pattern must average output / source, or it drifts out of step with the map. In the
    // last case the centres are 0.67, 2.0, 3.33 and 4.67, so source 1 holds none and is dropped; a
    // centre exactly on an edge, like 2.0, belongs to the pixel that begins there.
    const Case cases[] = {
        {320, 960, {3}},              // mode 13h across a 960 wide window
        {200, 720, {4, 3, 4, 3, 4}},  // ... and down it at 4:3: rows of 3.6 pixels
        {720, 960, {1, 2, 1}},        // text mode across
        {400, 720, {2, 2, 1, 2, 2}},  // ... and down
        {200, 200, {1}},
        {400, 300, {1, 0, 1, 1}},     // a window smaller than the picture drops rows evenly
    };
    for (const Case& c : cases) {
        const std::vector<int> map = nearest_map(c.source, c.output);
        ASSERT_EQ(map.size(), static_cast<std::size_t>(c.output));
        // The span counts say nothing about order, so a shuffled map with the right counts would
        // pass without this check.
        EXPECT_TRUE(std::is_sorted(map.begin(), map.end())) << c.source << " -> " << c.output;
        const std::vector<int> counts = spans(map, c.source);
        for (std::size_t s = 0; s < counts.size(); ++s) {
            if (counts[s] == c.pattern[s % c.pattern.size()]) continue;
            // Only the first wrong span is reported for a case, since one shifted span usually
            // puts many later ones out as well.
            ADD_FAILURE() << c.source << " -> " << c.output << ": source pixel " << s << " covers " << counts[s];
            break;
        }
    }
}

// A picture whose every pixel tells where it came from, and never black.
constexpr std::uint32_t CodedMark = 0x800000;
// Nine bits hold rows up to 511, enough for the 400 lines used here. The column sits above them
// and, at widths up to 720, ends below the mark's bit. Pixel (5, 3) becomes 0x800000 | 0xA00 | 3 =
// 0x800A03.
constexpr int CodedRowBits = 9;
RgbImage coded_picture(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    // The pixels are stored row by row without padding, the layout that at() and the scaler's
    // reference checks index by y * width + x.
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels[static_cast<std::size_t>(y * width + x)] =
                CodedMark | static_cast<std::uint32_t>(x) << CodedRowBits | static_cast<std::uint32_t>(y);
    return image;
}

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr make_surface(int width, int height, std::uint32_t format) {
    // The caller owns the surface through the pointer. If SDL cannot create it the pointer is null
    // and the fill below is skipped, so the failure can be reported with SDL_GetError().
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(format), format),
                       &SDL_FreeSurface);
    // What a fresh window surface may hold: anything but black.
    if (surface) SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, 0x12, 0x34, 0x56));
    return surface;
}

// The surface as 0x00RRGGBB pixels, whatever its format.
RgbImage pixels_of(SDL_Surface* surface) {
    RgbImage out;
    out.width = surface->w;
    out.height = surface->h;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // The two row lengths differ on purpose: a surface may pad its rows, so its own pitch is used
    // for reading, while the output is packed at four bytes a pixel.
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, out.pixels.data(), out.width * 4);
    // The top byte of this 32-bit format carries no colour. Clearing it lets pixels be compared as
    // whole numbers.
    for (std::uint32_t& p : out.pixels) p &= 0xFFFFFF;
    return out;
}

std::uint32_t at(const RgbImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

// Output pixel `o` of a span of `output` shows source pixel `s` of `source` when its centre
// lies within that source pixel's share of the span.
bool centre_within(int o, int output, int s, int source) {
    // This is s <= (o + 0.5) * source / output < s + 1 with both sides multiplied by 2 * output,
    // which keeps it in exact integers. For 200 to 720 and o = 4 the centre is 9 * 200 = 1800,
    // which lies in 1440 to 2880, so s is 1.
    const long long centre = (2LL * o + 1) * source;
    return 2LL * s * output <= centre && centre < 2LL * (s + 1) * output;
}

TEST(SurfaceScaler, PlacesThePictureAndShowsEachSourcePixelWhereItBelongs) {
    struct Case {
        int source_w, source_h, window_w, window_h;
        Aspect aspect;
        bool integer;
        Placement picture;
    };
    // The expected rectangles are worked out by hand. With whole scales, 320x200 at 4:3 counts as
    // 320x240: three times that is 720 high and too tall for 700, so it is doubled to 640x480 and
    // centred at (180, 110). In the 300x200 window the width is 266.67, rounded to 267, and the
    // odd spare column goes to the right.
    const Case cases[] = {
        {320, 200, 960, 720, Aspect::FourThree, false, {0, 0, 960, 720}},
        {320, 200, 960, 720, Aspect::Square, false, {0, 60, 960, 600}},
        {320, 200, 1280, 1024, Aspect::FourThree, false, {0, 32, 1280, 960}},  // a 5:4 screen, full
        {320, 200, 1000, 700, Aspect::Square, true, {20, 50, 960, 600}},
        {320, 200, 1000, 700, Aspect::FourThree, true, {180, 110, 640, 480}},
        {320, 200, 300, 200, Aspect::FourThree, false, {16, 0, 267, 200}},  // smaller than the picture
        {720, 400, 960, 720, Aspect::FourThree, false, {0, 0, 960, 720}},
        {720, 400, 800, 600, Aspect::Square, false, {0, 78, 800, 444}},
        {720, 400, 1920, 1080, Aspect::FourThree, false, {240, 0, 1440, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_w << "x" << c.source_h << " in " << c.window_w << "x" << c.window_h
                                        << (c.aspect == Aspect::Square ? " square" : " 4:3")
                                        << (c.integer ? " integer" : ""));
        const RgbImage picture = coded_picture(c.source_w, c.source_h);
        SurfacePtr surface = make_surface(c.window_w, c.window_h, SDL_PIXELFORMAT_RGB888);
        ASSERT_TRUE(surface) << SDL_GetError();
        const Placement p = place_picture(c.source_w, c.source_h, c.window_w, c.window_h, c.aspect, c.integer);
        // A new scaler for each case has no earlier frame to compare with, which is why it must
        // report painted borders although the last argument does not ask for them.
        SurfaceScaler scaler;
        EXPECT_TRUE(scaler.draw(picture, p, surface.get(), false)) << "a first frame paints its borders";
        const RgbImage out = pixels_of(surface.get());
        // The computed placement is used for drawing and the expected one for checking. A picture
        // put in the wrong place therefore shows up as a coloured border pixel or a wrong source
        // pixel, with no separate comparison of the rectangles.
        const Placement& e = c.picture;
        // Both loops stop after five errors, because one misplaced picture could otherwise produce
        // hundreds of thousands of messages.
        int wrong = 0;
        for (int y = 0; y < out.height && wrong < 5; ++y) {
            for (int x = 0; x < out.width && wrong < 5; ++x) {
                const std::uint32_t v = at(out, x, y);
                const bool inside = x >= e.x && x < e.x + e.width && y >= e.y && y < e.y + e.height;
                if (!inside) {
                    if (v != 0) ++wrong, ADD_FAILURE() << "border at " << x << "," << y << " is " << std::hex << v;
                    continue;
                }
                // This undoes coded_picture: the bits above the row field give the column and the
                // low nine bits give the row.
                const int sx = static_cast<int>((v & ~CodedMark) >> CodedRowBits);
                const int sy = static_cast<int>(v & ((1u << CodedRowBits) - 1));
                // The mark is tested first because black would otherwise decode as source pixel
                // (0, 0). The fill colour 0x123456 lacks the mark too, so a pixel the scaler left
                // unpainted inside the picture is caught.
                if ((v & CodedMark) == 0 || !centre_within(x - e.x, e.width, sx, c.source_w) ||
                    !centre_within(y - e.y, e.height, sy, c.source_h))
                    ++wrong, ADD_FAILURE() << "at " << x << "," << y << " source " << sx << "," << sy;
            }
        }
    }
}

// Eight colours every format holds exactly, in a pattern that differs from pixel to pixel.
RgbImage pure_colours(int width, int height) {
    // Every channel is either 00 or FF, so reducing it to five or six bits loses nothing that
    // tells these colours apart.
    constexpr std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x000000};
    RgbImage image;
    image.width = width;
    image.height = height;
    // Pixels are appended, so the rows must be the outer loop. A step right moves one colour on
    // and a step down three, so neighbours in both directions differ and a shift by one row or
    // column is visible.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.pixels.push_back(colours[(x + 3 * y) % 8]);
    return image;
}

TEST(SurfaceScaler, DrawsTheSamePictureInEveryPixelFormat) {
    const RgbImage picture = pure_colours(320, 200);
    const Placement p = place_picture(320, 200, 400, 300, Aspect::Square, false);
    SurfacePtr reference_surface = make_surface(400, 300, SDL_PIXELFORMAT_RGB888);
    SurfaceScaler().draw(picture, p, reference_surface.get(), true);
    const RgbImage reference = pixels_of(reference_surface.get());
    // The picture is scaled by 1.25 to 400x250 and starts at row 25, so row 10 is border. Columns
    // 0, 1 and 2 have centres 0.4, 1.2 and 2.0 and show the first three source colours. These
    // fixed values anchor the reference, since the other formats are judged only against it.
    ASSERT_EQ(at(reference, 200, 10), 0u) << "bar above";
    ASSERT_EQ(at(reference, 0, 25), 0xFF0000u);
    ASSERT_EQ(at(reference, 1, 25), 0x00FF00u);
    ASSERT_EQ(at(reference, 2, 25), 0x0000FFu);

    // The list covers swapped channel orders, an alpha channel at either end, 16-bit pixels and
    // three-byte pixels, whose rows need not be a multiple of four bytes.
    for (std::uint32_t format : {SDL_PIXELFORMAT_BGR888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGBA8888,
                                 SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB24, SDL_PIXELFORMAT_BGR24}) {
        SurfacePtr surface = make_surface(400, 300, format);
        ASSERT_TRUE(surface) << SDL_GetPixelFormatName(format) << ": " << SDL_GetError();
        SurfaceScaler().draw(picture, p, surface.get(), true);
        const RgbImage out = pixels_of(surface.get());
        // 16-bit green comes back a shade off: compare with the reference taken through the format.
        const SurfacePtr through(SDL_ConvertSurfaceFormat(reference_surface.get(), format, 0), &SDL_FreeSurface);
        ASSERT_TRUE(through) << SDL_GetError();
        const RgbImage expected = pixels_of(through.get());
        // Three-iterator mismatch needs the second range to be at least as long as the first; both
        // images are 400x300 here.
        const auto first = std::mismatch(out.pixels.begin(), out.pixels.end(), expected.pixels.begin());
        if (first.first != out.pixels.end()) {
            const auto i = first.first - out.pixels.begin();
            ADD_FAILURE() << SDL_GetPixelFormatName(format) << ": at " << i % 400 << "," << i / 400 << " "
                          << std::hex << *first.first << " instead of " << *first.second;
        }
    }
}

TEST(SurfaceScaler, RepaintsTheBordersOnlyWhenTheyMayHaveChanged) {
    // A 500x300 window: bars at the sides both for square pixels (480 wide) and 4:3 (400 wide).
    const RgbImage picture = pure_colours(320, 200);
    const Placement square = place_picture(320, 200, 500, 300, Aspect::Square, false);
    const Placement four_three = place_picture(320, 200, 500, 300, Aspect::FourThree, false);
    ASSERT_EQ(square.x, 10);
    ASSERT_EQ(four_three.x, 50);
    // Here borders is the request passed to draw(), and repainted is the answer expected back.
    struct Step {
        const char* what;
        const Placement* placement;
        bool borders;
        bool new_surface;
        bool repainted;
    };
    // The steps share one scaler and must run in this order, since each expectation depends on the
    // placement and surface of the step before.
    const Step steps[] = {
        {"the first frame", &square, false, false, true},
        {"the next frame", &square, false, false, false},
        {"an exposed window", &square, true, false, true},
        {"a new placement", &four_three, false, false, true},
        {"a new surface of the same size", &four_three, false, true, true},
        {"the frame after", &four_three, false, false, false},
    };
    SurfaceScaler scaler;
    SurfacePtr surface = make_surface(500, 300, SDL_PIXELFORMAT_RGB888);
    const Uint32 scribble = SDL_MapRGB(surface->format, 0xFF, 0xFF, 0xFF);
    // Column 2 lies left of both pictures, which start at 10 and 50, so this pixel belongs to a
    // border under either placement.
    const SDL_Rect in_both_bars{2, 150, 1, 1};
    for (const Step& s : steps) {
        // The new surface is created before the assignment frees the old one, so the two cannot
        // share an address. Freeing first could hand back the same memory and make the step
        // meaningless.
        if (s.new_surface) surface = make_surface(500, 300, SDL_PIXELFORMAT_RGB888);
        // The white mark checks the return value against the pixels: a repaint must turn it black,
        // and a frame that reports no repaint must leave it alone.
        SDL_FillRect(surface.get(), &in_both_bars, scribble);
        EXPECT_EQ(scaler.draw(picture, *s.placement, surface.get(), s.borders), s.repainted) << s.what;
        const RgbImage out = pixels_of(surface.get());
        EXPECT_EQ(at(out, 2, 150), s.repainted ? 0u : 0xFFFFFFu) << s.what;
        if (s.placement == &four_three) {
            // Column 30 was picture under the square placement, which covers 10 to 489, and is
            // border under 4:3. If the bars were not cleared on the switch, old picture colours
            // would remain here.
            EXPECT_EQ(at(out, 30, 150), 0u) << s.what << ": the old picture's edge";
        }
    }
}

bool inside_any(const std::vector<Placement>& rects, int x, int y) {
    // Right and bottom edges are exclusive, and an empty list contains no point.
    return std::any_of(rects.begin(), rects.end(), [&](const Placement& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    });
}

// What the display is told of is every pixel that changed.
void expect_every_change_told(const RgbImage& before, const RgbImage& after, const std::vector<Placement>& told) {
    // The check works one way only: a told rectangle may also cover unchanged pixels. Both images
    // must have the same size, and the rectangles are in surface coordinates, not source pixels.
    int untold = 0;
    for (int y = 0; y < after.height && untold < 3; ++y)
        for (int x = 0; x < after.width && untold < 3; ++x)
            if (at(after, x, y) != at(before, x, y) && !inside_any(told, x, y))
                ++untold, ADD_FAILURE() << "the change at " << x << "," << y << " is in no changed part";
}

TEST(SurfaceScaler, DrawsOnlyWhatChangedAndComesOutAsIfDrawnWhole) {
    struct Setup {
        int source_w, source_h, window_w, window_h;
        Aspect aspect;
        std::uint32_t format;
    };
    const Setup setups[] = {
        {320, 200, 960, 720, Aspect::FourThree, SDL_PIXELFORMAT_RGB888},
        {320, 200, 1000, 700, Aspect::Square, SDL_PIXELFORMAT_BGR888},  // converted first, bars at the sides
        {320, 200, 300, 200, Aspect::FourThree, SDL_PIXELFORMAT_RGB888},  // smaller: some rows and columns never show
        {720, 400, 960, 720, Aspect::FourThree, SDL_PIXELFORMAT_RGB565},  // scaled at 32 bits, then converted
    };
    // Each step changes the picture the step before left.
    struct Step {
        const char* what;
        void (*change)(RgbImage&);
        // True means the step leaves the picture alone, so the list of changed parts must then be
        // empty.
        bool same = false;
    };
    // Being static, this can be used by the step lambdas without a capture. A capture would stop
    // them from converting to the plain function pointer in Step.
    static auto set = [](RgbImage& image, int x, int y, std::uint32_t colour) {
        image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] = colour;
    };
    // The picture is carried from step to step, so order matters. The last step flips green and
    // blue in every pixel, which changes the whole picture while each channel stays at 00 or FF.
    const Step steps[] = {
        {"one pixel", [](RgbImage& i) { set(i, i.width / 2, i.height / 2, 0xFFFFFF); }},
        {"the first and the last pixel of a row", [](RgbImage& i) { set(i, 0, 7, 0xFF0000), set(i, i.width - 1, 7, 0x00FF00); }},
        {"the corners", [](RgbImage& i) {
             set(i, 0, 0, 0x0000FF), set(i, i.width - 1, 0, 0x0000FF);
             set(i, 0, i.height - 1, 0x0000FF), set(i, i.width - 1, i.height - 1, 0x0000FF);
         }},
        {"nothing", [](RgbImage&) {}, true},
        {"every fifth row", [](RgbImage& i) {
             // The column moves by 35 from one touched row to the next and wraps at the width, so
             // the changes are scattered in separate rows and columns instead of forming one
             // block.
             for (int y = 0; y < i.height; y += 5) set(i, (y * 7) % i.width, y, 0xFFFF00);
         }},
        {"a pixel back as it was before", [](RgbImage& i) { set(i, i.width / 2, i.height / 2, 0x000000); }},
        {"everything", [](RgbImage& i) { for (std::uint32_t& p : i.pixels) p ^= 0x00FFFF; }},
    };
    for (const Setup& c : setups) {
        SCOPED_TRACE(testing::Message() << c.source_w << "x" << c.source_h << " in " << c.window_w << "x" << c.window_h
                                        << " " << SDL_GetPixelFormatName(c.format));
        RgbImage picture = pure_colours(c.source_w, c.source_h);
        const Placement p = place_picture(c.source_w, c.source_h, c.window_w, c.window_h, c.aspect, false);
        SurfacePtr surface = make_surface(c.window_w, c.window_h, c.format);
        ASSERT_TRUE(surface) << SDL_GetError();
        // One scaler and one surface serve all steps of a setup; drawing only the differences
        // relies on the surface still holding the previous frame.
        SurfaceScaler scaler;
        ASSERT_TRUE(scaler.draw(picture, p, surface.get(), false));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // This must be read before the draw, because the surface is updated in place.
            const RgbImage before = pixels_of(surface.get());
            step.change(picture);
            EXPECT_FALSE(scaler.draw(picture, p, surface.get(), false)) << "borders repainted";
            const RgbImage out = pixels_of(surface.get());

            // The comparison frame comes from a scaler with no history on a fresh surface, so it
            // cannot inherit a stale pixel. The border areas are compared too, which shows that
            // partial drawing left them intact.
            SurfacePtr whole_surface = make_surface(c.window_w, c.window_h, c.format);
            SurfaceScaler().draw(picture, p, whole_surface.get(), true);
            const RgbImage whole = pixels_of(whole_surface.get());
            const auto first = std::mismatch(out.pixels.begin(), out.pixels.end(), whole.pixels.begin());
            if (first.first != out.pixels.end()) {
                // The flat index is turned back into coordinates: the remainder by the width is x
                // and the quotient is y.
                const auto i = first.first - out.pixels.begin();
                ADD_FAILURE() << "at " << i % out.width << "," << i / out.width << " " << std::hex << *first.first
                              << " instead of " << *first.second;
            }
            expect_every_change_told(before, out, scaler.changed());
            if (step.same) {
                // The one-way check above would accept needless rectangles, so an unchanged
                // picture is tested separately.
                EXPECT_TRUE(scaler.changed().empty()) << "the same picture again tells the display of a change";
            }
        }
    }
}

TEST(SurfaceScaler, DrawsColourIndicesAsTheirColoursAndOnlyWhatChanged) {
    constexpr int Width = 320, Height = 200;
    std::vector<std::uint8_t> indices(Width * Height);
    // The largest value is 6 + 199 = 205, so nothing wraps at 256 and index 250 is unused until
    // the first step writes it.
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7 + i / Width);
    std::array<std::uint32_t, 256> colours{};
    // The mask keeps the top five, six and five bits of the channels, the ones RGB565 can store,
    // and also cuts off what the product carries beyond 24 bits. Entry 3, for example, is 0x03090F
    // before the mask and 0x000808 after it.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint32_t>(i * 0x010305) & 0xF8FCF8;
    struct Step {
        const char* what;
        void (*change)(std::vector<std::uint8_t>&, std::array<std::uint32_t, 256>&);
        bool same;
    };
    // The table step leaves all indices as they were, so comparing indices alone would miss it.
    // Index 3 occurs only in rows 0 to 3, where column remainder and row number add up to 3, and
    // just those must be redrawn.
    const Step steps[] = {
        {"one index", [](std::vector<std::uint8_t>& p, std::array<std::uint32_t, 256>&) { p[100 * Width + 5] = 250; }, false},
        {"nothing", [](std::vector<std::uint8_t>&, std::array<std::uint32_t, 256>&) {}, true},
        {"one colour of the table", [](std::vector<std::uint8_t>&, std::array<std::uint32_t, 256>& c) { c[3] = 0xFFFFFF; }, false},
        {"the last row", [](std::vector<std::uint8_t>& p, std::array<std::uint32_t, 256>&) {
             // The last source row covers output rows 716 to 719, so this exercises the bottom
             // edge of the surface.
             std::fill(p.end() - Width, p.end(), std::uint8_t{1});
         }, false},
    };
    for (std::uint32_t format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565}) {
        SCOPED_TRACE(SDL_GetPixelFormatName(format));
        const Placement p = place_picture(Width, Height, 960, 720, Aspect::FourThree, false);
        SurfacePtr surface = make_surface(960, 720, format);
        ASSERT_TRUE(surface) << SDL_GetError();
        SurfaceScaler scaler;
        // The picture and table are copied for each format, because the steps modify them and
        // every format must start from the same state.
        auto picture = indices;
        auto table = colours;
        ASSERT_TRUE(scaler.draw_indexed(picture.data(), Width, Height, table, p, surface.get(), false));
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const RgbImage before = pixels_of(surface.get());
            step.change(picture, table);
            EXPECT_FALSE(scaler.draw_indexed(picture.data(), Width, Height, table, p, surface.get(), false));
            const RgbImage out = pixels_of(surface.get());

            // The same picture is expanded to colours by hand and sent through draw(), so the
            // indexed path is checked against the RGB path as well as against a full redraw.
            RgbImage expanded;
            expanded.width = Width;
            expanded.height = Height;
            for (std::uint8_t i : picture) expanded.pixels.push_back(table[i]);
            SurfacePtr whole_surface = make_surface(960, 720, format);
            SurfaceScaler().draw(expanded, p, whole_surface.get(), true);
            EXPECT_EQ(out.pixels, pixels_of(whole_surface.get()).pixels);
            expect_every_change_told(before, out, scaler.changed());
            if (step.same) {
                EXPECT_TRUE(scaler.changed().empty());
            }
        }
    }
}

}  // namespace
}  // namespace host
