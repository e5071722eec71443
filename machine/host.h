// What the machine needs of the computer it runs on: the one interface a host implements.
#pragma once

#include <cstdint>

#include "machine/clock.h"
#include "machine/sound_card.h"

namespace machine {

// The sound output every host gives the music: 44.1 kHz 16-bit stereo. The kit renders the
// module for it, the window's device plays it and the WAV stores it.
struct OutputFormat {
    int rate;
    int channels;
    int bits;
};
constexpr OutputFormat SoundOutput{44100, 2, 16};

// The key presses a host keeps for wait_key, as the BIOS keyboard buffer does: 16 entries,
// one always free. Presses beyond them are lost.
constexpr unsigned KeyBufferSize = 15;

// Called on the demo thread, the thread of the program's script. A host may throw
// ProgramEnd or NextScene from sync and wait_key only (machine/stop.h).
class Host {
public:
    virtual ~Host() = default;
    // About every millisecond of virtual time: publish what changed, keep pace with the wall
    // clock (real time) or capture frames (offline).
    virtual void sync(std::uint64_t now_ps) = 0;
    // The virtual time of the sync point after now_ps: every millisecond unless the host has
    // nothing to show or hear before a later one.
    virtual std::uint64_t next_sync(std::uint64_t now_ps) { return (now_ps / SyncInterval + 1) * SyncInterval; }
    // Whether what sync does at a moment lands in the output (a frame captured then), so
    // that polls skipped by a wait must still reach every sync point where a poll would.
    virtual bool output_follows_syncs() const { return false; }
    // Whether the host shows the display as it takes it at sync points (a window, a page), so
    // that a change not taken yet must reach the next sync point a poll would, however far a
    // wait skips after it.
    virtual bool shows_display() const { return false; }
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
    // than it does at now_ps; now_ps itself when the host cannot tell. A wait on the music
    // needs no poll before then.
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

// The host the machine runs on now; one that shows and hears nothing until a run sets one.
Host& host();
void set_host(Host* host);

}  // namespace machine
