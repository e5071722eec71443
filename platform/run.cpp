// Chooses the back end and runs a program's body in it.
#include "platform/run.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <iostream>

#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/offline/video_export.h"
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
    void attach_music(CardPlayer*) override {}
    std::uint16_t music_position() override { return 0; }
    void close_audio() override {}
    void wait_key() override {}
    void finish(int) override {}
};

IdleBackend g_idle;
Backend* g_backend = &g_idle;

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The shell reports a program ended by signal n with code 128 + n.
constexpr int SignalExitBase = 128;

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<int> g_signal{0};
std::atomic<bool> g_signal_thrown{false};

bool g_skipping = false;
std::atomic<bool> g_next_scene{false};

extern "C" void note_stop_signal(int signal) { g_signal.store(signal, std::memory_order_relaxed); }

}  // namespace

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep file output whole; the handler goes after its first call, so that
    // a second Ctrl-C ends a run that does not stop in time.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : StopSignals) sigaction(s, &action, nullptr);
}

int stop_signal() { return g_signal.load(std::memory_order_relaxed); }

void end_if_signalled() {
    const int s = stop_signal();
    // Once only: the orderly end that follows may pass sync points of its own.
    if (s != 0 && !g_signal_thrown.exchange(true)) throw ProgramEnd{SignalExitBase + s, s};
}

const char* signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

void begin_skip() {
    if (g_skipping) return;
    g_skipping = true;
    backend().set_skipping(true);
}

void end_skip() {
    if (!g_skipping) return;
    g_skipping = false;
    backend().set_skipping(false);
}

bool skipping() { return g_skipping; }

void request_next_scene() { g_next_scene.store(true, std::memory_order_release); }
bool next_scene_requested() { return g_next_scene.load(std::memory_order_acquire); }

void end_if_next_scene_requested() {
    // A press during a skip waits for its end: two quick presses go two scenes on.
    if (!g_skipping && g_next_scene.load(std::memory_order_relaxed) && g_next_scene.exchange(false))
        throw NextScene{};
}

Backend& backend() { return *g_backend; }
void set_backend(Backend* b) { g_backend = b ? b : &g_idle; }

int run_demo_body(Backend& b, const RunOptions& options, void (*body)()) {
    const std::string program = options.title.empty() ? std::string(program_invocation_short_name) : options.title;
    set_backend(&b);
    reset_clock();
    g_skipping = false;
    g_next_scene.store(false);
    if (!options.trace_path.empty() && !trace_open(options.trace_path)) {
        std::cerr << program << ": cannot write the trace " << options.trace_path << "\n";
        set_backend(nullptr);
        return OutputFailedExitCode;
    }
    int code = 0;
    int signal = 0;
    try {
        body();
    } catch (const ProgramEnd& end) {
        code = end.code;
        signal = end.signal;
    } catch (const NextScene&) {
        // Asked for at a body that has no scenes: its end is the next thing.
    }
    // A run that ends in a skip (the next scene asked for at the last one) ends live.
    end_skip();
    if (signal != 0) std::cerr << program << ": ended by " << signal_name(signal) << "\n";
    kit_release();
    // Captures close before the trace's last line, so that the line can tell of their failure.
    b.finish(code);
    if (!b.outputs_whole() && code == 0) code = OutputFailedExitCode;
    trace_exit(code, signal != 0 ? signal_name(signal) : nullptr);
    if (!trace_close() && !options.trace_path.empty()) {
        std::cerr << program << ": writing the trace " << options.trace_path << " failed\n";
        if (code == 0) code = OutputFailedExitCode;
    }
    set_backend(nullptr);
    return code;
}

int run_program(const RunOptions& options, void (*body)()) {
    install_stop_signals();
    set_machine_profile(MachineProfile{}, options.speed);
    set_sound_card(options.sound_card);
    set_data_directory(options.data_dir);
    if (options.headless) {
        RunOptions run = options;
        // The progress line of a recording tells how much of the run is done.
        if (!run.record_path.empty()) run.record_length_ps = measure_run_length(options, body).value_or(0);
        auto offline = make_offline_backend(run);
        if (!offline) return 1;
        return run_demo_body(*offline, run, body);
    }
    return run_realtime(options, body);
}

}  // namespace platform
