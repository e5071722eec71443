// The sprite pass: a sprite cut from a sheet travels diagonally over a background.
#pragma once

#include <cstdint>

#include "runtime/colour_roles.h"

namespace chapter1 {

constexpr std::uint16_t SpriteWidth = runtime::SpriteWidth;
constexpr std::uint16_t SpriteHeight = runtime::SpriteHeight;
constexpr int SpriteSteps = 300;
// 2 pixels right and 1 row down.
constexpr std::uint16_t SpriteStepBytes = 322;
// The save area: WorkBuffer columns 79 to 157 beside the sprite, which it overwrites.
constexpr std::uint16_t SaveAreaStart = SpriteWidth;

// Expects the background on the Screen and the sprite sheet in the WorkBuffer; leaves the
// whole display window, its hidden part included, as it found it.
void sprite_pass();
// The three block copies at window offset p, every offset wrapping at 65536.
void save_block(std::uint16_t p);
void draw_sprite(std::uint16_t p);
void restore_block(std::uint16_t p);

}  // namespace chapter1
