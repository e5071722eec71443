// The screen, the two palette buffers, the fades and the busy-wait pacing.
#pragma once

#include <array>
#include <cstdint>

#include "machine/display.h"

namespace runtime {

using Palette = std::array<std::uint8_t, 768>;
// A 3-byte lead, then a Palette: the palette block of RLP and PIC files.
constexpr std::size_t PaletteLead = 3;
constexpr std::uint32_t PaletteBlockBytes = PaletteLead + 768;  // 771
using PaletteBuffer = std::array<std::uint8_t, PaletteBlockBytes>;

constexpr std::uint32_t WorkBufferBytes = machine::ScreenBytes;  // one Screen's worth
using WorkBuffer = std::array<std::uint8_t, WorkBufferBytes>;

// The one off-screen buffer: packed pictures, the font, raw pictures, effect scratch.
extern WorkBuffer work_buffer;
// What the next fade_in leads to, and what fade_out lowers in place.
extern PaletteBuffer target_palette;
// The working copy that fade_in raises from black.
extern PaletteBuffer current_palette;

constexpr std::uint16_t FadeStepIterations = 28671;
constexpr int FadeSteps = 64;

// The BIOS mode set, traced: mode 13h (19) or text mode 3. It clears the mode's display
// memory and loads its default colours.
void set_mode(machine::VideoMode mode);
void clear_screen();
void upload_palette(const std::uint8_t* palette768);
void fade_out();
void fade_in();
void fade_step_delay();
void busy_wait(std::uint16_t iterations);

// Program start: both palette buffers and the WorkBuffer back to zero (tests).
void reset_palettes_and_buffer();

}  // namespace runtime
