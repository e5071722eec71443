// The real-time host of the web build's programs under node: there is none, they run headless.
#include <iostream>

#include "host/realtime.h"
#include "host/run_body.h"

namespace host {

int run_realtime(const RunOptions& options, void (*)()) {
    std::cerr << program_name(options) << ": this build plays in a web page; under node only --headless runs\n";
    return 2;
}

}  // namespace host
