// Running a program's body under a back end: clock, trace, orderly end.
#pragma once

#include "platform/backend.h"

namespace platform {

// On the demo thread: installs the back end, starts the clock and the trace, runs body,
// releases the music on any end, writes the trace's exit line and returns the exit code.
int run_demo_body(Backend& backend, const RunOptions& options, void (*body)());

// SIGINT, SIGTERM and SIGHUP end a run in order instead of killing it: the handler only
// notes the signal, and the demo thread ends at its next sync point or music poll. A
// second one of them kills the program as usual.
void install_stop_signals();
// The stop signal that arrived, 0 for none.
int stop_signal();
// The first time after a stop signal: throws ProgramEnd with the shell's code, 128 + signal.
void end_if_signalled();
// "SIGTERM" and the like, for messages and the trace.
const char* signal_name(int signal);

// Skipping ahead to a scene: the run goes on in virtual time only, as fast as it goes, with
// nothing shown, heard, paced, captured or traced, the music rendered in step and thrown
// away; end_skip goes live again from exactly the state reached, the music heard from the
// frame it had come to.
void begin_skip();
void end_skip();
bool skipping();

// The viewer asks for the next scene (any thread); the demo thread throws NextScene at its
// next sync point or key wait outside a skip.
void request_next_scene();
bool next_scene_requested();
struct NextScene {};
// On the demo thread: throws NextScene once for each request, never while skipping.
void end_if_next_scene_requested();

// The music wait the program is in, named as the trace names it ("wait_pattern_end"), so
// that a run stopped for taking too long can say what it was waiting for.
class WaitScope {
public:
    explicit WaitScope(const char* what) : outer_(current_) { current_ = what; }
    ~WaitScope() { current_ = outer_; }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    // nullptr outside every wait.
    static const char* current() { return current_; }

private:
    const char* outer_;
    static inline const char* current_ = nullptr;
};

}  // namespace platform
