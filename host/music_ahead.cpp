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

// The pointer holds only until the queue next grows or is compacted, as either may move the
// samples.
std::int16_t* MusicAhead::grow(std::size_t frames) {
    if (taken_ >= queued()) compact();
    const std::size_t at = samples_.size();
    samples_.resize(at + frames * Channels);
    return samples_.data() + at;
}

void MusicAhead::render(machine::CardPlayer& player, std::size_t frames, bool kept) {
    if (!kept) {
        player.skip(frames);
        return;
    }
    player.render(grow(frames), frames);
}

// The source must lie outside this queue, since grow may move the samples before they are copied.
void MusicAhead::append(const std::int16_t* interleaved, std::size_t frames) {
    std::copy_n(interleaved, frames * Channels, grow(frames));
}

void MusicAhead::fade_out(machine::CardPlayer& player) {
    if (queued() < FadeFrames) render(player, FadeFrames - queued());
    fade_out();
}

void MusicAhead::fade_out() {
    // Index 0 must be the first frame not yet taken, so that the fade joins what was last heard.
    compact();
    samples_.resize(FadeFrames * Channels);
    for (std::size_t i = 0; i < FadeFrames; ++i) {
        // The gain runs from FadeFrames - 1 down to 0. It is multiplied in before the division, as
        // the quotient alone would be 0 in whole numbers.
        const auto gain = static_cast<std::int32_t>(FadeFrames - 1 - i);
        for (std::size_t c = 0; c < Channels; ++c) {
            std::int16_t& s = samples_[i * Channels + c];
            s = static_cast<std::int16_t>(s * gain / static_cast<std::int32_t>(FadeFrames));
        }
    }
}

void MusicAhead::drop_before(std::uint64_t rendered, std::uint64_t frame) {
    const std::uint64_t first = first_frame(rendered);
    if (frame <= first) return;
    // With 1000 rendered and 300 queued the first is 700: frame 800 drops 100, frame 1200 drops
    // just the 300 there are.
    take(static_cast<std::size_t>(std::min<std::uint64_t>(frame - first, queued())));
}

}  // namespace host
