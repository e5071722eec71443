// Pictures of TXP screens, drawn as the text mode shows them.
#pragma once

#include <string>

#include "machine/render.h"
#include "tools/formats/txp_file.h"

namespace tools {

// 720x400: the 80x25 cells in 9x16 glyphs and the 16 text colours, in the half of the blink
// cycle where blinking characters and the cursor show. A cursor_row outside 0-24 shows none.
machine::RgbImage render_text_screen(const TextScreenImage& image, int cursor_row, int cursor_col);
// The same for a file read as the chapter reads it; an empty image (width 0) when it cannot
// be read.
machine::RgbImage render_txp(const std::string& txp_path, int cursor_row, int cursor_col);

}  // namespace tools
