// Chapter one's scene sequence, paced by the ends of the music's patterns.
#include "chapter1/script.h"

#include "chapter1/drops.h"
#include "chapter1/flashes.h"
#include "chapter1/pages.h"
#include "chapter1/sprite.h"
#include "chapter1/starfield.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/program.h"
#include "runtime/rlp.h"

namespace chapter1 {

namespace {

// The sprite sets off a few rows into the pattern rather than on its first beat.
constexpr std::uint8_t SpriteStartRow = 10;

void close_scene() {
    runtime::wait_pattern_end();
    runtime::fade_out();
    runtime::clear_screen();
}

void picture_scene(const char* name) {
    runtime::show_rlp_picture(name);
    runtime::fade_in();
    close_scene();
}

// Pages show in the font's colours as they are drawn; no fade brings them in.
void page_scene(int n) {
    show_title_page(n);
    close_scene();
}

}  // namespace

void load_scene_data() {
    drops = {};
    slide_counter = SlideCounterStart;
    star_plotted = {};
}

void run_script() {
    runtime::scene("feldex");
    runtime::clear_screen();
    // The DAC still holds the mode's default colours, so this first picture is decoded in
    // view before the fade-in starts it again from black.
    picture_scene("feldx.rlp");
    runtime::scene("presents");
    page_scene(1);
    runtime::scene("logo");
    picture_scene("logo.rlp");
    runtime::scene("title");
    page_scene(2);

    runtime::scene("sprite");
    runtime::show_rlp_picture("an1_bg.rlp");
    runtime::fade_in();
    runtime::wait_music("wait_row", [](std::uint16_t position) { return runtime::row_of(position) >= SpriteStartRow; });
    machine::trace("wait_row", static_cast<long>(SpriteStartRow));
    // Only the sheet's pixels are read: the sprite shows in the background's colours.
    runtime::load_raw_to_buffer("an1.pic");
    sprite_pass();
    close_scene();

    runtime::scene("code");
    page_scene(3);

    // The drops scene brings its own colours up at once and ends on a pattern's end itself.
    runtime::scene("drops");
    drifting_drops();
    runtime::fade_out();
    runtime::clear_screen();

    runtime::scene("design");
    page_scene(4);

    runtime::scene("stars");
    runtime::show_rlp_picture("skoda_be.rlp");
    runtime::fade_in();
    starfield();
    runtime::fade_out();
    runtime::clear_screen();

    runtime::scene("music");
    page_scene(5);

    // The last picture is faded to black and left there: the program ends on a black DAC.
    runtime::scene("flashes");
    runtime::show_rlp_picture("park.rlp");
    runtime::fade_in();
    beat_flashes();
    runtime::fade_out();
}

}  // namespace chapter1
