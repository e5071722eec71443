// The text screens as the data builder writes them, the source markup, code page 437 and the
// preview through the text-mode renderer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/databuild/builders.h"
#include "tools/formats/picture_files.h"
#include "tools/formats/txp_file.h"
#include "tools/screens/builder.h"
#include "tools/screens/cp437.h"
#include "tools/screens/markup.h"
#include "tools/screens/preview.h"

namespace {

namespace fs = std::filesystem;

const fs::path& built_dir() {
    static const fs::path dir = DEMO_DATA_DIR;  // the screens the build made
    return dir;
}

tools::TextScreenImage built(const std::string& name) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(tools::read_file((built_dir() / (name + ".txp")).string(), bytes));
    EXPECT_EQ(bytes.size(), tools::TxpBytes) << name;
    tools::TextScreenImage image{};
    // Copies no more than both sides hold: a short file leaves the rest of the image zero and a
    // long one can't overrun it. The size check above has already failed the test in either case
    // but doesn't stop it.
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return image;
}

// A cell is two bytes, the character first and its attribute after it.
std::uint8_t attribute_at(const tools::TextScreenImage& image, int row, int column) {
    return image[tools::cell_offset(row, column) + 1];
}

// Puts an empty header in front, so the body starts at row 0 in the default colour. A failed
// compile is reported, and the image is still returned for the checks that follow.
tools::TextScreenImage compiled(const std::string& body) {
    tools::TextScreenImage image{};
    std::string why;
    EXPECT_TRUE(tools::compile_screen_source("---\n" + body, image, why)) << why;
    return image;
}

TEST(TextScreens, EachEndsWithThePromptWhereTheChapterPutsTheCursor) {
    const std::map<std::string, int> prompt_rows = {{"boot", 15}, {"mem", 16}, {"infonc", 23}};
    // Stops when a screen role is added or removed without its prompt row being updated here.
    ASSERT_EQ(tools::screen_roles().size(), prompt_rows.size());
    for (const auto& [name, row] : prompt_rows) {
        const tools::TextScreenImage image = built(name);
        // The prompt's 4 characters and 76 spaces make the full 80 columns, so anything left after
        // the prompt fails.
        EXPECT_EQ(tools::txp_row(image, row), "C:\\>" + std::string(76, ' ')) << name;
        // The typed letters take the colour of the cells after the prompt.
        EXPECT_EQ(attribute_at(image, row, 4), tools::DefaultTextAttribute) << name;
    }
}

TEST(TextScreens, BootLeavesTheRowsOfTheTypedCommandsEmpty) {
    const tools::TextScreenImage boot = built("boot");
    for (int row = 16; row <= 18; ++row) {
        EXPECT_EQ(tools::txp_row(boot, row), std::string(80, ' ')) << row;
        // ASSERT ends the test at the first wrong cell, rather than reporting up to 80 for one bad
        // row.
        for (int c = 0; c < 80; ++c) ASSERT_EQ(attribute_at(boot, row, c), tools::DefaultTextAttribute) << row;
    }
    EXPECT_NE(tools::txp_row(boot, 4).find("640K OK"), std::string::npos);
}

// The figure in front of the first row of the screen that ends with label, or -1.
long figure_before(const tools::TextScreenImage& image, const std::string& label) {
    for (int row = 0; row < 25; ++row) {
        const std::string text = tools::txp_row(image, row);
        const std::size_t at = text.find(label);
        if (at == std::string::npos) continue;
        // std::stol skips leading spaces and stops at the first character that isn't a digit, so
        // the figure must be written without separators: "655,360" would read as 655. It throws if
        // no number starts the text before the label.
        return std::stol(text.substr(0, at));
    }
    return -1;
}

