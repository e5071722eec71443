// Graphics memory: the mode 13h Screen inside the 64 KiB window at segment A000.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/video_mode.h"

namespace machine {

constexpr std::uint32_t ScreenWidth = 320;  // bytes of a row: one byte a pixel, nothing between rows
constexpr std::uint32_t ScreenHeight = 200;
constexpr std::uint32_t ScreenBytes = ScreenWidth * ScreenHeight;  // 64000
constexpr std::uint32_t WindowBytes = 65536;

// Screen offset of pixel (x, y).
constexpr std::uint16_t screen_offset(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint16_t>(y * ScreenWidth + x);
}

namespace detail {
// The 64 KiB window at segment A000: the Screen and its never-shown tail.
inline std::array<std::uint8_t, WindowBytes> window{};
}  // namespace detail

// --- the ScreenWindow: 16-bit offsets that wrap ---------------------------------------

inline std::uint8_t peek(std::uint16_t offset) {
    charge(detail::costs.display_byte);
    return detail::window[offset];
}

inline void poke(std::uint16_t offset, std::uint8_t value) {
    charge(detail::costs.display_byte);
    // Rewriting what is there changes nothing a viewer could see, so it publishes nothing.
    if (detail::window[offset] == value) return;
    detail::window[offset] = value;
    mark_screen_changed();
}

// A run of pokes at offset, offset + 1, ... (each offset wrapping): where poked(i) holds,
// source[i] is written to offset + i, charged as poke charges it. It comes out as the loop of
// poke() calls, with the same sync points seeing the same display; the pokes between two sync
// points are made as one pass over the run that only adds up their cost, charged when the run
// ends or the next poke reaches a sync point.
template <typename Poked>
void poke_run(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count, Poked poked) {
    const std::uint64_t cost = detail::costs.display_byte;
    std::uint64_t room = charges_before_sync(cost);
    std::uint64_t owed = 0;
    bool changed = false;
    std::uint32_t i = 0;
    while (i < count) {
        const auto at = static_cast<std::uint16_t>(offset + i);
        if (room == 0) {
            // The next poke reaches the sync point, which sees the display as the loop leaves it.
            if (poked(i)) {
                if (changed) mark_screen_changed();
                changed = false;
                charge(owed * cost);
                owed = 0;
                poke(at, source[i]);
                room = charges_before_sync(cost);
            }
            ++i;
            continue;
        }
        // No more pokes than bytes: a piece no longer than the room left reaches no sync point.
        const auto piece = static_cast<std::uint32_t>(std::min<std::uint64_t>({count - i, room, WindowBytes - at}));
        std::uint8_t* cells = detail::window.data() + at;
        const std::uint8_t* bytes = source + i;
        // Without a branch, so that the compiler can make it a few bytes at a time.
        std::uint32_t pokes = 0;
        std::uint8_t differs = 0;
        for (std::size_t k = 0; k < piece; ++k) {
            const auto p = static_cast<std::uint8_t>(poked(std::size_t{i} + k));
            const std::uint8_t old = cells[k];
            const std::uint8_t byte = p ? bytes[k] : old;
            differs |= static_cast<std::uint8_t>(byte ^ old);
            cells[k] = byte;
            pokes += p;
        }
        changed = changed || differs != 0;
        room -= pokes;
        owed += pokes;
        i += piece;
    }
    if (changed) mark_screen_changed();
    charge(owed * cost);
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
// Exchanges count bytes of display memory from offset with those of buffer, a row of `row`
// bytes at a time: the row's units read from display memory, the buffer's row written in
// their place, the row read kept in the buffer. The display, the time and the sync points are
// those of read_units and write_units called a row at a time; the rows between two sync
// points are exchanged in one pass and charged once.
void exchange_units(std::uint16_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t row);
// Moves count bytes of display memory from `from` to `to`, a row of `row` bytes at a time in
// rising order, each row read (read_units) and then written (write_units): the display, the
// time and the sync points of those calls, the rows between two sync points moved in one pass.
void move_units(std::uint16_t to, std::uint16_t from, std::uint32_t count, std::uint32_t row);
// Copies the non-zero bytes of source: a zero byte is see-through and costs no write.
void write_masked(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count);

// Uncharged, for presentation, capture, traces and tests.
inline const std::array<std::uint8_t, WindowBytes>& window_view() { return detail::window; }

}  // namespace machine
