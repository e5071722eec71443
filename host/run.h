// Runs a program's body on the host its options choose: the window, or headless.
#pragma once

#include <string>

#include "host/options.h"
#include "machine/host.h"

namespace host {

// Real time: starts the window on the calling (main) thread, runs body on a demo thread,
// returns when the body has ended or the user has closed the window.
// Headless: runs body on the calling thread. Either way returns the program's exit code.
int run_program(const RunOptions& options, void (*body)());

// SIGINT, SIGTERM and SIGHUP end a run in order instead of killing it: the handler only
// notes the signal (machine::note_stop_signal). A second one of them kills the program as
// usual. SIGPIPE is ignored: a write to a closed pipe fails as a write.
void install_stop_signals();

// From here on every stop signal is only noted, the second too: for a last phase that ends
// its child processes and removes its files when stopped, and must not be cut half way.
void keep_stop_signals_orderly();

}  // namespace host
