// The virtual clock: the machine profile, and setting the clock.
#include "machine/clock.h"

namespace machine {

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

}  // namespace machine
