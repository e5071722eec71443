// Runs a program's body on the host its options choose among this build's (host/hosts.h).
#pragma once

#include <string>

#include "host/options.h"
#include "machine/host.h"

namespace host {

// Real time: starts the window on the calling (main) thread, runs body on a demo thread,
// returns when the body has ended or the user has closed the window.
// Headless: runs body on the calling thread. Either way returns the program's exit code.
int run_program(const RunOptions& options, void (*body)());

}  // namespace host
