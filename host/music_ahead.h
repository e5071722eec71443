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
// music here; each decides how far ahead it renders and when the output takes. A queue
// filled from another thread's player is told that player's count instead of the player.
class MusicAhead {
public:
    // Empty, for a module that starts or stops.
    void clear();
    // The player's next frames, queued behind the others; made and thrown away at once when
    // not kept (music that only has to be rendered to know where its rows fall).
    void render(machine::CardPlayer& player, std::size_t frames, bool kept = true);
    // Frames the player made elsewhere, queued behind the others.
    void append(const std::int16_t* interleaved, std::size_t frames);
    // Frames queued, and the music frame of the first of them, for a player that has
    // rendered `rendered` frames.
    std::size_t queued() const { return samples_.size() / Channels - taken_; }
    std::uint64_t first_frame(std::uint64_t rendered) const { return rendered - queued(); }
    std::uint64_t first_frame(const machine::CardPlayer& player) const { return first_frame(player.frames_rendered()); }
    // The queued frames before music frame `frame` are thrown away: while skipping nothing
    // is heard, and only what lies ahead of the frame now due may still be.
    void drop_before(std::uint64_t rendered, std::uint64_t frame);
    void drop_before(const machine::CardPlayer& player, std::uint64_t frame) {
        drop_before(player.frames_rendered(), frame);
    }
    // The first queued frames, interleaved, for the output to take; take moves past them.
    const std::int16_t* front() const { return samples_.data() + taken_ * Channels; }
    void take(std::size_t frames) { taken_ += frames; }

    // Where the music is stopped it does not break off, which clicks, but fades to silence
    // over this many frames after the last one heard: 5 ms.
    static constexpr std::size_t FadeFrames = static_cast<std::size_t>(machine::SoundOutput.rate) / 200;
    // The queue becomes the FadeFrames that follow the frames taken, rendered where not yet
    // queued, going down in a straight line to silence at the last; what lay beyond is gone.
    void fade_out(machine::CardPlayer& player);
    // The same for a queue that holds FadeFrames or more already.
    void fade_out();

private:
    static constexpr std::size_t Channels = static_cast<std::size_t>(machine::SoundOutput.channels);
    // Forgets what the output has taken, so that the queue starts at the vector's front.
    void compact();
    // Room for `frames` more at the back; what was taken is forgotten once it is as much as
    // what is still queued, so that a long queue taken a little at a time is not moved each time.
    std::int16_t* grow(std::size_t frames);

    std::vector<std::int16_t> samples_;
    std::size_t taken_ = 0;  // frames at the front already taken
};

}  // namespace host