TEST(TextScreens, MemShowsTheFiguresOfAMachineWithDosLoadedHigh) {
    const tools::TextScreenImage mem = built("mem");
    // A label that isn't found gives -1, and the checks below can't all hold with that: total and
    // xms are compared with exact values, and largest must lie above 614400 yet below available.
    const long total = figure_before(mem, " bytes total conventional memory");
    const long available = figure_before(mem, " bytes available to Kestrel DOS");
    const long largest = figure_before(mem, " largest executable program size");
    const long xms = figure_before(mem, " bytes available XMS memory");
    EXPECT_EQ(total, 640 * 1024);
    // The BIOS keeps some of the top, DOS and its shell some of the bottom: never all free.
    EXPECT_LT(available, total);
    EXPECT_LT(largest, available);
    // With DOS in the HMA and the drivers in upper memory, little of it goes.
    EXPECT_GT(largest, 600 * 1024);
    // The extended memory of the boot screen less the HMA, the EMS pool and the disk cache.
    EXPECT_EQ(xms, (3072 - 64 - 1408 - 512) * 1024);
    // DOS hands out memory in paragraphs of 16 bytes, so a figure that isn't a multiple of 16
    // couldn't come from a real machine.
    for (long figure : {total, available, largest, xms}) EXPECT_EQ(figure % 16, 0) << figure;
    bool high = false;
    for (int row = 0; row < 25; ++row) high |= tools::txp_row(mem, row).find("resident in High Memory Area") != std::string::npos;
    EXPECT_TRUE(high);
}

TEST(TextScreens, InfoPanelIsDrawnWithDoubleLineBoxesOnBlue) {
    const tools::TextScreenImage info = built("infonc");
    const std::string top = tools::txp_row(info, 0);
    // The casts are needed because char may be signed, and 0xC9 would then compare as a negative
    // number.
    EXPECT_EQ(static_cast<std::uint8_t>(top[0]), 0xC9);   // top left double corner
    EXPECT_EQ(static_cast<std::uint8_t>(top[79]), 0xBB);  // top right double corner
    EXPECT_EQ(static_cast<std::uint8_t>(top[1]), 0xCD);   // double horizontal
    int blue = 0;
    for (int row = 0; row < 23; ++row) {
        // The left edge of the frame: corners at rows 0 and 22, a junction with a single line at
        // row 20, and the double vertical line elsewhere.
        EXPECT_EQ(static_cast<std::uint8_t>(tools::txp_row(info, row)[0]), row == 0 ? 0xC9 : row == 22 ? 0xC8 : row == 20 ? 0xC7 : 0xBA)
            << row;
        // The high four bits hold the background and the blink bit, so only blue that doesn't
        // blink is counted. More than 920 of the 1840 cells in these rows must have it.
        for (int c = 0; c < 80; ++c) blue += (attribute_at(info, row, c) >> 4) == 1;
    }
    EXPECT_GT(blue, 23 * 80 / 2);
}

// The strokes a box-drawing character of code page 437 sends up, down, left and right:
// 0 none, 1 single, 2 double.
struct Strokes {
    int up, down, left, right;
};

const std::map<char32_t, Strokes>& box_strokes() {
    static const std::map<char32_t, Strokes> table = {
        {U'─', {0, 0, 1, 1}}, {U'│', {1, 1, 0, 0}}, {U'┌', {0, 1, 0, 1}}, {U'┐', {0, 1, 1, 0}},
        {U'└', {1, 0, 0, 1}}, {U'┘', {1, 0, 1, 0}}, {U'├', {1, 1, 0, 1}}, {U'┤', {1, 1, 1, 0}},
        {U'┬', {0, 1, 1, 1}}, {U'┴', {1, 0, 1, 1}}, {U'┼', {1, 1, 1, 1}}, {U'═', {0, 0, 2, 2}},
        {U'║', {2, 2, 0, 0}}, {U'╒', {0, 1, 0, 2}}, {U'╓', {0, 2, 0, 1}}, {U'╔', {0, 2, 0, 2}},
        {U'╕', {0, 1, 2, 0}}, {U'╖', {0, 2, 1, 0}}, {U'╗', {0, 2, 2, 0}}, {U'╘', {1, 0, 0, 2}},
        {U'╙', {2, 0, 0, 1}}, {U'╚', {2, 0, 0, 2}}, {U'╛', {1, 0, 2, 0}}, {U'╜', {2, 0, 1, 0}},
        {U'╝', {2, 0, 2, 0}}, {U'╞', {1, 1, 0, 2}}, {U'╟', {2, 2, 0, 1}}, {U'╠', {2, 2, 0, 2}},
        {U'╡', {1, 1, 2, 0}}, {U'╢', {2, 2, 1, 0}}, {U'╣', {2, 2, 2, 0}}, {U'╤', {0, 1, 2, 2}},
        {U'╥', {0, 2, 1, 1}}, {U'╦', {0, 2, 2, 2}}, {U'╧', {1, 0, 2, 2}}, {U'╨', {2, 0, 1, 1}},
        {U'╩', {2, 0, 2, 2}}, {U'╪', {1, 1, 2, 2}}, {U'╫', {2, 2, 1, 1}}, {U'╬', {2, 2, 2, 2}},
    };
    return table;
}

