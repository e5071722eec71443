// Opens the window module for a run that shows a window, so that a headless run loads none of
// the window's and the sound's libraries (SDL, X11, Wayland, PulseAudio and theirs).
#include "host/window_module/window_module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "host/run_body.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// Where the module lies relative to the program: beside it in the build tree, in the lib
// folder the install rules give it.
std::vector<fs::path> module_places() {
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path bin = program.parent_path();
    return {bin / WindowModuleFile, (bin / DEMO_WINDOW_MODULE_FROM_BIN / WindowModuleFile).lexically_normal()};
}

}  // namespace

int run_window_module(const RunOptions& options, void (*body)()) {
    const std::string program = program_name(options);
    const std::vector<fs::path> places = module_places();
    std::string looked;
    for (const fs::path& place : places) {
        std::error_code ec;
        if (!fs::exists(place, ec)) {
            looked += (looked.empty() ? "" : ", ") + place.string();
            continue;
        }
        // Every symbol bound now: a module that does not fit the program fails here, with the
        // loader's reason, rather than halfway into a run.
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::cerr << program << ": cannot open a window: the window module does not load: " << dlerror()
                      << " (--headless plays without it)\n";
            return 1;
        }
        // Left open for the rest of the process: SDL's threads and exit handlers live in it.
        const auto* build = static_cast<const char*>(dlsym(module, WindowModuleBuild));
        const auto run = reinterpret_cast<WindowModuleRun>(dlsym(module, WindowModuleEntry));
        if (!build || !run || std::strcmp(build, DEMO_VERSION) != 0) {
            std::cerr << program << ": cannot open a window: " << place.string()
                      << " is the window module of another build (" << (build ? build : "unnamed")
                      << ", this program is " << DEMO_VERSION << ")\n";
            return 1;
        }
        return run(options, body);
    }
    std::cerr << program << ": cannot open a window: no window module (" << WindowModuleFile << ") at "
              << (looked.empty() ? std::string("the program's own folder, which is unknown") : looked)
              << " (--headless plays without it)\n";
    return 1;
}

}  // namespace host
