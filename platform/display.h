// The display as a whole: the colour table, graphics memory, the text screen and the mode.
#pragma once

#include "platform/dac.h"
#include "platform/text_screen.h"
#include "platform/video_mode.h"
#include "platform/vram.h"

namespace platform {

// Puts the display in a known state without charging time (tests, program start).
void reset_display();

}  // namespace platform
