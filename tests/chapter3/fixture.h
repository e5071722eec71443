// Chapter three's scene tests: a clean machine, a data folder of its own, a music that plays
// through its rows at a steady pace.
#pragma once

#include <cstdint>

#include "machine/kit.h"
#include "tests/runtime/fixture.h"

namespace chapter3_test {

// A row of the period's usual tempo: six ticks at 125 BPM.
constexpr std::uint64_t RowPs = 120 * machine::PicosPerMilli;

class SceneTest : public runtime_test::DataFolderTest {
protected:
    // From now on the song plays row after row from this position (song position in the high
    // byte), 64 rows a pattern.
    void play_from(std::uint16_t position) {
        const std::uint64_t start = machine::now_ps();
        const unsigned first = (position >> 8) * 64u + (position & 0xFF);
        script_music([start, first](std::uint64_t now) -> std::uint16_t {
            const unsigned row = first + static_cast<unsigned>((now - start) / RowPs);
            return static_cast<std::uint16_t>((row / 64) << 8 | row % 64);
        });
    }
    static std::uint16_t position_now() { return machine::kit_position_uncharged(); }
    static std::uint8_t row_now() { return static_cast<std::uint8_t>(position_now() & 0xFF); }
};

}  // namespace chapter3_test
