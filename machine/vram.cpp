// Graphics memory: 4-byte units and the block moves, charged and wrapping at the window's end.
#include "machine/vram.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

void exchange_units(std::uint16_t offset, std::uint8_t* buffer, std::uint32_t count, std::uint32_t row) {
    if (row == 0) return;
    // A row moved by read_units and write_units as one piece each costs one charge each.
    const bool one_piece = row <= ChunkBytes;
    const std::uint64_t row_charge = (row + 3) / 4 * detail::costs.display_unit;
    std::vector<std::uint8_t> shown;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t n = std::min(row, count - done);
        const auto at = static_cast<std::uint16_t>(offset + done);
        // Full rows that lie whole in the window and whose two charges each reach no sync point.
        std::uint64_t rows = 0;
        if (one_piece && n == row) {
            rows = std::min<std::uint64_t>({charges_before_sync(row_charge) / 2, (count - done) / row, (WindowBytes - at) / row});
        }
        if (rows == 0) {
            // Near a sync point, or a row the window's end cuts: the moves themselves.
            shown.resize(n);
            read_units(at, shown.data(), n);
            write_units(at, buffer + done, n);
            std::copy(shown.begin(), shown.end(), buffer + done);
            done += n;
            continue;
        }
        std::uint8_t* cells = detail::window.data() + at;
        std::uint8_t* other = buffer + done;
        const std::size_t bytes = static_cast<std::size_t>(rows) * row;
        // Eight bytes at a time: the byte loop is not made wider, the compiler cannot tell
        // that the buffer does not overlap display memory.
        std::uint64_t differs = 0;
        std::size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            std::uint64_t shown;
            std::uint64_t put;
            std::memcpy(&shown, cells + i, 8);
            std::memcpy(&put, other + i, 8);
            differs |= shown ^ put;
            std::memcpy(cells + i, &put, 8);
            std::memcpy(other + i, &shown, 8);
        }
        for (; i < bytes; ++i) {
            const std::uint8_t shown = cells[i];
            differs |= static_cast<std::uint8_t>(shown ^ other[i]);
            cells[i] = other[i];
            other[i] = shown;
        }
        // The count moves when a byte did, which is all that the trace asks of it.
        if (differs != 0) mark_screen_changed();
        done += static_cast<std::uint32_t>(bytes);
        charge(2 * rows * row_charge);
    }
}

void move_units(std::uint16_t to, std::uint16_t from, std::uint32_t count, std::uint32_t row) {
    if (row == 0) return;
    const bool one_piece = row <= ChunkBytes;
    const std::uint64_t row_charge = (row + 3) / 4 * detail::costs.display_unit;
    std::vector<std::uint8_t> moved;
    std::uint32_t done = 0;
    while (done < count) {
        const std::uint32_t n = std::min(row, count - done);
        const auto source = static_cast<std::uint16_t>(from + done);
        const auto target = static_cast<std::uint16_t>(to + done);
        // One pass moves as the rows do where no row is written before it is read: a move
        // down the window, or one whose rows lie apart.
        const bool in_order = target <= source || target >= source + n;
        std::uint64_t rows = 0;
        if (one_piece && n == row && in_order) {
            const std::uint32_t room = WindowBytes - std::max(source, target);
            rows = std::min<std::uint64_t>({charges_before_sync(row_charge) / 2, (count - done) / row, room / row});
            // Rows apart by less than a pass overlap it: the pass keeps to those a move down reads first.
            if (target > source) rows = std::min<std::uint64_t>(rows, (target - source) / row);
        }
        if (rows == 0) {
            moved.resize(n);
            read_units(source, moved.data(), n);
            write_units(target, moved.data(), n);
            done += n;
            continue;
        }
        const std::size_t bytes = static_cast<std::size_t>(rows) * row;
        std::uint8_t* cells = detail::window.data();
        // As store: once a change is marked, the compare would tell nothing new.
        if (display_change_marked() || !std::equal(cells + source, cells + source + bytes, cells + target)) {
            std::memmove(cells + target, cells + source, bytes);
            mark_screen_changed();
        }
        done += static_cast<std::uint32_t>(bytes);
        charge(2 * rows * row_charge);
    }
}

void write_masked(std::uint16_t offset, const std::uint8_t* source, std::uint32_t count) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t done, std::uint32_t n) {
        std::uint8_t* cells = detail::window.data() + at;
        const std::uint8_t* from = source + done;
        std::uint64_t writes = 0;
        std::uint64_t differs = 0;
        // Eight bytes at a time without a branch: a sprite's see-through pixels come and go
        // too often for one a byte to be guessed.
        constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
        constexpr std::uint64_t Ones = 0x0101010101010101ull;
        std::uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t bytes;
            std::uint64_t old;
            std::memcpy(&bytes, from + i, 8);
            std::memcpy(&old, cells + i, 8);
            // Each byte's top bit set where the source byte is opaque (not 0), then all its bits.
            const std::uint64_t opaque = (((bytes & Low7) + Low7) | bytes) & ~Low7;
            const std::uint64_t mask = (opaque >> 7) * 0xFF;
            const std::uint64_t written = (bytes & mask) | (old & ~mask);
            differs |= written ^ old;
            writes += ((opaque >> 7) * Ones) >> 56;
            std::memcpy(cells + i, &written, 8);
        }
        for (; i < n; ++i) {
            const std::uint8_t byte = from[i] != 0 ? from[i] : cells[i];
            differs |= static_cast<std::uint8_t>(byte ^ cells[i]);
            writes += from[i] != 0;
            cells[i] = byte;
        }
        if (differs != 0) mark_screen_changed();
        // Every byte is looked at; only the opaque ones are written.
        charge((n + writes) * detail::costs.display_byte);
    });
}

}  // namespace machine
