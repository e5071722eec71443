// The sprite pass: save the block under the sprite, draw it, pause, put the block back.
#include "chapter1/sprite.h"

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/palette.h"

namespace chapter1 {

namespace {

std::uint16_t window_row(std::uint16_t p, std::uint16_t r) { return static_cast<std::uint16_t>(p + r * machine::ScreenWidth); }

}  // namespace

void save_block(std::uint16_t p) {
    for (std::uint16_t r = 0; r < SpriteHeight; ++r)
        machine::read_block(window_row(p, r), runtime::work_buffer.data() + SaveAreaStart + r * machine::ScreenWidth,
                             SpriteWidth);
}

void draw_sprite(std::uint16_t p) {
    // Colour 0 of the sheet is see-through.
    for (std::uint16_t r = 0; r < SpriteHeight; ++r)
        machine::write_masked(window_row(p, r), runtime::work_buffer.data() + r * machine::ScreenWidth, SpriteWidth);
}

void restore_block(std::uint16_t p) {
    for (std::uint16_t r = 0; r < SpriteHeight; ++r)
        machine::write_block(window_row(p, r), runtime::work_buffer.data() + SaveAreaStart + r * machine::ScreenWidth,
                              SpriteWidth);
}

void sprite_pass() {
    for (int k = 0; k < SpriteSteps; ++k) {
        // Past the Screen's end the sprite runs through the hidden part of the window and
        // comes back at the top.
        const auto p = static_cast<std::uint16_t>(k * SpriteStepBytes);
        save_block(p);
        draw_sprite(p);
        runtime::fade_step_delay();
        restore_block(p);
    }
    machine::trace("sprite_pass");
}

}  // namespace chapter1
