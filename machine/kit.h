// The module player kit: the operations of the music front-end's table, on libopenmpt.
#pragma once

#include <cstdint>
#include <functional>

namespace machine {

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
// as the loop's, while the window's host sleeps through them instead of waking for
// each. done is called only for polls that may see a new position, so it must answer the
// same, and change nothing, when it is given again the position it was last given.
std::uint16_t kit_wait_until(const std::function<bool(std::uint16_t)>& done);
// The loop that polls kit_position and, until done(position) holds, does work(position) after
// each poll: for (;;) { p = kit_position(); if (done(p)) return p; work(p); }, with the same
// end, the same sync points at the same moments with the same display, and the same frames
// and audio. A pass whose work changes neither the display nor the colour table and reaches
// no sync point is known whole, poll and cost: the passes after it that can only see the same
// position are charged together without being made, up to the first whose poll may see a
// change or which would reach a sync point; those are made. So work must do the same, and
// charge the same, whenever it is given the same position and finds the display as its last
// pass left it, touching nothing else that a later pass or the program reads; done must answer
// the same for the same position and change nothing. A host whose output does not follow the
// sync points sees nothing new at those reached while no change waits to be shown
// (shows_display): the passes go on past them, and a window sleeps through the stretch as
// through a wait.
std::uint16_t kit_poll_loop(const std::function<bool(std::uint16_t)>& done,
                            const std::function<void(std::uint16_t)>& work);
// Stops and forgets the module; the sound output stays open, silent, until the program ends.
std::uint16_t kit_release();

// The position without charging the poll (traces read it).
std::uint16_t kit_position_uncharged();

}  // namespace machine
