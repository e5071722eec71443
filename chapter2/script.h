// Chapter two's script: the scenes between the start and the end of the music.
#pragma once

#include <cstdint>

#include "runtime/program.h"

namespace chapter2 {

// Returns the position at which the row first stands at 33 or more; at once on such a row.
std::uint16_t wait_row_33();
// Runs the chapter's scenes in order, from the heading to the greetings.
void run_script();

// The program: its name, its module and its script.
inline constexpr runtime::Chapter program{"chapter2", "pyton.mod", &run_script};

}  // namespace chapter2