// Two box-drawing characters side by side join where either sends a stroke towards the
// other: the other must send the same stroke back, or the line stops short of the junction
// (a plain double line over a column rule leaves the rule hanging a few scanlines below it).
TEST(TextScreens, EveryJunctionOfTheBoxesIsJoined) {
    for (const auto& role : tools::screen_roles()) {
        const std::string name = role.name;
        const tools::TextScreenImage image = built(name);
        auto strokes_at = [&](int row, int column) -> const Strokes* {
            if (row < 0 || row >= 25 || column < 0 || column >= 80) return nullptr;
            const auto it = box_strokes().find(tools::cp437_to_unicode(static_cast<std::uint8_t>(tools::txp_row(image, row)[static_cast<std::size_t>(column)])));
            return it == box_strokes().end() ? nullptr : &it->second;
        };
        for (int row = 0; row < 25; ++row)
            for (int column = 0; column < 80; ++column) {
                const Strokes* here = strokes_at(row, column);
                if (!here) continue;
                if (const Strokes* below = strokes_at(row + 1, column)) {
                    EXPECT_EQ(here->down, below->up) << name << ": rows " << row << " and " << row + 1 << ", column " << column;
                }
                if (const Strokes* right = strokes_at(row, column + 1)) {
                    EXPECT_EQ(here->right, right->left) << name << ": row " << row << ", columns " << column << " and " << column + 1;
                }
            }
    }
}

TEST(TextScreens, RoleCheckRefusesScreensTheChapterCouldNotTypeOn) {
    // The prompt is due on row 2, and row 3 has to be ready for typing.
    const tools::ScreenRole role{"test", 2, {3}};
    struct Case {
        const char* name;
        std::string body;
        bool fits;
    };
    // Text on row 4 is accepted because only row 3 is listed for typing. A blank typing row can
    // still be refused: black on black would hide the letters typed there, while any readable pair
    // of colours will do.
    const Case cases[] = {
        {"prompt and blank rows", "\n\nC:\\>\n\nlater\n", true},
        {"no prompt", "\n\nC:\\\n", false},
        {"prompt on another row", "\nC:\\>\n", false},
        {"text after the prompt", "\n\nC:\\>dir\n", false},
        {"text on a typing row", "\n\nC:\\>\n  x\n", false},
        {"typing row black on black", "\n\nC:\\>\n{black on black}\n", false},
        {"typing row in another readable colour", "\n\nC:\\>\n{yellow on blue}\n", true},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(tools::check_screen_role(compiled(c.body), role, why), c.fits) << c.name << ": " << why;
    }
}

