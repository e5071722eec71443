// The real-time back end: a window, audio, presentation at the display's refresh.
#pragma once

#include "host/realtime.h"

// run_realtime here opens the window on the calling (main) thread, runs body on a demo
// thread, and returns the exit code once the body has ended or the user has closed the window.
