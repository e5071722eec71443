// Chooses the host a run plays on and runs a program's body there.
#include "host/run.h"

#include "host/offline/offline_backend.h"
#include "host/offline/run_length.h"
#include "host/run_body.h"
#include "host/realtime.h"
#ifdef DEMO_WINDOW_MODULE
#include "host/window_module/window_module.h"
#endif
#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/run.h"
#include "machine/stop.h"
#include "os/stop_signals.h"

namespace host {

using namespace machine;

int run_program(const RunOptions& options, void (*body)()) {
    os::install_stop_signals(machine::note_stop_signal);
    machine::set_machine_profile(machine::MachineProfile{}, options.speed);
    machine::set_sound_card(options.sound_card);
    machine::set_data_directory(options.data_dir);
    if (options.length_pass) return report_run_length(options, body);
    if (options.headless) {
        RunOptions run = options;
        // The progress line of a recording tells how much of the run is done.
        if (!run.record_path.empty()) {
            // From the length pass on, a recording has a child to end however it is stopped: a
            // second signal is heard as the first, not left to kill the program and orphan it.
            os::keep_stop_signals_orderly();
            run.record_length_ps = measure_run_length(options, body).value_or(0);
        }
        auto offline = make_offline_backend(run);
        if (!offline) return 1;
        return run_body(*offline, run, body);
    }
#ifdef DEMO_WINDOW_MODULE
    return run_window_module(options, body);
#else
    return run_realtime(options, body);
#endif
}

}  // namespace host
