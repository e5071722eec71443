// Chapter three's script: the scenes between the start and the end of the music.
#pragma once

#include <cstdint>

#include "runtime/program.h"

namespace chapter3 {

// The closing page waits for this song position (the position's high byte).
constexpr std::uint8_t ClosingSongPosition = 5;

// Runs the chapter's scenes in order, from the heading to the closing page's fade.
void run_script();

// The program: its name, its module and its script.
inline constexpr runtime::Chapter program{"chapter3", "lammer2.mod", &run_script};
// Until the row is 60 or less: called at a pattern's end, until the next pattern begins.
void wait_next_pattern();
// Until the song reaches ClosingSongPosition, or goes back to an earlier position (a song
// that ends or jumps back before it would never get there on this pass).
void wait_song_position();

}  // namespace chapter3
