// Stopping: how a run ends early, skips to a scene or goes on to the next one.
//
// What may throw, and from where. Two exceptions unwind the demo thread, and nothing else
// does (a failure of the machine is a value or a message):
// - ProgramEnd: the program ends with a code. Thrown by end_program (DOS terminate), by a
//   stop signal, by the window's Escape or close or its display going away, by a headless
//   run past its time limit or an output that could not be written. Caught only by
//   run_demo_body (machine/run.h).
// - NextScene: the viewer asked for another moment: the next scene (Page Down), the one
//   before (Page Up) or a time (a seek). Caught by the run of chapters (runtime/program.cpp),
//   which plays the chapter of that moment again from its start, unseen, up to it.
// Both come out of the host's sync (machine/host.h), so every operation that charges
// virtual time can throw them: charge, busy_wait, every display access (peek, poke, fill,
// the block moves), the colour-table writes, text memory, the DOS services and the kit's
// polls. The host's wait_key throws them too, and kit_position throws ProgramEnd for a stop
// signal even when its cost reaches no sync point. Code that holds a resource across a
// charge releases it in a destructor; the scripts themselves hold none.
#pragma once

#include <atomic>
#include <cstdint>

namespace machine {

struct ProgramEnd {
    int code;
    int signal = 0;  // the signal that asked for the end, 0 for none
};

// Where a seek goes; a moment is in the run's virtual time.
struct SeekTo {
    enum class Kind { NextScene, PreviousScene, Moment };
    Kind kind = Kind::NextScene;
    std::uint64_t ps = 0;
};

struct NextScene {
    SeekTo to;
};

// --- stop signals ---------------------------------------------------------------------
// The host's signal handler notes the signal here (async-signal-safe: one atomic store); the
// demo thread ends at its next sync point or music poll.
void note_stop_signal(int signal);
// The stop signal that arrived, 0 for none.
int stop_signal();
// The first time after a stop signal: throws ProgramEnd with the shell's code, 128 + signal.
void end_if_signalled();
// "SIGTERM" and the like, for messages and the trace.
const char* signal_name(int signal);

// --- skipping ahead ---------------------------------------------------------------------
// Skipping ahead to a scene: the run goes on in virtual time only, as fast as it goes, with
// nothing shown, heard, paced, captured or traced, the music rendered in step and thrown
// away; end_skip goes live again from exactly the state reached, the music heard from the
// frame it had come to.
void begin_skip();
void end_skip();
bool skipping();
// A skip that goes live at the first sync point at or after the moment `ps`: a sync point of
// the millisecond grid the headless host keeps, whichever host runs, so that every host lands
// on the state a headless run has there. Skipping already, the skip goes on to that moment.
void skip_until(std::uint64_t ps);
// The moment a skip ends at, or UINT64_MAX for a skip that ends at a scene (or none); still
// that moment while the host is told the skip ended (Host::set_skipping), which may be later
// when one charge went past it.
std::uint64_t skip_end();
// At a sync point (machine/sync.cpp): ends a skip whose moment has come.
void end_skip_if_due(std::uint64_t now_ps);

// --- the next scene ---------------------------------------------------------------------
// The viewer asks for the next scene or another moment (any thread); the demo thread throws
// NextScene at its next sync point or key wait outside a skip. A later request replaces one
// not yet taken.
void request_next_scene();
void request_seek(SeekTo to);
bool next_scene_requested();
// On the demo thread: throws NextScene once for each request, never while skipping.
void end_if_next_scene_requested();

// A run starts neither skipping nor asked for the next scene; a signal already noted stays.
void reset_stops();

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

}  // namespace machine
