// The talking mouth: two mouth images put in turn over the portrait, on the music's rows.
#pragma once

#include <cstdint>

#include "machine/vram.h"
#include "runtime/colour_roles.h"

namespace chapter3 {

// The first 50 rows of "mouth.pic" hold the two frames side by side.
constexpr std::uint32_t MouthStripBytes = 16000;
constexpr std::uint16_t MouthWidth = runtime::MouthWidth;
constexpr std::uint16_t MouthHeight = runtime::MouthHeight;
// WorkBuffer offsets of the frames' top-left pixels.
constexpr std::uint16_t MouthFrame0 = 0;
constexpr std::uint16_t MouthFrame1 = MouthWidth;
// (159, 120) on the portrait: offset 38559.
constexpr std::uint16_t MouthSpot = static_cast<std::uint16_t>(runtime::MouthTop * machine::ScreenWidth + runtime::MouthLeft);
// The 19 rows of 29 pixels under the spot, packed row after row, clear of the strip.
constexpr std::uint16_t MouthSaveArea = 32000;
// The end test passes only on a row past this one.
constexpr std::uint8_t MouthLastRow = 50;

// Loads the strip and moves the mouth, frame 1 while bit 1 of the row is set and frame 0
// while it is clear, until the row is above 50 just after bit 1 has cleared. Frame 1 stays.
void run_mouth_animation();
void save_mouth_background(std::uint16_t position);
void restore_mouth_background(std::uint16_t position);
// Saves the background, then copies the frame over it; a frame's colour 0 is see-through.
void draw_mouth_frame(std::uint16_t frame_origin, std::uint16_t position);
void wait_row_bit1_set();
void wait_row_bit1_clear();

}  // namespace chapter3
