// The imitated DOS screens: text screens from TXP files, typing paced by the music's rows.
#include "chapter3/dos_screens.h"

#include <string_view>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/trace.h"
#include "runtime/asset.h"
#include "runtime/music.h"
#include "runtime/palette.h"

namespace chapter3 {

namespace {

constexpr machine::Cursor BootPrompt{15, 4};
constexpr machine::Cursor MemPrompt{16, 4};

}  // namespace

void show_txp_screen(const char* name, std::uint8_t row, std::uint8_t column) {
    runtime::open_asset(name);
    // A short file covers only the cells it reaches; the rest keep what they had.
    runtime::read_asset_to_text(machine::TextBytes);
    runtime::close_raw_asset(runtime::RawFile::TextScreen);
    // The cursor's place comes from the caller: a screen dump carries none.
    machine::set_cursor(machine::Cursor{row, column});
    machine::trace("show_txp_screen", std::string_view(name));
}

void show_boot_screen() {
    runtime::set_mode(machine::VideoMode::Text);
    show_txp_screen("boot.txp", BootPrompt.row, BootPrompt.column);
    machine::trace("show_boot_screen");
}

void show_mem_screen() {
    runtime::set_mode(machine::VideoMode::Text);
    show_txp_screen("mem.txp", MemPrompt.row, MemPrompt.column);
    machine::trace("show_mem_screen");
}

void wait_even_row() {
    runtime::wait_music("wait_even_row", [](std::uint16_t position) { return (runtime::row_of(position) & 1) != 0; });
    runtime::wait_music("wait_even_row", [](std::uint16_t position) { return (runtime::row_of(position) & 1) == 0; });
}

void print_bad_command() {
    machine::print_string(BadCommandReply);
    // Traced as it is printed, so that the reply's row shows beside the keys'.
    const std::string_view reply(BadCommandReply);
    machine::trace("print_string", reply.substr(0, reply.find('$')));
    for (int i = 0; i < 3; ++i) wait_even_row();
    machine::trace("print_bad_command");
}

void type_command(const char* command) {
    for (const char* p = command; *p; ++p) {
        machine::put_char(static_cast<std::uint8_t>(*p));
        // Traced when the key shows, before its wait, so the typing's pace can be read off.
        machine::trace("type_key", std::string_view(p, 1));
        wait_even_row();
    }
}

void type_dos_commands() {
    type_command(FirstCommand);
    print_bad_command();
    type_command(SecondCommand);
    show_mem_screen();
    machine::trace("type_dos_commands");
}

}  // namespace chapter3
