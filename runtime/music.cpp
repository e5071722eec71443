// The music front-end over the kit, and the fatal ends when there is no music.
#include "runtime/music.h"

#include <iostream>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/trace.h"
#include "runtime/palette.h"

namespace runtime {

std::array<char, 20> module_name{};

const char* const SoundDriverMessage = "Cannot initialize sound driver...\r\n$";
const char* const ModuleLoadMessage = "Unable to load module file...\r\n$";

namespace {

// A program that could not start its music has failed, whatever the original reported.
constexpr int NoMusicExitCode = 1;

void write_to_stderr(const char* text) {
    for (const char* p = text; *p && *p != '$'; ++p)
        if (*p != '\r') std::cerr << *p;
}

}  // namespace

void show_fatal_message(const char* text) {
    set_mode(machine::VideoMode::Text);
    machine::print_string(text);
    write_to_stderr(text);
}

void music_init() {
    if (machine::kit_initialise(0) == 0) {
        show_fatal_message(SoundDriverMessage);
        machine::end_program(NoMusicExitCode);
    }
    // The name field holds at most 19 characters and its terminator.
    std::array<char, 21> name{};
    for (std::size_t i = 0; i < module_name.size() && module_name[i] != '\0'; ++i) name[i] = module_name[i];
    if (machine::kit_load_module(name.data()) == 0) {
        show_fatal_message(ModuleLoadMessage);
        machine::kit_release();
        machine::end_program(NoMusicExitCode);
    }
    machine::trace("music_init", std::string_view(name.data()));
}

void music_play() {
    machine::kit_start(1);
    machine::trace("music_play");
}

std::uint16_t music_position() { return machine::kit_position(); }

void wait_pattern_end() {
    // First the row itself, then one past it: a wait that starts at row 60 ends at 61.
    wait_music("wait_pattern_end", [](std::uint16_t position) { return row_of(position) >= LastRowOfPattern; });
    wait_music("wait_pattern_end", [](std::uint16_t position) { return row_of(position) > LastRowOfPattern; });
    machine::trace("wait_pattern_end");
}

void music_stop() {
    machine::kit_release();
    machine::trace("music_stop");
}

}  // namespace runtime
