// The stop signals' handler: SIGINT, SIGTERM, SIGHUP or the console's events noted for an orderly end.
#include "host/stop_signals.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#endif
#include <signal.h>

#include "machine/stop.h"

namespace host {

#ifdef _WIN32

namespace {

// Once the first stop is noted, a second Ctrl-C is left to the system (which ends the
// program) unless the run has asked to keep every stop orderly.
std::atomic<bool> g_noted{false};
std::atomic<bool> g_always_orderly{false};

// The console's events as the signals a Linux run would have had, so that a run ends with
// the same code and the same trace line on both.
BOOL WINAPI on_console_event(DWORD event) {
    int signal = 0;
    switch (event) {
    case CTRL_C_EVENT: signal = SIGINT; break;
    case CTRL_BREAK_EVENT: signal = SIGTERM; break;
    // The console closed, the user logging off, the system shutting down: the last chance.
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: signal = SIGTERM; break;
    default: return FALSE;
    }
    if (g_noted.exchange(true) && !g_always_orderly.load()) return FALSE;
    machine::note_stop_signal(signal);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process as soon as this handler returns from a close: it waits
        // here (the system gives it some seconds) while the run ends in order, removes its
        // temporaries and exits, which ends this thread with it.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void install_stop_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void keep_stop_signals_orderly() { g_always_orderly.store(true); }

#else

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_stop_signal(int signal) { machine::note_stop_signal(signal); }

}  // namespace

void install_stop_signals() {
    // Once for the process: a run after the scene search must not give back the orderly end
    // to a signal that has already had its one.
    static bool installed = false;
    if (installed) return;
    installed = true;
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
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : StopSignals) sigaction(s, &action, nullptr);
}

#endif

}  // namespace host
