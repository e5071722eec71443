// The five text pages of chapter one, drawn with the FNT font.
#include "chapter1/pages.h"

#include <array>
#include <cstdint>
#include <span>

#include "machine/trace.h"
#include "runtime/font.h"

namespace chapter1 {

namespace {

using runtime::PageLine;

// The ` after a letter is the accent that the font sets over that letter.
constexpr std::array<PageLine, 3> title_lines{{
    {"AZ", 130, 60},
    {"ZINKORA FELDEX", 40, 90},
    {"BEMUTATTYA", 70, 120},
}};
constexpr std::array<PageLine, 2> subtitle_lines{{
    {"AVAGY", 120, 60},
    {"A VU`RMA OKTEL`", 65, 90},
}};
constexpr std::array<PageLine, 2> code_credit_lines{{
    {"CODE BY:", 105, 80},
    {"VOREL", 119, 105},
}};
constexpr std::array<PageLine, 2> design_credit_lines{{
    {"ADDITIONAL DESIGN BY:", 20, 80},
    {"TORVANE", 110, 105},
}};
constexpr std::array<PageLine, 2> player_credit_lines{{
    {"MUZA`K PLE`JER BY:", 50, 80},
    {"ABBOT KRAMP", 90, 105},
}};

constexpr std::array<std::span<const PageLine>, LastTitlePage> pages{{
    title_lines,
    subtitle_lines,
    code_credit_lines,
    design_credit_lines,
    player_credit_lines,
}};

}  // namespace

void show_title_page(int n) {
    runtime::load_font();
    if (n >= FirstTitlePage && n <= LastTitlePage) runtime::draw_lines(pages[static_cast<std::size_t>(n - FirstTitlePage)]);
    machine::trace("show_title_page", static_cast<long>(n));
}

}  // namespace chapter1
