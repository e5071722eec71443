// Display memory, the colour table, text memory, video modes and the cursor.
#include "platform/display.h"

#include <algorithm>

namespace platform {

namespace {

// Holds the default colour tables and the operations that read and change graphics memory, the
// colour table, text memory, the mode and the cursor. Block moves on the 64 KiB window pass
// through a helper that cuts them into pieces, and each piece is charged to the virtual clock as
// it is done. Writers set a shared dirty flag, and the memory writes and colour writes set it just
// when a stored value really changes. Charges are made even if nothing changed, so the time taken
// does not depend on what the display held.
constexpr std::uint8_t Rgb6Max = 63;

// Builds the table as three bytes per colour, red, green, blue, each level in 0..63. The entries
// fill in order: 0..15 text colours, 16..31 greys, 32..247 the hue rings.
std::array<std::uint8_t, PaletteBytes> make_graphics_palette() {
    std::array<std::uint8_t, PaletteBytes> p{};
    auto set = [&](int i, int r, int g, int b) {
        p[i * 3] = static_cast<std::uint8_t>(r);
        p[i * 3 + 1] = static_cast<std::uint8_t>(g);
        p[i * 3 + 2] = static_cast<std::uint8_t>(b);
    };
    // The sixteen colours of the text attributes.
    constexpr int ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i) set(i, ega[i][0], ega[i][1], ega[i][2]);
    // A grey ramp.
    constexpr int grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) set(16 + i, grey[i], grey[i], grey[i]);
    // Nine rings of 24 hues: three brightnesses, each at three saturations.
    constexpr int levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                  {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                  {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    // Hue ring as (r, g, b) level numbers, from blue through magenta, red, yellow, green, cyan.
    constexpr int ring[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                 {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                 {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                 {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
    // Each ring entry picks one of its block's five levels for each channel. Block 1, hue 1 is
    // entry 32 + 24 + 1 = 57: ring {1, 0, 4} picks levels 39, 31 and 63, a pale blue.
    for (int block = 0; block < 9; ++block)
        for (int h = 0; h < 24; ++h)
            set(32 + block * 24 + h, levels[block][ring[h][0]], levels[block][ring[h][1]],
                levels[block][ring[h][2]]);
    return p;  // 248..255 stay black
}

// Keeps the sixteen text colours of the graphics table and blacks out entries 16 and up.
std::array<std::uint8_t, PaletteBytes> make_text_palette() {
    auto p = make_graphics_palette();
    std::fill(p.begin() + 16 * 3, p.end(), 0);
    return p;
}

}  // namespace

// Built once, on the first call; a mode set copies it into the live table, so later colour writes
// leave the default as it was.
const std::array<std::uint8_t, PaletteBytes>& default_graphics_palette() {
    static const auto palette = make_graphics_palette();
    return palette;
}

const std::array<std::uint8_t, PaletteBytes>& default_text_palette() {
    static const auto palette = make_text_palette();
    return palette;
}

std::uint32_t peek4(std::uint16_t offset) {
    charge(detail::costs.display_unit);
    std::uint32_t v = 0;
    // The cast wraps each byte's offset separately: a read at 0xFFFE takes bytes 0xFFFE, 0xFFFF, 0
    // and 1, the first being the lowest in the result.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(detail::window[static_cast<std::uint16_t>(offset + i)]) << (8 * i);
    return v;
}

void poke4(std::uint16_t offset, std::uint32_t value) {
    // Charged before the bytes are stored, so a sync point reached by this charge sees the display
    // without the new value.
    charge(detail::costs.display_unit);
    for (int i = 0; i < 4; ++i) {
        auto& cell = detail::window[static_cast<std::uint16_t>(offset + i)];
        auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (cell != byte) detail::display_dirty = true;
        cell = byte;
    }
}

namespace {

// Moves in pieces that end at the window's end, so each piece is a plain copy; the clock is
// charged per piece of at most a sync interval's worth, keeping sync points close to true.
constexpr std::uint32_t ChunkBytes = 1024;

// Calls op(at, done, n) with the window position, the bytes already handled (the index into the
// caller's buffer) and the piece's length. With offset 65000 and count 2000 the pieces are 536
// bytes at 65000, 1024 at 0 and 440 at 1024. A count of 0 makes no call.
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

// Marks the display changed only when the bytes about to be written differ from what is there.
void store(std::uint32_t at, const std::uint8_t* bytes, std::uint32_t n) {
    // The range must not run past the window's end, which the cutting in for_each_piece ensures.
    if (std::equal(bytes, bytes + n, detail::window.begin() + at)) return;
    std::copy_n(bytes, n, detail::window.begin() + at);
    detail::display_dirty = true;
}

}  // namespace

void fill(std::uint16_t offset, std::uint32_t count, std::uint8_t value) {
    for_each_piece(offset, count, [&](std::uint32_t at, std::uint32_t, std::uint32_t n) {
        auto first = detail::window.begin() + at;
        if (std::any_of(first, first + n, [value](std::uint8_t v) { return v != value; })) {
            std::fill_n(first, n, value);
            detail::display_dirty = true;
        }
        // Charged after the piece is written, so a sync point reached here already sees it.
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
        // Units are rounded up for each piece: 4 bytes at offset 65534 split into 2 and 2 and cost
        // two units.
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
                if (detail::window[at + i] != source[done + i]) detail::display_dirty = true;
                detail::window[at + i] = source[done + i];
                ++writes;
            }
        }
        // Every byte is looked at; only the opaque ones are written.
        charge((n + writes) * detail::costs.display_byte);
    });
}

void dac_select(std::uint8_t index) {
    charge(detail::costs.dac_write);
    // Points at the entry's red byte; the next three dac_write calls set red, green and blue.
    detail::dac_write_index = static_cast<std::uint16_t>(index * 3);
}

void dac_write(std::uint8_t level) {
    charge(detail::costs.dac_write);
    auto& entry = detail::dac[detail::dac_write_index];
    // Just the low six bits are kept, so a level of 70 is stored as 6.
    auto masked = static_cast<std::uint8_t>(level & Rgb6Max);
    if (entry != masked) detail::display_dirty = true;
    entry = masked;
    // Moves on by one byte, so a run of writes fills successive entries without a new select, and
    // goes back to entry 0 after the last.
    detail::dac_write_index = static_cast<std::uint16_t>((detail::dac_write_index + 1) % PaletteBytes);
}

// Clears the memory of the mode being entered and leaves the other mode's memory as it was.
// Setting the current mode again also clears it and reloads its colours.
void set_video_mode(VideoMode mode) {
    charge(detail::costs.mode_set);
    detail::mode = mode;
    if (mode == VideoMode::Graphics) {
        detail::window.fill(0);
        detail::dac = default_graphics_palette();
    } else {
        // Each cell is a character byte followed by its attribute byte, hence the step of two.
        for (std::uint32_t i = 0; i < TextBytes; i += 2) {
            detail::text[i] = ' ';
            detail::text[i + 1] = 0x07;
        }
        detail::dac = default_text_palette();
    }
    detail::dac_write_index = 0;
    detail::cursor = Cursor{};
    detail::display_dirty = true;
}

std::uint8_t text_peek(std::uint16_t offset) {
    charge(detail::costs.text_byte);
    // Offsets past text memory read as 0 instead of wrapping as the graphics window does; the
    // access is charged all the same.
    return offset < TextBytes ? detail::text[offset] : 0;
}

void text_poke(std::uint16_t offset, std::uint8_t value) {
    charge(detail::costs.text_byte);
    // A write past the end is dropped, though already charged.
    if (offset >= TextBytes || detail::text[offset] == value) return;
    detail::text[offset] = value;
    detail::display_dirty = true;
}

void set_cursor(Cursor cursor) {
    // Positions beyond the last row or column are held at the edge. Moving the cursor costs no
    // virtual time.
    detail::cursor.row = std::min<std::uint8_t>(cursor.row, TextRows - 1);
    detail::cursor.column = std::min<std::uint8_t>(cursor.column, TextColumns - 1);
    detail::display_dirty = true;
}

// Unlike a mode set, this clears both memories, leaves all colours black and fills text memory
// with zero bytes, not spaces.
void reset_display() {
    detail::window.fill(0);
    detail::dac.fill(0);
    detail::dac_write_index = 0;
    detail::text.fill(0);
    detail::cursor = Cursor{};
    detail::mode = VideoMode::Graphics;
    detail::display_dirty = true;
}

// Writes through this reference neither charge the clock nor set the dirty flag.
std::array<std::uint8_t, WindowBytes>& window_for_tests() { return detail::window; }

}  // namespace platform
