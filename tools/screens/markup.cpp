// Compiling screen sources to TXP images, and writing images back as sources.
#include "tools/screens/markup.h"

#include <array>
#include <cstdio>
#include <sstream>
#include <vector>

#include "tools/screens/cp437.h"

namespace tools {

namespace {

// Translates between text sources and screen images of character and attribute byte pairs.
// Compiling reads the header up to "---" for a starting colour, fills the image with blanks in it,
// then lays each further line over one row, where marks in braces change the colour. Writing back
// produces the same syntax, leaving out whatever the compiler's padding restores. Both directions
// share this table, in which a name's index is its colour number, so its order is part of the
// format.
constexpr std::array<std::string_view, 16> ColourNames = {
    "black",    "blue",      "green",      "cyan",      "red",     "magenta",      "brown",  "lightgrey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "lightmagenta", "yellow", "white",
};
// Bit 7 of an attribute is blink, which leaves three bits for the background: only the first eight
// names can be one.
constexpr int BackgroundColours = 8;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t BlinkBit = 0x80;
constexpr std::string_view HeaderEnd = "---";
constexpr std::string_view DefaultKey = "default:";

int colour_number(std::string_view name) {
    for (std::size_t i = 0; i < ColourNames.size(); ++i)
        if (ColourNames[i] == name) return static_cast<int>(i);
    return -1;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Spells an attribute so that parse_text_attribute reads the same byte back: 0x9E gives "yellow on
// blue blink".
std::string attribute_name(std::uint8_t attribute) {
    std::string out(ColourNames[attribute & 0x0F]);
    out += " on ";
    out += ColourNames[(attribute >> BackgroundShift) & (BackgroundColours - 1)];
    if (attribute & BlinkBit) out += " blink";
    return out;
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

std::string line_error(int number, const std::string& what) { return "line " + std::to_string(number) + ": " + what; }

// Writes one source line into one row, starting in the header's colour whatever the line above
// ended in. On an error it returns at once, and the cells already written stay in the image.
bool compile_row(const std::string& line, int number, std::uint8_t start, TextScreenImage& image, int row,
                 std::string& why) {
    std::uint8_t attribute = start;
    int column = 0;
    std::size_t at = 0;
    // Only characters that fill a cell come through here, so a colour mark is still accepted after
    // the last column.
    auto put = [&](std::uint8_t c) {
        if (column >= TxpColumns) {
            why = line_error(number, "more than " + std::to_string(TxpColumns) + " columns");
            return false;
        }
        image[cell_offset(row, column)] = c;
        image[cell_offset(row, column) + 1] = attribute;
        ++column;
        return true;
    };
    while (at < line.size()) {
        const std::size_t here = at;
        auto u = next_utf8(line, at);
        if (!u) {
            why = line_error(number, "not UTF-8 at byte " + std::to_string(here + 1));
            return false;
        }
        // Doubled braces are tested before marks, or "{{" would open a mark; next_utf8 has already
        // moved at to the second brace.
        if (*u == '{' && at < line.size() && line[at] == '{') {
            ++at;
            if (!put('{')) return false;
        } else if (*u == '}' && at < line.size() && line[at] == '}') {
            ++at;
            if (!put('}')) return false;
        } else if (*u == '{') {
            const auto close = line.find('}', at);
            if (close == std::string::npos) {
                why = line_error(number, "a \"{\" without its \"}\"");
                return false;
            }
            const std::string spec = line.substr(at, close - at);
            // A mark fills no cell: it only changes the attribute that later cells, and the
            // padding, are given.
            if (!parse_text_attribute(spec, attribute)) {
                why = line_error(number, "\"" + spec + "\" is not a colour");
                return false;
            }
            at = close + 1;
        } else if (*u == '}') {
            why = line_error(number, "a lone \"}\" (write \"}}\")");
            return false;
        } else {
            auto c = unicode_to_cp437(*u);
            // Control characters are refused here, so a tab is an error and is not expanded to
            // spaces.
            if (!c || *u < ' ') {
                std::string shown;
                append_utf8(shown, *u);
                why = line_error(number, "\"" + shown + "\" is not a character of the text screen");
                return false;
            }
            if (!put(*c)) return false;
        }
    }
    // The padding takes the last colour set, so a line with nothing but "{white on blue}" paints
    // its whole row blue.
    for (; column < TxpColumns; ++column) {
        image[cell_offset(row, column)] = BlankCharacter;
        image[cell_offset(row, column) + 1] = attribute;
    }
    return true;
}

}  // namespace

// Accepts two hex digits, background first, or a name with an optional "on" background and a final
// "blink". "1F" and "white on blue" both give 0x1F; without "on" the background is black. The
// attribute is written only on success, so a caller's value survives a bad spec.
bool parse_text_attribute(std::string_view spec, std::uint8_t& attribute) {
    const std::string s = trim(spec);
    if (s.size() == 2 && hex_digit(s[0]) >= 0 && hex_digit(s[1]) >= 0) {
        attribute = static_cast<std::uint8_t>(hex_digit(s[0]) << 4 | hex_digit(s[1]));
        return true;
    }
    std::istringstream words(s);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) return false;
    bool blink = false;
    if (w.back() == "blink") {
        blink = true;
        w.pop_back();
    }
    int foreground = -1, background = 0;
    if (w.size() == 1) {
        foreground = colour_number(w[0]);
    } else if (w.size() == 3 && w[1] == "on") {
        foreground = colour_number(w[0]);
        background = colour_number(w[2]);
    } else {
        return false;
    }
    // Catches unknown names, which are -1, and bright backgrounds such as "yellow", number 14,
    // which would spill into the blink bit.
    if (foreground < 0 || background < 0 || background >= BackgroundColours) return false;
    attribute = static_cast<std::uint8_t>(foreground | background << BackgroundShift | (blink ? BlinkBit : 0));
    return true;
}

bool compile_screen_source(const std::string& source, TextScreenImage& image, std::string& why) {
    std::istringstream in(source);
    std::string line;
    int number = 0;
    std::uint8_t start = DefaultTextAttribute;
    bool in_body = false;
    while (!in_body && std::getline(in, line)) {
        ++number;
        // Trimming also removes a carriage return, so "---" is recognised in files with CRLF line
        // ends.
        const std::string t = trim(line);
        if (t == HeaderEnd) {
            in_body = true;
        } else if (t.empty() || t[0] == '#') {
            continue;
        } else if (t.compare(0, DefaultKey.size(), DefaultKey) == 0) {
            if (!parse_text_attribute(t.substr(DefaultKey.size()), start)) {
                why = line_error(number, "\"" + t.substr(DefaultKey.size()) + "\" is not a colour");
                return false;
            }
        } else {
            why = line_error(number, "the header allows only comments and \"default:\"");
            return false;
        }
    }
    if (!in_body) {
        why = "no \"---\" line ends the header";
        return false;
    }
    // Rows the source does not reach keep this fill. A header error returns before this point with
    // the image untouched; an error in the body leaves it partly filled.
    image = TextScreenImage{};
    for (std::size_t i = 0; i < image.size(); i += 2) {
        image[i] = BlankCharacter;
        image[i + 1] = start;
    }
    int row = 0;
    while (std::getline(in, line)) {
        ++number;
        // Body lines are not trimmed, since their spaces are cells; only the carriage return of a
        // CRLF line end goes.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (row >= TxpRows) {
            why = line_error(number, "more than " + std::to_string(TxpRows) + " rows");
            return false;
        }
        if (!compile_row(line, number, start, image, row, why)) return false;
        ++row;
    }
    return true;
}

// Names the default colour in the header, so that the compiler starts each row in the same
// attribute that current starts from below.
std::string decompile_screen(const TextScreenImage& image) {
    std::string out = "default: " + attribute_name(DefaultTextAttribute) + "\n" + std::string(HeaderEnd) + "\n";
    std::vector<std::string> rows;
    for (int row = 0; row < TxpRows; ++row) {
        auto character = [&](int c) { return image[cell_offset(row, c)]; };
        auto attribute = [&](int c) { return image[cell_offset(row, c) + 1]; };
        // The run of blanks at the end that the padding gives back.
        int end = TxpColumns;
        const std::uint8_t tail = attribute(TxpColumns - 1);
        // Blanks in another colour than the last cell stop the run, because padding can restore
        // only one colour.
        while (end > 0 && (character(end - 1) == BlankCharacter || character(end - 1) == 0) && attribute(end - 1) == tail)
            --end;
        std::string text;
        std::uint8_t current = DefaultTextAttribute;
        for (int c = 0; c < end; ++c) {
            // A mark is written only where the colour changes, so text in the default colour needs
            // none.
            if (attribute(c) != current) {
                current = attribute(c);
                text += "{" + attribute_name(current) + "}";
            }
            // Code 0 shows as a blank, which the sources write as a space.
            const std::uint8_t code = character(c) == 0 ? BlankCharacter : character(c);
            // With the append below this doubles a brace, which the compiler reads back as one
            // character.
            if (code == '{' || code == '}') text.push_back(static_cast<char>(code));
            append_utf8(text, cp437_to_unicode(code));
        }
        // The dropped blanks may differ in colour from the last character written; a closing mark
        // gives the padding their colour.
        if (tail != current) text += "{" + attribute_name(tail) + "}";
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const std::string& r : rows) out += r + "\n";
    return out;
}

}  // namespace tools
