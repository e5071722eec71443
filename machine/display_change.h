// Whether the display changed: what every write a viewer could see marks, and a host takes.
//
// The protocol, in one place:
// - Every write that changes what a viewer sees (display memory, the colour table, text
//   memory and the cursor, a mode set) calls mark_display_changed; a write of what is there
//   already marks nothing.
// - The host takes the change at a sync point (take_display_change) and publishes a new
//   picture only then: a still picture costs nothing to show.
// - A loop that asks whether one pass of its work changed the display (kit_poll_loop) puts a
//   DisplayWatch over the pass. While it watches, the mark tells only what the pass changed;
//   the mark as it stood before is held aside. A sync point during the pass
//   (display_change_at_sync) hands the held mark back first, since the host must see the two
//   as one, and counts the pass as changing: the passes after it cannot be taken as alike.
// - Each of display memory, the colour table and text memory also counts the writes that
//   changed it (mark_screen_changed and its kin, which mark the display too), never taken
//   back: the trace hashes a memory again only when its count has moved since its last line.
#pragma once

#include <cstdint>

namespace machine {

namespace detail {
// Set by every change a viewer could see; the host clears it when it publishes.
inline bool display_dirty = true;
// While a DisplayWatch is over a pass: the mark as it stood before the pass, and whether the
// pass reached a sync point.
inline bool display_watched = false;
inline bool display_dirty_held = false;
inline bool display_watch_crossed_sync = false;
inline std::uint64_t screen_changes = 0;
inline std::uint64_t dac_changes = 0;
inline std::uint64_t text_changes = 0;
}  // namespace detail

inline void mark_display_changed() { detail::display_dirty = true; }
inline void mark_screen_changed() {
    ++detail::screen_changes;
    mark_display_changed();
}
inline void mark_dac_changed() {
    ++detail::dac_changes;
    mark_display_changed();
}
inline void mark_text_changed() {
    ++detail::text_changes;
    mark_display_changed();
}
// How many changing writes each memory has had: equal counts, the same bytes.
inline std::uint64_t screen_changes() { return detail::screen_changes; }
inline std::uint64_t dac_changes() { return detail::dac_changes; }
inline std::uint64_t text_changes() { return detail::text_changes; }
// Whether a change is marked and not yet taken: a write that finds it so needs not compare.
inline bool display_change_marked() { return detail::display_dirty; }
// The host, at a sync point: whether anything changed since it last took the change.
inline bool take_display_change() {
    const bool changed = detail::display_dirty;
    detail::display_dirty = false;
    return changed;
}

// The sync point's part: a pass being watched gives back the held mark for the host to take.
inline void display_change_at_sync() {
    if (!detail::display_watched) return;
    detail::display_dirty = detail::display_dirty || detail::display_dirty_held;
    detail::display_dirty_held = false;
    detail::display_watch_crossed_sync = true;
}

// Watches one pass of a loop's work: whether it changed what a viewer could see.
class DisplayWatch {
public:
    DisplayWatch() {
        detail::display_dirty_held = detail::display_dirty;
        detail::display_dirty = false;
        detail::display_watch_crossed_sync = false;
        detail::display_watched = true;
    }
    ~DisplayWatch() { end(); }
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;
    // True when the pass changed nothing and reached no sync point; the watch ends.
    bool unchanged() {
        const bool changed = detail::display_dirty || detail::display_watch_crossed_sync;
        end();
        return !changed;
    }

private:
    void end() {
        if (!detail::display_watched) return;
        detail::display_watched = false;
        detail::display_dirty = detail::display_dirty || detail::display_dirty_held;
        detail::display_dirty_held = false;
    }
};

}  // namespace machine
