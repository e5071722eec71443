// Sets up the machine a run asks for and plays the program's body on the first host that takes it.
#include "host/run.h"

#include "host/hosts.h"
#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "os/stop_signals.h"

namespace host {

int run_program(const RunOptions& options, void (*body)()) {
    os::install_stop_signals(machine::note_stop_signal);
    machine::set_machine_profile(machine::MachineProfile{}, options.speed);
    machine::set_sound_card(options.sound_card);
    machine::set_data_directory(options.data_dir);
    for (const HostEntry& entry : hosts())
        if (entry.takes(options)) return entry.run(options, body);
    return 1;
}

}  // namespace host
