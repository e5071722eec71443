// A program's body on a host the caller made, named and traced as its options say.
#pragma once

#include <string>

#include "host/options.h"
#include "machine/host.h"

namespace host {

// Runs body on a host the caller made, with the options' trace and name.
int run_body(machine::Host& host, const RunOptions& options, void (*body)());

// The name a run goes by in messages: its title, else the program file's.
std::string program_name(const RunOptions& options);

}  // namespace host
