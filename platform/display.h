// Display memory, colour table, video modes, text memory and the hardware cursor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/machine.h"

namespace platform {

constexpr std::uint32_t ScreenWidth = 320;
constexpr std::uint32_t ScreenHeight = 200;
constexpr std::uint32_t ScreenBytes = ScreenWidth * ScreenHeight;  // 64000
constexpr std::uint32_t WindowBytes = 65536;
constexpr std::uint32_t PaletteBytes = 768;

constexpr std::uint32_t TextColumns = 80;
constexpr std::uint32_t TextRows = 25;
constexpr std::uint32_t TextBytes = TextColumns * TextRows * 2;  // 4000

enum class VideoMode : std::uint8_t { Graphics = 0x13, Text = 0x03 };

struct Cursor {
    std::uint8_t row = 0;
    std::uint8_t column = 0;
};

namespace detail {
// The 64 KiB window at segment A000: the Screen and its never-shown tail.
inline std::array<std::uint8_t, WindowBytes> window{};
// The colour table: 256 entries of red, green, blue 6-bit levels.
inline std::array<std::uint8_t, PaletteBytes> dac{};
inline std::uint16_t dac_write_index = 0;
// Page 0 of text memory at segment B800.
inline std::array<std::uint8_t, TextBytes> text{};
inline Cursor cursor{};
inline VideoMode mode = VideoMode::Graphics;
// Set by every change a viewer could see; the back end clears it when it publishes.
inline bool display_dirty = true;
}  // namespace detail

// --- display memory (the ScreenWindow): 16-bit offsets that wrap ------------------------

inline std::uint8_t peek(std::uint16_t offset) {
    charge(detail::costs.display_byte);
    return detail::window[offset];
}

inline void poke(std::uint16_t offset, std::uint8_t value) {
    charge(detail::costs.display_byte);
    // Rewriting what is there changes nothing a viewer could see, so it publishes nothing.
    if (detail::window[offset] == value) return;
    detail::window[offset] = value;
    detail::display_dirty = true;
}

// 4-byte units, little-endian as the CPU moves them; each byte's offset wraps on its own.
std::uint32_t peek4(std::uint16_t offset);
void poke4(std::uint16_t offset, std::uint32_t value);

// Block moves between display memory and ordinary memory, byte by byte in rising order
// of offset, charged per byte.
void fill(std::uint16_t offset, std::uint32_t count, std::uint8_t value);
void write_block(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count);
void read_block(std::uint16_t offset, std::uint8_t* destination, std::uint32_t count);
// The same moves done 4 bytes at a time (count a multiple of 4), charged per unit.
void write_units(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count);
void read_units(std::uint16_t offset, std::uint8_t* destination, std::uint32_t count);
// Copies the non-zero bytes of source: a zero byte is see-through and costs no write.
void write_masked(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count);

// --- colour table ------------------------------------------------------------------

// Port 0x3C8: where the next level written goes.
void dac_select(std::uint8_t index);
// Port 0x3C9: one 6-bit level (the top two bits are dropped as the DAC does).
void dac_write(std::uint8_t level);

// --- video mode, text memory, cursor ------------------------------------------------

// The BIOS mode set: clears the display memory of the mode, loads its default colours,
// puts the cursor home.
void set_video_mode(VideoMode mode);
inline VideoMode video_mode() { return detail::mode; }

std::uint8_t text_peek(std::uint16_t offset);          // offsets past 3999 read 0
void text_poke(std::uint16_t offset, std::uint8_t value);  // and are dropped
void set_cursor(Cursor cursor);
inline Cursor cursor() { return detail::cursor; }

// --- uncharged views for presentation, capture, traces and tests -------------------

inline const std::array<std::uint8_t, WindowBytes>& window_view() { return detail::window; }
inline const std::array<std::uint8_t, PaletteBytes>& dac_view() { return detail::dac; }
inline const std::array<std::uint8_t, TextBytes>& text_view() { return detail::text; }
// Puts the display in a known state without charging time (tests, program start).
void reset_display();
std::array<std::uint8_t, WindowBytes>& window_for_tests();

// The BIOS default colours of mode 13h and of text mode.
const std::array<std::uint8_t, PaletteBytes>& default_graphics_palette();
const std::array<std::uint8_t, PaletteBytes>& default_text_palette();

}  // namespace platform
