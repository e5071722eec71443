// The script of chapter 3: for now its opening picture, brought up and faded with the music.
#include "chapter3/script.h"

#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/rlp.h"

namespace chapter3 {

void run_script() {
    runtime::clear_screen();
    runtime::show_rlp_picture("ulve.rlp");
    runtime::fade_in();
    runtime::wait_pattern_end();
    runtime::fade_out();
}

}  // namespace chapter3
