// The window host's sound: the SDL audio device, the music rendered for it, and the row it is heard at.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "host/music_ahead.h"
#include "machine/sound_card.h"

namespace host {

// Opened, attached, closed and asked what is heard by the demo thread; render_audio runs on
// SDL's audio thread. The two share the player under one mutex, and the demo thread learns
// what the audio thread did through a hand-over it reads without the lock, so that a script
// polling the music never waits for a render.
class SdlAudio {
public:
    using Clock = std::chrono::steady_clock;

    // audio_error: why SDL's audio could not be brought up, empty when it was.
    SdlAudio(std::string program, std::string audio_error);
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Demo thread: as the Host operations of the same names. Without a sound device open
    // still succeeds, once it has said why on standard error: the run plays on silent.
    bool open();
    void close();
    static int sample_rate();
    void attach_music(machine::CardPlayer* player);
    std::uint16_t music_position();
    // Before the demo starts: how much later than its buffer the device is heard.
    void set_latency(double seconds);
    // How often a sound device was opened: once a run, however many modules it plays.
    unsigned opens() const { return opens_; }

    // Demo thread: a skip plays silence and renders the music in step with virtual time
    // instead. False when it already was (or was not) skipping.
    bool set_skipping(bool skipping);
    bool skipping() const { return skipping_; }
    // Demo thread: open found no sound device. The music is then rendered in step with
    // virtual time, as while skipping, which the wall clock paces; nothing is heard.
    bool silent() const { return silent_; }
    // Demo thread, skipping: the virtual time until which the music position holds, as headless.
    std::uint64_t steady_until_in_step(std::uint64_t now_ps);
    // Demo thread, not skipping: the wall time at which the music position next changes, a
    // little after the device is estimated to play it; none when it may change now or no
    // music is playing.
    std::optional<Clock::time_point> next_change_heard();
    // Demo thread: halts the device for a pause, or lets it go on from where it stood.
    void halt(bool halted);
    // Main thread: the sound device went away (its sound server ended). SDL goes on asking for
    // the music at the device's pace, unheard, so the demo keeps its time; this says so, once.
    void output_lost();

    // Audio thread: the next frames for the device.
    void render_audio(std::int16_t* interleaved, std::size_t frames);

private:
    // Demo thread: says why there is no sound output and goes on without one; true.
    bool play_silent(const std::string& why);
    // Demo thread, skipping or silent, with mutex_ held: the music rendered in step with virtual
    // time up to the frame now due, and a little ahead; the frame.
    std::uint64_t render_in_step(std::uint64_t now_ps);
    // What the audio thread last handed over: how far it rendered, when, and where the latest
    // rows began. The demo thread reads it without a lock, as often as a script polls.
    // More rows than fit in what is rendered ahead and the device's buffer (some 23000
    // frames) at the fastest a row can go: one tick at tempo 255, 432 frames.
    static constexpr std::size_t RowRing = 64;
    struct Heard {
        bool playing = false;
        bool called_back = false;
        std::uint64_t rendered = 0;  // handed to the device
        std::uint64_t ahead = 0;     // rendered, the rows in it known
        Clock::time_point callback{};
        std::uint64_t rows = 0;                    // rows logged so far
        std::array<std::uint64_t, RowRing> ring{};  // row starts: frame << 16 | order << 8 | row
        std::uint16_t position_at(std::uint64_t frame) const;
        std::uint64_t next_change_after(std::uint64_t frame) const;
    };
    // Audio side, with mutex_ held: hands over the player's progress.
    void hand_over();
    Heard read_heard() const;
    // The frame the device plays at the wall time given, estimated.
    double heard_estimate(const Heard& heard, Clock::time_point wall) const;

    const std::string program_;
    const std::string audio_error_;

    // The open audio device; opened and closed by the demo thread.
    std::uint32_t device_ = 0;
    unsigned opens_ = 0;
    // The player and the device's progress, shared with the audio thread.
    std::mutex mutex_;
    machine::CardPlayer* player_ = nullptr;
    MusicAhead ahead_;  // rendered, not yet handed to the device
    std::uint64_t buffer_frames_ = 0;
    double latency_frames_ = 0.0;   // the user's correction
    std::uint64_t server_frames_ = 0;  // what a sound server keeps beyond our buffer
    Clock::time_point last_callback_{};
    // While skipping the device plays silence and the music is rendered on the demo thread
    // in step with virtual time from music_start_ps_, into ahead_, whose frames from the
    // moment the skip ended on the device then gets first.
    bool skipping_ = false;
    bool silent_ = false;  // demo thread only
    bool lost_ = false;    // main thread only
    std::uint64_t music_start_ps_ = 0;
    bool called_back_ = false;
    std::uint64_t last_heard_ = 0;  // demo thread only
    std::uint64_t rows_handed_ = 0;  // audio side: how many of the player's rows are in the ring
    // The hand-over, a sequence lock: odd while the audio side writes.
    std::atomic<std::uint32_t> heard_sequence_{0};
    std::atomic<bool> heard_playing_{false};
    std::atomic<bool> heard_called_back_{false};
    std::atomic<std::uint64_t> heard_rendered_{0};
    std::atomic<std::uint64_t> heard_ahead_{0};
    std::atomic<Clock::rep> heard_callback_{0};
    std::atomic<std::uint64_t> heard_rows_{0};
    std::array<std::atomic<std::uint64_t>, RowRing> heard_ring_{};
};

}  // namespace host
