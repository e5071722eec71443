// The colour ramps of chapter two and the palette they make.
#include "tools/art/chapter23_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "machine/dac.h"

namespace tools::chapter23 {

namespace {

// Turns eight five-stop colour ramps into a full palette, and gives the colour at any point along
// one ramp. Painters and palette both go through along(), so a colour taken at an entry's own
// position differs from that entry only by the rounding in level6(). No state is kept between
// calls.
constexpr int Level6Max = machine::Rgb6Max;
constexpr int RampStops = 5;

// A ramp owns the entries first to first + count - 1, and these spans must not meet: Night ends at
// 31 and Stone starts at 32, while Wood ends at 224 + 28 - 1 = 251.
struct RampDefinition {
    Ramp ramp;
    int first;
    int count;
    // Darkest to brightest; the darks are spaced closer because the pictures live there.
    std::array<ColourStop, RampStops> stops;
};

// Indices 1..251 in eight ramps; 0 is black, 252..254 the glow, 255 white.
const std::array<RampDefinition, 8> Ramps{{
    {Ramp::Night, 1, 31,
     {{{0.0, hex(0x06040C)}, {0.25, hex(0x1A0C2E)}, {0.5, hex(0x3C2260)}, {0.78, hex(0x7A5AA8)}, {1.0, hex(0xD0C4F0)}}}},
    {Ramp::Stone, 32, 32,
     {{{0.0, hex(0x07080C)}, {0.25, hex(0x22262F)}, {0.5, hex(0x4C5262)}, {0.78, hex(0x8C93A6)}, {1.0, hex(0xE2E6F0)}}}},
    {Ramp::Bone, 64, 32,
     {{{0.0, hex(0x0E0906)}, {0.25, hex(0x3A2A1C)}, {0.5, hex(0x7A6446)}, {0.78, hex(0xC2AE84)}, {1.0, hex(0xFCF6DC)}}}},
    {Ramp::Flesh, 96, 32,
     {{{0.0, hex(0x120606)}, {0.25, hex(0x421A14)}, {0.5, hex(0x8A4834)}, {0.78, hex(0xCE8E6E)}, {1.0, hex(0xFFDCC4)}}}},
    {Ramp::Fire, 128, 32,
     {{{0.0, hex(0x140000)}, {0.25, hex(0x5C0804)}, {0.5, hex(0xB0280A)}, {0.78, hex(0xF0881C)}, {1.0, hex(0xFFF4A0)}}}},
    {Ramp::Moss, 160, 32,
     {{{0.0, hex(0x040804)}, {0.25, hex(0x162818)}, {0.5, hex(0x34562C)}, {0.78, hex(0x7A9C4A)}, {1.0, hex(0xD6EC9C)}}}},
    {Ramp::Ghost, 192, 32,
     {{{0.0, hex(0x02040E)}, {0.25, hex(0x0A1C48)}, {0.5, hex(0x1E4C94)}, {0.78, hex(0x5CA8E4)}, {1.0, hex(0xE8FCFF)}}}},
    {Ramp::Wood, 224, 28,
     {{{0.0, hex(0x0C0804)}, {0.25, hex(0x2E1C0C)}, {0.5, hex(0x624020)}, {0.78, hex(0xAA7C3C)}, {1.0, hex(0xF4D890)}}}},
}};

// Dim ember, orange and white-hot: eyes that burn in the dark.
constexpr std::array<Rgb, GlowCount> Glow{hex(0xE82800), hex(0xFF9C10), hex(0xFFF0B0)};

// The enum value is the array position, so the rows of Ramps must stand in the order of the enum.
const RampDefinition& definition_of(Ramp ramp) { return Ramps[static_cast<std::size_t>(ramp)]; }

// Shading sums often leave 0..1; the clamp makes them rest on the end stops, so 1.2 gives the
// brightest colour.
Rgb along(const RampDefinition& ramp, double t) {
    const auto& s = ramp.stops;
    return gradient({s[0], s[1], s[2], s[3], s[4]}, std::clamp(t, 0.0, 1.0));
}

int level6(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * Level6Max)); }

}  // namespace

Rgb ramp_colour(Ramp ramp, double t) { return along(definition_of(ramp), t); }

Palette6 chapter_two_palette() {
    Palette6 palette{};
    for (const RampDefinition& ramp : Ramps)
        for (int i = 0; i < ramp.count; ++i) {
            // Dividing by count - 1 puts both end stops in the palette: Night's last entry is 30 /
            // 30 = 1.
            const Rgb c = along(ramp, static_cast<double>(i) / (ramp.count - 1));
            set_entry(palette, ramp.first + i, level6(c.r), level6(c.g), level6(c.b));
        }
    for (int i = 0; i < GlowCount; ++i)
        set_entry(palette, GlowFirst + i, level6(Glow[static_cast<std::size_t>(i)].r),
                  level6(Glow[static_cast<std::size_t>(i)].g), level6(Glow[static_cast<std::size_t>(i)].b));
    set_entry(palette, WhiteIndex, Level6Max, Level6Max, Level6Max);
    return palette;
}

}  // namespace tools::chapter23
