// The beat flashes: two small marks on the closing picture switch pattern every 4 rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/vram.h"
#include "runtime/colour_roles.h"

namespace chapter1 {

constexpr std::size_t MarkSide = runtime::LampSide;
// 3 rows of 3 colour indices, top row first.
using MarkPattern = runtime::LampPattern;

// Shown while bit 2 of the row is set.
constexpr MarkPattern mark_pattern_1 = runtime::LampLit;
// Shown while bit 2 of the row is clear.
constexpr MarkPattern mark_pattern_2 = runtime::LampUnlit;

// Top-left corners (49, 110) and (113, 110): offsets 35249 and 35313.
constexpr std::array<std::uint16_t, 2> mark_positions{
    static_cast<std::uint16_t>(runtime::LampY * machine::ScreenWidth + runtime::LampLeftX),
    static_cast<std::uint16_t>(runtime::LampY * machine::ScreenWidth + runtime::LampRightX)};

// Redraws the marks as fast as the music can be read, until the row is above 60.
void beat_flashes();
// Writes all 9 bytes of the pattern at both positions.
void draw_marks(const MarkPattern& pattern);

}  // namespace chapter1
