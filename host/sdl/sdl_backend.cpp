// The real-time back end: pacing against the wall clock, snapshots for the window, and its sound.
#include "host/sdl/sdl_backend.h"

#include <algorithm>
#include <utility>

#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/dos.h"
#include "machine/stop.h"

namespace host {

using namespace machine;

namespace {

// A signal cannot wake a condition variable, and the window's thread, which passes one on,
// may be held by a display that stopped answering: a wait with no end of its own looks for
// a stop signal this often.
constexpr auto StopLookEvery = std::chrono::milliseconds(50);

template <class Done>
void wait_looking_for_stops(std::condition_variable& control, std::unique_lock<std::mutex>& lock, Done done) {
    while (!control.wait_for(lock, StopLookEvery, done)) {
    }
}

}  // namespace

SdlBackend::SdlBackend(std::string program, std::string audio_error)
    : audio_(std::move(program), std::move(audio_error)) {}

SdlBackend::~SdlBackend() { audio_.close(); }

void SdlBackend::publish() {
    if (!take_display_change()) return;
    // A scene that draws the same again (the beat marks between two beats) leaves the picture
    // as it was: the window then has nothing new to present.
    Snapshot& next = *next_;
    take_snapshot(next);
    const Snapshot& was = *published_;
    const bool same = next.mode == was.mode && next.cursor.row == was.cursor.row && next.cursor.column == was.cursor.column &&
                      next.dac == was.dac && (next.mode == VideoMode::Text ? next.text == was.text : next.screen == was.screen);
    if (same && slot_serial_ != 0) return;
    std::swap(next_, published_);
    {
        std::lock_guard lock(slot_mutex_);
        *slot_ = *published_;
        ++slot_serial_;
    }
    wake_window();
}

void SdlBackend::wake_window() {
    if (!waker_ || wake_queued_.exchange(true, std::memory_order_acq_rel)) return;
    waker_();
}

void SdlBackend::end_if_stopped() {
    // A stop signal ends the run with its own code; the window asks for it by request_stop.
    end_if_signalled();
    pace_.end_if_stopped(stop_flag_.load(std::memory_order_acquire), stop_code_.load(std::memory_order_acquire));
}

bool SdlBackend::stopping() const { return stop_requested() || stop_signal() != 0; }

void SdlBackend::keep_pace(std::uint64_t now_ps) {
    if (pace_.before_anchor(now_ps)) {
        pace_.reanchor(now_ps);
        return;
    }
    do {
        if (const auto until = pace_.sleep_until(now_ps)) {
            std::unique_lock lock(control_mutex_);
            control_.wait_until(lock, *until, [this] { return stopping() || paused_ || next_scene_requested(); });
        }
        // After a pause the rest of the sleep is still owed, later by the pause's length.
    } while (sit_out_pause());
}

bool SdlBackend::sit_out_pause() {
    std::unique_lock lock(control_mutex_);
    if (!paused_ || stopping() || next_scene_requested()) return false;
    const auto from = pace_.pause_began();
    audio_.halt(true);
    // The next scene is skipped to from a pause, and the pause takes hold again there.
    wait_looking_for_stops(control_, lock, [this] { return !paused_ || stopping() || next_scene_requested(); });
    audio_.halt(false);
    pace_.pause_ended(from);
    return true;
}

void SdlBackend::sync(std::uint64_t now_ps) {
    end_if_stopped();
    // A skip runs as fast as it goes and shows nothing: only Escape and the signals count.
    if (audio_.skipping()) return;
    // Published once its moment has come, a picture is never shown early.
    keep_pace(now_ps);
    publish();
    end_if_stopped();
}

std::uint64_t SdlBackend::next_sync(std::uint64_t now_ps) {
    // Nothing is seen more often than the window presents.
    return next_sync_point(now_ps, sync_interval_ps_, music_steady_until(now_ps));
}

bool SdlBackend::shows_display() const { return !audio_.skipping(); }

void SdlBackend::set_present_interval(double seconds) {
    // One refresh: the window shows at most one picture in each, so a sync more often would
    // wake the demo thread for pictures nobody sees. A row that begins sooner still gets its
    // own sync (next_sync), which is what keeps the music exact.
    if (seconds > 0.0) sync_interval_ps_ = std::max<std::uint64_t>(SyncInterval, static_cast<std::uint64_t>(seconds * PicosPerSecond));
}

bool SdlBackend::open_audio() { return audio_.open(); }

int SdlBackend::sample_rate() const { return SdlAudio::sample_rate(); }

void SdlBackend::attach_music(CardPlayer* player) { audio_.attach_music(player); }

void SdlBackend::set_skipping(bool skipping) {
    // Paced from here on, as if the program had started at this moment.
    if (audio_.set_skipping(skipping) && !skipping) pace_.reanchor(now_ps());
}

std::uint16_t SdlBackend::music_position() { return audio_.music_position(); }

std::uint64_t SdlBackend::music_steady_until(std::uint64_t now_ps) {
    if (audio_.skipping() || audio_.silent()) return audio_.steady_until_in_step(now_ps);
    if (pace_.before_anchor(now_ps)) return now_ps;
    const auto change = audio_.next_change_heard();
    if (!change) return now_ps;
    return pace_.virtual_at(*change, now_ps);
}

void SdlBackend::close_audio() { audio_.close(); }

void SdlBackend::wait_key() {
    // A skip takes the key as pressed at once: a key wait takes no virtual time anyway.
    if (audio_.skipping()) return;
    // Whatever the demo drew before it asks for the key (a message) must be on screen.
    publish();
    {
        std::unique_lock lock(control_mutex_);
        wait_looking_for_stops(control_, lock, [this] { return keys_ > 0 || stopping() || next_scene_requested(); });
        if (keys_ > 0 && !stopping() && !next_scene_requested()) --keys_;
    }
    end_if_stopped();
    end_if_next_scene_requested();
    // The wait took no virtual time: the pace starts again from here.
    pace_.reanchor(now_ps());
}

void SdlBackend::finish(int) {}

bool SdlBackend::take_published(std::unique_ptr<Snapshot>& out, std::uint64_t& serial) {
    std::lock_guard lock(slot_mutex_);
    if (slot_serial_ == serial) return false;
    // The slot is written whole at the next publish: what it is given back is never shown.
    std::swap(out, slot_);
    serial = slot_serial_;
    return true;
}

void SdlBackend::request_stop(int code) {
    {
        // Set under the lock, so that a sleeper between its check and its wait still wakes.
        std::lock_guard lock(control_mutex_);
        if (!stop_flag_.load(std::memory_order_relaxed)) stop_code_.store(code, std::memory_order_release);
        stop_flag_.store(true, std::memory_order_release);
    }
    control_.notify_all();
}

bool SdlBackend::stop_requested() const { return stop_flag_.load(std::memory_order_acquire); }

void SdlBackend::toggle_pause() {
    {
        std::lock_guard lock(control_mutex_);
        paused_ = !paused_;
    }
    control_.notify_all();
}

bool SdlBackend::paused() const {
    std::lock_guard lock(control_mutex_);
    return paused_;
}

void SdlBackend::request_next_scene() {
    {
        std::lock_guard lock(control_mutex_);
        machine::request_next_scene();
    }
    control_.notify_all();
}

void SdlBackend::key_pressed() {
    {
        std::lock_guard lock(control_mutex_);
        if (keys_ < KeyBufferSize) ++keys_;
    }
    control_.notify_all();
}

}  // namespace host
