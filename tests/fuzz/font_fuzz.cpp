// The font: the loader on the input as intro.fnt, then every character drawn at both edges.
#include <cstddef>
#include <cstdint>

#include "machine/display.h"
#include "runtime/font.h"
#include "runtime/palette.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    machine::reset_display();
    runtime::reset_palettes_and_buffer();
    fuzz::put_file("intro.fnt", data, size);
    runtime::load_font();
    char all[256];
    for (int c = 1; c < 256; ++c) all[c - 1] = static_cast<char>(c);
    all[255] = '\0';
    for (std::uint16_t pen : {runtime::pen_at(0, 0), runtime::pen_at(20, 180), runtime::pen_at(319, 199)})
        runtime::draw_text(all, pen);
    return 0;
}
