// The virtual clock: charging, sync points and the machine profile.
#include "platform/machine.h"

#include "platform/backend.h"

namespace platform {

void set_machine_profile(const MachineProfile& profile, double speed) {
    detail::costs = make_cost_table(profile, speed > 0.0 ? speed : 1.0);
}

const CostTable& costs() { return detail::costs; }

void reset_clock() {
    detail::now_ps = 0;
    detail::next_sync_ps = SyncInterval;
}

void detail::clock_sync() {
    // Catch up by whole intervals so that one long charge (a key wait) yields one sync.
    next_sync_ps = (now_ps / SyncInterval + 1) * SyncInterval;
    backend().sync(now_ps);
}

}  // namespace platform
