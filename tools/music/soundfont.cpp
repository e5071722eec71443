// General MIDI notes rendered by libfluidsynth from the sound font, with every setting fixed.
#include "tools/music/soundfont.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tools {

namespace {

constexpr int MelodicChannel = 0;
constexpr int PercussionChannel = 9;  // MIDI channel 10
constexpr int Block = 64;             // the synthesiser's own block size
// Loud enough for the font's quiet presets, far from clipping for one note; the 8-bit sample
// is scaled to its peak anyway.
constexpr double SynthGain = 0.5;
constexpr int Polyphony = 64;

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

// The library's messages would land in the build's output for every note; its faults come
// back through its return values, which say enough.
void quiet_library() {
    static const bool once = [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

}  // namespace

const std::string& soundfont_path() {
    static const std::string path = DEMO_SOUNDFONT;
    return path;
}

bool render_soundfont_note(const SoundfontNote& note, std::vector<double>& mono, std::string& why) {
    quiet_library();
    const bool keys_fit = !note.chord.empty() && std::all_of(note.chord.begin(), note.chord.end(), [&](int k) {
        return note.key + k >= 0 && note.key + k <= 127;
    });
    if (note.rate < 8000 || note.rate > 96000 || !keys_fit || note.velocity < 1 || note.velocity > 127 ||
        note.program < 0 || note.program > 127 || note.seconds <= 0 || note.hold_seconds < 0) {
        why = "a sound font note out of range";
        return false;
    }
    // A synthesiser of its own for every note: nothing one note leaves behind reaches the next.
    const std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) {
        why = "libfluidsynth made no settings";
        return false;
    }
    fluid_settings_t* s = settings.get();
    const bool set = fluid_settings_setnum(s, "synth.sample-rate", note.rate) == FLUID_OK &&
                     fluid_settings_setnum(s, "synth.gain", SynthGain) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.reverb.active", 0) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.chorus.active", 0) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.cpu-cores", 1) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.polyphony", Polyphony) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.audio-channels", 1) == FLUID_OK &&
                     fluid_settings_setint(s, "synth.dynamic-sample-loading", 1) == FLUID_OK;
    if (!set) {
        why = "libfluidsynth refused a setting";
        return false;
    }
    const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(s));
    if (!synth) {
        why = "libfluidsynth made no synthesiser";
        return false;
    }
    fluid_synth_t* fs = synth.get();
    const int font = fluid_synth_sfload(fs, soundfont_path().c_str(), 1);
    if (font == FLUID_FAILED) {
        why = "cannot load the sound font " + soundfont_path();
        return false;
    }
    const bool drums = note.bank == SoundfontPercussionBank;
    const int channel = drums ? PercussionChannel : MelodicChannel;
    if (fluid_synth_set_interp_method(fs, -1, FLUID_INTERP_4THORDER) != FLUID_OK ||
        fluid_synth_program_select(fs, channel, font, note.bank, note.program) != FLUID_OK) {
        why = "the sound font has no preset " + std::to_string(note.bank) + ":" + std::to_string(note.program);
        return false;
    }
    const auto total = static_cast<std::size_t>(std::ceil(note.seconds * note.rate));
    const auto held = std::min(total, static_cast<std::size_t>(std::ceil(note.hold_seconds * note.rate)));
    mono.assign(total, 0.0);
    std::vector<float> left(Block), right(Block);
    for (int k : note.chord)
        if (fluid_synth_noteon(fs, channel, note.key + k, note.velocity) != FLUID_OK) {
            why = "the preset plays no key " + std::to_string(note.key + k);
            return false;
        }
    bool released = false;
    for (std::size_t at = 0; at < total;) {
        if (!released && at >= held) {
            for (int k : note.chord) fluid_synth_noteoff(fs, channel, note.key + k);  // a drum may have let go already
            released = true;
        }
        // Blocks end where the key is let go, so the release starts on its sample.
        std::size_t n = std::min<std::size_t>(Block, total - at);
        if (!released) n = std::min(n, held - at);
        if (fluid_synth_write_float(fs, static_cast<int>(n), left.data(), 0, 1, right.data(), 0, 1) != FLUID_OK) {
            why = "libfluidsynth failed to render";
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) mono[at + i] = 0.5 * (static_cast<double>(left[i]) + right[i]);
        at += n;
    }
    return true;
}

}  // namespace tools
