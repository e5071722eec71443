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

// One retrace of the display in picoseconds, rounded as --frames counts its frames.
std::uint64_t retrace_ps() { return static_cast<std::uint64_t>(1000.0 / RefreshHz * 1e9); }

// How far back before a moment a skip keeps the pictures of its retraces: a second's steps.
constexpr std::uint64_t CachedSpanPs = PicosPerSecond;
constexpr std::size_t MaxCachedRetraces = 2 * static_cast<std::size_t>(RefreshHz) + 2;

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
    // A seek is skipped to from a pause, and the pause takes hold again there.
    wait_looking_for_stops(control_, lock,
                           [this] { return !paused_ || stopping() || next_scene_requested() || step_ps_; });
    audio_.halt(false);
    pace_.pause_ended(from);
    if (paused_ && step_ps_ && !stopping() && !next_scene_requested()) {
        const std::uint64_t to = *step_ps_;
        step_ps_.reset();
        const std::uint64_t now = now_ps();
        // Forward from a state that is the headless run's, the step goes on from here, in
        // virtual time only; any other is the chapter played again up to the retrace.
        if (exact_ && to > now) {
            seeking_ps_ = to;
            machine::skip_until(to);
            return false;
        }
        seeking_ps_ = to;
        machine::request_seek({machine::SeekTo::Kind::Moment, to});
        return false;
    }
    if (!paused_) exact_ = false;
    return true;
}

void SdlBackend::capture_retraces(std::uint64_t now_ps) {
    const std::uint64_t retrace = retrace_ps();
    std::unique_ptr<Snapshot> picture;
    while (static_cast<std::uint64_t>(next_capture_) * retrace <= now_ps) {
        // Every retrace due at this sync point shows the state it finds, as a headless frame does.
        if (!picture) {
            picture = std::make_unique<Snapshot>();
            take_snapshot(*picture);
        }
        std::lock_guard lock(cache_mutex_);
        if (!cache_.empty() && cache_.back().number + 1 != next_capture_) cache_.clear();
        cache_.push_back({next_capture_, std::make_unique<Snapshot>(*picture)});
        if (cache_.size() > MaxCachedRetraces) cache_.pop_front();
        ++next_capture_;
    }
}

void SdlBackend::sync(std::uint64_t now_ps) {
    end_if_stopped();
    if (capturing_) capture_retraces(now_ps);
    // A skip runs as fast as it goes and shows nothing: only Escape and the signals count.
    if (audio_.skipping()) return;
    // The sync a skip landed at was the last it keeps pictures for.
    capturing_ = false;
    moment_ps_.store(now_ps, std::memory_order_relaxed);
    {
        std::lock_guard lock(control_mutex_);
        if (seeking_ps_ && !next_scene_requested()) seeking_ps_.reset();
    }
    // Paused, a seek's picture is shown at once: its moment is the pause's. Otherwise
    // published once its moment has come, a picture is never shown early.
    if (paused()) publish();
    keep_pace(now_ps);
    publish();
    // Played on in real time, the state is the window's own from here.
    if (!paused()) exact_ = false;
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
    exact_ = !skipping && skip_end() != UINT64_MAX;
    if (skipping && skip_end() != UINT64_MAX) {
        // The retraces of the last second before the moment; a step forward from a landing goes
        // on from the retrace after the last kept, which the pictures then continue.
        const std::uint64_t retrace = retrace_ps();
        const std::uint64_t from = std::max(now_ps(), skip_end() > CachedSpanPs ? skip_end() - CachedSpanPs : 0);
        next_capture_ = static_cast<std::int64_t>((from + retrace - 1) / retrace);
        capturing_ = true;
    }
}

std::uint16_t SdlBackend::music_position() {
    const std::uint16_t position = audio_.music_position();
    heard_position_.store(position, std::memory_order_relaxed);
    return position;
}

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
        stepped_.reset();
        // Going on from a picture of the past: the demo goes there first.
        if (!paused_ && detached_) {
            detached_ = false;
            seeking_ps_ = shown_ps_;
            machine::request_seek({SeekTo::Kind::Moment, shown_ps_});
        }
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

void SdlBackend::request_seek(SeekTo to) {
    {
        std::lock_guard lock(control_mutex_);
        seeking_ps_ = to.kind == SeekTo::Kind::Moment ? std::optional<std::uint64_t>(to.ps) : std::nullopt;
        step_ps_.reset();
        stepped_.reset();
        detached_ = false;
        machine::request_seek(to);
    }
    control_.notify_all();
}

std::uint64_t SdlBackend::moment_after(std::int64_t by_ps) const {
    std::lock_guard lock(control_mutex_);
    const auto from = static_cast<std::int64_t>(seeking_ps_ ? *seeking_ps_ : detached_ ? shown_ps_ : moment());
    // On a retrace: the picture landed on is one --frames captures.
    const auto to = static_cast<std::uint64_t>(std::max<std::int64_t>(0, from + by_ps));
    const std::uint64_t retrace = retrace_ps();
    return (to + retrace - 1) / retrace * retrace;
}

std::uint64_t SdlBackend::shown_moment() const {
    std::lock_guard lock(control_mutex_);
    return detached_ ? shown_ps_ : moment();
}

bool SdlBackend::step(int retraces) {
    const std::uint64_t retrace = retrace_ps();
    std::unique_ptr<Snapshot> cached;
    {
        std::lock_guard lock(control_mutex_);
        if (!paused_) return false;
        // From the retrace the last step went to, or from the picture of the moment shown,
        // which lies between two retraces: forward to the one after it, back to the one before.
        std::int64_t k = 0;
        if (stepped_) {
            k = *stepped_;
        } else {
            const std::uint64_t at = moment();
            k = static_cast<std::int64_t>(at / retrace) + (retraces < 0 && at % retrace != 0 ? 1 : 0);
        }
        k = std::max<std::int64_t>(0, k + retraces);
        stepped_ = k;
        // A picture kept from the skip, up to the retrace the machine stands at, is shown as it
        // is; the machine stays where it is until the demo goes on from there.
        {
            std::lock_guard cache_lock(cache_mutex_);
            if (!seeking_ps_ && !cache_.empty() && k >= cache_.front().number && k <= cache_.back().number) {
                cached = std::make_unique<Snapshot>(*cache_[static_cast<std::size_t>(k - cache_.front().number)].picture);
                detached_ = k != cache_.back().number;
                shown_ps_ = static_cast<std::uint64_t>(k) * retrace;
            }
        }
        if (!cached) {
            detached_ = false;
            step_ps_ = static_cast<std::uint64_t>(k) * retrace;
            seeking_ps_ = step_ps_;
        }
    }
    if (cached) {
        {
            std::lock_guard lock(slot_mutex_);
            slot_ = std::move(cached);
            ++slot_serial_;
        }
        wake_window();
        return true;
    }
    control_.notify_all();
    return true;
}

void SdlBackend::key_pressed() {
    {
        std::lock_guard lock(control_mutex_);
        if (keys_ < KeyBufferSize) ++keys_;
    }
    control_.notify_all();
}

}  // namespace host
