// The two back ends behind one interface, chosen once at start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/sound_card.h"

namespace platform {

enum class Aspect : std::uint8_t { FourThree, Square };

struct RunOptions {
    bool headless = false;
    std::string data_dir;          // empty: the current directory
    std::string trace_path;        // empty: no trace
    std::string frames_dir;        // headless: PNG frames go here
    double frame_every_ms = 0.0;   // 0: the display's own 70.086 Hz
    std::string audio_out;         // headless: WAV of the music
    double speed = 1.0;            // scales the machine profile
    double audio_latency_ms = 0.0; // real time: the sound output's delay beyond its buffer
    double time_limit_s = 0.0;     // headless: virtual seconds before a run is given up; 0: none
    std::string record_path;       // headless: the run as a video file (.mp4, .webm, .mkv)
    int record_width = 1600;       // its frame: 320x200 at 5 by 6 per pixel, 4:3
    int record_height = 1200;
    std::uint64_t record_length_ps = 0;  // the run's length as a first pass found it; 0: unknown
    SoundCard sound_card = SoundCard::Gus;  // the card the kit finds
    // window comforts
    bool fullscreen = false;
    Aspect aspect = Aspect::FourThree;
    bool integer_scale = false;
    int window_scale = 3;          // initial window: 320*scale wide
    std::string title;             // the window's title: the program's name
};

class Backend {
public:
    virtual ~Backend() = default;
    // Demo thread, about every millisecond of virtual time: publish what changed, keep
    // pace with the wall clock (real time) or capture frames (offline).
    virtual void sync(std::uint64_t now_ps) = 0;
    // The virtual time of the sync point after now_ps: every millisecond unless the back
    // end has nothing to show or hear before a later one.
    virtual std::uint64_t next_sync(std::uint64_t now_ps) { return (now_ps / SyncInterval + 1) * SyncInterval; }
    // Whether what sync does at a moment lands in the output (a frame captured then), so
    // that polls skipped by a wait must still reach every sync point where a poll would.
    virtual bool output_follows_syncs() const { return false; }
    // The sound output behind kit_initialise; false when there is none.
    virtual bool open_audio() = 0;
    virtual int sample_rate() const = 0;
    // False when the music's samples go nowhere (a headless run that writes no WAV): only
    // where its rows fall matters then.
    virtual bool music_heard() const { return true; }
    // The loaded module starts (or stops, with nullptr) playing; the kit keeps ownership.
    virtual void attach_music(CardPlayer* player) = 0;
    // The song position and row now heard; 0 while no module is attached.
    virtual std::uint16_t music_position() = 0;
    // The earliest virtual time from now_ps on at which music_position may answer otherwise
    // than it does at now_ps; now_ps itself when the back end cannot tell. A wait on the
    // music needs no poll before then.
    virtual std::uint64_t music_steady_until(std::uint64_t now_ps) { return now_ps; }
    virtual void close_audio() = 0;
    // Skipping to a scene (begin_skip): true from now on nothing is shown, heard, paced or
    // captured and the music is rendered in step with virtual time; false goes live from
    // the moment reached, the music on from the frame it had come to.
    virtual void set_skipping(bool) {}
    virtual void wait_key() = 0;
    // The program ends with this code: flush captures, close files.
    virtual void finish(int code) = 0;
    // After finish: false when a capture could not be written whole (already reported).
    virtual bool outputs_whole() const { return true; }
};

// A run whose outputs (trace, frames, audio) could not be written ends with this code.
constexpr int OutputFailedExitCode = 1;

Backend& backend();
void set_backend(Backend* backend);

std::unique_ptr<Backend> make_offline_backend(const RunOptions& options);

// Real time: starts the window on the calling (main) thread, runs body on a demo thread,
// returns when the body has ended or the user has closed the window.
// Offline: runs body on the calling thread. Either way returns the program's exit code.
int run_program(const RunOptions& options, void (*body)());

}  // namespace platform
