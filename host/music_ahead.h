// Music rendered ahead of where it is heard, kept for the output that takes it next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "machine/host.h"
#include "machine/sound_card.h"

namespace host {

// The frames a player has made that the output (the sound device, the WAV) has not taken
// yet, at the sound output's format. The player's frame count tells where they lie in the
// music: the last queued frame is the player's last rendered one. Both hosts keep their
// music here; each decides how far ahead it renders and when the output takes.
class MusicAhead {
public:
    // Empty, for a module that starts or stops.
    void clear();
    // The player's next frames, queued behind the others; made and thrown away at once when
    // not kept (music that only has to be rendered to know where its rows fall).
    void render(machine::CardPlayer& player, std::size_t frames, bool kept = true);
    // Frames queued, and the music frame of the first of them.
    std::size_t queued() const { return samples_.size() / Channels - taken_; }
    std::uint64_t first_frame(const machine::CardPlayer& player) const { return player.frames_rendered() - queued(); }
    // The queued frames before music frame `frame` are thrown away: while skipping nothing
    // is heard, and only what lies ahead of the frame now due may still be.
    void drop_before(const machine::CardPlayer& player, std::uint64_t frame);
    // The first queued frames, interleaved, for the output to take; take moves past them.
    const std::int16_t* front() const { return samples_.data() + taken_ * Channels; }
    void take(std::size_t frames) { taken_ += frames; }

    // Where the music is stopped it does not break off, which clicks, but fades to silence
    // over this many frames after the last one heard: 5 ms.
    static constexpr std::size_t FadeFrames = static_cast<std::size_t>(machine::SoundOutput.rate) / 200;
    // The queue becomes the FadeFrames that follow the frames taken, rendered where not yet
    // queued, going down in a straight line to silence at the last; what lay beyond is gone.
    void fade_out(machine::CardPlayer& player);

private:
    static constexpr std::size_t Channels = static_cast<std::size_t>(machine::SoundOutput.channels);
    // Forgets what the output has taken, so that the queue starts at the vector's front.
    void compact();

    std::vector<std::int16_t> samples_;
    std::size_t taken_ = 0;  // frames at the front already taken
    std::vector<std::int16_t> scratch_;
};

}  // namespace host
