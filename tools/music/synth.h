// Synthesises the instruments of a score into 8-bit MOD samples: drums, and looped tones.
#pragma once

#include <string>

#include "tools/formats/mod_file.h"
#include "tools/music/score.h"

namespace tools {

// Paula's clock on a PAL Amiga, halved: a period P plays (this / P) sample bytes a second.
constexpr double PaulaRateClock = 3546894.6;

// The sample rate at which a sample sounds at its own pitch when played as this note.
double note_rate(int note);

// Makes the sample for one instrument of the score. The same spec gives the same bytes
// every time. False with a reason for an unknown kind, an unknown or bad parameter, or
// a loop that would not close.
bool synthesise_instrument(const InstrumentSpec& spec, ModSample& sample, std::string& why);

}  // namespace tools
