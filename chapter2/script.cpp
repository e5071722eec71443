// Chapter two's scene sequence: the heading, the beat flicker, the slides, the strip flicker,
// the roll-in and the greetings.
#include "chapter2/script.h"

#include "chapter2/flicker.h"
#include "chapter2/greetings.h"
#include "chapter2/pages.h"
#include "chapter2/slides.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/program.h"
#include "runtime/rlp.h"

namespace chapter2 {

namespace {

// The heading stays until a little past the middle of the first pattern.
constexpr std::uint8_t HeadingEndRow = 33;

}  // namespace

std::uint16_t wait_row_33() {
    const std::uint16_t position =
        runtime::wait_music("wait_row_33", [](std::uint16_t p) { return runtime::row_of(p) >= HeadingEndRow; });
    machine::trace("wait_row_33");
    return position;
}

void run_script() {
    runtime::scene("larch");
    // The heading shows in the font's colours as it is drawn, with no fade.
    show_chapter_two_page();
    wait_row_33();
    runtime::fade_out();

    runtime::scene("flicker");
    run_beat_flicker();

    // From here to the last fade the DAC keeps the colours of "sinist.rlp": every picture
    // that follows is drawn in them.
    runtime::scene("slide");
    runtime::load_raw_to_buffer("kez.pic");
    run_overlay_slide();
    // Only the packed data of "sinmad.rlp" matters to the window slide; its palette stays in
    // target_palette and reaches the DAC only as the starting point of the last fade.
    runtime::scene("window");
    runtime::show_rlp_picture("sinmad.rlp");
    slide_window_down();
    runtime::scene("strip");
    erase_high_colours();
    show_mad_strip();
    run_swap_flicker();
    runtime::scene("roll");
    roll_in_picture();

    runtime::wait_pattern_end();
    runtime::fade_out();
    runtime::clear_screen();
    // The program ends on the last lines of the greetings, in the font's colours.
    runtime::scene("greetings");
    run_greetings();
}

}  // namespace chapter2
