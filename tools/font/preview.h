// Pictures of an FNT font: its glyph sheet, and texts drawn by the demo's own renderer.
#pragma once

#include <string>
#include <vector>

#include "machine/render.h"

namespace tools {

// A text at the Screen position of its first glyph's top-left pixel.
struct SampleLine {
    std::string text;
    int x = 0;
    int y = 0;
};

struct SamplePage {
    std::string name;
    std::vector<SampleLine> lines;
};

// The pages of text the chapters draw (the greetings as the scroller leaves their fixed
// lines), by chapter 1, 2 or 3.
const std::vector<SamplePage>& chapter_pages(int chapter);

// A 320x200 Screen after load_font and draw_text of each line, in order, on a cleared Screen,
// in the font's colours. It runs the demo's renderer on the machine's display, which it
// resets first and leaves as drawn. An empty image (width 0) when the font cannot be read.
machine::RgbImage render_font_sample(const std::string& fnt_path, const std::vector<SampleLine>& lines);
// One such Screen per page, top to bottom, with a grey line between them.
machine::RgbImage render_font_pages(const std::string& fnt_path, const std::vector<SamplePage>& pages);
// The glyph bitmap through the font's palette, magnified by scale, each glyph's rectangle
// framed and its character written under the bitmap, the palette's 256 colours below.
// An empty image when the file is not an FNT font.
machine::RgbImage render_font_sheet(const std::string& fnt_path, int scale);

// Each pixel as a block of sx by sy.
machine::RgbImage magnify(const machine::RgbImage& image, int sx, int sy);
bool save_png(const std::string& path, const machine::RgbImage& image);

}  // namespace tools
