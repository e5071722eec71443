// The FNT bitmap font and the text renderer.
#pragma once

#include <cstdint>
#include <span>

#include "machine/vram.h"

namespace runtime {

constexpr std::uint32_t FontFileBytes = 9216;
constexpr std::uint8_t AccentCharacter = 96;

// One glyph table record as it stands in the file (4 bytes).
struct GlyphEntry {
    std::uint8_t character;
    std::uint16_t bitmap_offset;
    std::uint8_t width;
};

extern std::uint16_t glyph_table;   // WorkBuffer offset of the first GlyphEntry
extern std::uint8_t glyph_height;

void load_font();
// Returns the glyph's width, -2 for the accent, 0 for a character the font lacks (skipped).
std::int16_t draw_glyph(std::uint8_t c, std::uint16_t pen);
void draw_text(const char* text, std::uint16_t pen);

constexpr std::uint16_t pen_at(std::uint16_t x, std::uint16_t y) {
    return machine::screen_offset(x, y);
}

// One line of a text page: its text and the Screen position of its first glyph's top left.
struct PageLine {
    const char* text;
    std::uint16_t x;
    std::uint16_t y;
};

// Draws the lines in their order, each with draw_text at its position.
void draw_lines(std::span<const PageLine> lines);

}  // namespace runtime
