// Colour reduction of drawn pictures to the 6-bit, 256-entry palettes of the demo.
#include "tools/art/picture.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "machine/dac.h"

namespace tools {

namespace {

// Turns an RGB picture into palette indices, either with a palette chosen for it (quantise) or
// with a given one (map_to_palette). quantise counts the picture's 6-bit colours, lets
// choose_colours cut and refine them to the number wanted, and places the results on the indices
// that are not reserved. Both paths end in map_with, which dithers each pixel and takes the
// nearest permitted entry. Colours travel as packed integer keys, so that they can index tables
// and settle ties. No state is kept between calls, and ties are broken in a fixed order, so equal
// input gives equal output.
constexpr int PaletteEntries = 256;
constexpr int Level6Max = machine::Rgb6Max;
constexpr int Level8Max = machine::Rgb8Max;
constexpr int Level6Count = Level6Max + 1;
constexpr int Keys6 = Level6Count * Level6Count * Level6Count;  // every 6-bit colour
// Passes of centroid refinement after the median cut; more change nothing visible.
constexpr int RefinePasses = 6;
// Channel weights of the colour distance: the eye is keenest on green, least on blue.
constexpr std::array<int, 3> ChannelWeight{3, 4, 2};
// The 8x8 ordered-dither matrix, thresholds 0..63.
constexpr std::array<std::array<int, 8>, 8> Bayer8{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};
constexpr int BayerCells = 64;
// At dither 1.0 a pixel is pushed up to about half a step of an 8-entry ramp either way.
constexpr double DitherSpan8 = 32.0;

struct Colour6 {
    int r, g, b;
};

// Packs six bits a channel, red highest: (10, 20, 30) becomes 40960 + 1280 + 30 = 42270, and
// colour_of takes it apart again. Channels must stay within 0 to 63, or they spill into their
// neighbours.
constexpr int key_of(Colour6 c) { return (c.r << 12) | (c.g << 6) | c.b; }
constexpr Colour6 colour_of(int key) { return {(key >> 12) & 63, (key >> 6) & 63, key & 63}; }

// Squared and never rooted, since only the order of distances matters. Two steps of green count 16
// and two of blue 8; the largest value, 9 * 63 * 63 = 35721, fits an int easily.
int distance(Colour6 a, Colour6 b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return ChannelWeight[0] * dr * dr + ChannelWeight[1] * dg * dg + ChannelWeight[2] * db * db;
}

// Out-of-range and repeated reservations do no harm. The result ascends, and both the placing of
// colours in quantise and the tie-breaking in map_with follow that order.
std::vector<int> usable_indices(const QuantiseOptions& options) {
    std::array<bool, PaletteEntries> reserved{};
    for (int r : options.reserved)
        if (r >= 0 && r < PaletteEntries) reserved[static_cast<std::size_t>(r)] = true;
    std::vector<int> usable;
    for (int i = 0; i < PaletteEntries; ++i)
        if (!reserved[static_cast<std::size_t>(i)]) usable.push_back(i);
    return usable;
}

// The 6-bit colour a pixel is matched as, after the ordered-dither offset of its place.
Colour6 pixel_colour(const RgbPicture& picture, int x, int y, double dither) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                            static_cast<std::size_t>(x)) * 3;
    int offset = 0;
    if (dither > 0.0) {
        const int cell = Bayer8[static_cast<std::size_t>(y & 7)][static_cast<std::size_t>(x & 7)];
        // Centres the thresholds on zero: at dither 1.0 cell 0 gives -15.75 and cell 63 gives
        // 15.75, which the cast cuts to -15 and 15. All three channels get the same offset, so the
        // push is towards lighter or darker.
        offset = static_cast<int>((cell + 0.5 - BayerCells / 2.0) / BayerCells * DitherSpan8 * dither);
    }
    auto channel = [&](std::size_t c) {
        // Clamped before the cast, because 250 + 15 = 265 would otherwise wrap round to 9 and turn
        // a bright pixel dark.
        return int{machine::rgb8_to_6(static_cast<std::uint8_t>(std::clamp(picture.rgb[at + c] + offset, 0, Level8Max)))};
    };
    return {channel(0), channel(1), channel(2)};
}

struct Weighted {
    int key;
    std::uint32_t count;
};

struct Box {
    std::vector<Weighted> colours;
    double error = 0.0;  // weighted squared spread around the mean: how much a split gains
};

