// The run's length as a first headless pass without outputs finds it, in the program started again.
#include "host/offline/run_length.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "host/offline/offline_backend.h"
#include "host/outputs.h"
#include "host/run_body.h"
#include "machine/clock.h"
#include "machine/stop.h"
#include "os/child_process.h"
#include "os/files.h"
#include "os/this_process.h"
#include "os/utf8.h"

namespace host {

using namespace machine;

namespace {

// The length of the same run with no outputs; 0 when it did not end well.
std::uint64_t quiet_run_length(const RunOptions& options, void (*body)()) {
    RunOptions quiet = options;
    quiet.headless = true;
    clear_outputs(quiet);
    auto offline = make_offline_backend(quiet);
    if (offline && run_body(*offline, quiet, body) == 0) return now_ps();
    return 0;
}

bool stop_asked() { return machine::stop_signal() != 0; }

// The word in the pass's environment that it is the pass.
constexpr const char* LengthPassVariable = "DEMO_LENGTH_PASS";
constexpr const char* LengthPassValue = "1";

}  // namespace

bool is_length_pass() {
    const char* told = std::getenv(LengthPassVariable);
    return told != nullptr && std::strcmp(told, LengthPassValue) == 0;
}

int report_run_length(const RunOptions& options, void (*body)()) {
    // Nothing said but the length.
    if (!os::silence_standard_error()) return 1;
    const std::uint64_t end = quiet_run_length(options, body);
    std::cout << end << "\n" << std::flush;
    return end != 0 && std::cout ? 0 : 1;
}

std::optional<std::uint64_t> measure_run_length() {
    // This program's own arguments as the system has them.
    const std::optional<std::vector<std::string>> args = os::arguments();
    const std::string program = os::path_utf8(os::executable_path());
    if (!args || program.empty()) return std::nullopt;
    int fds[2];
    if (!os::make_child_pipe(fds)) return std::nullopt;
    std::cout.flush();
    std::cerr.flush();
    // The same command line again, as the pass: it says nothing but its length on the pipe.
    const os::ChildId child = os::start_child_told(program, *args, -1, fds[1], LengthPassVariable, LengthPassValue);
    os::close_file(fds[1]);
    if (child < 0) {
        os::close_file(fds[0]);
        return std::nullopt;
    }
    std::string said;
    // A stop signal ends the pass at once: the run that follows ends at its first sync.
    const bool read = os::read_child_output_unless_stopped(child, fds[0], said, stop_asked);
    os::close_file(fds[0]);
    if (!read) return std::nullopt;
    if (os::wait_child(child) != 0) return std::nullopt;
    unsigned long long end = 0;
    int used = 0;
    if (std::sscanf(said.c_str(), "%llu\n%n", &end, &used) != 1 || used != static_cast<int>(said.size()) || end == 0)
        return std::nullopt;
    return end;
}

}  // namespace host
