// The display as a whole: the colour table, graphics memory, the text screen and the mode.
#pragma once

#include "machine/dac.h"
#include "machine/text_screen.h"
#include "machine/video_mode.h"
#include "machine/vram.h"

namespace machine {

// Puts the display in a known state without charging time (tests, program start).
void reset_display();

}  // namespace machine
