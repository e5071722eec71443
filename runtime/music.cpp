// The music front-end over the kit, and the fatal ends when there is no music.
#include "runtime/music.h"

#include <iostream>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/trace.h"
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
    set_mode(platform::VideoMode::Text);
    platform::print_string(text);
    write_to_stderr(text);
}

void music_init() {
    if (platform::kit_initialise(0) == 0) {
        show_fatal_message(SoundDriverMessage);
        platform::end_program(NoMusicExitCode);
    }
    // The name field holds at most 19 characters and its terminator.
    std::array<char, 21> name{};
    for (std::size_t i = 0; i < module_name.size() && module_name[i] != '\0'; ++i) name[i] = module_name[i];
    if (platform::kit_load_module(name.data()) == 0) {
        show_fatal_message(ModuleLoadMessage);
        platform::kit_release();
        platform::end_program(NoMusicExitCode);
    }
    platform::trace("music_init", std::string_view(name.data()));
}

void music_play() {
    platform::kit_start(1);
    platform::trace("music_play");
}

std::uint16_t music_position() { return platform::kit_position(); }

void wait_pattern_end() {
    // First the row itself, then one past it: a wait that starts at row 60 ends at 61.
    wait_music("wait_pattern_end", [](std::uint16_t position) { return row_of(position) >= LastRowOfPattern; });
    wait_music("wait_pattern_end", [](std::uint16_t position) { return row_of(position) > LastRowOfPattern; });
    platform::trace("wait_pattern_end");
}

void music_stop() {
    platform::kit_release();
    platform::trace("music_stop");
}

}  // namespace runtime
