// How long a run lasts in virtual time, found by a first pass before a recording.
#pragma once

#include <cstdint>
#include <optional>

#include "host/options.h"

namespace host {

// The virtual length of the run as a first headless pass without outputs finds it, for the
// progress line; none when the pass could not tell. The pass is the program started again
// with its own arguments and told in its environment that it is the pass (no option a user
// could give), so that nothing of this process's state is touched: it runs the body there
// (report_run_length).
std::optional<std::uint64_t> measure_run_length();

// Whether this process is that pass, as its parent told it.
bool is_length_pass();

// The pass itself, in the program started so: runs the body headless without
// outputs and prints its length in picoseconds on standard output; its exit code.
int report_run_length(const RunOptions& options, void (*body)());

}  // namespace host
