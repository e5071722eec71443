// The mode set, which reaches every part of the display, and the reset of all of it.
#include "machine/display.h"

#include "machine/display_change.h"
namespace machine {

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
    detail::dac_write_index = 0;
    detail::cursor = Cursor{};
    mark_dac_changed();
}

void reset_display() {
    detail::window.fill(0);
    detail::dac.fill(0);
    detail::dac_write_index = 0;
    detail::text.fill(0);
    detail::cursor = Cursor{};
    detail::mode = VideoMode::Graphics;
    mark_screen_changed();
    mark_dac_changed();
    mark_text_changed();
}

}  // namespace machine