// Sums count * (value - mean)^2 per channel without a second pass, as s2 - s * s / n. Values 10
// (three pixels) and 20 (one) give 700 - 2500 / 4 = 75, times the channel's weight. The list must
// not be empty, since n divides.
double box_error(const std::vector<Weighted>& colours) {
    double n = 0, s[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
    for (const auto& w : colours) {
        const Colour6 c = colour_of(w.key);
        const int v[3] = {c.r, c.g, c.b};
        for (int ch = 0; ch < 3; ++ch) {
            s[ch] += static_cast<double>(w.count) * v[ch];
            s2[ch] += static_cast<double>(w.count) * v[ch] * v[ch];
        }
        n += w.count;
    }
    double e = 0;
    for (int ch = 0; ch < 3; ++ch) e += ChannelWeight[static_cast<std::size_t>(ch)] * (s2[ch] - s[ch] * s[ch] / n);
    return e;
}

int channel_value(int key, int ch) {
    const Colour6 c = colour_of(key);
    return ch == 0 ? c.r : ch == 1 ? c.g : c.b;
}

// Splits the box along its widest weighted channel at the population median.
std::pair<Box, Box> split_box(Box box) {
    int best_channel = 0;
    double best_spread = -1;
    for (int ch = 0; ch < 3; ++ch) {
        double n = 0, s = 0, s2 = 0;
        for (const auto& w : box.colours) {
            const int v = channel_value(w.key, ch);
            n += w.count;
            s += static_cast<double>(w.count) * v;
            s2 += static_cast<double>(w.count) * v * v;
        }
        const double spread = ChannelWeight[static_cast<std::size_t>(ch)] * (s2 - s * s / n);
        if (spread > best_spread) {
            best_spread = spread;
            best_channel = ch;
        }
    }
    // The key settles equal channel values; std::sort is not stable, and without a full order the
    // cut could fall differently from one library to another.
    std::sort(box.colours.begin(), box.colours.end(), [&](const Weighted& a, const Weighted& b) {
        const int va = channel_value(a.key, best_channel), vb = channel_value(b.key, best_channel);
        return va != vb ? va < vb : a.key < b.key;
    });
    std::uint64_t total = 0;
    for (const auto& w : box.colours) total += w.count;
    std::uint64_t running = 0;
    // Needs at least two colours. Starting at 1 and stopping before the last colour leaves neither
    // half empty: counts 5, 1, 1, 1 cut after the first, and 1, 1, 1, 9 cut after the third,
    // although half the pixels are not reached by then.
    std::size_t cut = 1;
    for (std::size_t i = 0; i + 1 < box.colours.size(); ++i) {
        running += box.colours[i].count;
        cut = i + 1;
        if (running * 2 >= total) break;
    }
    Box low, high;
    low.colours.assign(box.colours.begin(), box.colours.begin() + static_cast<std::ptrdiff_t>(cut));
    high.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut), box.colours.end());
    low.error = box_error(low.colours);
    high.error = box_error(high.colours);
    return {std::move(low), std::move(high)};
}

// Median cut, then a few passes that move each entry to the centroid of its pixels.
std::vector<Colour6> choose_colours(const std::vector<Weighted>& histogram, int wanted) {
    std::vector<Colour6> chosen;
    // With few enough colours each is kept exactly, with no averaging, in the order of the
    // histogram.
    if (static_cast<int>(histogram.size()) <= wanted) {
        for (const auto& w : histogram) chosen.push_back(colour_of(w.key));
        return chosen;
    }
    std::vector<Box> boxes;
    boxes.push_back(Box{histogram, box_error(histogram)});
    while (static_cast<int>(boxes.size()) < wanted) {
        // The size of the list stands for "none found". A box of one colour cannot be split, so it
        // is passed over; among the rest the largest error wins, and the earlier box on a tie.
        std::size_t pick = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].colours.size() > 1 && (pick == boxes.size() || boxes[i].error > boxes[pick].error))
                pick = i;
        if (pick == boxes.size()) break;
        auto [low, high] = split_box(std::move(boxes[pick]));
        boxes[pick] = std::move(low);
        boxes.push_back(std::move(high));
    }
    for (const auto& box : boxes) {
        double n = 0, s[3] = {0, 0, 0};
        for (const auto& w : box.colours) {
            const Colour6 c = colour_of(w.key);
            n += w.count;
            s[0] += static_cast<double>(w.count) * c.r;
            s[1] += static_cast<double>(w.count) * c.g;
            s[2] += static_cast<double>(w.count) * c.b;
        }
        chosen.push_back({static_cast<int>(s[0] / n + 0.5), static_cast<int>(s[1] / n + 0.5),
                          static_cast<int>(s[2] / n + 0.5)});
    }
    for (int pass = 0; pass < RefinePasses; ++pass) {
        // Four sums per entry: red, green, blue and the pixel count. Each pass assigns the
        // histogram's colours to their nearest entry first and moves the entries only afterwards,
        // so all colours in a pass are measured against the same set.
        std::vector<double> sums(chosen.size() * 4, 0.0);
        for (const auto& w : histogram) {
            const Colour6 c = colour_of(w.key);
            std::size_t best = 0;
            int best_d = std::numeric_limits<int>::max();
            for (std::size_t i = 0; i < chosen.size(); ++i) {
                const int d = distance(c, chosen[i]);
                if (d < best_d) {
                    best_d = d;
                    best = i;
                }
            }
            sums[best * 4 + 0] += static_cast<double>(w.count) * c.r;
            sums[best * 4 + 1] += static_cast<double>(w.count) * c.g;
            sums[best * 4 + 2] += static_cast<double>(w.count) * c.b;
            sums[best * 4 + 3] += w.count;
        }
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            const double n = sums[i * 4 + 3];
            if (n == 0) continue;  // an entry nobody chose keeps its place
            chosen[i] = {static_cast<int>(sums[i * 4] / n + 0.5), static_cast<int>(sums[i * 4 + 1] / n + 0.5),
                         static_cast<int>(sums[i * 4 + 2] / n + 0.5)};
        }
    }
    // Dark to light, so that the palette reads as ramps when it is looked at.
    std::sort(chosen.begin(), chosen.end(), [](Colour6 a, Colour6 b) {
        const int la = 3 * a.r + 6 * a.g + a.b, lb = 3 * b.r + 6 * b.g + b.b;
        return la != lb ? la < lb : key_of(a) < key_of(b);
    });
    // Rounded centroids can meet on one colour, so fewer than wanted may come back. std::unique
    // drops only neighbours, which the sort above guarantees by ordering equal brightness by key.
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](Colour6 a, Colour6 b) { return key_of(a) == key_of(b); }),
                 chosen.end());
    return chosen;
}

