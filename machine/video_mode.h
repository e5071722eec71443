// The video mode the card scans out.
#pragma once

#include <cstdint>

namespace machine {

enum class VideoMode : std::uint8_t { Graphics = 0x13, Text = 0x03 };

namespace detail {
inline VideoMode mode = VideoMode::Graphics;
}  // namespace detail

// The BIOS mode set: clears the display memory of the mode, loads its default colours,
// puts the cursor home.
void set_video_mode(VideoMode mode);
inline VideoMode video_mode() { return detail::mode; }

}  // namespace machine
