// The music rendered ahead on a thread of its own while the run goes on: where its rows
// fall, and the frames themselves when the run writes them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "host/music_ahead.h"
#include "machine/host.h"
#include "machine/module_player.h"
#include "machine/sound_card.h"

namespace host {

// Rendering the music is most of a headless run's work, and it depends on nothing the run
// does: so it is done on another thread up to a lead ahead of the frames polled, while the
// run's thread plays the scenes. The player is the thread's from construction to
// destruction: nothing else may touch it then. The answers are the player's for any frame
// rendered; how far ahead it is rendered changes none of them (a poll of a frame not yet
// rendered waits for it), nor the frames, which the player makes alike in any pieces.
class MusicThread {
public:
    // Whether the build has threads to render on (the web's has none).
    static constexpr bool available() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        return false;
#else
        return true;
#endif
    }

    // kept: the frames are queued for the run (heard() gives them); else only the rows are.
    MusicThread(machine::CardPlayer& player, bool kept);
    // Stops the thread; the player is the caller's again, its frames_rendered() counting
    // what was rendered ahead (the queue's last frame is its last one).
    ~MusicThread();
    MusicThread(const MusicThread&) = delete;
    MusicThread& operator=(const MusicThread&) = delete;

    // Waits until the music is rendered at least up to frame `frames` (not included).
    void render_until(std::uint64_t frames);
    // As the player's, from what is rendered so far; for the run's thread only.
    std::uint64_t frames_rendered();
    std::uint16_t position_at(std::uint64_t frame);
    std::uint64_t next_change_after(std::uint64_t frame);
    // The frames rendered that the run has not taken, up to frames_rendered(); for the run's
    // thread only. Empty unless kept.
    MusicAhead& heard();

    // How far the thread renders ahead of the last frame polled: twenty seconds, since a
    // scene that waits for the music polls through it faster than it is rendered. It renders
    // in pieces, so what is ahead may pass the lead by part of one.
    static constexpr std::uint64_t Lead = 20 * static_cast<std::uint64_t>(machine::SoundOutput.rate);

private:
    void run();
    // The thread goes on when it has fallen half its lead behind frame.
    void polled(std::uint64_t frame);
    // The rows and the frames the thread has published since the last look.
    void catch_up();
    // The first row after `frame` among those seen, as an index; the one found last is tried
    // first, since the run polls in the order time goes.
    std::size_t first_after(std::uint64_t frame);

    machine::CardPlayer& player_;
    const bool kept_;
    // Shared with the thread: the rows and frames under the mutex, the counts also without it.
    std::mutex mutex_;
    std::condition_variable wanted_more_;    // the thread waits here for frames polled
    std::condition_variable rendered_more_;  // the run waits here for frames rendered
    std::atomic<std::uint64_t> asked_{0};     // the last frame the run has polled or waited for
    std::atomic<std::uint64_t> rendered_{0};  // frames rendered and published
    std::atomic<bool> idle_{false};           // the thread waits for more to be asked
    bool stopping_ = false;
    std::vector<machine::RowStart> rows_;    // the player's row log, as far as published
    std::uint64_t unlogged_from_ = 1;        // where a row not logged yet may start
    std::vector<std::int16_t> published_;    // frames published and not yet seen by the run
    // The run's own copy, brought up to date when more has been published.
    std::vector<machine::RowStart> seen_rows_;
    std::uint64_t seen_rendered_ = 0;
    std::uint64_t seen_unlogged_from_ = 1;
    std::vector<std::int16_t> arrived_;      // published_ as swapped out, emptied into heard_
    MusicAhead heard_;
    std::size_t found_ = 0;
    std::thread thread_;
};

}  // namespace host
