// The sync point: where a charge that crosses it hands control to the host.
#include <algorithm>
#include <cstdint>

#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/host.h"
#include "machine/stop.h"

namespace machine {

void detail::clock_sync() {
    // One sync however far one charge (a key wait) went; the next is set first, so that
    // an end thrown from the sync leaves the clock in order.
    end_skip_if_due(now_ps);
    next_sync_ps = host().next_sync(now_ps);
    // A skip to a moment syncs on the headless host's grid, whatever this host's own, and so
    // ends where a headless run would.
    if (skipping() && skip_end() != UINT64_MAX) next_sync_ps = std::min(next_sync_ps, (now_ps / SyncInterval + 1) * SyncInterval);
    display_change_at_sync();
    host().sync(now_ps);
    end_if_next_scene_requested();
}

}  // namespace machine
