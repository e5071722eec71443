// The sync point: where a charge that crosses it hands control to the host.
#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/host.h"
#include "machine/stop.h"

namespace machine {

void detail::clock_sync() {
    // One sync however far one charge (a key wait) went; the next is set first, so that
    // an end thrown from the sync leaves the clock in order.
    next_sync_ps = host().next_sync(now_ps);
    display_change_at_sync();
    host().sync(now_ps);
    end_if_next_scene_requested();
}

}  // namespace machine
