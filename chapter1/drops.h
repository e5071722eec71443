// The drops scene: a picture slides in from the left while drops stream across it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/colour_roles.h"

namespace chapter1 {

struct Drop {
    std::uint16_t column;
    std::uint16_t row;
};

constexpr std::size_t DropCount = 75;
// Drops 0 to 49 move on both halves of a cycle, the rest on one.
constexpr std::size_t FastDropCount = 50;
constexpr std::uint16_t DropDelayIterations = 336;
constexpr std::uint16_t SlideCounterStart = 5;

constexpr std::uint8_t BackgroundColour = runtime::DropsBackground;  // also the picture's see-through colour
constexpr std::uint8_t DropColour = runtime::DropsColour;

// The scene's own data; it keeps its values after the scene, which runs once per program.
extern std::array<Drop, DropCount> drops;
// Twice the next strip's width (plus a half); never reset.
extern std::uint16_t slide_counter;

// Loads "skoda1.pic" with its palette (shown at once), runs until the row is above 60 at
// a check after the fast group.
void drifting_drops();
// Copies the picture's right-hand strip, one column wider every second call, to the left
// edge of Screen rows 40 to 189.
void slide_picture_step();
// One move of drop i, one column to the left, behind the picture's solid parts.
void step_drop(std::size_t i);
void drop_delay();

}  // namespace chapter1
