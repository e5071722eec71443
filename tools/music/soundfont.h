// Notes of a General MIDI sound font rendered to PCM by libfluidsynth, for sampled instruments.
#pragma once

#include <string>
#include <vector>

namespace tools {

constexpr int SoundfontPercussionBank = 128;

struct SoundfontNote {
    int bank = 0;             // SoundfontPercussionBank: the drum kits, on MIDI channel 10
    int program = 0;          // 0..127, General MIDI's numbering from 0
    int key = 60;             // MIDI key, 60 = middle C
    std::vector<int> chord{0};  // semitones above key struck together: {0, 3, 7} a minor chord
    int velocity = 100;       // 1..127
    double hold_seconds = 1;  // the key is held this long
    double seconds = 1;       // and the whole render lasts this long
    double rate = 16574;      // samples a second, 8000..96000
};

// The sound font the data builder renders from (Fluid R3 General MIDI, as Debian installs it).
const std::string& soundfont_path();

// The note as the sound font plays it: mono (the two sides averaged), dry (no reverb, no
// chorus), at the rate asked, the synthesiser's settings all fixed, so the same note gives the
// same samples on every run. False with a reason when the font cannot be read or the note
// has no preset.
bool render_soundfont_note(const SoundfontNote& note, std::vector<double>& mono, std::string& why);

}  // namespace tools
