// Display state to RGB pixels: snapshots, mode 13h through the colour table, text mode cells.
#include "machine/render.h"

#include <algorithm>
#include <cassert>

namespace machine {

namespace {

// Turns a frozen copy of the display state into packed RGB pixels. A snapshot is taken first, and
// drawing then reads only that copy, never the live screen, palette or text memory. The snapshot's
// mode picks the path: graphics looks up each screen byte in a table built from the palette, while
// text draws each cell from its character, attribute, glyph and the cursor. Blinking is worked out
// separately from a time in seconds and passed in, so the same snapshot can be drawn in either
// phase.
constexpr int GlyphWidth = 8;

// The line-drawing characters, whose 9th column carries the 8th on so that lines join.
constexpr std::uint8_t LineDrawingFirst = 0xC0;
constexpr std::uint8_t LineDrawingLast = 0xDF;

constexpr std::uint8_t AttributeForeground = 0x0F;
constexpr int AttributeBackgroundShift = 4;
// Three bits only, because the attribute's top bit means blink: 0x9E is colour 14 on colour 1,
// blinking.
constexpr std::uint8_t AttributeBackground = 0x07;
constexpr std::uint8_t AttributeBlink = 0x80;

// The hardware cursor's default shape in mode 3: an underline on scan lines 14 and 15.
constexpr int CursorFirstLine = 14;
constexpr int CursorLastLine = 15;

// Red lands in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte stays zero.
constexpr std::uint32_t pack_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

constexpr std::uint32_t rgb6(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return pack_rgb(rgb6_to_8(r), rgb6_to_8(g), rgb6_to_8(b));
}

// The sixteen colours of the text attributes as mode 3 shows them.
constexpr std::array<std::uint32_t, TextColourCount> text_colours() {
    std::array<std::uint32_t, TextColourCount> colours{};
    for (std::uint32_t i = 0; i < TextColourCount; ++i)
        colours[i] = rgb6(TextColourLevels[i][0], TextColourLevels[i][1], TextColourLevels[i][2]);
    return colours;
}
constexpr std::array<std::uint32_t, TextColourCount> TextColours = text_colours();
// The three channels of this entry differ, so a swapped channel order or a wrong level fails the
// build.
static_assert(TextColours[6] == 0xAA5500);
static_assert(rgb6_to_8(0) == 0 && rgb6_to_8(Rgb6Max) == 255);

// Pixels kept from an earlier image are not cleared, so the caller must write each one.
void size_image(RgbImage& out, int width, int height) {
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
}

}  // namespace

void take_snapshot(Snapshot& snapshot) {
    std::copy_n(detail::window.begin(), ScreenBytes, snapshot.screen.begin());
    snapshot.dac = detail::dac;
    snapshot.text = detail::text;
    snapshot.cursor = detail::cursor;
    snapshot.mode = detail::mode;
    snapshot.time_ps = detail::now_ps;
}

std::array<std::uint32_t, 256> graphics_colours(const Snapshot& snapshot) {
    std::array<std::uint32_t, 256> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The DAC keeps six bits; anything above is not a level it could show.
        assert(snapshot.dac[i * 3] <= Rgb6Max && snapshot.dac[i * 3 + 1] <= Rgb6Max &&
               snapshot.dac[i * 3 + 2] <= Rgb6Max);
        // The mask keeps levels within six bits even in builds where assert compiles to nothing.
        colours[i] = rgb6(snapshot.dac[i * 3] & Rgb6Max, snapshot.dac[i * 3 + 1] & Rgb6Max,
                          snapshot.dac[i * 3 + 2] & Rgb6Max);
    }
    return colours;
}

void render_graphics(const Snapshot& snapshot, RgbImage& out) {
    const std::array<std::uint32_t, 256> colours = graphics_colours(snapshot);
    size_image(out, ScreenWidth, ScreenHeight);
    std::transform(snapshot.screen.begin(), snapshot.screen.end(), out.pixels.begin(),
                   [&](std::uint8_t index) { return colours[index]; });
}

// Each phase starts switched on and flips after its count of refreshes: at refresh 40 the cursor
// is on (40 / 16 = 2, even) and blinking characters are off (40 / 32 = 1, odd).
BlinkPhase blink_phase_at(double seconds) {
    constexpr double CursorRefreshes = 16.0;
    constexpr double CharacterRefreshes = 32.0;
    const double refreshes = seconds * RefreshHz;
    return BlinkPhase{static_cast<long long>(refreshes / CursorRefreshes) % 2 == 0,
                      static_cast<long long>(refreshes / CharacterRefreshes) % 2 == 0};
}

void render_text(const Snapshot& snapshot, BlinkPhase blink, RgbImage& out) {
    size_image(out, TextPixelWidth, TextPixelHeight);
    for (std::uint32_t row = 0; row < TextRows; ++row) {
        for (std::uint32_t column = 0; column < TextColumns; ++column) {
            const std::size_t cell = (row * TextColumns + column) * 2;
            const std::uint8_t character = snapshot.text[cell];
            const std::uint8_t attribute = snapshot.text[cell + 1];
            const std::uint32_t background =
                TextColours[(attribute >> AttributeBackgroundShift) & AttributeBackground];
            const std::uint32_t foreground = TextColours[attribute & AttributeForeground];
            const bool hidden = (attribute & AttributeBlink) != 0 && !blink.characters_on;
            // A hidden character is drawn in its own background colour, so the cell is still
            // painted in full.
            const std::uint32_t ink = hidden ? background : foreground;
            const bool line_drawing = character >= LineDrawingFirst && character <= LineDrawingLast;
            // A cursor position outside the grid matches no cell, so no cursor is drawn.
            const bool has_cursor = blink.cursor_on && snapshot.cursor.row == row && snapshot.cursor.column == column;
            const std::uint8_t* glyph = text_glyph(character);

            for (int y = 0; y < TextCellHeight; ++y) {
                std::uint32_t* line = out.pixels.data() +
                                      (static_cast<std::size_t>(row) * TextCellHeight + static_cast<std::size_t>(y)) * TextPixelWidth +
                                      static_cast<std::size_t>(column) * TextCellWidth;
                if (has_cursor && y >= CursorFirstLine && y <= CursorLastLine) {
                    // The cursor takes the cell's colour whether or not the character blinks.
                    std::fill_n(line, TextCellWidth, foreground);
                    continue;
                }
                const std::uint8_t bits = glyph[y];
                // The glyph's highest bit is its leftmost pixel.
                for (int x = 0; x < GlyphWidth; ++x) line[x] = (bits >> (7 - x)) & 1 ? ink : background;
                // Bit 0 is the glyph's 8th column. Character 0xC4 with row bits 0xFF therefore
                // runs on into the next cell, while a letter such as 0x41 gets a background gap
                // here.
                line[GlyphWidth] = line_drawing && (bits & 1) ? ink : background;
            }
        }
    }
}

// Blink matters to text only; each mode other than text is drawn as graphics.
void render_snapshot(const Snapshot& snapshot, BlinkPhase blink, RgbImage& out) {
    if (snapshot.mode == VideoMode::Text)
        render_text(snapshot, blink, out);
    else
        render_graphics(snapshot, out);
}

}  // namespace machine
