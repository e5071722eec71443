// demotool sheet: every picture, the font and the text screens of a data set on one PNG.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "machine/render.h"
#include "tools/art/preview.h"
#include "tools/demotool/commands.h"
#include "tools/font/preview.h"
#include "tools/screens/preview.h"

namespace tools {

namespace {

// Draws a data set's pictures, font samples and text screens as labelled tiles on one sheet and
// saves it as a PNG. make_sheet collects the tiles in two groups, 320-pixel cells for pictures and
// font pages and wider cells for the glyph table and text screens. lay_out then runs twice over
// each group, first without a sheet to find the height and then to draw. A picture, page or screen
// that cannot be drawn is reported and left out, and the exit code becomes 1, but the sheet is
// still written.
constexpr int Gap = 8;
constexpr int LabelHeight = 12;
constexpr std::uint32_t Background = 0x202020;
constexpr std::uint32_t LabelColour = 0xC0C0C0;
constexpr int PictureColumns = 4;

struct Tile {
    std::string label;
    machine::RgbImage image;
};

// Pictures as the chapters show them: PIC files without a palette in their scene's colours.
struct PictureEntry {
    const char* file;
    // Empty when the picture is shown in its own palette.
    const char* palette_from;
};
constexpr PictureEntry Pictures[] = {
    {"feldx.rlp", ""},         {"logo.rlp", ""},          {"an1_bg.rlp", ""},
    {"an1.pic", "an1_bg.rlp"}, {"skoda1.pic", ""},        {"skoda_be.rlp", ""},
    {"park.rlp", ""},          {"sinist.rlp", ""},        {"sinist2.pic", "sinist.rlp"},
    {"kez.pic", "sinist.rlp"}, {"sinmad.rlp", "sinist.rlp"}, {"mad.pic", "sinist.rlp"},
    {"lab.pic", "sinist.rlp"}, {"ulve.rlp", ""},          {"mouth.pic", "ulve.rlp"},
};

struct ScreenEntry {
    const char* file;
    int cursor_row;
};
constexpr ScreenEntry Screens[] = {{"boot.txp", 15}, {"mem.txp", 16}, {"infonc.txp", 23}};

// Clips at the right and bottom edges only, so x0 and y0 must not be negative.
void blit(machine::RgbImage& sheet, const machine::RgbImage& image, int x0, int y0) {
    for (int y = 0; y < image.height && y0 + y < sheet.height; ++y)
        for (int x = 0; x < image.width && x0 + x < sheet.width; ++x)
            sheet.pixels[static_cast<std::size_t>(y0 + y) * sheet.width + x0 + x] =
                image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

void label(machine::RgbImage& sheet, const std::string& text, int x0, int y0) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t* glyph = machine::teletype_glyph(static_cast<std::uint8_t>(text[i]));
        // Bit 7 of a glyph row is its leftmost pixel. Text is clipped by the sheet and not by its
        // cell; 40 characters fill a 320-pixel cell.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                if ((glyph[y] >> (7 - x)) & 1) {
                    int px = x0 + static_cast<int>(i) * 8 + x;
                    int py = y0 + y;
                    if (px < sheet.width && py < sheet.height)
                        sheet.pixels[static_cast<std::size_t>(py) * sheet.width + px] = LabelColour;
                }
    }
}

// Lays tiles out in rows of the given number, each row as tall as its tallest tile.
int lay_out(machine::RgbImage* sheet, const std::vector<Tile>& tiles, int columns, int cell_width, int y) {
    // With a null sheet nothing is drawn, but the same steps return the same y, which is why a
    // sheet sized by the measuring run fits the drawing run.
    for (std::size_t first = 0; first < tiles.size(); first += columns) {
        int row_height = 0;
        for (std::size_t i = first; i < std::min(tiles.size(), first + columns); ++i) {
            int x = Gap + static_cast<int>(i - first) * (cell_width + Gap);
            if (sheet) {
                label(*sheet, tiles[i].label, x, y + 2);
                blit(*sheet, tiles[i].image, x, y + LabelHeight);
            }
            row_height = std::max(row_height, tiles[i].image.height);
        }
        // A row of 200-line pictures that starts at y 8 puts the next one at 8 + 12 + 200 + 8 =
        // 228.
        y += LabelHeight + row_height + Gap;
    }
    return y;
}