TEST(ScreenMarkup, ColourMarksBracesAndPadding) {
    const tools::TextScreenImage image = compiled("a{1E}b{{c}}{white on red blink}d\n{0F}\n\nx");
    // Doubled braces give one literal brace, and marks take up no cell. White on red is 0x4F, and
    // blink sets the top bit, which makes 0xCF.
    const std::vector<std::pair<char, std::uint8_t>> row0 = {
        {'a', 0x07}, {'b', 0x1E}, {'{', 0x1E}, {'c', 0x1E}, {'}', 0x1E}, {'d', 0xCF}, {' ', 0xCF}};
    for (std::size_t c = 0; c < row0.size(); ++c) {
        EXPECT_EQ(image[tools::cell_offset(0, static_cast<int>(c))], row0[c].first) << c;
        EXPECT_EQ(attribute_at(image, 0, static_cast<int>(c)), row0[c].second) << c;
    }
    EXPECT_EQ(attribute_at(image, 0, 79), 0xCF);  // padded in the colour at the row's end
    // This row holds nothing but a mark, so its colour shows only in the padding.
    EXPECT_EQ(attribute_at(image, 1, 0), 0x0F);
    EXPECT_EQ(attribute_at(image, 2, 0), 0x07);   // every row starts in the default colour
    EXPECT_EQ(image[tools::cell_offset(3, 0)], 'x');
    EXPECT_EQ(attribute_at(image, 24, 79), 0x07);  // rows not given are blank

    tools::TextScreenImage header_default{};
    std::string why;
    ASSERT_TRUE(tools::compile_screen_source("# a comment\ndefault: yellow on blue\n---\nq\n", header_default, why)) << why;
    // The header's default replaces 0x07 for the row given and also for the blank rows below it.
    EXPECT_EQ(attribute_at(header_default, 0, 0), 0x1E);
    EXPECT_EQ(attribute_at(header_default, 24, 0), 0x1E);
}

TEST(ScreenMarkup, BoxCharactersBecomeTheirCodePage437Codes) {
    const tools::TextScreenImage image = compiled("╔═╗║╚╝─│┌┐└┘├┤┬┴┼░▒▓█▄▀■é");
    const std::vector<std::uint8_t> codes = {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9, 0xC3,
                                             0xB4, 0xC2, 0xC1, 0xC5, 0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xFE, 0x82};
    // Each of these characters is several bytes in the source but must fill exactly one cell, or
    // every later code would be out of place.
    for (std::size_t c = 0; c < codes.size(); ++c) EXPECT_EQ(image[tools::cell_offset(0, static_cast<int>(c))], codes[c]) << c;
}

TEST(ScreenMarkup, FaultsAreReportedWithTheirLine) {
    struct Case {
        const char* name;
        std::string source;
        const char* mentions;
    };
    const Case cases[] = {
        {"no header end", "default: white\n# and nothing else\n", "---"},
        {"row of 81 columns", "---\n" + std::string(81, 'x') + "\n", "line 2"},
        {"26 rows", "---\n" + std::string(26, '\n') + "x\n", "line 27"},
        {"unknown colour", "---\nok\n{purple}x\n", "line 3"},
        {"background too bright", "---\n{white on yellow}\n", "line 2"},
        {"unclosed mark", "---\n{white\n", "line 2"},
        {"lone closing brace", "---\na}b\n", "line 2"},
        {"character the screen lacks", "---\n€\n", "line 2"},
        {"tab", "---\na\tb\n", "line 2"},
        {"broken UTF-8", "---\n\xE2\x95\n", "line 2"},
        {"bad default", "default: 1G\n---\n", "line 1"},
        {"stray header line", "rows: 25\n---\n", "line 1"},
    };
    for (const Case& c : cases) {
        tools::TextScreenImage image{};
        std::string why;
        EXPECT_FALSE(tools::compile_screen_source(c.source, image, why)) << c.name;
        // Looks only for the telling part of the message, so its wording can change as long as the
        // line is named.
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.name << ": " << why;
    }
}

TEST(ScreenMarkup, DecompiledScreensCompileBackToTheSameBytes) {
    for (const tools::ScreenRole& role : tools::screen_roles()) {
        const tools::TextScreenImage image = built(role.name);
        tools::TextScreenImage again{};
        std::string why;
        ASSERT_TRUE(tools::compile_screen_source(tools::decompile_screen(image), again, why)) << role.name << ": " << why;
        EXPECT_EQ(again, image) << role.name;
    }
    // Every code but 0 and every attribute, in cells that change colour all the time.
    tools::TextScreenImage all{};
    // The codes run from 1 to 255 and start over. Because 7 is odd, any 256 cells in a row go
    // through all 256 attributes, and neighbouring cells always differ in colour.
    for (std::size_t cell = 0; cell < 2000; ++cell) {
        all[cell * 2] = static_cast<std::uint8_t>(cell % 255 + 1);
        all[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 7);
    }
    tools::TextScreenImage again{};
    std::string why;
    ASSERT_TRUE(tools::compile_screen_source(tools::decompile_screen(all), again, why)) << why;
    EXPECT_EQ(again, all);
}

