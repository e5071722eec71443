// The beat flashes: two small marks on the closing picture switch pattern every 4 rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace chapter1 {

constexpr std::size_t MarkSide = 3;
// 3 rows of 3 colour indices, top row first.
using MarkPattern = std::array<std::uint8_t, MarkSide * MarkSide>;

// Shown while bit 2 of the row is set.
constexpr MarkPattern mark_pattern_1{246, 248, 246, 248, 249, 248, 246, 248, 246};
// Shown while bit 2 of the row is clear.
constexpr MarkPattern mark_pattern_2{26, 18, 18, 18, 26, 26, 26, 18, 18};

// Top-left corners (49, 110) and (113, 110).
constexpr std::array<std::uint16_t, 2> mark_positions{35249, 35313};

// Redraws the marks as fast as the music can be read, until the row is above 60.
void beat_flashes();
// Writes all 9 bytes of the pattern at both positions.
void draw_marks(const MarkPattern& pattern);

}  // namespace chapter1
