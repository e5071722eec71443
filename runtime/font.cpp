// The FNT font: loading it into the WorkBuffer and drawing glyphs and strings.
#include "runtime/font.h"

#include <array>
#include <iostream>
#include <optional>
#include <string>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/palette.h"

namespace runtime {

std::uint16_t glyph_table = 0;
std::uint8_t glyph_height = 0;

namespace {

constexpr std::uint32_t BitmapStart = 9;
constexpr std::uint32_t SizeField = 7;
// Palette, two free bytes and the height lie between the bitmap and the table.
constexpr std::uint32_t TableAfterBitmap = 771;
// The font's palette is copied to target_palette from three bytes before it.
constexpr std::uint32_t PaletteCopyLead = 3;
constexpr std::uint32_t EntryBytes = 4;
constexpr std::uint16_t AccentRowsUp = 15;
constexpr std::uint16_t AccentColumnsLeft = 11;
constexpr std::int16_t AccentAdvance = -2;

// A byte of the loaded font; what lies past the 9216 loaded bytes is never font data.
std::uint8_t font_byte(std::uint32_t offset) { return offset < FontFileBytes ? work_buffer[offset] : 0; }

std::optional<GlyphEntry> find_glyph(std::uint8_t c) {
    for (std::uint32_t e = glyph_table; e + EntryBytes <= FontFileBytes; e += EntryBytes) {
        if (work_buffer[e] == c)
            return GlyphEntry{c, static_cast<std::uint16_t>(work_buffer[e + 1] | (work_buffer[e + 2] << 8)),
                              work_buffer[e + 3]};
    }
    return std::nullopt;
}

// What is wrong with a font of `got` bytes as loaded; empty when nothing is. The pages are
// drawn from it all the same, as the original draws them, but never without a word.
std::string font_fault(std::uint32_t got, std::uint32_t bitmap_bytes) {
    if (got == 0) return "it is empty";
    if (got < BitmapStart) return std::to_string(got) + " bytes, shorter than its " + std::to_string(BitmapStart) + "-byte header";
    const std::uint32_t table = bitmap_bytes + BitmapStart + TableAfterBitmap;
    if (table + EntryBytes > got)
        return "its glyph table would begin at byte " + std::to_string(table) + ", past its " + std::to_string(got) + " bytes";
    if (glyph_height == 0) return "its glyphs are 0 rows high";
    for (std::uint32_t e = table; e + EntryBytes <= got; e += EntryBytes) {
        const std::uint32_t offset = work_buffer[e + 1] | (work_buffer[e + 2] << 8);
        const std::uint32_t width = work_buffer[e + 3];
        if (width != 0 && offset + (glyph_height - 1u) * machine::ScreenWidth + width > bitmap_bytes)
            return "the glyph of character " + std::to_string(work_buffer[e]) + " lies outside its bitmap";
    }
    return {};
}

}  // namespace

void load_font() {
    constexpr const char* Name = "intro.fnt";
    const std::uint16_t handle = open_asset(Name);
    const std::uint32_t got = machine::dos_read(handle, work_buffer.data(), FontFileBytes);
    const std::uint32_t n = work_buffer[SizeField] | (work_buffer[SizeField + 1] << 8);
    glyph_table = static_cast<std::uint16_t>(n + BitmapStart + TableAfterBitmap);
    glyph_height = font_byte(static_cast<std::uint16_t>(glyph_table - 1));
    // Each chapter loads it for every page: the same fault is said once.
    static std::string said;
    if (const std::string fault = font_fault(got, n); !fault.empty() && fault != said)
        std::cerr << "font " << Name << ": " << fault << "; the pages' text will be missing or wrong\n";
    said = font_fault(got, n);

    std::array<std::uint8_t, 768> levels{};
    for (std::uint32_t i = 0; i < levels.size(); ++i) levels[i] = font_byte(n + BitmapStart + i);
    upload_palette(levels.data());
    // Colour 255 of target_palette keeps what it held: the copy starts three bytes early.
    for (std::uint32_t i = 0; i < levels.size(); ++i)
        target_palette[i] = font_byte(n + BitmapStart - PaletteCopyLead + i);
    close_asset();
    machine::trace("load_font");
}

namespace {

std::int16_t draw_entry(const GlyphEntry& entry, std::uint16_t pen) {
    std::uint16_t at = pen;
    if (entry.character == AccentCharacter)
        at = static_cast<std::uint16_t>(pen - AccentColumnsLeft - AccentRowsUp * machine::ScreenWidth);
    std::array<std::uint8_t, 256> row{};
    for (std::uint32_t r = 0; r < glyph_height; ++r) {
        const std::uint32_t source = BitmapStart + entry.bitmap_offset + r * machine::ScreenWidth;
        for (std::uint32_t i = 0; i < entry.width; ++i) row[i] = font_byte(source + i);
        machine::write_block(static_cast<std::uint16_t>(at + r * machine::ScreenWidth), row.data(), entry.width);
    }
    return entry.character == AccentCharacter ? AccentAdvance : static_cast<std::int16_t>(entry.width);
}

}  // namespace

std::int16_t draw_glyph(std::uint8_t c, std::uint16_t pen) {
    auto entry = find_glyph(c);
    return entry ? draw_entry(*entry, pen) : 0;
}

void draw_text(const char* text, std::uint16_t pen) {
    for (const char* p = text; *p; ++p) {
        // A character the font lacks is left out and does not move the pen.
        if (auto entry = find_glyph(static_cast<std::uint8_t>(*p)))
            pen = static_cast<std::uint16_t>(pen + draw_entry(*entry, pen) + 2);
    }
}

void draw_lines(std::span<const PageLine> lines) {
    for (const PageLine& line : lines) draw_text(line.text, pen_at(line.x, line.y));
}

}  // namespace runtime
