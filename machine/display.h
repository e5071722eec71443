// The display as a whole: the colour table, graphics memory, the text screen and the mode.
#pragma once

#include <array>
#include <cstdint>

#include "machine/dac.h"
#include "machine/text_screen.h"
#include "machine/video_mode.h"
#include "machine/vram.h"

namespace machine {

// Puts the display in a known state without charging time (tests, program start).
void reset_display();

// The whole display as it stands: a chapter played again for a seek finds the display as it
// found it the first time, whatever was shown since.
struct DisplayState {
    std::array<std::uint8_t, WindowBytes> window{};
    std::array<std::uint8_t, PaletteBytes> dac{};
    std::uint16_t dac_write_index = 0;
    std::array<std::uint8_t, TextBytes> text{};
    Cursor cursor{};
    VideoMode mode = VideoMode::Graphics;
};
void save_display(DisplayState& into);
// Puts the display back as saved, without charging time; marks it changed when it was not so.
void restore_display(const DisplayState& saved);

}  // namespace machine
