// The beat flicker and the strip flicker, both made of whole exchanges of Screen and WorkBuffer.
#include "chapter2/flicker.h"

#include <cstdint>

#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/colour_roles.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/rlp.h"

namespace chapter2 {

namespace {

// Bit 1 of the row: set on rows 2, 3, 6, 7, ..., the beat the second picture shows on.
constexpr std::uint8_t BeatBit = 2;
// A row below this in the "A shown" state means a new pattern has begun.
constexpr std::uint8_t PatternStartRows = 4;

constexpr bool beat_on(std::uint16_t position) { return (runtime::row_of(position) & BeatBit) != 0; }
constexpr bool pattern_begun(std::uint16_t position) { return runtime::row_of(position) < PatternStartRows; }

// Only the top 120 rows are cleaned; the strip that comes next covers rows 133 and below.
constexpr std::uint32_t EraseBytes = runtime::GlowEraseRows * machine::ScreenWidth;

constexpr std::uint32_t StripRow = runtime::StripFirstRow;
constexpr std::uint32_t StripBytes = runtime::StripRows * machine::ScreenWidth;  // 21440
static_assert(runtime::StripFirstRow + runtime::StripRows == machine::ScreenHeight);
// "mad.pic" opens with 256 bytes that are read to (64, 133) and then overwritten by the strip
// itself; only a file too short for the strip leaves some of them on row 133.
constexpr std::uint32_t StripLeadBytes = runtime::StripLeadBytes;
constexpr std::uint32_t StripLeadColumn = runtime::StripLeadColumn;
constexpr int SwapFlickerExchanges = 50;
constexpr int DelaysPerExchange = 3;

}  // namespace

void swap_screen_and_buffer() {
    // A row at a time: the row's units read from the Screen, the buffer's row written in their
    // place, the old row kept in the buffer. Those are the 16000 units read and written of a
    // unit-by-unit exchange, and the Screen still changes from the top down, so an exchange
    // caught half done shows one picture above the other.
    machine::exchange_units(0, runtime::work_buffer.data(), machine::ScreenBytes, machine::ScreenWidth);
    machine::trace("swap_screen_and_buffer");
}

void run_beat_flicker() {
    runtime::clear_screen();
    // The palette is black already: this fade is a black pause before the picture.
    runtime::fade_out();
    runtime::show_rlp_picture("sinist.rlp");
    runtime::fade_in();
    // The second picture has no colours of its own: it shows in those of the first.
    runtime::load_raw_to_buffer("sinist2.pic");

    runtime::wait_music("run_beat_flicker", beat_on);
    for (;;) {
        swap_screen_and_buffer();  // the second picture on the beat
        runtime::wait_music("run_beat_flicker", [](std::uint16_t position) { return !beat_on(position); });
        swap_screen_and_buffer();  // the first one back
        // A new pattern ends the scene before the beat is looked at, so a jump onto row 2 or 3
        // ends it too.
        const std::uint16_t position = runtime::wait_music(
            "run_beat_flicker", [](std::uint16_t p) { return pattern_begun(p) || beat_on(p); });
        if (pattern_begun(position)) break;
    }
    machine::trace("run_beat_flicker");
}

void erase_high_colours() {
    for (std::uint32_t at = 0; at < EraseBytes; ++at) {
        const auto offset = static_cast<std::uint16_t>(at);
        const std::uint8_t colour = machine::peek(offset);
        if (colour >= runtime::GlowFirst && colour <= runtime::GlowLast) machine::poke(offset, runtime::GlowErasedTo);
    }
    machine::trace("erase_high_colours");
}

void show_mad_strip() {
    machine::read_units(0, runtime::work_buffer.data(), machine::ScreenBytes);
    runtime::open_asset("mad.pic");
    runtime::read_asset_to_screen(machine::screen_offset(StripLeadColumn, StripRow), StripLeadBytes);
    runtime::read_asset_to_screen(machine::screen_offset(0, StripRow), StripBytes);
    runtime::close_raw_asset(runtime::RawFile::Picture);
    machine::trace("show_mad_strip");
}

void run_swap_flicker() {
    for (int i = 0; i < SwapFlickerExchanges; ++i) {
        swap_screen_and_buffer();
        for (int d = 0; d < DelaysPerExchange; ++d) runtime::fade_step_delay();
    }
    machine::trace("run_swap_flicker");
}

}  // namespace chapter2
