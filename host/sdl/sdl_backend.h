// The real-time back end: pacing against the wall clock, snapshots for the window, SDL audio.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/music_ahead.h"
#include "machine/host.h"
#include "machine/render.h"

namespace host {

// Its Host operations run on the demo thread; the window's side (take_published,
// request_stop, key_pressed) on the main thread; render_audio on SDL's audio thread.
class SdlBackend final : public machine::Host {
public:
    // audio_error: why SDL's audio could not be brought up, empty when it was.
    explicit SdlBackend(std::string program, std::string audio_error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void sync(std::uint64_t now_ps) override;
    std::uint64_t next_sync(std::uint64_t now_ps) override;
    bool open_audio() override;
    int sample_rate() const override;
    void attach_music(machine::CardPlayer* player) override;
    std::uint16_t music_position() override;
    std::uint64_t music_steady_until(std::uint64_t now_ps) override;
    void close_audio() override;
    void set_skipping(bool skipping) override;
    void wait_key() override;
    void finish(int code) override;

    // Before the demo starts: the window shows a new picture at most this often.
    void set_present_interval(double seconds);
    // Before the demo starts: what wakes the window's thread when a new snapshot is published
    // (none: nothing). wake_window calls it, once until the window says it woke.
    void set_waker(std::function<void()> wake) { waker_ = std::move(wake); }
    void wake_window();
    // Main thread: the window woke and is about to look for a snapshot.
    void window_woken() { wake_queued_.store(false, std::memory_order_release); }
    // Before the demo starts: how much later than its buffer the device is heard.
    void set_audio_latency(double seconds);

    // Main thread: copies the latest published snapshot when it is newer than serial.
    bool take_published(machine::Snapshot& out, std::uint64_t& serial);
    // Main thread: the demo ends at its next sync point or key wait.
    void request_stop();
    bool stop_requested() const;
    // Main thread: one key press for wait_key; the BIOS buffer keeps up to 15.
    void key_pressed();
    // Main thread: stops the virtual clock and the music together at the demo's next sync
    // point, or lets both go on from where they stood.
    void toggle_pause();
    bool paused() const;
    // Main thread: the demo goes on to the next scene (request_next_scene), cutting short a
    // sleep, a pause or a key wait.
    void request_next_scene();
    // How often a sound device was opened: once a run, however many modules it plays.
    unsigned audio_opens() const { return audio_opens_; }

    // Audio thread: the next frames for the device.
    void render_audio(std::int16_t* interleaved, std::size_t frames);

private:
    using Clock = std::chrono::steady_clock;

    void publish();
    void keep_pace(std::uint64_t now_ps);
    // Demo thread: while paused, sleeps with the music halted; true when it did, with the
    // anchor moved on by the time the pause took.
    bool sit_out_pause();
    void reanchor(std::uint64_t now_ps);
    void end_if_stopped();
    // Demo thread, skipping, with audio_mutex_ held: the music rendered in step with virtual
    // time up to the frame now due, and a little ahead; the frame.
    std::uint64_t render_in_step(std::uint64_t now_ps);
    // What the audio thread last handed over: how far it rendered, when, and where the latest
    // rows began. The demo thread reads it without a lock, as often as a script polls.
    // More rows than fit in what is rendered ahead and the device's buffer (some 19000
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
    // Audio side, with audio_mutex_ held: hands over the player's progress.
    void hand_over();
    Heard read_heard() const;
    // The frame the device plays at the wall time given, estimated.
    double heard_estimate(const Heard& heard, Clock::time_point wall) const;

    const std::string program_;
    const std::string audio_error_;

    // The snapshot the window shows next, and how many have been published.
    std::mutex slot_mutex_;
    machine::Snapshot slot_;
    std::uint64_t slot_serial_ = 0;

    // Stop requests and key presses from the window, and the demo thread's sleeps, which
    // either of them cuts short.
    mutable std::mutex control_mutex_;
    std::condition_variable control_;
    std::atomic<bool> stop_flag_{false};  // read at every sync without the lock
    std::function<void()> waker_;
    std::atomic<bool> wake_queued_{false};
    unsigned keys_ = 0;
    bool paused_ = false;  // under control_mutex_

    // Demo thread only: the wall time that virtual time anchor_ps_ stands for.
    machine::Snapshot next_, published_;  // the picture now, and the one last handed over
    Clock::time_point anchor_wall_;
    std::uint64_t anchor_ps_ = 0;
    std::uint64_t sync_interval_ps_ = machine::SyncInterval;
    bool stop_thrown_ = false;

    // The open audio device; opened and closed by the demo thread.
    std::uint32_t device_ = 0;
    unsigned audio_opens_ = 0;
    // The player and the device's progress, shared with the audio thread.
    std::mutex audio_mutex_;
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
