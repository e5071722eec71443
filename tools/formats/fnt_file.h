// The FNT font file: glyph bitmap, palette, glyph height and glyph table, written and read back.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/vram.h"
#include "runtime/font.h"

namespace tools {

constexpr std::uint32_t FntRowBytes = machine::ScreenWidth;  // the bitmap is laid out like the Screen
constexpr std::uint32_t FntHeaderBytes = 9;          // 7 free bytes and the bitmap length
constexpr std::uint32_t FntBitmapLengthAt = 7;
constexpr std::uint32_t FntAfterBitmapBytes = 771;   // palette, 2 free bytes, glyph height
constexpr std::uint32_t FntEntryBytes = 4;
constexpr std::uint32_t FntLoadedBytes = runtime::FontFileBytes;  // all that load_font reads
// Greetings lines drawn at row 180 keep rows 198 and 199 black only up to this height.
constexpr std::uint8_t FntMaxGlyphHeight = 18;

struct FntFont {
    std::vector<std::uint8_t> bitmap;      // N bytes, rows of 320
    std::array<std::uint8_t, 768> palette{};  // 6-bit levels
    std::uint8_t glyph_height = 0;
    std::vector<runtime::GlyphEntry> glyphs;  // in table order; draw_glyph takes the first match
};

// The whole file: 7 zero bytes, N, the bitmap, the palette, 2 zero bytes, the height, the table.
std::vector<std::uint8_t> make_fnt_file(const FntFont& font);
// Reads a file back; the table runs to the last whole entry of the file. False and why when
// the file is shorter than its header says.
bool parse_fnt_file(std::span<const std::uint8_t> bytes, FntFont& font, std::string& why);

// The entry draw_glyph would find for c, or nullptr.
const runtime::GlyphEntry* find_fnt_glyph(const FntFont& font, std::uint8_t c);

// Whether every character of characters can be drawn from the first 9216 bytes of the file:
// each has an entry that lies within them, and its rectangle lies inside the bitmap; the
// palette and height lie within them too, and the height is at most 18. False and why if not.
bool check_fnt_layout(const FntFont& font, std::string_view characters, std::string& why);

}  // namespace tools
