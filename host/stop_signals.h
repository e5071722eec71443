// How the programs take the stop signals: noted for an orderly end instead of killing.
#pragma once

namespace host {

// SIGINT, SIGTERM and SIGHUP end a run in order instead of killing it: the handler only
// notes the signal (machine::note_stop_signal). A second one of them kills the program as
// usual. SIGPIPE is ignored: a write to a closed pipe fails as a write.
void install_stop_signals();

// From here on every stop signal is only noted, the second too: for a last phase that ends
// its child processes and removes its files when stopped, and must not be cut half way.
void keep_stop_signals_orderly();

}  // namespace host
