// Graphics memory: 4-byte units and the block moves, charged and wrapping at the window's end.
#include "machine/vram.h"

#include <algorithm>

#include "machine/display_change.h"

namespace machine {

std::uint32_t peek4(std::uint16_t offset) {
    charge(detail::costs.display_unit);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(detail::window[static_cast<std::uint16_t>(offset + i)]) << (8 * i);
    return v;
}

void poke4(std::uint16_t offset, std::uint32_t value) {
    charge(detail::costs.display_unit);
    for (int i = 0; i < 4; ++i) {
        auto& cell = detail::window[static_cast<std::uint16_t>(offset + i)];
        auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (cell != byte) mark_screen_changed();
        cell = byte;
    }
}

namespace {

// Moves in pieces that end at the window's end, so each piece is a plain copy; the clock is
// charged per piece of at most a sync interval's worth, keeping sync points close to true.
constexpr std::uint32_t ChunkBytes = 1024;

template <typename Op>
void for_each_piece(std::uint16_t offset, std::uint32_t count, Op op) {
    std::uint32_t done = 0;
    while (done < count) {
        std::uint32_t at = static_cast<std::uint16_t>(offset + done);
        std::uint32_t n = std::min({count - done, WindowBytes - at, ChunkBytes});
        op(at, done, n);
        done += n;
    }
}

// Marks the display changed only when the bytes about to be written differ from what is there;
// once it is marked already, the compare would tell nothing new.
void store(std::uint32_t at, const std::uint8_t* bytes, std::uint32_t n) {
    if (!display_change_marked() && std::equal(bytes, bytes + n, detail::window.begin() + at)) return;
    std::copy_n(bytes, n, detail::window.begin() + at);
    mark_screen_changed();
}

}  // namespace

void fill(std::uint16_t offset, std::uint32_t count, std::uint8_t value) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t, std::uint32_t n) {
        auto first = detail::window.begin() + at;
        if (display_change_marked() || std::any_of(first, first + n, [value](std::uint8_t v) { return v != value; })) {
            std::fill_n(first, n, value);
            mark_screen_changed();
        }
        charge(n * detail::costs.display_byte);
    });
}

void write_block(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        store(at, source + done, n);
        charge(n * detail::costs.display_byte);
    });
}

void read_block(std::uint16_t offset, std::uint8_t* destination, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        std::copy_n(detail::window.begin() + at, n, destination + done);
        charge(n * detail::costs.display_byte);
    });
}

void write_units(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        store(at, source + done, n);
        charge((n + 3) / 4 * detail::costs.display_unit);
    });
}

void read_units(std::uint16_t offset, std::uint8_t* destination, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        std::copy_n(detail::window.begin() + at, n, destination + done);
        charge((n + 3) / 4 * detail::costs.display_unit);
    });
}

void write_masked(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        std::uint32_t writes = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (source[done + i] != 0) {
                if (detail::window[at + i] != source[done + i]) mark_screen_changed();
                detail::window[at + i] = source[done + i];
                ++writes;
            }
        }
        // Every byte is looked at; only the opaque ones are written.
        charge((n + writes) * detail::costs.display_byte);
    });
}

}  // namespace machine
