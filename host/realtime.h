// The real-time host of a build: the window natively, the page in the web build.
#pragma once

#include "host/options.h"

namespace host {

// Shows and plays the run as it goes, with the body on whatever thread the host needs, and
// returns the exit code once the body has ended or the user has left.
int run_realtime(const RunOptions& options, void (*body)());

}  // namespace host
