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

void MusicAhead::fade_out(machine::CardPlayer& player) {
    if (queued() < FadeFrames) render(player, FadeFrames - queued());
    compact();
    samples_.resize(FadeFrames * Channels);
    for (std::size_t i = 0; i < FadeFrames; ++i) {
        const auto gain = static_cast<std::int32_t>(FadeFrames - 1 - i);
        for (std::size_t c = 0; c < Channels; ++c) {
            std::int16_t& s = samples_[i * Channels + c];
            s = static_cast<std::int16_t>(s * gain / static_cast<std::int32_t>(FadeFrames));
        }
    }
}

void MusicAhead::drop_before(const machine::CardPlayer& player, std::uint64_t frame) {
    compact();
    const std::uint64_t first = first_frame(player);
    if (frame <= first) return;
    const std::uint64_t gone = std::min<std::uint64_t>(frame - first, queued());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(gone * Channels));
}

}  // namespace host
