// Stopping: stop signals, skipping ahead and the next scene.
#include "machine/stop.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "machine/clock.h"
#include "machine/host.h"
#include "os/stop_signals.h"

namespace machine {

namespace {

// The shell reports a program ended by signal n with code 128 + n.
constexpr int SignalExitBase = 128;

static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<int> g_signal{0};
std::atomic<bool> g_signal_thrown{false};

bool g_skipping = false;
std::uint64_t g_skip_end = std::numeric_limits<std::uint64_t>::max();
std::atomic<bool> g_next_scene{false};
// Under the lock: where the request not yet taken goes.
std::mutex g_seek_mutex;
SeekTo g_seek;

}  // namespace

void note_stop_signal(int signal) { g_signal.store(signal, std::memory_order_relaxed); }

int stop_signal() { return g_signal.load(std::memory_order_relaxed); }

void end_if_signalled() {
    const int s = stop_signal();
    // Once only: the orderly end that follows may pass sync points of its own.
    if (s != 0 && !g_signal_thrown.exchange(true)) throw ProgramEnd{SignalExitBase + s, s};
}

const char* signal_name(int signal) { return os::stop_signal_name(signal); }

void begin_skip() {
    if (g_skipping) return;
    g_skipping = true;
    host().set_skipping(true);
}

void skip_until(std::uint64_t ps) {
    g_skip_end = ps;
    begin_skip();
    // Begun between two sync points of a host's own grid, the skip keeps the headless one
    // from the next (machine/sync.cpp).
    detail::next_sync_ps = std::min(detail::next_sync_ps, (now_ps() / SyncInterval + 1) * SyncInterval);
}

std::uint64_t skip_end() { return g_skip_end; }

void end_skip_if_due(std::uint64_t now_ps) {
    if (g_skipping && now_ps >= g_skip_end) end_skip();
}

void end_skip() {
    if (g_skipping) {
        g_skipping = false;
        // The host may ask skip_end() for the moment it goes live at.
        host().set_skipping(false);
    }
    g_skip_end = std::numeric_limits<std::uint64_t>::max();
}

bool skipping() { return g_skipping; }

void request_next_scene() { request_seek({}); }

void request_seek(SeekTo to) {
    {
        std::lock_guard lock(g_seek_mutex);
        g_seek = to;
    }
    g_next_scene.store(true, std::memory_order_release);
}
bool next_scene_requested() { return g_next_scene.load(std::memory_order_acquire); }

void end_if_next_scene_requested() {
    // A press during a skip waits for its end: two quick presses go two scenes on.
    if (!g_skipping && g_next_scene.load(std::memory_order_relaxed) && g_next_scene.exchange(false)) {
        std::lock_guard lock(g_seek_mutex);
        throw NextScene{g_seek};
    }
}

void reset_stops() {
    g_skipping = false;
    g_skip_end = std::numeric_limits<std::uint64_t>::max();
    g_next_scene.store(false);
}

}  // namespace machine
