// The music rendered ahead on a thread of its own: where its rows fall, and its frames.
#include "host/offline/music_thread.h"

#include <algorithm>
#include <utility>

namespace host {

namespace {

// Frames rendered a piece, and published to the run, at a time: 372 ms of music. Smaller
// pieces cost the run more hand-overs than they save it in waits.
constexpr std::size_t PieceFrames = 16384;
constexpr std::size_t Channels = static_cast<std::size_t>(machine::SoundOutput.channels);

// Where a row not logged yet may start, as the player answers after its last logged row.
std::uint64_t unlogged_from(const machine::CardPlayer& player) {
    const auto& log = player.row_log();
    return player.next_change_after(log.empty() ? 0 : log.back().frame);
}

}  // namespace

MusicThread::MusicThread(machine::CardPlayer& player, bool kept)
    : player_(player),
      kept_(kept),
      rows_(player.row_log()),
      unlogged_from_(unlogged_from(player)),
      seen_rows_(rows_),
      seen_rendered_(player.frames_rendered()),
      seen_unlogged_from_(unlogged_from_) {
    rendered_ = seen_rendered_;
    asked_ = seen_rendered_;
    thread_ = std::thread([this] { run(); });
}

MusicThread::~MusicThread() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wanted_more_.notify_one();
    thread_.join();
}

void MusicThread::run() {
    std::vector<std::int16_t> piece(kept_ ? PieceFrames * Channels : 0);
    std::unique_lock lock(mutex_);
    for (;;) {
        idle_ = true;
        wanted_more_.wait(lock, [this] { return stopping_ || rendered_ < asked_ + Lead; });
        idle_ = false;
        if (stopping_) return;
        lock.unlock();
        if (kept_)
            player_.render(piece.data(), PieceFrames);
        else
            player_.skip(PieceFrames);
        const auto& log = player_.row_log();
        const std::uint64_t unlogged = unlogged_from(player_);
        lock.lock();
        rows_.insert(rows_.end(), log.begin() + static_cast<std::ptrdiff_t>(rows_.size()), log.end());
        if (kept_) published_.insert(published_.end(), piece.begin(), piece.end());
        unlogged_from_ = unlogged;
        rendered_ = player_.frames_rendered();
        rendered_more_.notify_all();
    }
}

void MusicThread::polled(std::uint64_t frame) {
    if (frame <= asked_) return;
    asked_ = frame;
    // Set before the look at idle_: a thread that is not idle yet sees the new ask when it
    // next weighs whether to wait.
    if (idle_ && rendered_ < frame + Lead / 2) {
        const std::lock_guard lock(mutex_);
        wanted_more_.notify_one();
    }
}

void MusicThread::render_until(std::uint64_t frames) {
    polled(frames);
    if (rendered_ >= frames) return;
    std::unique_lock lock(mutex_);
    wanted_more_.notify_one();
    rendered_more_.wait(lock, [&] { return rendered_ >= frames; });
}

void MusicThread::catch_up() {
    if (rendered_ == seen_rendered_) return;
    {
        const std::lock_guard lock(mutex_);
        seen_rows_.insert(seen_rows_.end(), rows_.begin() + static_cast<std::ptrdiff_t>(seen_rows_.size()), rows_.end());
        seen_unlogged_from_ = unlogged_from_;
        seen_rendered_ = rendered_;
        // The frames change hands whole; the thread goes on into the emptied vector.
        std::swap(published_, arrived_);
    }
    if (!arrived_.empty()) heard_.append(arrived_.data(), arrived_.size() / Channels);
    arrived_.clear();
}

std::uint64_t MusicThread::frames_rendered() {
    catch_up();
    return seen_rendered_;
}

MusicAhead& MusicThread::heard() {
    catch_up();
    return heard_;
}

std::size_t MusicThread::first_after(std::uint64_t frame) {
    const auto begins_after = [&](std::size_t i) { return i == seen_rows_.size() || frame < seen_rows_[i].frame; };
    for (std::size_t i = found_; i < std::min(found_ + 2, seen_rows_.size() + 1); ++i)
        if (begins_after(i) && (i == 0 || !begins_after(i - 1))) return found_ = i;
    const auto after = std::upper_bound(seen_rows_.begin(), seen_rows_.end(), frame,
                                        [](std::uint64_t f, const machine::RowStart& r) { return f < r.frame; });
    return found_ = static_cast<std::size_t>(after - seen_rows_.begin());
}

std::uint16_t MusicThread::position_at(std::uint64_t frame) {
    polled(frame);
    catch_up();
    const std::size_t after = first_after(frame);
    if (after == 0) return 0;
    const machine::RowStart& at = seen_rows_[after - 1];
    return static_cast<std::uint16_t>(at.order << 8 | at.row);
}

std::uint64_t MusicThread::next_change_after(std::uint64_t frame) {
    polled(frame);
    catch_up();
    const std::size_t after = first_after(frame);
    return after == seen_rows_.size() ? std::max(seen_unlogged_from_, frame + 1) : seen_rows_[after].frame;
}

}  // namespace host
