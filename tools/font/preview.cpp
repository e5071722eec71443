// Font previews: the glyph sheet from the file, the texts through runtime::load_font and draw_text.
#include "tools/font/preview.h"

#include <algorithm>
#include <filesystem>

#include "host/png.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "os/this_process.h"
#include "runtime/font.h"
#include "runtime/palette.h"
#include "tools/formats/fnt_file.h"
#include "tools/formats/picture_files.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// Turns an FNT font into RGB images by two separate routes. Sample pages go through the runtime:
// the data directory is pointed at the font, the emulated display is reset, text is drawn, and a
// snapshot of the display becomes the picture. The sheet parses the file itself and plots bitmap,
// frames, labels and palette without touching the display. Both routes report failure as an image
// of width 0, which save_png refuses to write. The sample route changes the process-wide data
// directory and display, so samples have to be rendered one after another.
constexpr const char* LoadedFontName = "intro.fnt";
constexpr std::uint32_t PageSeparator = 0x404040;
constexpr int PageSeparatorRows = 2;
constexpr std::uint32_t FrameColours[2] = {0x505050, 0x3050A0};
constexpr std::uint32_t LabelColour = 0xC0C0C0;
constexpr int LabelMagnify = 2;
constexpr int TeletypeSize = 8;
constexpr int SheetMargin = 4;
constexpr int SwatchRows = 16;
constexpr int PaletteColours = 256;
constexpr std::uint8_t SpaceLabel = '_';

std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// The palette holds three levels per colour, so index 255 reads bytes 765 to 767, the last of the
// 768. The mask keeps each level within the 6-bit range before it is widened to 8 bits.
std::uint32_t palette_colour(const std::array<std::uint8_t, 768>& palette, std::uint8_t index) {
    constexpr std::uint8_t Level = machine::Rgb6Max;
    return pack(machine::rgb6_to_8(palette[index * 3u] & Level), machine::rgb6_to_8(palette[index * 3u + 1] & Level),
                machine::rgb6_to_8(palette[index * 3u + 2] & Level));
}

machine::RgbImage blank_image(int width, int height, std::uint32_t colour) {
    return machine::RgbImage{width, height,
                              std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour)};
}

// Pixels outside the image are dropped, so callers may draw shapes that overhang an edge.
void put(machine::RgbImage& image, int x, int y, std::uint32_t colour) {
    if (x >= 0 && y >= 0 && x < image.width && y < image.height)
        image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] = colour;
}

void paste(machine::RgbImage& into, const machine::RgbImage& from, int x0, int y0) {
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x)
            put(into, x0 + x, y0 + y, from.pixels[static_cast<std::size_t>(y * from.width + x)]);
}

// Both corners are inclusive: a box w pixels wide ends at x0 + w - 1.
void frame(machine::RgbImage& image, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    for (int x = x0; x <= x1; ++x) {
        put(image, x, y0, colour);
        put(image, x, y1, colour);
    }
    for (int y = y0; y <= y1; ++y) {
        put(image, x0, y, colour);
        put(image, x1, y, colour);
    }
}

void label(machine::RgbImage& image, std::uint8_t c, int centre_x, int top) {
    const std::uint8_t* glyph = machine::teletype_glyph(c);
    // Half the magnified width is 8 pixels, so a label centred near column 0 starts at a negative
    // x and relies on put to clip it.
    const int left = centre_x - TeletypeSize * LabelMagnify / 2;
    // Walks the target pixels and divides back to the glyph's bits, the highest bit being
    // leftmost: target column 5 is glyph column 2, hence bit 5. Clear bits are skipped, leaving
    // the background as it was.
    for (int y = 0; y < TeletypeSize * LabelMagnify; ++y)
        for (int x = 0; x < TeletypeSize * LabelMagnify; ++x)
            if ((glyph[y / LabelMagnify] >> (7 - x / LabelMagnify)) & 1) put(image, left + x, top + y, LabelColour);
}

