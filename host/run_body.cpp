// A program's body on a host the caller made: the run's name and trace from its options.
#include "host/run_body.h"

#include <cerrno>

#include "machine/run.h"
#include "os/this_process.h"

namespace host {

std::string program_name(const RunOptions& options) {
    return options.title.empty() ? os::invocation_name() : options.title;
}

int run_body(machine::Host& h, const RunOptions& options, void (*body)()) {
    return machine::run_demo_body(h, program_name(options), options.trace_path, body);
}

}  // namespace host
