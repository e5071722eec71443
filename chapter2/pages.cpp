// The heading page of chapter two, drawn with the FNT font.
#include "chapter2/pages.h"

#include "machine/trace.h"
#include "runtime/font.h"

namespace chapter2 {

void show_chapter_two_page() {
    runtime::load_font();
    runtime::draw_text("FEJEZET: LXII B", runtime::pen_at(55, 60));
    runtime::draw_text("THE LARCH", runtime::pen_at(85, 90));
    machine::trace("show_chapter_two_page");
}

}  // namespace chapter2
