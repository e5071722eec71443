// The sound cards the kit plays on, and the module as each of them sounds through the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/module_player.h"

namespace machine {

enum class SoundCard : std::uint8_t { None, SoundBlaster, SoundBlasterPro, Gus };

// What a card plays the music at: its mixing rate, channels and the depth of its DAC.
struct CardFormat {
    SoundCard card;
    const char* option;  // the word of --sound-card
    const char* name;
    int rate;            // Hz; 0 for no card
    int channels;
    int bits;
};

// Every card, the one without sound first.
std::span<const CardFormat> sound_cards();
const CardFormat& card_format(SoundCard card);
// The card a --sound-card word names, if any.
std::optional<SoundCard> sound_card_named(std::string_view option);
// "22222 Hz mono 8-bit", for messages and help; empty for no card.
std::string format_text(const CardFormat& format);

// The card the kit finds when it probes: set once by the run, the GUS unless told otherwise.
void set_sound_card(SoundCard card);
SoundCard sound_card();

// Band-limited resampling of the card's samples to the output's rate, as the card's output
// stage and the analogue path after it filtered away everything above the card's Nyquist
// frequency. A windowed sinc centred on each output frame: it delays nothing, so a sound
// rendered at card frame f is heard from output frame ceil(f * to / from) on.
class Resampler {
public:
    Resampler(int from_rate, int to_rate, int channels);
    // Card frames the next output frame still needs beyond those pushed; 0 when it can be made.
    std::size_t needs() const;
    // Appends card frames, interleaved.
    void push(const std::int16_t* interleaved, std::size_t frames);
    // Makes the next output frame, as stereo (a mono card's one channel on both sides).
    void pull(std::int16_t* stereo);
    // Goes on past the next output frame without making it: for music nobody hears, whose
    // rows still fall where the made frames would have them.
    void skip() { ++made_; }
    // The first output frame that hears card frame `frame`.
    std::uint64_t output_frame_of(std::uint64_t card_frame) const;

private:
    const std::uint64_t from_;
    const std::uint64_t to_;
    const std::size_t channels_;
    // The taps of an output frame at each of the table's places between two card frames,
    // one row of them a place; a place between two rows takes a blend of both.
    std::vector<double> phases_;
    std::vector<double> history_;   // card frames from history_first_ on, interleaved
    std::int64_t history_first_;    // the taps of the first output frames reach before frame 0
    std::uint64_t pushed_ = 0;      // card frames pushed
    std::uint64_t made_ = 0;        // output frames made
    std::vector<double> weights_;
};

// The module as the run's card plays it: rendered by libopenmpt at the card's rate and
// channels, brought to the card's depth, then resampled to the output's 16-bit stereo. The
// row log is kept in output frames, so positions and waits follow the sound heard. A card
// that plays at the output's own format (the GUS) hands the module's frames on untouched.
class CardPlayer {
public:
    static std::unique_ptr<CardPlayer> open(std::span<const std::uint8_t> file, SoundCard card, int output_rate,
                                            std::string& why, MusicOutput output = MusicOutput::Sound);
    ~CardPlayer();
    CardPlayer(const CardPlayer&) = delete;
    CardPlayer& operator=(const CardPlayer&) = delete;

    const CardFormat& format() const { return format_; }
    // The output's rate; render hands out frames at this rate.
    int sample_rate() const { return output_rate_; }
    // The next output frames as interleaved 16-bit stereo; the song repeats for ever.
    void render(std::int16_t* interleaved, std::size_t frames);
    // As render, handing none of them out: for music nobody hears.
    void skip(std::size_t frames);
    std::uint64_t frames_rendered() const;
    // As ModulePlayer's, in output frames.
    std::uint16_t position_at(std::uint64_t frame) const;
    std::uint64_t next_change_after(std::uint64_t frame) const;
    const std::vector<RowStart>& row_log() const;
    // The card's own frames rendered so far, before the output stage (interleaved, at the
    // card's rate, channels and depth, each sample as its 16-bit value): kept only when asked.
    void keep_card_samples(bool keep) { keep_card_ = keep; }
    const std::vector<std::int16_t>& card_samples() const { return card_kept_; }

private:
    CardPlayer(const CardFormat& format, int output_rate, std::unique_ptr<ModulePlayer> module, MusicOutput output);
    void feed();
    // render's frames into `interleaved`, or nowhere when it is null.
    void advance(std::int16_t* interleaved, std::size_t frames);
    void map_new_rows();

    const CardFormat& format_;
    const int output_rate_;
    std::unique_ptr<ModulePlayer> module_;
    std::unique_ptr<Resampler> resampler_;  // none when the card plays at the output's format
    std::vector<std::int16_t> card_;        // one piece of the card's frames
    std::vector<RowStart> rows_;            // the module's rows in output frames
    std::uint64_t made_ = 0;                // output frames handed out
    const bool heard_;                      // false: the rows only, the samples silence
    bool keep_card_ = false;
    std::vector<std::int16_t> card_kept_;
};

// A 16-bit sample as an 8-bit card's DAC gives it out: the nearest of its 256 levels, no dither.
std::int16_t to_8bit_level(std::int16_t sample);

}  // namespace machine
