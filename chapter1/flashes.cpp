// The beat flashes: the marks follow bit 2 of the music's row.
#include "chapter1/flashes.h"

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/music.h"

namespace chapter1 {

namespace {

constexpr std::uint8_t FourRowBit = 4;
}  // namespace

void draw_marks(const MarkPattern& pattern) {
    for (std::uint16_t at : mark_positions)
        for (std::size_t r = 0; r < MarkSide; ++r)
            machine::write_block(static_cast<std::uint16_t>(at + r * machine::ScreenWidth), pattern.data() + r * MarkSide,
                                  MarkSide);
}

void beat_flashes() {
    // The scene ends with its pattern: a run that waits too long names it. Between two rows
    // the marks are drawn again as they stand, which the loop need not do for each poll.
    runtime::poll_music(
        "beat_flashes", [](std::uint16_t position) { return runtime::row_of(position) > runtime::LastRowOfPattern; },
        [](std::uint16_t position) {
            draw_marks((runtime::row_of(position) & FourRowBit) != 0 ? mark_pattern_1 : mark_pattern_2);
        });
    machine::trace("beat_flashes");
}

}  // namespace chapter1
