// What the program knows of its own process: its name and where its file lies, on each system.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The name the program was started by, without folder or ".exe": the name its messages and
// traces carry.
std::string invocation_name();

// The program's own file, found from the system rather than the command line; empty when the
// system does not say.
std::filesystem::path executable_path();

}  // namespace host
