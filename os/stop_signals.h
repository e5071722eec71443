// How the programs take the stop signals: noted for an orderly end instead of killing.
#pragma once

namespace os {

// What hears a stop signal: called in the signal handler (or the console's thread on
// Windows) with the signal's number, so it may only note it.
using StopNoter = void (*)(int signal);

// SIGINT, SIGTERM and SIGHUP (on Windows Ctrl-C, Ctrl-Break and the console closing, as
// SIGINT and SIGTERM) end a run in order instead of killing it: they go to note. A second one
// of them kills the program as usual. SIGPIPE is ignored: a write to a closed pipe fails as a
// write. Once for the process: a later call changes nothing.
void install_stop_signals(StopNoter note);

// From here on every stop signal is only noted, the second too: for a last phase that ends
// its child processes and removes its files when stopped, and must not be cut half way.
void keep_stop_signals_orderly();

// "SIGINT", "SIGTERM", "SIGHUP" for the stop signals this system has, "a signal" for any
// other: the name messages and traces give the end, the same on every system.
const char* stop_signal_name(int signal);

}  // namespace os
