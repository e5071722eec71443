// The music front-end: brings up the kit, loads the module, reads the position, waits.
#pragma once

#include <array>
#include <cstdint>

#include "machine/kit.h"
#include "machine/stop.h"

namespace runtime {

// The module's file name, zero-terminated, filled by the program frame.
extern std::array<char, 20> module_name;

extern const char* const SoundDriverMessage;  // "Cannot initialize sound driver...\r\n$"
extern const char* const ModuleLoadMessage;   // "Unable to load module file...\r\n$"

void music_init();
void music_play();
std::uint16_t music_position();
// The row within the playing pattern: the low byte of a position.
constexpr std::uint8_t row_of(std::uint16_t position) { return static_cast<std::uint8_t>(position & 0xFF); }
inline std::uint8_t music_row() { return row_of(music_position()); }
// The end of a pattern as the scripts wait for it: a row above this one, the last three
// rows of a 64-row pattern.
constexpr std::uint8_t LastRowOfPattern = 60;
// Polls music_position until done(position) holds and returns that position; returns at
// once when the first poll already satisfies it. Every wait of the scripts that does nothing
// but poll goes through here, so that the waiting itself has one home; `what` names the wait
// as the trace does ("wait_pattern_end"), for a run that has to say which wait never ended.
template <typename Done>
std::uint16_t wait_music(const char* what, Done done) {
    const machine::WaitScope scope(what);
    return machine::kit_wait_until(done);
}
// Polls music_position and does work(position) after each poll until done(position) holds,
// as kit_poll_loop does it (its comment says what work may do); returns that position.
template <typename Done, typename Work>
std::uint16_t poll_music(const char* what, Done done, Work work) {
    const machine::WaitScope scope(what);
    return machine::kit_poll_loop(done, work);
}
void wait_pattern_end();
void music_stop();
// Text mode 3, the "$"-terminated text printed (and written to standard error).
void show_fatal_message(const char* text);

}  // namespace runtime
