// The window and the sound as a module of their own, opened only by a run that shows them.
#pragma once

#include "host/options.h"

namespace host {

// The module's file, and its two symbols: the entry, and the build it came from, which must
// be the program's own (the two share RunOptions and every machine type by layout).
inline constexpr const char* WindowModuleFile = "libdemo_window.so";
inline constexpr const char* WindowModuleEntry = "demo_window_run";
inline constexpr const char* WindowModuleBuild = "demo_window_build";
using WindowModuleRun = int (*)(const RunOptions& options, void (*body)());

// Opens the module beside the program (the build tree's bin, or the installed lib folder) and
// runs the window host from it; without it, or with one that does not fit, says why and
// returns 1.
int run_window_module(const RunOptions& options, void (*body)());

}  // namespace host
