// The page's host: the picture on a canvas, the music through an AudioWorklet, paced by the browser's frames.
#include "host/web/page_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <utility>

#include "host/overlay_text.h"
#include "host/run_body.h"
#include "host/screenshot.h"
#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/module_player.h"
#include "machine/render.h"
#include "machine/stop.h"
#include "runtime/program.h"

// The page's side, in host/web/page.js: each call goes to Module.page.
EM_ASYNC_JS(void, page_wait, (double ms), { await Module.page.wait(ms); });
EM_JS(int, page_take_key, (), { return Module.page.takeKey(); });
EM_JS(double, page_take_seek_ms, (), { return Module.page.takeSeek(); });
EM_JS(void, page_moment, (double ms, int paused, int seeked), { Module.page.moment(ms, paused !== 0, seeked !== 0); });
EM_JS(void, page_draw, (const std::uint32_t* pixels, int width, int height, double time_ms),
      { Module.page.draw(pixels, width, height, time_ms); });
EM_JS(int, page_audio_open, (), { return Module.page.audioOpen() ? 1 : 0; });
EM_JS(void, page_audio_restart, (), { Module.page.audioRestart(); });
EM_JS(void, page_audio_queue, (const std::int16_t* samples, int frames), { Module.page.audioQueue(samples, frames); });
EM_JS(double, page_audio_played, (), { return Module.page.audioPlayed(); });
EM_JS(double, page_audio_heard, (double wall_ms), { return Module.page.audioHeard(wall_ms); });
EM_JS(void, page_audio_halt, (int halted), { Module.page.audioHalt(halted !== 0); });
EM_JS(int, page_overlay_shown, (), { return Module.page.overlayShown() ? 1 : 0; });
EM_JS(void, page_overlay, (const char* text), { Module.page.overlay(UTF8ToString(text)); });
EM_JS(int, page_take_hidden, (), { return Module.page.takeHidden() ? 1 : 0; });
EM_JS(void, page_stalled, (), { Module.page.stalled(); });
EM_JS(void, page_download, (const char* path), { Module.page.download(UTF8ToString(path)); });
EM_JS(void, page_finished, (int code), { Module.page.finished(code); });

