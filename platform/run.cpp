// Chooses the back end and runs a program's body in it.
#include "platform/run.h"

#include <iostream>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/sdl/realtime.h"
#include "platform/trace.h"

namespace platform {

namespace {

// Stands in before a program starts and in unit tests that need no music: time passes,
// nothing is shown, there is no sound output.
class IdleBackend final : public Backend {
public:
    void sync(std::uint64_t) override {}
    bool open_audio() override { return false; }
    int sample_rate() const override { return 44100; }
    void attach_music(ModulePlayer*) override {}
    std::uint16_t music_position() override { return 0; }
    void close_audio() override {}
    void wait_key() override {}
    void finish(int) override {}
};

IdleBackend g_idle;
Backend* g_backend = &g_idle;

}  // namespace

Backend& backend() { return *g_backend; }
void set_backend(Backend* b) { g_backend = b ? b : &g_idle; }

int run_demo_body(Backend& b, const RunOptions& options, void (*body)()) {
    set_backend(&b);
    reset_clock();
    if (!options.trace_path.empty() && !trace_open(options.trace_path)) {
        std::cerr << "cannot write the trace " << options.trace_path << "\n";
        set_backend(nullptr);
        return 1;
    }
    int code = 0;
    try {
        body();
    } catch (const ProgramEnd& end) {
        code = end.code;
    }
    kit_release();
    trace_exit(code);
    trace_close();
    b.finish(code);
    set_backend(nullptr);
    return code;
}

int run_program(const RunOptions& options, void (*body)()) {
    set_machine_profile(MachineProfile{}, options.speed);
    set_data_directory(options.data_dir);
    if (options.headless) {
        auto offline = make_offline_backend(options);
        if (!offline) return 1;
        return run_demo_body(*offline, options, body);
    }
    return run_realtime(options, body);
}

}  // namespace platform
