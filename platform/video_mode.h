// The video mode the card scans out, and the flag that tells a viewer something changed.
#pragma once

#include <cstdint>

namespace platform {

enum class VideoMode : std::uint8_t { Graphics = 0x13, Text = 0x03 };

namespace detail {
inline VideoMode mode = VideoMode::Graphics;
// Set by every change a viewer could see; the back end clears it when it publishes.
inline bool display_dirty = true;
}  // namespace detail

// The BIOS mode set: clears the display memory of the mode, loads its default colours,
// puts the cursor home.
void set_video_mode(VideoMode mode);
inline VideoMode video_mode() { return detail::mode; }

}  // namespace platform