namespace host {

using namespace machine;

namespace {

constexpr int Rate = SoundOutput.rate;
// The worklet is kept this far ahead of what it has played: more than the longest gap
// between two turns of the page's thread, which in a hidden tab, whose timers run once a
// second, is a second. What is heard is told by the worklet, so the amount moves nothing.
constexpr std::uint64_t AheadFrames = Rate * 3 / 2;
constexpr std::size_t RenderChunkFrames = 2048;
// Rendering ahead in pieces of this size while skipping keeps many small polls cheap.
constexpr std::uint64_t SkipRenderAheadFrames = 512;
// A picture about as often as the browser shows one.
constexpr double PresentHz = 60.0;
// The keys the page tells apart (page.js keeps the same numbers).
enum PageKey {
    NoKey = 0, EscapeKey = 1, PauseKey = 2, NextSceneKey = 3, ScreenshotKey = 4, OtherKey = 5,
    BackKey = 6, OnKey = 7, HomeKey = 8, PreviousSceneKey = 9, StepOnKey = 10, StepBackKey = 11, SeekKey = 12
};
constexpr std::int64_t SeekStepPs = 5 * static_cast<std::int64_t>(PicosPerSecond);

// One retrace of the display in picoseconds, rounded as --frames counts its frames.
std::uint64_t retrace_ps() { return static_cast<std::uint64_t>(1000.0 / RefreshHz * 1e9); }

double ps_to_ms(std::uint64_t ps) { return static_cast<double>(ps) / (PicosPerSecond / 1000.0); }

}  // namespace

PageClock::time_point PageClock::now() { return time_point(duration(emscripten_get_now())); }

// The blink's time starts where the pace does.
PageHost::PageHost(std::string program)
    : program_(std::move(program)), start_wall_ms_(pace_.due(0).time_since_epoch().count()),
      present_interval_ps_(static_cast<std::uint64_t>(PicosPerSecond / PresentHz)) {}

void PageHost::take_keys() {
    for (int key = page_take_key(); key != NoKey; key = page_take_key()) {
        switch (key) {
        case EscapeKey: stop_requested_ = true; break;
        case PauseKey:
            paused_ = !paused_;
            stepped_.reset();
            page_moment(ps_to_ms(now_ps()), paused_ ? 1 : 0, 0);
            break;
        case NextSceneKey:
            seeking_ps_.reset();
            stepped_.reset();
            machine::request_next_scene();
            break;
        case PreviousSceneKey:
            seeking_ps_.reset();
            stepped_.reset();
            machine::request_seek({SeekTo::Kind::PreviousScene});
            break;
        case BackKey:
        case OnKey: {
            const auto from = static_cast<std::int64_t>(seeking_ps_ ? *seeking_ps_ : now_ps());
            seek_to(static_cast<std::uint64_t>(std::max<std::int64_t>(0, from + (key == OnKey ? SeekStepPs : -SeekStepPs))));
            break;
        }
        case HomeKey: seek_to(0); break;
        case SeekKey: seek_to(static_cast<std::uint64_t>(std::max(0.0, page_take_seek_ms()) * (PicosPerSecond / 1000.0))); break;
        case StepOnKey:
        case StepBackKey:
            // Playing, the keys are the demo's like any other.
            if (paused_)
                step(key == StepOnKey ? 1 : -1);
            else if (keys_ < KeyBufferSize)
                ++keys_;
            break;
        case ScreenshotKey: screenshot_wanted_ = true; break;
        default:
            if (keys_ < KeyBufferSize) ++keys_;
            break;
        }
    }
}

void PageHost::seek_to(std::uint64_t ps) {
    const std::uint64_t retrace = retrace_ps();
    const std::uint64_t to = (ps + retrace - 1) / retrace * retrace;
    seeking_ps_ = to;
    stepped_.reset();
    machine::request_seek({SeekTo::Kind::Moment, to});
    page_moment(ps_to_ms(to), paused_ ? 1 : 0, 1);
}

void PageHost::step(int retraces) {
    const std::uint64_t retrace = retrace_ps();
    std::int64_t k = 0;
    if (stepped_) {
        k = *stepped_;
    } else {
        const std::uint64_t at = seeking_ps_ ? *seeking_ps_ : now_ps();
        k = static_cast<std::int64_t>(at / retrace) + (retraces < 0 && at % retrace != 0 ? 1 : 0);
    }
    k = std::max<std::int64_t>(0, k + retraces);
    seek_to(static_cast<std::uint64_t>(k) * retrace);
    stepped_ = k;
}

void PageHost::end_if_stopped() {
    take_keys();
    end_if_signalled();
    pace_.end_if_stopped(stop_requested_);
}

void PageHost::yield_until(PageClock::time_point wall) { page_wait(std::max(0.0, (wall - PageClock::now()).count())); }

void PageHost::keep_pace(std::uint64_t now_ps) {
    if (pace_.before_anchor(now_ps)) {
        pace_.reanchor(now_ps);
        return;
    }
    for (;;) {
        // Behind after the tab was hidden (its timers slowed to one a second, or frozen), the
        // run catches up with the music, which played on; behind in a tab shown all along
        // (a stall), it goes on from where it stood rather than racing through the time lost.
        const auto until = pace_.sleep_until(now_ps, [] {
            if (page_take_hidden() != 0) return false;
            page_stalled();
            return true;
        });
        if (!until) return;
        top_up_audio();
        yield_until(*until);
        take_keys();
        if (stop_requested_ || machine::next_scene_requested()) return;
        if (paused_) sit_out_pause();
    }
}

void PageHost::sit_out_pause() {
    const auto from = pace_.pause_began();
    page_audio_halt(1);
    while (paused_ && !stop_requested_ && !machine::next_scene_requested()) {
        page_wait(1000.0 / PresentHz);
        take_keys();
        show_overlay();
        if (screenshot_wanted_) screenshot();
    }
    page_audio_halt(0);
    pace_.pause_ended(from);
}

void PageHost::publish(bool force) {
    const double seconds = (emscripten_get_now() - start_wall_ms_) / 1000.0;
    const BlinkPhase blink = blink_phase_at(seconds);
    const bool changed = take_display_change();
    if (changed || !shown_) take_snapshot(snapshot_);
    if (!changed && shown_ && !force && (snapshot_.mode != VideoMode::Text || blink == shown_blink_)) return;
    render_snapshot(snapshot_, blink, image_);
    page_draw(image_.pixels.data(), image_.width, image_.height, ps_to_ms(snapshot_.time_ps));
    shown_blink_ = blink;
    shown_ = true;
}

void PageHost::show_overlay() {
    if (page_overlay_shown() == 0) return;
    const std::uint16_t position = player_ ? player_->position_at(last_heard_) : 0;
    std::string text;
    for (const std::string& line : overlay_lines(shown_ ? snapshot_.time_ps : now_ps(), position, runtime::playing()))
        text += line + "\n";
    page_overlay(text.c_str());
}

void PageHost::screenshot() {
    screenshot_wanted_ = false;
    std::string why;
    const std::string path = save_screenshot(snapshot_, shown_blink_, program_, "/tmp", why);
    if (path.empty()) {
        std::cerr << program_ << ": cannot make a screenshot: " << why << "\n";
        return;
    }
    page_download(path.c_str());
    std::remove(path.c_str());
}

void PageHost::sync(std::uint64_t now_ps) {
    end_if_stopped();
    // A skip runs as fast as it goes and shows nothing: only Escape counts.
    if (skipping_) return;
    if (!machine::next_scene_requested()) seeking_ps_.reset();
    // Paused, a seek's picture is shown at once: its moment is the pause's. Otherwise
    // published once its moment has come, a picture is never shown early.
    if (paused_) publish();
    keep_pace(now_ps);
    if (paused_) sit_out_pause();
    publish();
    show_overlay();
    if (screenshot_wanted_) screenshot();
    top_up_audio();
    end_if_stopped();
}

std::uint64_t PageHost::next_sync(std::uint64_t now_ps) {
    // Nothing is seen more often than the page presents.
    return next_sync_point(now_ps, present_interval_ps_, music_steady_until(now_ps));
}

bool PageHost::open_audio() {
    // A page the browser gave no audio (no device, or the autoplay rule) still plays, silent,
    // the music kept in step with virtual time as headless.
    if (!audio_open_) {
        audio_open_ = true;
        worklet_ = page_audio_open() != 0;
        if (!worklet_) std::cerr << program_ << ": no sound output: the music goes on unheard\n";
    }
    return true;
}

void PageHost::restart_stream(std::uint64_t frame) {
    page_audio_restart();
    stream_start_frame_ = frame;
    stream_sent_ = 0;
}

void PageHost::attach_music(CardPlayer* player) {
    player_ = player;
    ahead_.clear();
    last_heard_ = 0;
    music_start_ps_ = now_ps();
    if (worklet_) restart_stream(0);
    top_up_audio();
}

void PageHost::top_up_audio() {
    if (!worklet_ || !player_ || skipping_) return;
    const std::uint64_t played = static_cast<std::uint64_t>(page_audio_played());
    while (stream_sent_ < played + AheadFrames) {
        if (ahead_.queued() == 0) ahead_.render(*player_, RenderChunkFrames);
        const std::size_t frames = ahead_.queued();
        page_audio_queue(ahead_.front(), static_cast<int>(frames));
        ahead_.take(frames);
        stream_sent_ += frames;
    }
}

double PageHost::heard_wall_ms() const {
    return std::min(emscripten_get_now(), pace_.due(now_ps()).time_since_epoch().count());
}

std::uint64_t PageHost::heard_frame() {
    // Heard at the wall time that the pace gives the virtual time now, or now if sooner:
    // a page that woke late (a hidden tab's slow timers) runs through the time it owes with
    // the music heard along it, each row seen in turn, as a poll at its moment would.
    const double heard = std::clamp(page_audio_heard(heard_wall_ms()), 0.0, static_cast<double>(stream_sent_));
    return stream_start_frame_ + static_cast<std::uint64_t>(heard);
}

std::uint64_t PageHost::render_in_step(std::uint64_t now_ps) {
    const std::uint64_t frame = frame_at_ps(now_ps - music_start_ps_, Rate);
    while (player_->frames_rendered() <= frame + SkipRenderAheadFrames) {
        ahead_.render(*player_, SkipRenderAheadFrames);
        ahead_.drop_before(*player_, frame);
    }
    ahead_.drop_before(*player_, frame);
    return frame;
}

std::uint16_t PageHost::music_position() {
    if (!player_) return 0;
    if (skipping_) return player_->position_at(render_in_step(now_ps()));
    if (!worklet_) return player_->position_at(render_in_step(now_ps()));
    // Jitter in the reports must not move the music backwards.
    last_heard_ = std::max(last_heard_, heard_frame());
    return player_->position_at(last_heard_);
}

std::uint64_t PageHost::music_steady_until(std::uint64_t now_ps) {
    if (!player_) return now_ps;
    if (skipping_ || !worklet_) {
        // As headless: the answer holds until the next row rendered begins.
        const std::uint64_t frame = frame_at_ps(now_ps - music_start_ps_, Rate);
        if (player_->frames_rendered() <= frame) return now_ps;
        return music_start_ps_ + first_ps_of_frame(player_->next_change_after(frame), Rate);
    }
    if (pace_.before_anchor(now_ps)) return now_ps;
    // The row after the one last answered, heard a little after the estimate reaches it, as
    // the virtual time the pace lets pass by then. The estimate moves on with the wall clock
    // between the poll and this call: a row it has reached meanwhile is one the poll did not
    // see, so the next poll must come at once, or a wait would sleep through that row.
    const std::uint64_t heard = std::max(last_heard_, heard_frame());
    const std::uint64_t next = player_->next_change_after(last_heard_);
    if (next <= heard) return now_ps;
    constexpr double MarginMs = 0.1;
    const double wall = heard_wall_ms() + static_cast<double>(next - heard) * 1000.0 / Rate + MarginMs;
    return pace_.virtual_at(PageClock::time_point(PageClock::duration(wall)), now_ps);
}

void PageHost::close_audio() {
    player_ = nullptr;
    if (worklet_) restart_stream(0);
}

void PageHost::set_skipping(bool skipping) {
    if (skipping == skipping_) return;
    if (skipping) {
        // Nothing is heard while skipping.
        if (worklet_) restart_stream(0);
    } else {
        // The worklet goes on from exactly the frame the skip came to.
        const std::uint64_t frame = player_ ? render_in_step(now_ps()) : 0;
        last_heard_ = frame;
        if (worklet_) restart_stream(frame);
        pace_.reanchor(now_ps());
    }
    skipping_ = skipping;
    top_up_audio();
}

void PageHost::wait_key() {
    // A skip takes the key as pressed at once: a key wait takes no virtual time anyway.
    if (skipping_) return;
    // Whatever the demo drew before it asks for the key (a message) must be on screen.
    publish();
    take_keys();
    while (keys_ == 0 && !stop_requested_ && !machine::next_scene_requested()) {
        page_wait(1000.0 / PresentHz);
        take_keys();
        publish();
        show_overlay();
        top_up_audio();
        if (screenshot_wanted_) screenshot();
    }
    if (keys_ > 0 && !stop_requested_ && !machine::next_scene_requested()) --keys_;
    end_if_stopped();
    end_if_next_scene_requested();
    // The wait took no virtual time: the pace starts again from here.
    pace_.reanchor(now_ps());
}

int run_page(const RunOptions& options, void (*body)()) {
    PageHost page(program_name(options));
    const int code = run_body(page, options, body);
    page_finished(code);
    return code;
}

}  // namespace host
