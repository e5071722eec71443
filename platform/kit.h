// The module player kit: the operations of the music front-end's table, on libopenmpt.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Brings up the sound output; nonzero (the kit's version, 0x0140) on success.
std::uint16_t kit_initialise(std::uint16_t probe);
// Loads a MOD of a supported kind; nonzero on success.
std::uint16_t kit_load_module(const char* name);
// Starts at song position 0, row 0; repeat 1 plays on for ever.
std::uint16_t kit_start(std::uint16_t repeat);
// Song position in the high byte, row now heard in the low byte; 0 when not playing.
std::uint16_t kit_position();
// Polls kit_position until done(position) holds and returns that position, as a loop of
// polls with nothing in between would. The polls that could only see the position already
// seen are charged together without being made, so virtual time, frames and audio come out
// as the loop's, while the real-time back end sleeps through them instead of waking for
// each. done is called only for polls that may see a new position, so it must answer the
// same, and change nothing, when it is given again the position it was last given.
std::uint16_t kit_wait_until(const std::function<bool(std::uint16_t)>& done);
// Stops and forgets the module; the sound output stays open, silent, until the program ends.
std::uint16_t kit_release();

// The position without charging the poll (traces read it).
std::uint16_t kit_position_uncharged();

}  // namespace platform