IndexedPicture map_with(const RgbPicture& picture, const Palette6& palette, const std::vector<int>& usable,
                        const QuantiseOptions& options) {
    IndexedPicture out;
    out.width = picture.width;
    out.height = picture.height;
    out.palette = palette;
    out.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
    // With no permitted entry, every pixel stays at index 0.
    if (usable.empty()) return out;
    // Nearest entry per 6-bit colour, worked out once for each colour that occurs.
    std::vector<std::int16_t> nearest(Keys6, -1);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x);
            // A mask shorter than the picture is allowed: pixels beyond its end are dithered as
            // usual.
            const bool plain = at < options.undithered.size() && options.undithered[at] != 0;
            const Colour6 c = pixel_colour(picture, x, y, plain ? 0.0 : options.dither);
            // A reference into the table, so the search below fills the entry for later pixels of
            // the same colour. The type is signed and wider than a byte because -1 must differ
            // from all of 0 to 255.
            std::int16_t& hit = nearest[static_cast<std::size_t>(key_of(c))];
            if (hit < 0) {
                int best_d = std::numeric_limits<int>::max();
                for (int i : usable) {
                    const std::size_t at = static_cast<std::size_t>(i) * 3;
                    const Colour6 p{palette[at], palette[at + 1], palette[at + 2]};
                    const int d = distance(c, p);
                    if (d < best_d) {
                        best_d = d;
                        hit = static_cast<std::int16_t>(i);
                    }
                }
            }
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                       static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(hit);
        }
    }
    return out;
}

}  // namespace

IndexedPicture quantise(const RgbPicture& picture, const QuantiseOptions& options) {
    assert(picture.rgb.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    const std::vector<int> usable = usable_indices(options);
    // With 240 free indices, a limit of 300 gives 240 and a limit of 0 gives 1.
    const int wanted = std::min(static_cast<int>(usable.size()), std::max(1, options.max_colours));

    // The histogram is of the undithered colours: dithering places pixels between entries,
    // it should not make new entries of its own.
    std::vector<std::uint32_t> counts(Keys6, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) ++counts[static_cast<std::size_t>(key_of(pixel_colour(picture, x, y, 0.0)))];
    std::vector<Weighted> histogram;
    for (int k = 0; k < Keys6; ++k)
        if (counts[static_cast<std::size_t>(k)] != 0) histogram.push_back({k, counts[static_cast<std::size_t>(k)]});

    const std::vector<Colour6> colours = histogram.empty() ? std::vector<Colour6>{} : choose_colours(histogram, wanted);
    Palette6 palette{};
    std::vector<int> used;
    // The bound on usable is needed when everything is reserved: wanted is then 0, yet
    // choose_colours still returns one colour for a picture that has pixels.
    for (std::size_t i = 0; i < colours.size() && i < usable.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(usable[i]) * 3;
        palette[at] = static_cast<std::uint8_t>(std::clamp(colours[i].r, 0, Level6Max));
        palette[at + 1] = static_cast<std::uint8_t>(std::clamp(colours[i].g, 0, Level6Max));
        palette[at + 2] = static_cast<std::uint8_t>(std::clamp(colours[i].b, 0, Level6Max));
        used.push_back(usable[i]);
    }
    // Passes used, not usable: free indices that got no colour are still black in the palette and
    // would otherwise draw dark pixels to them.
    return map_with(picture, palette, used, options);
}

// The palette is taken over unchanged and max_colours plays no part; from the options only the
// reserved indices, the dither and its mask count.
IndexedPicture map_to_palette(const RgbPicture& picture, const Palette6& palette, const QuantiseOptions& options) {
    assert(picture.rgb.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3);
    return map_with(picture, palette, usable_indices(options), options);
}

}  // namespace tools
