// MOD replay on libopenmpt with an exact log of where each row starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "machine/clock.h"

namespace machine {

// The checks the kit makes before it hands bytes to the replayer: the mark at offset 1080
// of a 31-sample module (M.K., FLT4, M!K!, 4CHN, 6CHN, FLT8, 8CHN, CD81, OCTA), or the
// plausibility checks of a 15-sample module. Empty when fine, else the reason.
std::string check_mod_header(std::span<const std::uint8_t> file);

struct RowStart {
    std::uint64_t frame;  // first output frame rendered in this row
    std::uint8_t order;   // song position
    std::uint8_t row;
};

// Music frame and virtual time at a sample rate: the frame that plays at ps picoseconds
// after the music began, without overflow for runs of many hours, and the first moment of
// virtual time that falls in a frame.
constexpr std::uint64_t frame_at_ps(std::uint64_t ps, int sample_rate) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(ps) * static_cast<unsigned>(sample_rate)) /
                                      PicosPerSecond);
}
constexpr std::uint64_t first_ps_of_frame(std::uint64_t frame, int sample_rate) {
    const auto rate = static_cast<unsigned>(sample_rate);
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(frame) * PicosPerSecond + rate - 1) / rate);
}

// What the player renders: the music, or only where its rows fall, for a run that nobody
// hears. The rows begin on the same frames either way; without the sound every channel is
// muted, libopenmpt mixes nothing and plays at its lowest rate, and render() hands out
// silence at a tenth of the cost.
enum class MusicOutput : std::uint8_t { Sound, RowsOnly };

class ModulePlayer {
public:
    // nullptr and a reason when the bytes are not a supported MOD or libopenmpt refuses them.
    // One channel is libopenmpt's own mono mix, as a mono card plays the module.
    static std::unique_ptr<ModulePlayer> open(std::span<const std::uint8_t> file, int sample_rate,
                                              std::string& why, int channels = 2,
                                              MusicOutput output = MusicOutput::Sound);
    ~ModulePlayer();
    ModulePlayer(const ModulePlayer&) = delete;
    ModulePlayer& operator=(const ModulePlayer&) = delete;

    int sample_rate() const;
    // Renders the next frames as interleaved 16-bit samples, one or two to a frame. The song repeats for ever, from
    // the restart position when it lies within the song, so every frame asked for comes.
    void render(std::int16_t* interleaved, std::size_t frames);
    // Renders the next frames as render() would and hands none out: for music nobody hears,
    // whose rows are all that is wanted of it.
    void skip(std::size_t frames);
    // Frames handed out by render so far.
    std::uint64_t frames_rendered() const;
    // The music position (order << 8 | row) heard at the given frame; frames not yet
    // rendered give the position of the last rendered one.
    std::uint16_t position_at(std::uint64_t frame) const;
    // The first frame after `frame` whose position_at may differ: the start of the next row
    // rendered, or else the end of what has been read, which render may have taken a little
    // ahead of what it handed out.
    std::uint64_t next_change_after(std::uint64_t frame) const;
    // One entry per row heard, in order, the first at frame 0; a row repeated by the song's
    // loop gets a new entry each time.
    const std::vector<RowStart>& row_log() const;

private:
    struct Impl;
    explicit ModulePlayer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace machine
