// The virtual clock and the cost profile of the period PC that the demo runs on.
#pragma once

#include <cstdint>

namespace machine {

// What each machine operation costs on the imagined machine, in virtual nanoseconds.
// The proportions follow the design's counts: a fade (64 steps of 28671 busy-wait
// iterations and 768 colour-table writes) lasts about a second, and moving a whole
// screen of display memory byte by byte about 16 ms.
struct MachineProfile {
    double busy_wait_iteration_ns = 500.0;
    double display_byte_ns = 250.0;      // one byte read or written in display memory
    double display_unit_ns = 1000.0;     // one 4-byte unit read or written in display memory
    double text_byte_ns = 250.0;         // one byte of text-mode memory
    double dac_write_ns = 1000.0;        // one level written to the colour table
    double music_poll_ns = 5000.0;       // one call into the module player kit
    double memory_byte_ns = 20.0;        // one byte of ordinary memory moved by a file read
    double mode_set_ns = 20'000'000.0;   // a BIOS mode switch (the monitor resyncs)
};

// Costs in whole picoseconds, scaled by the speed factor once at start so that charging
// is integer arithmetic and every run with the same inputs adds up the same.
struct CostTable {
    std::uint64_t busy_wait_iteration;
    std::uint64_t display_byte;
    std::uint64_t display_unit;
    std::uint64_t text_byte;
    std::uint64_t dac_write;
    std::uint64_t music_poll;
    std::uint64_t memory_byte;
    std::uint64_t mode_set;
};

constexpr std::uint64_t PicosPerMicro = 1'000'000;
constexpr std::uint64_t PicosPerMilli = 1'000'000'000;
constexpr std::uint64_t PicosPerSecond = 1'000'000'000'000;

// How often the clock hands control to the host (publish, sleep, capture, render).
constexpr std::uint64_t SyncInterval = PicosPerMilli;

// The cost table of a profile at a speed, rounded to whole picoseconds.
constexpr CostTable make_cost_table(const MachineProfile& p, double speed) {
    auto ps = [speed](double ns) { return static_cast<std::uint64_t>(ns * 1000.0 / speed + 0.5); };
    return CostTable{ps(p.busy_wait_iteration_ns), ps(p.display_byte_ns), ps(p.display_unit_ns),
                     ps(p.text_byte_ns),           ps(p.dac_write_ns),    ps(p.music_poll_ns),
                     ps(p.memory_byte_ns),         ps(p.mode_set_ns)};
}

namespace detail {
inline std::uint64_t now_ps = 0;
inline std::uint64_t next_sync_ps = SyncInterval;
inline CostTable costs = make_cost_table(MachineProfile{}, 1.0);
void clock_sync();
}  // namespace detail

// Sets the cost table from a profile; speed 2 makes every operation take half as long.
void set_machine_profile(const MachineProfile& profile, double speed);
const CostTable& costs();

// Virtual time since the program started.
inline std::uint64_t now_ps() { return detail::now_ps; }
inline std::uint64_t now_us() { return detail::now_ps / PicosPerMicro; }

// Adds virtual time; crossing a sync point lets the host catch up (machine/sync.cpp). The
// host may end the run or go to the next scene there: every charge, and so every operation
// that charges, may throw ProgramEnd or NextScene (machine/stop.h).
inline void charge(std::uint64_t ps) {
    detail::now_ps += ps;
    if (detail::now_ps >= detail::next_sync_ps) detail::clock_sync();
}

// How many charges of ps each can be made from now before one reaches the next sync point:
// work that makes that many or fewer may add up its cost and charge it once.
inline std::uint64_t charges_before_sync(std::uint64_t ps) {
    if (detail::next_sync_ps <= detail::now_ps) return 0;
    return ps == 0 ? UINT64_MAX : (detail::next_sync_ps - detail::now_ps - 1) / ps;
}

// The pacing loop of the original: costs the iterations, touches nothing.
inline void busy_wait(std::uint16_t iterations) {
    charge(static_cast<std::uint64_t>(iterations) * detail::costs.busy_wait_iteration);
}

// Restarts the clock at zero (tests, and a host starting a program).
void reset_clock();
// Sets the clock to a moment of the run: back to one already passed, for a chapter run
// again from its start to skip to a scene with the times it had; on, for a run that starts
// at a later chapter in the times the chapters before would have taken.
void rewind_clock(std::uint64_t ps);

}  // namespace machine
