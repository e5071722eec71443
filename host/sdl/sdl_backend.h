// The real-time back end: pacing against the wall clock, snapshots for the window, and its sound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/pacing.h"
#include "host/sdl/sdl_audio.h"
#include "machine/host.h"
#include "machine/render.h"

namespace host {

// Its Host operations run on the demo thread; the window's side (take_published,
// request_stop, key_pressed) on the main thread; its SdlAudio's render on SDL's audio thread.
class SdlBackend final : public machine::Host {
public:
    // audio_error: why SDL's audio could not be brought up, empty when it was.
    explicit SdlBackend(std::string program, std::string audio_error);
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void sync(std::uint64_t now_ps) override;
    std::uint64_t next_sync(std::uint64_t now_ps) override;
    // Each sync publishes what changed, but for a skip, which shows nothing.
    bool shows_display() const override;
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
    void set_audio_latency(double seconds) { audio_.set_latency(seconds); }

    // Main thread: when the latest published snapshot is newer than serial, hands it over in
    // exchange for the one `out` holds, which must be there.
    bool take_published(std::unique_ptr<machine::Snapshot>& out, std::uint64_t& serial);
    // Main thread: the demo ends at its next sync point or key wait, with this code (any
    // thread: the display went away).
    void request_stop(int code = 0);
    bool stop_requested() const;
    // Main thread: one key press for wait_key; the BIOS buffer keeps up to KeyBufferSize.
    void key_pressed();
    // Main thread: stops the virtual clock and the music together at the demo's next sync
    // point, or lets both go on from where they stood.
    void toggle_pause();
    bool paused() const;
    // Main thread: the demo goes on to the next scene (request_next_scene), cutting short a
    // sleep, a pause or a key wait.
    void request_next_scene();
    // Main thread: the sound device went away; the demo plays on without it.
    void sound_output_lost() { audio_.output_lost(); }
    // How often a sound device was opened: once a run, however many modules it plays.
    unsigned audio_opens() const { return audio_.opens(); }

private:
    using Clock = std::chrono::steady_clock;

    void publish();
    void keep_pace(std::uint64_t now_ps);
    // Demo thread: while paused, sleeps with the music halted; true when it did, with the
    // pace moved on by the time the pause took.
    bool sit_out_pause();
    void end_if_stopped();
    // Whether a stop was asked for by the window or by a signal, which only the demo thread
    // may have seen yet.
    bool stopping() const;

    // The snapshot the window shows next, and how many have been published.
    std::mutex slot_mutex_;
    std::unique_ptr<machine::Snapshot> slot_ = std::make_unique<machine::Snapshot>();
    std::uint64_t slot_serial_ = 0;

    // Stop requests and key presses from the window, and the demo thread's sleeps, which
    // either of them cuts short.
    mutable std::mutex control_mutex_;
    std::condition_variable control_;
    std::atomic<bool> stop_flag_{false};  // read at every sync without the lock
    std::atomic<int> stop_code_{0};       // set before stop_flag_
    std::function<void()> waker_;
    std::atomic<bool> wake_queued_{false};
    unsigned keys_ = 0;
    bool paused_ = false;  // under control_mutex_

    // Demo thread only: the picture now, and the one last handed over; the pace.
    std::unique_ptr<machine::Snapshot> next_ = std::make_unique<machine::Snapshot>();
    std::unique_ptr<machine::Snapshot> published_ = std::make_unique<machine::Snapshot>();
    Pacing<Clock> pace_;
    std::uint64_t sync_interval_ps_ = machine::SyncInterval;

    // The sound device and the music, shared with SDL's audio thread.
    SdlAudio audio_;
};

}  // namespace host
