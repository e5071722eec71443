// The music front-end: brings up the kit, loads the module, reads the position, waits.
#pragma once

#include <array>
#include <cstdint>

namespace runtime {

// The module's file name, zero-terminated, filled by the program frame.
extern std::array<char, 20> module_name;

extern const char* const SoundDriverMessage;  // "Cannot initialize sound driver...\r\n$"
extern const char* const ModuleLoadMessage;   // "Unable to load module file...\r\n$"

void music_init();
void music_play();
std::uint16_t music_position();
inline std::uint8_t music_row() { return static_cast<std::uint8_t>(music_position() & 0xFF); }
void wait_pattern_end();
void music_stop();
// Text mode 3, the "$"-terminated text printed (and written to standard error).
void show_fatal_message(const char* text);

}  // namespace runtime
