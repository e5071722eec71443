// Chapter three's scene sequence: heading, talking portrait, DOS screens, closing words.
#include "chapter3/script.h"

#include "chapter3/dos_screens.h"
#include "chapter3/mouth.h"
#include "chapter3/pages.h"
#include "machine/display.h"
#include "machine/trace.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/program.h"
#include "runtime/rlp.h"

namespace chapter3 {

void wait_next_pattern() {
    runtime::wait_music("wait_next_pattern", [](std::uint16_t position) { return runtime::row_of(position) <= runtime::LastRowOfPattern; });
    machine::trace("wait_next_pattern");
}

void wait_song_position() {
    constexpr std::uint16_t target = ClosingSongPosition << 8;
    runtime::wait_music("wait_song_position", [last = std::uint16_t{0}](std::uint16_t position) mutable {
        // Only the high byte counts: position 4 at row 63 still waits.
        const bool reached = position >= target;
        const bool went_back = position < last;
        last = position;
        return reached || went_back;
    });
    machine::trace("wait_song_position", static_cast<long>(ClosingSongPosition));
}

void run_script() {
    runtime::scene("timbura");
    runtime::clear_screen();
    show_chapter_three_page(HeadingPage);

    runtime::wait_pattern_end();
    runtime::fade_out();
    // fade_out has left target_palette black, so this fade has nothing to rise to: one
    // fade's length of black between the page and the portrait.
    runtime::fade_in();
    runtime::clear_screen();

    runtime::scene("portrait");
    runtime::show_rlp_picture("ulve.rlp");
    runtime::fade_in();
    run_mouth_animation();
    runtime::fade_out();
    runtime::wait_pattern_end();

    runtime::scene("boot");
    show_boot_screen();
    // The boot screen stands from row 61 of one pattern to row 61 of the next.
    wait_next_pattern();
    runtime::wait_pattern_end();
    runtime::scene("commands");
    type_dos_commands();
    runtime::wait_pattern_end();
    runtime::scene("infonc");
    // Over the mem screen in place: no mode set, so nothing clears first.
    show_txp_screen("infonc.txp", 23, 4);
    wait_next_pattern();
    runtime::wait_pattern_end();

    runtime::scene("closing");
    runtime::set_mode(machine::VideoMode::Graphics);
    runtime::clear_screen();
    // The Screen stays black until the song reaches its closing position.
    wait_song_position();
    show_chapter_three_page(ClosingPage);
    runtime::wait_pattern_end();
    runtime::fade_out();
}

}  // namespace chapter3
