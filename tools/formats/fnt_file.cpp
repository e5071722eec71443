// The FNT writer, reader and the check that a font's texts load from its first 9216 bytes.
#include "tools/formats/fnt_file.h"

#include <algorithm>
#include <limits>

namespace tools {

namespace {

// Together with the 16-bit length these make up FntHeaderBytes, 7 + 2 = 9, so the length lands at
// FntBitmapLengthAt.
constexpr std::uint32_t FreeHeaderBytes = 7;
constexpr std::uint32_t FreeBytesBeforeHeight = 2;

// Low byte first: 0x1234 is stored as 34 12. Higher bits are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The caller must have made sure that at + 1 is inside bytes.
std::uint32_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string describe(std::uint8_t c) {
    if (c >= 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
    return "code " + std::to_string(c);
}

}  // namespace

// Nothing is checked here. The length field holds 16 bits, so the font should have passed
// check_fnt_layout, which refuses a longer bitmap.
std::vector<std::uint8_t> make_fnt_file(const FntFont& font) {
    std::vector<std::uint8_t> out(FreeHeaderBytes, 0);
    put16(out, static_cast<std::uint32_t>(font.bitmap.size()));
    out.insert(out.end(), font.bitmap.begin(), font.bitmap.end());
    out.insert(out.end(), font.palette.begin(), font.palette.end());
    out.insert(out.end(), FreeBytesBeforeHeight, 0);
    out.push_back(font.glyph_height);
    // Table order is kept because the first entry of a character wins.
    for (const runtime::GlyphEntry& g : font.glyphs) {
        out.push_back(g.character);
        put16(out, g.bitmap_offset);
        out.push_back(g.width);
    }
    return out;
}

// Both size checks come before font is touched, so a failed parse leaves the caller's font as it
// was.
bool parse_fnt_file(std::span<const std::uint8_t> bytes, FntFont& font, std::string& why) {
    if (bytes.size() < FntHeaderBytes) {
        why = "shorter than the 9-byte header";
        return false;
    }
    const std::uint32_t n = get16(bytes, FntBitmapLengthAt);
    // Offset of the first glyph entry, and so the least size of a file: a bitmap of 20 rows has n
    // = 6400, and the table starts at 9 + 6400 + 771 = 7180.
    const std::size_t table = FntHeaderBytes + n + FntAfterBitmapBytes;
    if (bytes.size() < table) {
        why = "the bitmap of " + std::to_string(n) + " bytes, palette and height need " +
              std::to_string(table) + " bytes, the file has " + std::to_string(bytes.size());
        return false;
    }
    font = FntFont{};
    font.bitmap.assign(bytes.begin() + FntHeaderBytes, bytes.begin() + FntHeaderBytes + n);
    std::copy_n(bytes.begin() + FntHeaderBytes + n, font.palette.size(), font.palette.begin());
    font.glyph_height = bytes[table - 1];
    // One to three bytes left after the last whole entry are ignored; a file that ends at the
    // table gives a font without glyphs.
    for (std::size_t at = table; at + FntEntryBytes <= bytes.size(); at += FntEntryBytes)
        font.glyphs.push_back(runtime::GlyphEntry{bytes[at], static_cast<std::uint16_t>(get16(bytes, at + 1)),
                                       bytes[at + 3]});
    return true;
}

// The pointer leads into font.glyphs, so it holds only until that vector changes; check_fnt_layout
// subtracts from it to get the entry's index.
const runtime::GlyphEntry* find_fnt_glyph(const FntFont& font, std::uint8_t c) {
    auto it = std::find_if(font.glyphs.begin(), font.glyphs.end(),
                           [c](const runtime::GlyphEntry& g) { return g.character == c; });
    return it == font.glyphs.end() ? nullptr : &*it;
}

bool check_fnt_layout(const FntFont& font, std::string_view characters, std::string& why) {
    const std::size_t n = font.bitmap.size();
    if (n > std::numeric_limits<std::uint16_t>::max()) {
        why = "the bitmap is longer than its 16-bit length field can say";
        return false;
    }
    const std::size_t table = FntHeaderBytes + n + FntAfterBitmapBytes;
    // The largest bitmap that passes has 8436 bytes: 9 + 8436 + 771 = 9216. That leaves no room
    // for entries, which the loop below finds for each character asked for.
    if (table > FntLoadedBytes) {
        why = "the palette and height end at byte " + std::to_string(table) + ", past the loaded " +
              std::to_string(FntLoadedBytes);
        return false;
    }
    if (font.glyph_height > FntMaxGlyphHeight) {
        why = "glyph height " + std::to_string(font.glyph_height) + " is more than " +
              std::to_string(FntMaxGlyphHeight);
        return false;
    }
    for (char ch : characters) {
        // Codes from 0x80 up may be negative as char and would then match no table entry.
        const auto c = static_cast<std::uint8_t>(ch);
        const runtime::GlyphEntry* g = find_fnt_glyph(font, c);
        if (g == nullptr) {
            why = describe(c) + " has no glyph";
            return false;
        }
        // One past the entry's last byte. With the table at 7180, entry index 508 ends at 7180 +
        // 509 * 4 = 9216 and still fits; index 509 does not.
        const std::size_t entry_end = table + static_cast<std::size_t>(g - font.glyphs.data() + 1) * FntEntryBytes;
        if (entry_end > FntLoadedBytes) {
            why = "the entry of " + describe(c) + " ends at byte " + std::to_string(entry_end) +
                  ", past the loaded " + std::to_string(FntLoadedBytes);
            return false;
        }
        // A glyph without width or height covers no bytes, and height 0 would wrap around in the
        // unsigned subtraction below.
        if (font.glyph_height > 0 && g->width > 0) {
            // One past the last byte of the bottom row: offset 100, height 18 and width 12 give
            // 100 + 17 * 320 + 12 = 5552, which may equal n but not exceed it.
            const std::size_t last = g->bitmap_offset + (font.glyph_height - 1u) * FntRowBytes + g->width;
            if (last > n) {
                why = "the rectangle of " + describe(c) + " reaches byte " + std::to_string(last) +
                      " of a " + std::to_string(n) + "-byte bitmap";
                return false;
            }
        }
    }
    return true;
}

}  // namespace tools