TEST(CodePage437, EveryCodeHasItsOwnCharacterAndComesBack) {
    // Coming back to the same code also proves that no two codes share a character, since one of
    // the two would return as the other.
    for (int c = 1; c < 256; ++c) {
        const char32_t u = tools::cp437_to_unicode(static_cast<std::uint8_t>(c));
        EXPECT_EQ(tools::unicode_to_cp437(u), static_cast<std::uint8_t>(c)) << c;
    }
    EXPECT_EQ(tools::unicode_to_cp437(U'A'), 'A');
    EXPECT_EQ(tools::unicode_to_cp437(U'\u03B2'), 0xE1);  // beta drawn as the sharp s
    EXPECT_FALSE(tools::unicode_to_cp437(U'\u20AC').has_value());
    EXPECT_FALSE(tools::unicode_to_cp437(0).has_value());
}

TEST(CodePage437, Utf8RoundTripsAndRefusesMalformedSequences) {
    // These take 1, 2, 3 and 4 bytes in UTF-8, and the position must end up just past the last of
    // them.
    for (char32_t u : {U'A', U'\u00E9', U'\u2554', U'\U0001F600'}) {
        std::string text;
        tools::append_utf8(text, u);
        std::size_t at = 0;
        EXPECT_EQ(tools::next_utf8(text, at), u);
        EXPECT_EQ(at, text.size());
    }
    // In order: a continuation byte alone, a two-byte sequence cut short, an overlong form of 0, a
    // three-byte sequence cut short, a wrong second byte, and a five-byte form that UTF-8 doesn't
    // have.
    for (const char* bad : {"\x80", "\xC3", "\xC0\x80", "\xE2\x95", "\xE2\x28\xA1", "\xF8\x88\x80\x80\x80"}) {
        std::size_t at = 0;
        EXPECT_FALSE(tools::next_utf8(bad, at).has_value()) << bad;
    }
}

TEST(TextScreenPreview, DrawsTheCellsInTheirColoursWithTheCursorWhereAsked) {
    const std::string path = (built_dir() / "infonc.txp").string();
    const machine::RgbImage shown = tools::render_txp(path, 23, 4);
    ASSERT_EQ(shown.width, 720);
    ASSERT_EQ(shown.height, 400);
    auto pixel = [](const machine::RgbImage& image, int x, int y) {
        return image.pixels[static_cast<std::size_t>(y * image.width + x)];
    };
    // Row 13, column 60: a blank line of the information panel, blue.
    EXPECT_EQ(pixel(shown, 60 * 9 + 4, 13 * 16 + 8), 0x0000AAu);
    // The cursor: the underline of the cell after the prompt, in its light grey.
    EXPECT_EQ(pixel(shown, 4 * 9 + 4, 23 * 16 + 15), 0xAAAAAAu);
    const machine::RgbImage no_cursor = tools::render_txp(path, -1, 0);
    EXPECT_EQ(pixel(no_cursor, 4 * 9 + 4, 23 * 16 + 15), 0u);

    // Away from the data set, which the Windows zip and the fuzzing take whole while this runs.
    const fs::path short_file = fs::temp_directory_path() / ("short_" + std::to_string(::getpid()) + ".txp");
    ASSERT_TRUE(tools::write_file(short_file.string(), std::vector<std::uint8_t>{'X', 0x4F}));
    const machine::RgbImage partial = tools::render_txp(short_file.string(), -1, 0);
    fs::remove(short_file);
    EXPECT_EQ(pixel(partial, 8, 8), 0xAA0000u);  // red background of the one cell given
    EXPECT_EQ(tools::render_txp((built_dir() / "missing.txp").string(), 0, 0).width, 0);
}

}  // namespace
