// The virtual clock: charging, sync points and the machine profile.
#include "platform/machine.h"

#include "platform/backend.h"
#include "platform/run.h"
#include "platform/video_mode.h"

namespace platform {

void set_machine_profile(const MachineProfile& profile, double speed) {
    detail::costs = make_cost_table(profile, speed > 0.0 ? speed : 1.0);
}

const CostTable& costs() { return detail::costs; }

void reset_clock() {
    detail::now_ps = 0;
    detail::next_sync_ps = SyncInterval;
}

void rewind_clock(std::uint64_t ps) {
    detail::now_ps = ps;
    detail::next_sync_ps = (ps / SyncInterval + 1) * SyncInterval;
}

void detail::clock_sync() {
    // One sync however far one charge (a key wait) went; the next is set first, so that
    // an end thrown from the sync leaves the clock in order.
    next_sync_ps = backend().next_sync(now_ps);
    if (display_watched) {
        display_dirty = display_dirty || display_dirty_held;
        display_dirty_held = false;
        display_watch_crossed_sync = true;
    }
    backend().sync(now_ps);
    end_if_next_scene_requested();
}

}  // namespace platform
