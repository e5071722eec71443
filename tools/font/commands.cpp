// demotool fnt: the glyph sheet, texts drawn by the demo's renderer, and the font's table.
#include <iostream>
#include <memory>

#include "tools/demotool/commands.h"
#include "tools/font/builder.h"
#include "tools/font/preview.h"
#include "tools/formats/fnt_file.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

// One instance is shared by the sheet, sample and info subcommands, each of which binds only the
// fields it needs; the values here stand until a command line option overwrites them.
struct FontOptions {
    std::string in;
    std::string out;
    int scale = 1;
    std::string text;
    std::vector<int> at = {0, 90};
    int chapter = 1;
};

// Works on the file itself, without the demo's renderer. The exit code is only ever set to 1 here,
// so success leaves the caller's value as it was.
void print_info(const std::string& path, int& exit_code) {
    std::vector<std::uint8_t> bytes;
    FntFont font;
    std::string why;
    // The parser runs only once the bytes are in. If reading fails, why is still empty, and the
    // message falls back to "cannot read it".
    if (!read_file(path, bytes) || !parse_fnt_file(bytes, font, why)) {
        std::cerr << "fnt info: " << path << ": " << (why.empty() ? "cannot read it" : why) << "\n";
        exit_code = 1;
        return;
    }
    // The table's place is not stored in the font but follows from the bitmap's size: header,
    // bitmap, then a fixed run of bytes, then the entries.
    const std::size_t table = FntHeaderBytes + font.bitmap.size() + FntAfterBitmapBytes;
    std::cout << path << ": " << bytes.size() << " bytes, bitmap " << font.bitmap.size() << " bytes ("
              << font.bitmap.size() / FntRowBytes << " rows of " << FntRowBytes << "), glyph height "
              << int{font.glyph_height} << ", table at " << table << ", " << font.glyphs.size() << " entries\n";
    for (const runtime::GlyphEntry& g : font.glyphs) {
        // Codes outside printable ASCII, 0x20 to 0x7E, are shown as '?', so control bytes do not
        // reach the terminal; the number beside it still tells them apart.
        const char shown = g.character >= 0x20 && g.character < 0x7F ? static_cast<char>(g.character) : '?';
        std::cout << "  '" << shown << "' code " << int{g.character} << "  at column " << g.bitmap_offset % FntRowBytes
                  << ", row " << g.bitmap_offset / FntRowBytes << "  width " << int{g.width} << "\n";
    }
    // The same check that ends make_font, so a font from elsewhere is held to the builder's rule.
    // The table above is printed either way, to help find the entry at fault.
    if (check_fnt_layout(font, FontCharacters, why)) {
        std::cout << "every character of the chapters' texts loads from the first " << FntLoadedBytes << " bytes\n";
    } else {
        std::cout << "not fit for the chapters' texts: " << why << "\n";
        exit_code = 1;
    }
}

// The renderers report failure as an image of width 0, so that is tested before anything is
// magnified or written.
bool save(const std::string& command, const machine::RgbImage& image, const FontOptions& o, int scale) {
    if (image.width == 0) {
        std::cerr << "fnt " << command << ": " << o.in << " is not a readable FNT font\n";
        return false;
    }
    if (!save_png(o.out, magnify(image, scale, scale))) {
        std::cerr << "fnt " << command << ": cannot write " << o.out << "\n";
        return false;
    }
    return true;
}

}  // namespace

// The callbacks run while the command line is parsed, after this function has returned. They
// therefore hold the options by shared pointer, while exit_code is held by reference and must
// outlive the parse.
void add_font_commands(CLI::App& app, int& exit_code) {
    auto options = std::make_shared<FontOptions>();
    CLI::App* fnt = app.add_subcommand("fnt", "FNT font: glyph sheet, text samples, table");
    fnt->require_subcommand(1);

    CLI::App* sheet = fnt->add_subcommand("sheet", "the glyph bitmap in its colours, each glyph framed");
    sheet->add_option("in", options->in, "FNT file")->required();
    sheet->add_option("out", options->out, "PNG file")->required();
    sheet->add_option("--scale", options->scale, "magnification")->default_val(4)->check(CLI::Range(1, 16));
    sheet->callback([options, &exit_code] {
        // The sheet is drawn magnified, frames and labels included.
        if (!save("sheet", render_font_sheet(options->in, options->scale), *options, 1)) exit_code = 1;
    });

    CLI::App* sample = fnt->add_subcommand(
        "sample", "texts drawn by the demo's renderer: a chapter's pages, or one text of your own");
    sample->add_option("in", options->in, "FNT file")->required();
    sample->add_option("out", options->out, "PNG file")->required();
    sample->add_option("--text", options->text, "draw this text instead of the pages");
    // Exactly two values are demanded, which is why the callback may read at[0] and at[1] without
    // checking the size.
    sample->add_option("--at", options->at, "the text's first glyph at X Y")->expected(2)->default_str("0 90");
    sample->add_option("--chapter", options->chapter, "whose pages: 1, 2, 3, or 0 for all")
        ->default_val(1)
        ->check(CLI::Range(0, 3));
    sample->add_option("--scale", options->scale, "magnification")->default_val(1)->check(CLI::Range(1, 8));
    sample->callback([options, &exit_code] {
        std::vector<SamplePage> pages;
        // A text of one's own wins over --chapter. An empty --text counts as not given and draws
        // the pages.
        if (!options->text.empty()) {
            pages.push_back(SamplePage{"text", {SampleLine{options->text, options->at[0], options->at[1]}}});
        } else {
            // chapter_pages returns a reference to one lasting list, so begin and end from two
            // calls belong together; returning a copy would break this insert.
            for (int c = 1; c <= 3; ++c)
                if (options->chapter == 0 || options->chapter == c)
                    pages.insert(pages.end(), chapter_pages(c).begin(), chapter_pages(c).end());
        }
        // Unlike the sheet, the pages are drawn at the screen's own size and enlarged only when
        // saved.
        if (!save("sample", render_font_pages(options->in, pages), *options, options->scale)) exit_code = 1;
    });

    CLI::App* info = fnt->add_subcommand("info", "the header, the glyph table and whether the texts load");
    info->add_option("in", options->in, "FNT file")->required();
    info->callback([options, &exit_code] { print_info(options->in, exit_code); });
}

}  // namespace tools
