// The colour ramps of chapter two, whose pictures all show in the palette of "sinist.rlp".
#pragma once

#include <cstdint>

#include "runtime/colour_roles.h"
#include "tools/art/draw.h"
#include "tools/art/picture.h"

namespace tools::chapter23 {

// Each ramp runs from near black to its brightest tint; a surface is shaded by moving
// along one ramp, the way the pictures of the time were painted.
enum class Ramp : std::uint8_t { Night, Stone, Bone, Flesh, Fire, Moss, Ghost, Wood };

// The ramp's colour at t (0 darkest .. 1 brightest), between its entries.
Rgb ramp_colour(Ramp ramp, double t);

// Black: the background of every picture, kez.pic's see-through colour, and what
// erase_high_colours turns the glow into.
constexpr int BlackIndex = runtime::OverlaySeeThrough;
static_assert(runtime::GlowErasedTo == BlackIndex && runtime::MouthSeeThrough == BlackIndex);
// The glow colours, dim to hot. The chapter blacks these out in the top 120 rows of the
// raven picture, so only lights that are meant to go out use them.
constexpr int GlowFirst = runtime::GlowFirst;
constexpr int GlowCount = runtime::GlowLast - runtime::GlowFirst + 1;
constexpr int WhiteIndex = 255;

// The whole 256 entries, every one of them a colour of some ramp.
Palette6 chapter_two_palette();

}  // namespace tools::chapter23
