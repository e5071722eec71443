// The hosts of this build: the headless one, and the one that shows the run as it goes. The
// build says which that is: the window linked in or opened from its module natively, the
// page or nothing under node in the web build. The host library that compiles it defines
// which (host/sdl/CMakeLists.txt, host/web/CMakeLists.txt).
#include "host/hosts.h"

#include <iostream>

#include "host/offline/offline_backend.h"
#include "host/offline/run_length.h"
#include "host/run_body.h"
#include "machine/stop.h"
#include "os/stop_signals.h"

#if defined(DEMO_WINDOW_MODULE)
#include "host/window_module/window_module.h"
#elif defined(DEMO_PAGE_HOST)
#include "host/web/page_host.h"
#elif defined(DEMO_NODE_HOST)
#include <iostream>
#elif defined(DEMO_WINDOW_HOST)
#include "host/sdl/realtime.h"
#else
#error "a host library names the host it shows the run on"
#endif

namespace host {

namespace {

// The shell's code for a run ended by a stop signal: 128 + the signal.
constexpr int StopSignalExitBase = 128;

bool headless(const RunOptions& options) { return options.headless || options.length_pass; }

bool shown(const RunOptions& options) { return !options.headless; }

int run_offline(const RunOptions& options, void (*body)()) {
    if (options.length_pass) return report_run_length(options, body);
    RunOptions run = options;
    // The progress line of a recording tells how much of the run is done.
    if (!run.record_path.empty()) {
        // From the length pass on, a recording has a child to end however it is stopped: a
        // second signal is heard as the first, not left to kill the program and orphan it.
        os::keep_stop_signals_orderly();
        run.record_length_ps = measure_run_length().value_or(0);
    }
    auto offline = make_offline_backend(run);
    // A stop while an output waited to be opened (a FIFO without a reader) ends as a stop does.
    if (!offline && machine::stop_signal() != 0) {
        std::cerr << program_name(run) << ": ended by " << machine::signal_name(machine::stop_signal()) << "\n";
        return StopSignalExitBase + machine::stop_signal();
    }
    if (!offline) return 1;
    return run_body(*offline, run, body);
}

#if defined(DEMO_NODE_HOST)
int refuse_under_node(const RunOptions& options, void (*)()) {
    std::cerr << program_name(options) << ": this build plays in a web page; under node only --headless runs\n";
    return 2;
}
#endif

constexpr HostEntry Hosts[] = {
    {"offline", headless, run_offline},
#if defined(DEMO_WINDOW_MODULE)
    {"window", shown, run_window_module},
#elif defined(DEMO_PAGE_HOST)
    {"page", shown, run_page},
#elif defined(DEMO_NODE_HOST)
    {"node", shown, refuse_under_node},
#elif defined(DEMO_WINDOW_HOST)
    {"window", shown, run_window},
#endif
};

}  // namespace

std::span<const HostEntry> hosts() { return Hosts; }

}  // namespace host
