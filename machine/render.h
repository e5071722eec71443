// Turns display state into RGB pixels: the one path for the window, frames and previews.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/display.h"

namespace machine {

// Everything a viewer sees, copied out of the demo's state at a sync point.
struct Snapshot {
    std::array<std::uint8_t, ScreenBytes> screen{};
    std::array<std::uint8_t, PaletteBytes> dac{};
    std::array<std::uint8_t, TextBytes> text{};
    Cursor cursor{};
    VideoMode mode = VideoMode::Graphics;
    std::uint64_t time_ps = 0;
};

void take_snapshot(Snapshot& snapshot);

constexpr int TextCellWidth = 9;
constexpr int TextCellHeight = 16;
constexpr int TextPixelWidth = TextColumns * TextCellWidth;  // 720
constexpr int TextPixelHeight = TextRows * TextCellHeight;  // 400

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// Which half of its blink cycle each blinking thing is in. The VGA blinks the cursor every
// 16 refreshes and blinking characters every 32; one flag for both suits still pictures.
struct BlinkPhase {
    bool cursor_on = true;
    bool characters_on = true;
    constexpr BlinkPhase(bool both = true) : cursor_on(both), characters_on(both) {}
    constexpr BlinkPhase(bool cursor, bool characters) : cursor_on(cursor), characters_on(characters) {}
    constexpr bool operator==(const BlinkPhase&) const = default;
};

// The display's own refresh: 25.175 MHz over 800 x 449 clocks.
constexpr double RefreshHz = 25'175'000.0 / (800.0 * 449.0);

// The blink phase at a time since the display started.
BlinkPhase blink_phase_at(double seconds);

// The 256 colours of the snapshot's colour table as 0x00RRGGBB.
std::array<std::uint32_t, 256> graphics_colours(const Snapshot& snapshot);
// Mode 13h: 320x200 through the colour table.
void render_graphics(const Snapshot& snapshot, RgbImage& out);
// Text mode: 720x400 cells of 9x16 glyphs in the 16 text colours, blinking characters and
// the cursor shown in the "on" halves of their cycles.
void render_text(const Snapshot& snapshot, BlinkPhase blink, RgbImage& out);
// Whichever the snapshot's mode asks for.
void render_snapshot(const Snapshot& snapshot, BlinkPhase blink, RgbImage& out);

// The 8x8 teletype glyph of a character (8 rows, bit 7 the leftmost pixel).
const std::uint8_t* teletype_glyph(std::uint8_t c);
// The 8x16 text-mode glyph of a CP437 character (16 rows, bit 7 the leftmost pixel).
const std::uint8_t* text_glyph(std::uint8_t c);

}  // namespace machine
