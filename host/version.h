#pragma once
// What every program answers to --version: its name, the one version of the build (the CMake
// project's), and the terms it is passed on under.
#include <string>
#include <string_view>

namespace host {

inline std::string version_text(std::string_view program) {
    return std::string(program) + " " + DEMO_VERSION +
           "\nCopyright (c) The demo port's authors.\n"
           "The code is under the MIT licence, the data set under Creative Commons Attribution 4.0\n"
           "(its sampled instruments under the Fluid R3 sound font's MIT licence); the third-party\n"
           "code built in keeps its own licence, named in the notices shipped beside the programs.";
}

}  // namespace host