// load_font opens "intro.fnt" beside the program; a font of any other name is copied to a
// folder of its own under that name for as long as the preview runs.
class FontAsLoaded {
public:
    explicit FontAsLoaded(const std::string& fnt_path) : previous_(machine::data_directory()) {
        std::error_code ec;
        const fs::path path(fnt_path);
        if (!fs::is_regular_file(path, ec)) return;
        if (path.filename() == LoadedFontName) {
            // A bare file name has no parent path, so the current directory stands in for it.
            folder_ = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        } else {
            // The process id in the name keeps previews running at the same time in different
            // processes from sharing a folder.
            temporary_ = fs::temp_directory_path(ec) / ("fnt-preview-" + std::to_string(os::this_process_id()));
            fs::create_directories(temporary_, ec);
            // Returning here leaves ready_ false but temporary_ set, so the destructor still
            // removes a folder that was only partly prepared.
            if (ec || !fs::copy_file(path, temporary_ / LoadedFontName, fs::copy_options::overwrite_existing, ec)) return;
            folder_ = temporary_;
        }
        machine::set_data_directory(folder_.string());
        ready_ = true;
    }
    // Puts the earlier data directory back whether or not the font was ready, and before deleting
    // the folder it may have pointed to. A failed removal is ignored.
    ~FontAsLoaded() {
        machine::set_data_directory(previous_);
        std::error_code ec;
        if (!temporary_.empty()) fs::remove_all(temporary_, ec);
    }
    // A copy would restore the directory and delete the folder a second time, possibly while the
    // other object still needs them.
    FontAsLoaded(const FontAsLoaded&) = delete;
    FontAsLoaded& operator=(const FontAsLoaded&) = delete;
    bool ready() const { return ready_; }

private:
    std::string previous_;
    fs::path folder_;
    fs::path temporary_;
    bool ready_ = false;
};

const std::vector<SamplePage> ChapterOnePages = {
    {"title", {{"AZ", 130, 60}, {"ZINKORA FELDEX", 40, 90}, {"BEMUTATTYA", 70, 120}}},
    {"subtitle", {{"AVAGY", 120, 60}, {"A VU`RMA OKTEL`", 65, 90}}},
    {"code", {{"CODE BY:", 105, 80}, {"VOREL", 119, 105}}},
    {"design", {{"ADDITIONAL DESIGN BY:", 20, 80}, {"TORVANE", 110, 105}}},
    {"music player", {{"MUZA`K PLE`JER BY:", 50, 80}, {"ABBOT KRAMP", 90, 105}}},
};

// The greetings' fixed lines where the scroller leaves lines, 20 rows apart from the top.
const std::vector<SamplePage> ChapterTwoPages = {
    {"heading", {{"FEJEZET: LXII B", 55, 60}, {"THE LARCH", 85, 90}}},
    {"greetings",
     {{"GREETINGS FLYING TO:", 0, 0},
      {":: PERSONAL GREETINGS ::", 0, 40},
      {"VOREL:", 0, 80},
      {"TORVANE:", 0, 120},
      {"ZINKORA FELLDEX STAMP", 0, 160}}},
};

const std::vector<SamplePage> ChapterThreePages = {
    {"heading", {{"FEJEZET:  LXII", 60, 60}, {"A POLDRE`KOS TIMBU`RA", 25, 90}}},
    {"closing", {{"AND NOW", 60, 60}, {"SOMETHING COMPLITLY", 25, 90}, {"DIFFERENT", 40, 120}}},
};

}  // namespace

// The reference stays valid for the rest of the program. An unknown chapter gets a shared empty
// list, which render_font_pages turns into an empty image.
const std::vector<SamplePage>& chapter_pages(int chapter) {
    static const std::vector<SamplePage> none;
    switch (chapter) {
    case 1: return ChapterOnePages;
    case 2: return ChapterTwoPages;
    case 3: return ChapterThreePages;
    default: return none;
    }
}

machine::RgbImage render_font_sample(const std::string& fnt_path, const std::vector<SampleLine>& lines) {
    // Must stay alive until load_font has run, since its destructor takes the data directory away
    // again.
    FontAsLoaded font(fnt_path);
    if (!font.ready()) return {};
    machine::reset_display();
    runtime::reset_palettes_and_buffer();
    try {
        runtime::load_font();
        for (const SampleLine& line : lines)
            runtime::draw_text(line.text.c_str(),
                               runtime::pen_at(static_cast<std::uint16_t>(line.x), static_cast<std::uint16_t>(line.y)));
    } catch (const machine::ProgramEnd&) {
        // A program end raised by loading or drawing becomes an empty image here instead of ending
        // the tool; leaving the scope still restores the data directory.
        return {};
    }
    machine::Snapshot snapshot;
    machine::take_snapshot(snapshot);
    machine::RgbImage image;
    machine::render_graphics(snapshot, image);
    return image;
}

machine::RgbImage render_font_pages(const std::string& fnt_path, const std::vector<SamplePage>& pages) {
    std::vector<machine::RgbImage> screens;
    for (const SamplePage& page : pages) {
        screens.push_back(render_font_sample(fnt_path, page.lines));
        // One page that fails makes the whole result empty, so a caller never gets a strip with
        // pages missing.
        if (screens.back().width == 0) return {};
    }
    if (screens.empty()) return {};
    const int width = screens.front().width;
    // Separators lie only between pages: two screens of 200 rows give 2 * 202 - 2 = 402 rows, the
    // second starting at row 202. The separator is simply the background that paste leaves
    // uncovered.
    const int height = static_cast<int>(screens.size()) * (screens.front().height + PageSeparatorRows) - PageSeparatorRows;
    machine::RgbImage out = blank_image(width, height, PageSeparator);
    for (std::size_t i = 0; i < screens.size(); ++i)
        paste(out, screens[i], 0, static_cast<int>(i) * (screens[i].height + PageSeparatorRows));
    return out;
}

