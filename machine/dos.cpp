// DOS services: data files by 8.3 name, the console in both modes, the keyboard, exit.
#include "machine/dos.h"

#include <cstdio>
#include <map>
#include <memory>

#include "machine/display.h"
#include "machine/host.h"
#include "machine/render.h"
#include "os/files.h"

namespace machine {

namespace {

std::string g_data_directory;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
// Open files by handle; DOS hands out 5 and up (0-4 are the standard devices).
std::map<FileHandle, std::unique_ptr<std::FILE, FileCloser>> g_files;
FileHandle g_next_handle = 5;

constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t Backspace = 0x08;
constexpr std::uint8_t Bell = 0x07;
constexpr std::uint8_t DefaultAttribute = 0x07;
// The teletype's colour over a picture: white in the default colours.
constexpr std::uint8_t TeletypeColour = 15;
constexpr int TeletypeColumns = 40;
constexpr int TeletypeRows = 25;
constexpr int GlyphSize = 8;

bool is_plain_name(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') return false;
    return std::string(name) != "." && std::string(name) != "..";
}

void text_scroll_up() {
    for (std::uint32_t i = 0; i + TextColumns * 2 < TextBytes; ++i)
        text_poke(static_cast<std::uint16_t>(i), text_peek(static_cast<std::uint16_t>(i + TextColumns * 2)));
    for (std::uint32_t c = 0; c < TextColumns; ++c) {
        auto at = static_cast<std::uint16_t>(((TextRows - 1) * TextColumns + c) * 2);
        text_poke(at, ' ');
        text_poke(static_cast<std::uint16_t>(at + 1), DefaultAttribute);
    }
}

// One character of teletype output, the same in both modes: control codes move the cursor,
// anything else is drawn at it and moves it on; leaving the bottom line scrolls the screen.
template <typename Draw, typename Scroll>
Cursor teletype(Cursor at, std::uint8_t c, int columns, int rows, Draw draw, Scroll scroll) {
    int row = at.row;
    int column = at.column;
    if (c == CarriageReturn) {
        column = 0;
    } else if (c == LineFeed) {
        ++row;
    } else if (c == Backspace) {
        if (column > 0) --column;
    } else if (c == Bell) {
        return at;
    } else {
        draw(row, column, c);
        if (++column >= columns) {
            column = 0;
            ++row;
        }
    }
    if (row >= rows) {
        scroll();
        row = rows - 1;
    }
    return Cursor{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(column)};
}

void text_put_char(std::uint8_t c) {
    // The character takes the colour the cell already has.
    auto draw = [](int row, int column, std::uint8_t ch) {
        text_poke(static_cast<std::uint16_t>((row * TextColumns + column) * 2), ch);
    };
    set_cursor(teletype(cursor(), c, TextColumns, TextRows, draw, text_scroll_up));
}

void graphics_put_char(std::uint8_t c) {
    auto draw = [](int row, int column, std::uint8_t ch) {
        const std::uint8_t* glyph = teletype_glyph(ch);
        for (int y = 0; y < GlyphSize; ++y)
            for (int x = 0; x < GlyphSize; ++x) {
                bool on = (glyph[y] >> (7 - x)) & 1;
                auto at = static_cast<std::uint16_t>((row * GlyphSize + y) * ScreenWidth + column * GlyphSize + x);
                poke(at, on ? TeletypeColour : 0);
            }
    };
    // The BIOS scrolls the picture up by one line of glyphs.
    auto scroll = [] {
        for (std::uint32_t i = 0; i + ScreenWidth * GlyphSize < ScreenBytes; ++i)
            poke(static_cast<std::uint16_t>(i), peek(static_cast<std::uint16_t>(i + ScreenWidth * GlyphSize)));
        fill(static_cast<std::uint16_t>(ScreenBytes - ScreenWidth * GlyphSize), ScreenWidth * GlyphSize, 0);
    };
    // Mode 13h keeps its own cursor in the same place the BIOS does.
    detail::cursor = teletype(cursor(), c, TeletypeColumns, TeletypeRows, draw, scroll);
}

}  // namespace

void set_data_directory(const std::string& directory) { g_data_directory = directory; }
const std::string& data_directory() { return g_data_directory; }

std::optional<FileHandle> dos_open(const char* name) {
    if (!is_plain_name(name)) return std::nullopt;
    std::string path = g_data_directory.empty() ? std::string(name) : g_data_directory + "/" + name;
    std::FILE* f = os::open_regular_file_for_reading(path);
    if (f == nullptr) return std::nullopt;
    FileHandle handle = g_next_handle++;
    if (g_next_handle == 0) g_next_handle = 5;
    g_files[handle].reset(f);
    return handle;
}

std::uint32_t dos_read(FileHandle handle, std::uint8_t* destination, std::uint32_t count) {
    auto it = g_files.find(handle);
    if (it == g_files.end() || count == 0) return 0;
    auto n = static_cast<std::uint32_t>(std::fread(destination, 1, count, it->second.get()));
    charge(static_cast<std::uint64_t>(n) * costs().memory_byte);
    return n;
}

void dos_close(FileHandle handle) { g_files.erase(handle); }

void dos_close_all() { g_files.clear(); }

std::size_t dos_open_files() { return g_files.size(); }

void print_string(const char* text) {
    for (const char* p = text; *p && *p != '$'; ++p) put_char(static_cast<std::uint8_t>(*p));
}

void put_char(std::uint8_t c) {
    if (video_mode() == VideoMode::Text)
        text_put_char(c);
    else
        graphics_put_char(c);
}

void wait_key() { host().wait_key(); }

void end_program(int code) { throw ProgramEnd{code}; }

}  // namespace machine
