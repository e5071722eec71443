// The page's host: the picture on a canvas, the music through an AudioWorklet, paced by the browser's frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>

#include "host/music_ahead.h"
#include "host/options.h"
#include "host/pacing.h"
#include "machine/host.h"
#include "machine/render.h"

namespace host {

// The page's wall clock as a std::chrono clock: emscripten_get_now's milliseconds.
struct PageClock {
    using rep = double;
    using period = std::milli;
    using duration = std::chrono::duration<rep, period>;
    using time_point = std::chrono::time_point<PageClock>;
    static constexpr bool is_steady = true;
    static time_point now();
};

// Runs on the page's main thread: every wait (the pace, a key, a pause) gives the browser
// back its thread until a timer ends it, through Asyncify. The page's script
// (host/web/page.js) keeps the canvas, the keys and the worklet; this side asks it.
class PageHost final : public machine::Host {
public:
    explicit PageHost(std::string program);

    void sync(std::uint64_t now_ps) override;
    std::uint64_t next_sync(std::uint64_t now_ps) override;
    // Each sync draws what changed, but for a skip, which shows nothing.
    bool shows_display() const override { return !skipping_; }
    bool open_audio() override;
    int sample_rate() const override { return machine::SoundOutput.rate; }
    void attach_music(machine::CardPlayer* player) override;
    std::uint16_t music_position() override;
    std::uint64_t music_steady_until(std::uint64_t now_ps) override;
    void close_audio() override;
    void set_skipping(bool skipping) override;
    void wait_key() override;
    void finish(int) override {}

private:
    // The keys the page queued since the last look: Escape, P, the seeks (Page Down and Up,
    // Left, Right, Home, a click on the timeline), the steps while paused (. and ,) and F12
    // are the page's own; any other counts as a key press for the demo.
    void take_keys();
    // A seek to a moment, as the window's: on a retrace, the picture one --frames captures.
    void seek_to(std::uint64_t ps);
    void step(int retraces);
    void end_if_stopped();
    // Gives the browser its thread until the wall time wanted.
    void yield_until(PageClock::time_point wall);
    void keep_pace(std::uint64_t now_ps);
    void sit_out_pause();
    // Draws the display on the canvas when it changed, or when a text screen's blink turned.
    void publish(bool force = false);
    // The overlay's text on the page while Tab shows it: the picture's moment, the music heard.
    void show_overlay();
    void screenshot();
    // The music frame the worklet plays at heard_wall_ms, estimated from its last report.
    std::uint64_t heard_frame();
    // The wall time the pace gives the virtual time now, or now if sooner.
    double heard_wall_ms() const;
    // Keeps the worklet's queue this far ahead of what it has played.
    void top_up_audio();
    // A new stream in the worklet: what it has queued is dropped, and its count starts afresh
    // at music frame `frame`.
    void restart_stream(std::uint64_t frame);
    std::uint64_t render_in_step(std::uint64_t now_ps);

    const std::string program_;
    Pacing<PageClock> pace_;
    double start_wall_ms_;
    std::uint64_t present_interval_ps_;

    bool stop_requested_ = false;
    bool paused_ = false;
    bool screenshot_wanted_ = false;
    // The moment the last seek asked for until it lands, and the retrace the last step went to
    // while paused: presses in quick succession go on from there.
    std::optional<std::uint64_t> seeking_ps_;
    std::optional<std::int64_t> stepped_;
    unsigned keys_ = 0;

    machine::Snapshot snapshot_;
    machine::BlinkPhase shown_blink_;
    machine::RgbImage image_;
    bool shown_ = false;

    bool audio_open_ = false;
    bool worklet_ = false;  // the page plays the music (else it goes on unheard)
    machine::CardPlayer* player_ = nullptr;
    MusicAhead ahead_;
    bool skipping_ = false;
    std::uint64_t music_start_ps_ = 0;
    std::uint64_t stream_start_frame_ = 0;  // the music frame the worklet's stream began at
    std::uint64_t stream_sent_ = 0;         // frames sent into the stream
    std::uint64_t last_heard_ = 0;          // music frame; never goes back
};

// The page's host: runs body on the page's main thread and tells the page how it ended.
int run_page(const RunOptions& options, void (*body)());

}  // namespace host
