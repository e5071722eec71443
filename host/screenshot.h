// Screenshots: the display as it stands, in its own colours, as a PNG beside the user.
#pragma once

#include <string>

#include "machine/render.h"

namespace host {

// The file name of a screenshot: the program and the virtual time, so that shots of one run
// sort in the order they were taken ("chapter2-000012345ms.png").
std::string screenshot_name(const std::string& program, std::uint64_t time_ps);

// Writes the snapshot at its own size (320x200, or 720x400 in text mode) into folder; the
// path written, or "" with why filled when the file could not be written whole.
std::string save_screenshot(const machine::Snapshot& snapshot, machine::BlinkPhase blink, const std::string& program,
                            const std::string& folder, std::string& why);

}  // namespace host
