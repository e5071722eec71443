// Running a program's body under a back end: clock, trace, orderly end.
#pragma once

#include "platform/backend.h"

namespace platform {

// On the demo thread: installs the back end, starts the clock and the trace, runs body,
// releases the music on any end, writes the trace's exit line and returns the exit code.
int run_demo_body(Backend& backend, const RunOptions& options, void (*body)());

}  // namespace platform
