// The module player kit: the operations of the music front-end's table, on libopenmpt.
#pragma once

#include <cstdint>

namespace platform {

// Brings up the sound output; nonzero (the kit's version, 0x0140) on success.
std::uint16_t kit_initialise(std::uint16_t probe);
// Loads a MOD of a supported kind; nonzero on success.
std::uint16_t kit_load_module(const char* name);
// Starts at song position 0, row 0; repeat 1 plays on for ever.
std::uint16_t kit_start(std::uint16_t repeat);
// Song position in the high byte, row now heard in the low byte; 0 when not playing.
std::uint16_t kit_position();
// Stops, closes the output, forgets the module.
std::uint16_t kit_release();

// The position without charging the poll (traces read it).
std::uint16_t kit_position_uncharged();

}  // namespace platform
