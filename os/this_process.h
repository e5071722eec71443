// What the program knows of its own process: its id, its name, its file, its arguments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace os {

// This process's id.
long long this_process_id();

// The name the program was started by, without folder or ".exe": the name its messages and
// traces carry.
std::string invocation_name();

// The program's own file, found from the system rather than the command line; empty when the
// system does not say.
std::filesystem::path executable_path();

// The arguments this process was started with, after the program's name, in UTF-8 as the
// system has them (whatever the code page): to start the program again with them. None when
// the system does not say.
std::optional<std::vector<std::string>> arguments();

// How many CPUs this process may run on (its affinity mask, as `taskset` or a container's
// CPU set leave it): at least 1.
unsigned usable_cpus();

// Whether standard error is a terminal (a line redrawn in place shows there).
bool standard_error_is_terminal();

// Standard error goes to the null device from here on: for a process whose only word is on
// standard output. False when it could not be reopened.
bool silence_standard_error();

// Whether the programs come as a folder of their own with the data set in a folder "data"
// beside them (the Windows zip) rather than in an installed tree (bin/ and share/).
bool data_set_beside_programs();

}  // namespace os
