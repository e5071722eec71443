// The window module's entry: the window host's run, under a name no program defines.
#include "host/sdl/realtime.h"
#include "host/window_module/window_module.h"

// What the program checks before it calls in: modules of another build do not fit.
extern "C" [[gnu::visibility("default")]] const char demo_window_build[] = DEMO_VERSION;

extern "C" [[gnu::visibility("default")]] int demo_window_run(const host::RunOptions& options, void (*body)()) {
    return host::run_window(options, body);
}
