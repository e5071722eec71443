// Running a program's body on a host: clock, trace, the orderly end.
#pragma once

#include <string>

#include "machine/host.h"

namespace machine {

// On the demo thread: installs the host, starts the clock and the trace (none when
// trace_path is empty), runs body, releases the music on any end, lets the host finish its
// outputs, writes the trace's exit line and returns the exit code. program names the run
// in messages.
int run_demo_body(Host& host, const std::string& program, const std::string& trace_path, void (*body)());

}  // namespace machine
