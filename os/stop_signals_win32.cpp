// The stop signals on Windows: the console's events noted as the signals a Linux run would have had.
#include "os/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <signal.h>

namespace os {

namespace {

std::atomic<StopNoter> g_note{nullptr};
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
    g_note.load()(signal);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // Windows ends the process as soon as this handler returns from a close: it waits
        // here (the system gives it some seconds) while the run ends in order, removes its
        // temporaries and exits, which ends this thread with it.
        ::Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void install_stop_signals(StopNoter note) {
    if (g_note.load() != nullptr) return;
    g_note.store(note);
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

void keep_stop_signals_orderly() { g_always_orderly.store(true); }

// Windows has no SIGHUP: the console's closing is heard as SIGTERM.
const char* stop_signal_name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

}  // namespace os
