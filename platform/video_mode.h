// The video mode the card scans out, and the flag that tells a viewer something changed.
#pragma once

#include <cstdint>

namespace platform {

enum class VideoMode : std::uint8_t { Graphics = 0x13, Text = 0x03 };

namespace detail {
inline VideoMode mode = VideoMode::Graphics;
// Set by every change a viewer could see; the back end clears it when it publishes.
inline bool display_dirty = true;
// While a loop watches whether one pass of its work changes the display (kit_poll_loop),
// display_dirty tells only what the pass changed, and the flag as it stood before is held
// here; a sync point during the pass hands it back first, since the back end reads the two
// as one, and leaves the pass counted as changing.
inline bool display_watched = false;
inline bool display_dirty_held = false;
inline bool display_watch_crossed_sync = false;
}  // namespace detail

// The BIOS mode set: clears the display memory of the mode, loads its default colours,
// puts the cursor home.
void set_video_mode(VideoMode mode);
inline VideoMode video_mode() { return detail::mode; }

}  // namespace platform
