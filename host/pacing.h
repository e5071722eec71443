// Real time: virtual time held to the wall clock from an anchor, for the window and the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>

#include "machine/stop.h"

namespace host {

// How far virtual time may run ahead of the wall clock before the demo sleeps.
inline constexpr std::chrono::milliseconds PaceSlack{1};
// Behind by more than this (a stall, a slow machine) the pace starts afresh from now rather
// than racing to catch up, which would show the lost time as a fast-forward.
inline constexpr std::chrono::milliseconds MaxLag{100};

// The sync point after now_ps for a host that shows a picture every interval_ps. The music
// changes only as a row begins (steady_until, music_steady_until's answer), which a script
// may be waiting to see: the sync comes at whichever is first.
inline std::uint64_t next_sync_point(std::uint64_t now_ps, std::uint64_t interval_ps, std::uint64_t steady_until) {
    const std::uint64_t present = now_ps + interval_ps;
    return steady_until > now_ps && steady_until < present ? steady_until : present;
}

// The pace of one run on the demo's thread. WallClock is a std::chrono clock (its duration
// and time_point, a static now()): the window's steady clock, the page's
// emscripten_get_now, a test's hand-moved one. Each host keeps its own ways of sleeping;
// what the sleeps are, and when the pace starts again, is decided here. In its header alone:
// the window's module takes none of the program's objects that only a window uses.
template <class WallClock>
class Pacing {
public:
    using time_point = typename WallClock::time_point;
    using duration = typename WallClock::duration;

    Pacing() : anchor_wall_(WallClock::now()) {}

    // From now on the wall clock's now stands for virtual time now_ps: after a wait that took
    // no virtual time, at the end of a skip, for a new program.
    void reanchor(std::uint64_t now_ps) {
        anchor_wall_ = WallClock::now();
        anchor_ps_ = now_ps;
    }

    // Virtual time went back (the clock was reset for a new program): the pace has nothing
    // to say about now_ps until it is anchored again.
    bool before_anchor(std::uint64_t now_ps) const { return now_ps < anchor_ps_; }

    // The wall time virtual time now_ps is due at (the anchor's own before it).
    time_point due(std::uint64_t now_ps) const {
        return anchor_wall_ + std::chrono::duration_cast<duration>(Picos(now_ps >= anchor_ps_ ? now_ps - anchor_ps_ : 0));
    }

    // Until when the demo sleeps before it shows now_ps; nothing when that is due already.
    // Behind by more than MaxLag the pace starts afresh from here, if lost() agrees that
    // the time behind is lost (a page hidden meanwhile plays its time through instead).
    template <class Lost>
    std::optional<time_point> sleep_until(std::uint64_t now_ps, Lost&& lost) {
        const time_point at = due(now_ps);
        const time_point wall = WallClock::now();
        if (wall - at > MaxLag && lost()) reanchor(now_ps);
        if (at - wall > PaceSlack) return at;
        return std::nullopt;
    }
    std::optional<time_point> sleep_until(std::uint64_t now_ps) {
        return sleep_until(now_ps, [] { return true; });
    }

    // The virtual time the pace lets pass by wall time `wall`, never before now_ps.
    std::uint64_t virtual_at(time_point wall, std::uint64_t now_ps) const {
        const duration ahead = wall - anchor_wall_;
        if (ahead <= duration::zero()) return now_ps;
        const std::uint64_t at = anchor_ps_ + std::chrono::duration_cast<Picos>(ahead).count();
        return at > now_ps ? at : now_ps;
    }

    // A pause: the time it takes is not the demo's, so virtual time goes on from where it
    // stood. pause_ended takes what pause_began gave.
    time_point pause_began() const { return WallClock::now(); }
    void pause_ended(time_point began) { anchor_wall_ += WallClock::now() - began; }

    // Ends the run for a stop the user asked for (or the window's host, with its code), once:
    // the orderly end that follows (music released, trace closed) passes sync points of its own.
    void end_if_stopped(bool stop_requested, int code = 0) {
        if (!stop_requested || stop_thrown_) return;
        stop_thrown_ = true;
        throw machine::ProgramEnd{code};
    }

private:
    using Picos = std::chrono::duration<std::uint64_t, std::pico>;

    time_point anchor_wall_;
    std::uint64_t anchor_ps_ = 0;
    bool stop_thrown_ = false;
};

}  // namespace host
