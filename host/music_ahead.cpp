// Music rendered ahead: the queue between a player and the output that takes its frames.
#include "host/music_ahead.h"

#include <algorithm>

namespace host {

void MusicAhead::clear() {
    samples_.clear();
    taken_ = 0;
}

void MusicAhead::compact() {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(taken_ * Channels));
    taken_ = 0;
}

void MusicAhead::render(machine::CardPlayer& player, std::size_t frames, bool kept) {
    if (!kept) {
        scratch_.resize(frames * Channels);
        player.render(scratch_.data(), frames);
        return;
    }
    compact();
    const std::size_t at = samples_.size();
    samples_.resize(at + frames * Channels);
    player.render(samples_.data() + at, frames);
}

void MusicAhead::drop_before(const machine::CardPlayer& player, std::uint64_t frame) {
    compact();
    const std::uint64_t first = first_frame(player);
    if (frame <= first) return;
    const std::uint64_t gone = std::min<std::uint64_t>(frame - first, queued());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(gone * Channels));
}

}  // namespace host
