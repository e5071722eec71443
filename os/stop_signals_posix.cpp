// The stop signals on POSIX: SIGINT, SIGTERM and SIGHUP noted by a handler that goes after its first call.
#include "os/stop_signals.h"

#include <signal.h>

namespace os {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

StopNoter g_note = nullptr;

extern "C" void on_stop_signal(int signal) { g_note(signal); }

}  // namespace

void install_stop_signals(StopNoter note) {
    // Once for the process: a run after the scene search must not give back the orderly end
    // to a signal that has already had its one.
    if (g_note != nullptr) return;
    g_note = note;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep file output whole; the handler goes after its first call, so that
    // a second Ctrl-C ends a run that does not stop in time.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : StopSignals) sigaction(s, &action, nullptr);
    // A trace or WAV to a pipe whose reader has gone is a write that fails, reported and ended
    // with its code, not a signal that kills the program without a word.
    ::signal(SIGPIPE, SIG_IGN);
}

void keep_stop_signals_orderly() {
    if (g_note == nullptr) return;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : StopSignals) sigaction(s, &action, nullptr);
}

const char* stop_signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

}  // namespace os
