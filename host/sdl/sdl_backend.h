// The real-time back end: pacing against the wall clock, snapshots for the window, and its sound.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/pacing.h"
#include "host/sdl/sdl_audio.h"
#include "machine/host.h"
#include "machine/render.h"
#include "machine/stop.h"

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
    // Main thread: the demo goes to another moment (machine::request_seek): Page Up's scene,
    // Left's and Right's 5 s, Home's start. A seek from a pause stays paused, on the picture
    // of the moment reached.
    void request_seek(machine::SeekTo to);
    // Main thread: the moment a seek by `by_ps` lands on, counted from the one the last seek
    // asked for while it has not landed yet, so that presses in quick succession add up.
    std::uint64_t moment_after(std::int64_t by_ps) const;
    // Main thread, paused: the picture of the retrace after (or before) the one shown, as
    // --frames captures it. False when not paused.
    bool step(int retraces);
    // The music's position as the demo last heard it (any thread).
    std::uint16_t heard_position() const { return heard_position_.load(std::memory_order_relaxed); }
    // The virtual time of the last sync point the window was shown (any thread).
    std::uint64_t moment() const { return moment_ps_.load(std::memory_order_relaxed); }
    // The moment whose picture the window shows: moment(), or the retrace a step back went to
    // among the pictures a skip kept (any thread).
    std::uint64_t shown_moment() const;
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
    // Under control_mutex_: the moment the last seek asked for, until a sync point past its
    // skip; the retrace a step asked for, until it is taken on the demo thread.
    std::optional<std::uint64_t> seeking_ps_;
    std::optional<std::uint64_t> step_ps_;
    std::optional<std::int64_t> stepped_;  // the retrace the last step went to, while paused
    // Demo thread: the state now is the one a headless run has at this moment (a skip to a
    // moment ended here and the demo has been paused since), so a step forward goes on from
    // it rather than playing the chapter again.
    bool exact_ = false;
    std::atomic<std::uint64_t> moment_ps_{0};
    // The pictures of the last retraces a skip passed, up to the one it landed on, as
    // --frames captures them: a step back among them shows one at once, without playing the
    // chapter again. Written on the demo thread, read on the window's, under cache_mutex_.
    struct Retrace {
        std::int64_t number;
        std::unique_ptr<machine::Snapshot> picture;
    };
    void capture_retraces(std::uint64_t now_ps);
    mutable std::mutex cache_mutex_;
    std::deque<Retrace> cache_;
    std::int64_t next_capture_ = 0;  // the next retrace a skip captures
    bool capturing_ = false;         // demo thread: a skip to a moment runs, or has just landed
    // Under control_mutex_: a step back showed a picture of the cache, not the machine's state,
    // which stands later; the moment shown is then that retrace's.
    bool detached_ = false;
    std::uint64_t shown_ps_ = 0;
    std::atomic<std::uint16_t> heard_position_{0};

    // Demo thread only: the picture now, and the one last handed over; the pace.
    std::unique_ptr<machine::Snapshot> next_ = std::make_unique<machine::Snapshot>();
    std::unique_ptr<machine::Snapshot> published_ = std::make_unique<machine::Snapshot>();
    Pacing<Clock> pace_;
    std::uint64_t sync_interval_ps_ = machine::SyncInterval;

    // The sound device and the music, shared with SDL's audio thread.
    SdlAudio audio_;
};

}  // namespace host
