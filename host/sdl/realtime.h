// The window host: a window, audio, presentation at the display's refresh.
#pragma once

#include "host/options.h"

namespace host {

// Opens the window on the calling (main) thread, runs body on a demo thread, and returns the
// exit code once the body has ended or the user has closed the window.
int run_window(const RunOptions& options, void (*body)());

}  // namespace host
