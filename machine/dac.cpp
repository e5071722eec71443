// The colour table: its two ports and the BIOS default colours.
#include "machine/dac.h"

#include <algorithm>
#include <cstring>

#include "machine/display_change.h"
#include "machine/video_mode.h"

namespace machine {

namespace {

// Keeps the colour table as 768 bytes walked by one running index: dac_select points it at an
// entry's red level, and dac_write and dac_write_run store levels there and move it on. Both
// writers keep six bits of each level and mark a change only when a stored byte differs. The
// default palettes are built on first use, the text one from the graphics one, and handed out by
// reference.
std::array<std::uint8_t, PaletteBytes> make_graphics_palette() {
    std::array<std::uint8_t, PaletteBytes> p{};
    auto set = [&](int i, int r, int g, int b) {
        p[i * 3] = static_cast<std::uint8_t>(r);
        p[i * 3 + 1] = static_cast<std::uint8_t>(g);
        p[i * 3 + 2] = static_cast<std::uint8_t>(b);
    };
    for (std::uint32_t i = 0; i < TextColourCount; ++i)
        set(static_cast<int>(i), TextColourLevels[i][0], TextColourLevels[i][1], TextColourLevels[i][2]);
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
    // Each ring number picks one of the block's five levels: entry 33 (block 0, hue 1) has ring
    // {1, 0, 4} and becomes 16, 0, 63. The last one set is 32 + 8 * 24 + 23 = 247.
    for (int block = 0; block < 9; ++block)
        for (int h = 0; h < 24; ++h)
            set(32 + block * 24 + h, levels[block][ring[h][0]], levels[block][ring[h][1]],
                levels[block][ring[h][2]]);
    return p;  // 248..255 stay black
}

std::array<std::uint8_t, PaletteBytes> make_text_palette() {
    auto p = make_graphics_palette();
    // Only the first sixteen entries, 48 bytes, survive; the grey ramp and the hues turn black.
    std::fill(p.begin() + 16 * 3, p.end(), 0);
    return p;
}

}  // namespace

const std::array<std::uint8_t, PaletteBytes>& default_graphics_palette() {
    static const auto palette = make_graphics_palette();
    return palette;
}

const std::array<std::uint8_t, PaletteBytes>& default_text_palette() {
    static const auto palette = make_text_palette();
    return palette;
}

void dac_select(std::uint8_t index) {
    charge(detail::costs.dac_write);
    // At most 255 * 3 = 765, so the index stays inside the table but needs more than eight bits.
    detail::dac_write_index = static_cast<std::uint16_t>(index * 3);
}

void dac_write(std::uint8_t level) {
    // Charged before the store, so a sync point reached by this charge still sees the old level.
    charge(detail::costs.dac_write);
    auto& entry = detail::dac[detail::dac_write_index];
    auto masked = static_cast<std::uint8_t>(level & Rgb6Max);
    if (entry != masked) mark_dac_changed();
    entry = masked;
    detail::dac_write_index = static_cast<std::uint16_t>((detail::dac_write_index + 1) % PaletteBytes);
}

void dac_write_run(const std::uint8_t* levels, std::uint32_t count) {
    const std::uint64_t cost = detail::costs.dac_write;
    std::uint32_t i = 0;
    while (i < count) {
        const std::uint64_t room = charges_before_sync(cost);
        if (room == 0) {
            // This one reaches the sync point.
            dac_write(levels[i++]);
            continue;
        }
        // The next n writes end short of the sync point, so storing them all before charging shows
        // no sync point a different table.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - i, room));
        std::uint32_t at = detail::dac_write_index;
        std::uint8_t differs = 0;
        // In spans up to the table's end, where the index wraps, each eight levels at a time.
        for (std::uint32_t k = 0; k < n;) {
            // With the index at 760 and 20 levels to write, the first span is 8 and the second is
            // 12 from byte 0: one word, then four single bytes.
            const std::uint32_t span = std::min<std::uint32_t>(n - k, PaletteBytes - at);
            std::uint8_t* cells = detail::dac.data() + at;
            const std::uint8_t* from = levels + i + k;
            // The mask 63 repeated in all eight bytes, so each level is cut on its own and byte
            // order does not matter.
            constexpr std::uint64_t Masks = 0x0101010101010101ull * Rgb6Max;
            std::uint64_t words_differ = 0;
            std::uint32_t j = 0;
            for (; j + 8 <= span; j += 8) {
                std::uint64_t word;
                std::uint64_t old;
                std::memcpy(&word, from + j, 8);
                std::memcpy(&old, cells + j, 8);
                word &= Masks;
                words_differ |= word ^ old;
                std::memcpy(cells + j, &word, 8);
            }
            // Reduced to 0 or 1 first, since narrowing the word itself would lose differences
            // outside its low byte.
            differs |= static_cast<std::uint8_t>(words_differ != 0);
            for (; j < span; ++j) {
                const auto masked = static_cast<std::uint8_t>(from[j] & Rgb6Max);
                differs |= static_cast<std::uint8_t>(cells[j] ^ masked);
                cells[j] = masked;
            }
            k += span;
            at = at + span == PaletteBytes ? 0 : at + span;
        }
        detail::dac_write_index = static_cast<std::uint16_t>(at);
        // One mark serves the whole batch, where dac_write would count each differing level; the
        // count moves in both cases.
        if (differs != 0) mark_dac_changed();
        charge(n * cost);
        i += n;
    }
}

}  // namespace machine
