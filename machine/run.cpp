// Running a program's body on a host, and the host that stands in between runs.
#include "machine/run.h"

#include <cstring>
#include <iostream>

#include "machine/clock.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "machine/trace.h"

namespace machine {

namespace {

// Stands in before a program starts and in unit tests that need no music: time passes,
// nothing is shown, there is no sound output.
class IdleHost final : public Host {
public:
    void sync(std::uint64_t) override {}
    bool open_audio() override { return false; }
    int sample_rate() const override { return SoundOutput.rate; }
    void attach_music(CardPlayer*) override {}
    std::uint16_t music_position() override { return 0; }
    void close_audio() override {}
    void wait_key() override {}
    void finish(int) override {}
};

IdleHost g_idle;
// The shell's code for a program ended by signal n, which a stopped run ends with.
constexpr int StopSignalExitBase = 128;
Host* g_host = &g_idle;

}  // namespace

Host& host() { return *g_host; }
void set_host(Host* h) { g_host = h ? h : &g_idle; }

int run_demo_body(Host& h, const std::string& program, const std::string& trace_path, void (*body)()) {
    set_host(&h);
    reset_clock();
    reset_stops();
    if (!trace_path.empty() && !trace_open(trace_path)) {
        std::cerr << program << ": cannot write the trace " << trace_path << ": " << std::strerror(trace_error()) << "\n";
        set_host(nullptr);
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
    h.finish(code);
    if (!h.outputs_whole() && code == 0) code = OutputFailedExitCode;
    // A stop signal while the outputs were finished (a recording encodes its last frames and
    // adds its music) ends the run as one during it does: what was not finished is dropped.
    if (signal == 0 && stop_signal() != 0) {
        signal = stop_signal();
        code = StopSignalExitBase + signal;
        std::cerr << program << ": ended by " << signal_name(signal) << "\n";
    }
    trace_exit(code, signal != 0 ? signal_name(signal) : nullptr);
    if (!trace_close() && !trace_path.empty()) {
        std::cerr << program << ": writing the trace " << trace_path << " failed: " << std::strerror(trace_error()) << "\n";
        if (code == 0) code = OutputFailedExitCode;
    }
    set_host(nullptr);
    return code;
}

}  // namespace machine
