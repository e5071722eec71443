// The hosts a run can play on: one table for each build, walked by run_program.
#pragma once

#include <span>

#include "host/options.h"

namespace host {

// One way of playing a run: headless, in a window, in a web page.
struct HostEntry {
    const char* name;
    // Whether a run with these options plays here.
    bool (*takes)(const RunOptions& options);
    // Plays body here and returns the program's exit code.
    int (*run)(const RunOptions& options, void (*body)());
};

// The hosts of this build in the order they are asked; a host the build lacks has no entry.
// The last takes every run the ones before it leave.
std::span<const HostEntry> hosts();

}  // namespace host
