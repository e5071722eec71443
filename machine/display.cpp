// The mode set, which reaches every part of the display, and the reset of all of it.
#include "machine/display.h"

#include "machine/display_change.h"
namespace machine {

// Sets, resets, saves and restores the display state shared through detail. A mode set charges
// time, clears only the memory of the mode it enters and loads that mode's colours, while the
// others charge nothing. save_display and restore_display must cover the same fields, or a restore
// would leave some as they were.
void set_video_mode(VideoMode mode) {
    charge(detail::costs.mode_set);
    detail::mode = mode;
    if (mode == VideoMode::Graphics) {
        detail::window.fill(0);
        detail::dac = default_graphics_palette();
        mark_screen_changed();
    } else {
        for (std::uint32_t i = 0; i < TextBytes; i += 2) {
            detail::text[i] = ' ';
            detail::text[i + 1] = 0x07;
        }
        detail::dac = default_text_palette();
        mark_text_changed();
    }
    // A dac_write with no dac_select before it now starts at the red level of entry 0.
    detail::dac_write_index = 0;
    detail::cursor = Cursor{};
    mark_dac_changed();
}

void reset_display() {
    detail::window.fill(0);
    // Every colour is black after a reset, until a mode set or DAC writes load others.
    detail::dac.fill(0);
    detail::dac_write_index = 0;
    detail::text.fill(0);
    detail::cursor = Cursor{};
    detail::mode = VideoMode::Graphics;
    mark_screen_changed();
    mark_dac_changed();
    mark_text_changed();
}

void save_display(DisplayState& into) {
    into.window = detail::window;
    into.dac = detail::dac;
    into.dac_write_index = detail::dac_write_index;
    into.text = detail::text;
    into.cursor = detail::cursor;
    into.mode = detail::mode;
}

void restore_display(const DisplayState& saved) {
    const bool same = detail::window == saved.window && detail::dac == saved.dac && detail::text == saved.text &&
                      detail::cursor.row == saved.cursor.row && detail::cursor.column == saved.cursor.column &&
                      detail::mode == saved.mode && detail::dac_write_index == saved.dac_write_index;
    if (same) return;
    // Each memory put back counts as a change, or the trace would take its hash from before.
    if (detail::window != saved.window) mark_screen_changed();
    // Compared before the copies below, after which nothing would differ.
    if (detail::dac != saved.dac) mark_dac_changed();
    if (detail::text != saved.text) mark_text_changed();
    detail::window = saved.window;
    detail::dac = saved.dac;
    detail::dac_write_index = saved.dac_write_index;
    detail::text = saved.text;
    detail::cursor = saved.cursor;
    detail::mode = saved.mode;
    // Covers a difference in the cursor, mode or write index alone, which moves none of the three
    // counts.
    mark_display_changed();
}

}  // namespace machine