machine::RgbImage render_font_sheet(const std::string& fnt_path, int scale) {
    std::vector<std::uint8_t> bytes;
    FntFont font;
    std::string why;
    if (scale < 1 || !read_file(fnt_path, bytes) || !parse_fnt_file(bytes, font, why)) return {};
    // Rounds up so that a partial last row is shown: 641 bytes take 3 rows of 320.
    const int rows = static_cast<int>((font.bitmap.size() + FntRowBytes - 1) / FntRowBytes);
    const int width = static_cast<int>(FntRowBytes) * scale;
    // One line of labels per shelf of glyphs, in the order of the shelves' top rows.
    std::vector<int> shelves;
    // Dividing the offset by the row length gives the glyph's top row, so 6410 lies on row 20.
    // Glyphs sharing a top row form one shelf after duplicates are erased.
    for (const runtime::GlyphEntry& g : font.glyphs) shelves.push_back(g.bitmap_offset / static_cast<int>(FntRowBytes));
    std::sort(shelves.begin(), shelves.end());
    shelves.erase(std::unique(shelves.begin(), shelves.end()), shelves.end());
    const int label_rows = TeletypeSize * LabelMagnify + SheetMargin;
    const int labels_top = rows * scale + SheetMargin;
    // Room for one label line is kept even with no glyphs. With 40 bitmap rows at scale 2 and two
    // shelves, labels start at 84 and swatches at 84 + 2 * 20 = 124.
    const int swatches_top = labels_top + std::max<int>(1, static_cast<int>(shelves.size())) * label_rows;
    machine::RgbImage out = blank_image(width, swatches_top + SwatchRows, 0);

    for (std::size_t i = 0; i < font.bitmap.size(); ++i) {
        const std::uint32_t colour = palette_colour(font.palette, font.bitmap[i]);
        const int x = static_cast<int>(i % FntRowBytes) * scale;
        const int y = static_cast<int>(i / FntRowBytes) * scale;
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) put(out, x + dx, y + dy, colour);
    }
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const runtime::GlyphEntry& g = font.glyphs[i];
        // With no width the frame's right edge would fall left of its left edge.
        if (g.width == 0) continue;
        const int x = g.bitmap_offset % FntRowBytes * scale;
        const int y = g.bitmap_offset / FntRowBytes * scale;
        // Colours alternate in table order so that adjoining frames can be told apart. A glyph
        // height of 0 still gets a box one font row high.
        frame(out, x, y, x + g.width * scale - 1, y + std::max(1, int{font.glyph_height}) * scale - 1, FrameColours[i % 2]);
        // The search always hits an exact match, because shelves was built from these same glyphs.
        const auto shelf = std::lower_bound(shelves.begin(), shelves.end(), g.bitmap_offset / static_cast<int>(FntRowBytes));
        // A space would leave no visible mark, so an underscore is written for it.
        label(out, g.character == ' ' ? SpaceLabel : g.character, x + g.width * scale / 2,
              labels_top + static_cast<int>(shelf - shelves.begin()) * label_rows);
    }
    // Whole pixels per colour: at scale 2, 640 / 256 gives 2, so the swatches fill 512 columns and
    // the remaining 128 stay black.
    const int swatch = width / PaletteColours;
    for (int c = 0; c < PaletteColours; ++c)
        for (int y = 0; y < SwatchRows; ++y)
            for (int x = 0; x < swatch; ++x)
                put(out, c * swatch + x, swatches_top + y, palette_colour(font.palette, static_cast<std::uint8_t>(c)));
    return out;
}

// Works backwards from each output pixel: with sx = 3, output columns 3 to 5 all read source
// column 1. A factor below 1 returns the image unchanged.
machine::RgbImage magnify(const machine::RgbImage& image, int sx, int sy) {
    if (sx < 1 || sy < 1) return image;
    machine::RgbImage out = blank_image(image.width * sx, image.height * sy, 0);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y * out.width + x)] =
                image.pixels[static_cast<std::size_t>((y / sy) * image.width + x / sx)];
    return out;
}

bool save_png(const std::string& path, const machine::RgbImage& image) {
    if (image.width == 0 || image.height == 0) return false;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t p : image.pixels) {
        // Each cast keeps the low 8 bits, splitting 0xRRGGBB into red, green and blue bytes in
        // that order.
        rgb.push_back(static_cast<std::uint8_t>(p >> 16));
        rgb.push_back(static_cast<std::uint8_t>(p >> 8));
        rgb.push_back(static_cast<std::uint8_t>(p));
    }
    return host::write_png_rgb(path, image.width, image.height, rgb.data());
}

}  // namespace tools
