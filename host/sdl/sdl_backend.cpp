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

// How far virtual time may run ahead of the wall clock before the demo thread sleeps.
constexpr auto PaceSlack = std::chrono::milliseconds(1);
// Behind by more than this (a stall, a slow machine) the clock starts afresh from now
// rather than racing to catch up, which would show the lost time as a fast-forward.
constexpr auto MaxLag = std::chrono::milliseconds(100);
// The BIOS keyboard buffer holds 16 entries, one always free.
constexpr unsigned KeyBufferSize = 15;

}  // namespace

SdlBackend::SdlBackend(std::string program, std::string audio_error)
    : anchor_wall_(Clock::now()), audio_(std::move(program), std::move(audio_error)) {}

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
    // Thrown once: the orderly end that follows (music released, trace closed) may pass
    // sync points of its own.
    if (stop_flag_.load(std::memory_order_acquire) && !stop_thrown_) {
        stop_thrown_ = true;
        throw ProgramEnd{0};
    }
}

void SdlBackend::reanchor(std::uint64_t now_ps) {
    anchor_wall_ = Clock::now();
    anchor_ps_ = now_ps;
}

void SdlBackend::keep_pace(std::uint64_t now_ps) {
    if (now_ps < anchor_ps_) {  // the clock was reset for a new program
        reanchor(now_ps);
        return;
    }
    const auto virtual_elapsed = std::chrono::nanoseconds((now_ps - anchor_ps_) / (PicosPerMicro / 1000));
    do {
        const auto due = anchor_wall_ + virtual_elapsed;
        const auto wall = Clock::now();
        if (due - wall > PaceSlack) {
            std::unique_lock lock(control_mutex_);
            control_.wait_until(lock, due, [this] { return stop_requested() || paused_ || next_scene_requested(); });
        } else if (wall - due > MaxLag) {
            reanchor(now_ps);
        }
        // After a pause the rest of the sleep is still owed, later by the pause's length.
    } while (sit_out_pause());
}

bool SdlBackend::sit_out_pause() {
    std::unique_lock lock(control_mutex_);
    if (!paused_ || stop_requested() || next_scene_requested()) return false;
    const auto from = Clock::now();
    audio_.halt(true);
    // The next scene is skipped to from a pause, and the pause takes hold again there.
    control_.wait(lock, [this] { return !paused_ || stop_requested() || next_scene_requested(); });
    audio_.halt(false);
    // The time the pause took is not the demo's: virtual time goes on from where it stood.
    anchor_wall_ += Clock::now() - from;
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
    // Nothing is seen more often than the window presents, and the music changes only as a
    // row begins, which the scripts may be waiting to see: wake for whichever comes first.
    const std::uint64_t present = now_ps + sync_interval_ps_;
    const std::uint64_t row = music_steady_until(now_ps);
    return row > now_ps ? std::min(present, row) : present;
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
    if (audio_.set_skipping(skipping) && !skipping) reanchor(now_ps());
}

std::uint16_t SdlBackend::music_position() { return audio_.music_position(); }

std::uint64_t SdlBackend::music_steady_until(std::uint64_t now_ps) {
    if (audio_.skipping() || audio_.silent()) return audio_.steady_until_in_step(now_ps);
    if (now_ps < anchor_ps_) return now_ps;
    const auto change = audio_.next_change_heard();
    if (!change) return now_ps;
    // The virtual time that keep_pace lets pass at that wall time.
    const auto ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(*change - anchor_wall_).count();
    if (ahead <= 0) return now_ps;
    return std::max(now_ps, anchor_ps_ + static_cast<std::uint64_t>(ahead) * (PicosPerMicro / 1000));
}

void SdlBackend::close_audio() { audio_.close(); }

void SdlBackend::wait_key() {
    // A skip takes the key as pressed at once: a key wait takes no virtual time anyway.
    if (audio_.skipping()) return;
    // Whatever the demo drew before it asks for the key (a message) must be on screen.
    publish();
    {
        std::unique_lock lock(control_mutex_);
        control_.wait(lock, [this] { return keys_ > 0 || stop_requested() || next_scene_requested(); });
        if (keys_ > 0 && !stop_requested() && !next_scene_requested()) --keys_;
    }
    end_if_stopped();
    end_if_next_scene_requested();
    // The wait took no virtual time: the pace starts again from here.
    reanchor(now_ps());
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

void SdlBackend::request_stop() {
    {
        // Set under the lock, so that a sleeper between its check and its wait still wakes.
        std::lock_guard lock(control_mutex_);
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
