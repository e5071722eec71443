// The two text pages of chapter three, drawn with the FNT font.
#include "chapter3/pages.h"

#include <array>

#include "machine/trace.h"
#include "runtime/font.h"

namespace chapter3 {

namespace {

using runtime::PageLine;

// The two blanks after the colon are part of the heading. The ` after a letter is the accent
// that the font sets over that letter.
constexpr std::array<PageLine, 2> heading_lines{{
    {"FEJEZET:  LXII", 60, 60},
    {"A POLDRE`KOS TIMBU`RA", 25, 90},
}};
constexpr std::array<PageLine, 3> closing_lines{{
    {"AND NOW", 60, 60},
    {"SOMETHING COMPLITLY", 25, 90},
    {"DIFFERENT", 40, 120},
}};

}  // namespace

void show_chapter_three_page(int page) {
    runtime::load_font();
    if (page == HeadingPage)
        runtime::draw_lines(heading_lines);
    else
        runtime::draw_lines(closing_lines);
    machine::trace("show_chapter_three_page", static_cast<long>(page));
}

}  // namespace chapter3