int make_sheet(const std::string& data, const std::string& out) {
    std::vector<Tile> pictures;
    bool complete = true;
    for (const auto& p : Pictures) {
        // An empty palette_from must stay an empty path, since that is what tells preview_picture
        // to use the picture's own palette; with the folder put in front it would be opened as a
        // file.
        std::string palette = *p.palette_from ? data + "/" + p.palette_from : std::string();
        machine::RgbImage image;
        std::string why;
        if (!preview_picture(data + "/" + p.file, palette, image, why)) {
            std::cerr << "sheet: " << why << "\n";
            complete = false;
            continue;
        }
        pictures.push_back({p.file, image});
    }
    const std::string font = data + "/intro.fnt";
    for (int chapter = 1; chapter <= 3; ++chapter)
        for (const auto& page : chapter_pages(chapter)) {
            auto image = render_font_sample(font, page.lines);
            if (image.width == 0) {
                std::cerr << "sheet: cannot draw with " << font << "\n";
                complete = false;
                // Leaves only this chapter's pages; the next chapter is still tried.
                break;
            }
            pictures.push_back({"intro.fnt: " + page.name, image});
        }
    std::vector<Tile> wide;
    auto glyphs = render_font_sheet(font, 2);
    if (glyphs.width != 0) wide.push_back({"intro.fnt glyphs", glyphs});
    for (const auto& s : Screens) {
        auto image = render_txp(data + "/" + s.file, s.cursor_row, 4);
        if (image.width == 0) {
            std::cerr << "sheet: cannot read " << data << "/" << s.file << "\n";
            complete = false;
            continue;
        }
        wide.push_back({s.file, image});
    }

    int wide_width = 0;
    for (const auto& t : wide) wide_width = std::max(wide_width, t.image.width);
    // As many wide cells as fit under four picture columns: 4 * 328 = 1312, so 640-pixel tiles go
    // 1312 / 648 = 2 to a row. A tile too wide for that still gets one column, and Gap keeps the
    // divisor above zero when there are no wide tiles.
    const int wide_columns = std::max(1, (PictureColumns * (320 + Gap)) / (wide_width + Gap));
    machine::RgbImage sheet;
    sheet.width = Gap + std::max(PictureColumns * (320 + Gap), wide_columns * (wide_width + Gap));
    // The first group's end is the second group's start, so the measuring calls must run in the
    // same order as the drawing calls below.
    int height = lay_out(nullptr, pictures, PictureColumns, 320, Gap);
    sheet.height = lay_out(nullptr, wide, wide_columns, wide_width, height);
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, Background);
    int y = lay_out(&sheet, pictures, PictureColumns, 320, Gap);
    lay_out(&sheet, wide, wide_columns, wide_width, y);
    if (!save_png(out, sheet)) {
        std::cerr << "sheet: cannot write " << out << "\n";
        return 1;
    }
    return complete ? 0 : 1;
}

}  // namespace

void add_sheet_command(CLI::App& app, int& exit_code) {
    auto* sheet = app.add_subcommand("sheet", "contact sheet of a data set: pictures, font, text screens");
    // Static because CLI11 keeps references to them and fills them while parsing, after this
    // function has returned. exit_code is captured by reference for the same late call and must
    // outlive the parse.
    static std::string data;
    static std::string out;
    sheet->add_option("DATA", data, "the data set folder")->required();
    sheet->add_option("OUT", out, "PNG to write")->required();
    sheet->callback([&exit_code] { exit_code = make_sheet(data, out); });
}

}  // namespace tools
