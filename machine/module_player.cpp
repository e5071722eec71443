// MOD replay on libopenmpt, with the exact output frame at which every row starts.
#include "machine/module_player.h"

#include <algorithm>
#include <array>
#include <exception>
#include <map>
#include <stdexcept>
#include <ostream>
#include <string_view>

#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>

namespace machine {

namespace {

// A 31-sample module names its kind in four bytes after its order list.
constexpr std::size_t MarkOffset = 1080;
constexpr std::size_t MarkBytes = 4;
constexpr std::array<std::string_view, 9> KnownMarks{"M.K.", "FLT4", "M!K!", "4CHN", "6CHN",
                                                     "FLT8", "8CHN", "CD81", "OCTA"};

// The 15-sample layout: title, sample headers, song length, restart byte, order list, patterns.
constexpr std::size_t TitleBytes = 20;
constexpr std::size_t SampleHeaderBytes = 30;
constexpr std::size_t OldSampleCount = 15;
constexpr std::size_t OrderEntries = 128;
constexpr std::size_t OldSongLengthOffset = TitleBytes + OldSampleCount * SampleHeaderBytes;
constexpr std::size_t OldOrdersOffset = OldSongLengthOffset + 2;
constexpr std::size_t OldPatternsOffset = OldOrdersOffset + OrderEntries;
// Inside a sample header, after its 22-byte name.
constexpr std::size_t SampleLengthField = 22;
constexpr std::size_t SampleVolumeField = 25;
constexpr unsigned MaxVolume = 64;
constexpr std::size_t MaxPatterns = 128;
// 64 rows of 4 channels of 4 bytes: every 15-sample module has four channels.
constexpr std::size_t OldPatternBytes = 64 * 4 * 4;

enum class ModKind { None, Marked, FifteenSample };

std::size_t be16(std::span<const std::uint8_t> file, std::size_t at) {
    return static_cast<std::size_t>(file[at]) << 8 | file[at + 1];
}

// Without a mark there is nothing to recognise a module by, so the header must hold together:
// a song that exists, patterns that exist, volumes in range, and samples that fit the file.
std::string check_fifteen_sample(std::span<const std::uint8_t> file) {
    if (file.size() < OldPatternsOffset)
        return "only " + std::to_string(file.size()) + " bytes";
    const unsigned song_length = file[OldSongLengthOffset];
    if (song_length == 0 || song_length > OrderEntries)
        return "song length " + std::to_string(song_length);
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < OrderEntries; ++i) {
        const unsigned entry = file[OldOrdersOffset + i];
        if (entry >= MaxPatterns)
            return "order entry " + std::to_string(i) + " is " + std::to_string(entry);
        patterns = std::max<std::size_t>(patterns, entry + 1);
    }
    std::size_t sample_bytes = 0;
    for (std::size_t s = 0; s < OldSampleCount; ++s) {
        const std::size_t header = TitleBytes + s * SampleHeaderBytes;
        const unsigned volume = file[header + SampleVolumeField];
        if (volume > MaxVolume)
            return "sample " + std::to_string(s + 1) + " volume " + std::to_string(volume);
        sample_bytes += 2 * be16(file, header + SampleLengthField);
    }
    const std::size_t pattern_end = OldPatternsOffset + patterns * OldPatternBytes;
    if (pattern_end > file.size())
        return std::to_string(patterns) + " patterns do not fit in " + std::to_string(file.size()) + " bytes";
    if (sample_bytes > file.size() - pattern_end)
        return std::to_string(sample_bytes) + " bytes of samples do not fit in the file";
    return {};
}

// The 31-sample layout: the song length, the order list and the mark, then the patterns of
// 64 rows with 4 bytes per channel, then the samples.
constexpr std::size_t SampleCount = 31;
constexpr std::size_t SongLengthOffset = TitleBytes + SampleCount * SampleHeaderBytes;
constexpr std::size_t OrdersOffset = SongLengthOffset + 2;
constexpr std::size_t PatternsOffset = MarkOffset + MarkBytes;
constexpr std::size_t RowsPerPattern = 64;
constexpr std::size_t CellBytes = 4;

std::size_t channels_of(std::string_view mark) {
    if (mark == "6CHN") return 6;
    // FLT8 keeps its 8 channels as two 4-channel patterns under consecutive numbers, so its
    // order list counts 4-channel patterns like the others.
    if (mark == "8CHN" || mark == "CD81" || mark == "OCTA") return 8;
    return 4;
}

// libopenmpt plays a module whose samples the file cuts off, with silence in their place;
// the kit wants every byte its header promises.
std::string check_marked(std::span<const std::uint8_t> file, std::string_view mark) {
    std::size_t patterns = 0;
    for (std::size_t i = 0; i < OrderEntries; ++i)
        patterns = std::max<std::size_t>(patterns, file[OrdersOffset + i] + 1u);
    const std::size_t pattern_end = PatternsOffset + patterns * RowsPerPattern * channels_of(mark) * CellBytes;
    if (pattern_end > file.size())
        return "the file ends inside the patterns (" + std::to_string(patterns) + " of them)";
    std::size_t at = pattern_end;
    for (std::size_t s = 0; s < SampleCount; ++s) {
        at += 2 * be16(file, TitleBytes + s * SampleHeaderBytes + SampleLengthField);
        if (at > file.size()) return "the file ends inside sample " + std::to_string(s + 1);
    }
    return {};
}

ModKind classify(std::span<const std::uint8_t> file, std::string& why) {
    if (file.size() >= MarkOffset + MarkBytes) {
        const std::string_view mark(reinterpret_cast<const char*>(file.data() + MarkOffset), MarkBytes);
        if (std::find(KnownMarks.begin(), KnownMarks.end(), mark) != KnownMarks.end()) {
            why = check_marked(file, mark);
            return why.empty() ? ModKind::Marked : ModKind::None;
        }
    }
    std::string old = check_fifteen_sample(file);
    if (old.empty()) return ModKind::FifteenSample;
    why = "no known mark at offset 1080 and no plausible 15-sample module (" + old + ")";
    return ModKind::None;
}

constexpr int MinSampleRate = 8000;
// The rate the music nobody hears is played at: libopenmpt's lowest.
constexpr int RowsOnlyRate = MinSampleRate;
constexpr int MaxSampleRate = 192000;
// The Gravis UltraSound, the kit's 44.1 kHz card, interpolates linearly in hardware. (The Paula
// emulation would be more Amiga than PC, and renders at only some 30 times real time.)
constexpr int LinearInterpolation = 2;

// No dither, no Paula. Each only shapes the sound, so the music nobody hears keeps
// libopenmpt's defaults: setting them costs it some ten milliseconds of tables.
const std::map<std::string, std::string> SoundControls{{"dither", "0"}, {"render.resampler.emulate_amiga", "0"}};
const std::map<std::string, std::string> RowsOnlyControls{};

// A ProTracker tick lasts 2.5 / tempo seconds; libopenmpt truncates it to whole frames.
constexpr std::uint64_t TickFrameNumerator = 5;
constexpr std::uint64_t TickFrameDenominator = 2;
// Frames read one at a time on each side of an expected tick boundary, so that a tick length
// that libopenmpt rounds otherwise than we do still shows its row change to the frame.
constexpr std::uint64_t BoundaryMargin = 2;

// libopenmpt takes an "M.K." module that uses no effect beyond NoiseTracker's for a NoiseTracker
// module in disguise and drops the row of every pattern break, and guesses at VBlank timing
// for some others. "M!K!" is ProTracker's own mark for the same format, on which libopenmpt
// makes neither guess and otherwise plays alike, so the replayer is handed that instead.
std::vector<std::uint8_t> as_protracker(std::span<const std::uint8_t> file) {
    constexpr std::string_view Guessed = "M.K.";
    constexpr std::string_view Plain = "M!K!";
    std::vector<std::uint8_t> bytes(file.begin(), file.end());
    if (bytes.size() >= MarkOffset + MarkBytes &&
        std::string_view(reinterpret_cast<const char*>(bytes.data() + MarkOffset), MarkBytes) == Guessed)
        std::copy(Plain.begin(), Plain.end(), bytes.begin() + MarkOffset);
    return bytes;
}

}  // namespace

std::string check_mod_header(std::span<const std::uint8_t> file) {
    std::string why;
    classify(file, why);
    return why;
}

// libopenmpt processes a tick when it is asked for the tick's first frame, and only then do
// its order and row move on: so the frame whose reading changed them is the row's first.
// The change can only come at a tick boundary, and the tick now playing has the tempo that
// libopenmpt reports once the tick is processed (in a MOD an Fxx tempo takes hold one tick
// after its row starts). So the bulk of each tick is read in one call, and only the few
// frames around the next boundary one by one. A row lasts its speed in ticks or, under a
// pattern delay, longer, never less, and its tempo holds from its second tick on: once the
// second tick is read, the ticks up to the first that may begin the next row are read in
// one call, their boundaries known to change nothing.
struct ModulePlayer::Impl {
    Impl(const std::vector<std::uint8_t>& file, int rate, int channel_count, MusicOutput output)
        : log_sink(nullptr),
          module(file, log_sink, output == MusicOutput::RowsOnly ? RowsOnlyControls : SoundControls),
          sample_rate(rate),
          channels(channel_count),
          rows_only(output == MusicOutput::RowsOnly),
          read_rate(rows_only ? std::min(rate, RowsOnlyRate) : rate) {}

    void read(std::int16_t* interleaved, std::size_t frames) {
        std::size_t got = 0;
        while (got < frames) {
            std::int16_t* at = interleaved + channels * got;
            std::size_t n = channels == 1 ? module.read(sample_rate, frames - got, at)
                                          : module.read_interleaved_stereo(sample_rate, frames - got, at);
            if (n == 0) {
                // With the repeat count at -1 the song has no end; should libopenmpt still stop,
                // silence keeps the promise of every frame.
                std::fill(at, interleaved + channels * frames, std::int16_t{0});
                break;
            }
            got += n;
        }
        rendered += frames;
    }

    // Called after the frames from `first` on were read; a change means a row began at `first`.
    void note_position(std::uint64_t first) {
        const int now_order = module.get_current_order();
        const int now_row = module.get_current_row();
        if (now_order == order && now_row == row) return;
        order = now_order;
        row = now_row;
        tick_start = first;
        ticks_in_row = 0;
        log.push_back({first, static_cast<std::uint8_t>(order), static_cast<std::uint8_t>(row)});
    }

    // The tick now playing, in frames at `rate`.
    std::uint64_t tick_frames(int rate) const {
        const std::uint64_t tempo = static_cast<std::uint64_t>(std::max(1, module.get_current_tempo()));
        return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rate) * TickFrameNumerator /
                                              (TickFrameDenominator * tempo));
    }

    // Moves `step` over the ticks from the one now playing to the next that may begin a row
    // or change the tempo.
    template <typename Step>
    void to_next_boundary(Step step) {
        step();
        ++ticks_in_row;
        if (ticks_in_row == 2) {
            const int speed = std::max(1, module.get_current_speed());
            for (; ticks_in_row < speed; ++ticks_in_row) step();
        }
    }

    void plan_next_tick() {
        bulk_first = window_last + 1;
        to_next_boundary([this] { tick_start += tick_frames(sample_rate); });
        window_first = tick_start > BoundaryMargin ? tick_start - BoundaryMargin : 0;
        window_last = tick_start + BoundaryMargin;
    }

    // Declared before the module, which keeps a reference to it for its messages.
    std::ostream log_sink;
    openmpt::module_ext module;
    int sample_rate;
    std::size_t channels;
    bool rows_only;
    // What a rows-only read renders, never heard: one silent channel of floats, the cheapest
    // way libopenmpt has to go on, which only ever grows.
    std::vector<float> mono;
    std::uint64_t rendered = 0;  // read from libopenmpt
    // Read and not yet handed out: the rest of the plan's last piece.
    std::vector<std::int16_t> staged;
    std::size_t staged_frames = 0;
    std::size_t staged_at = 0;
    std::uint64_t handed = 0;
    // Where the tick now playing began (or is expected to begin), and the frames around that
    // boundary that are read one by one.
    std::uint64_t tick_start = 0;
    int ticks_in_row = 0;  // the tick of its row that begins at tick_start
    std::uint64_t window_first = 0;
    std::uint64_t window_last = BoundaryMargin;
    // Where the frames read in bulk before the window began.
    std::uint64_t bulk_first = 0;
    int order = -1;
    int row = -1;
    std::vector<RowStart> log;

    // Hands out the next frames into `interleaved`, or nowhere when it is null.
    void hand_out(std::int16_t* interleaved, std::size_t frames);

    // The rows only. Nobody hears the music, so libopenmpt plays it at a low rate, where a
    // tick has a fifth of the frames to go through, and each tick boundary read there stands
    // for the same boundary at the player's rate. libopenmpt makes a tick last rate * 5 /
    // (2 * tempo) frames, truncated, at any rate (ModuleRowLog.MatchesAFrameByFrameReading
    // holds it to that), so the boundaries are known at both rates before they come: each
    // read ends on the first frame of the next tick that may begin a row or change the
    // tempo, and a row seen to have begun then begins on that boundary's frame.
    void hand_out_rows(std::size_t frames);
    void look_at_next_boundary();
    int read_rate;
    std::uint64_t low_read = 0;       // frames read at read_rate
    std::uint64_t low_boundary = 0;   // the next boundary to look at, at read_rate
    std::uint64_t next_boundary = 0;  // the same, at sample_rate
    bool ended = false;               // libopenmpt stopped (it should not: the song repeats)

    // The index of the first row that begins after `frame` (log.size() for none).
    std::size_t first_after(std::uint64_t frame) const;
    mutable std::size_t found = 0;  // the index the last search gave
};

std::unique_ptr<ModulePlayer> ModulePlayer::open(std::span<const std::uint8_t> file, int sample_rate,
                                                 std::string& why, int channels, MusicOutput output) {
    std::string reason;
    const ModKind kind = classify(file, reason);
    if (kind == ModKind::None) {
        why = reason;
        return nullptr;
    }
    if (sample_rate < MinSampleRate || sample_rate > MaxSampleRate) {
        why = "sample rate " + std::to_string(sample_rate) + " Hz is out of range";
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        why = std::to_string(channels) + " channels";
        return nullptr;
    }
    std::unique_ptr<Impl> impl;
    try {
        impl = std::make_unique<Impl>(as_protracker(file), sample_rate, channels, output);
        const std::string type = impl->module.get_metadata("type");
        const std::string container = impl->module.get_metadata("container");
        // The kind must be the one the header check found, lest a 15-sample lookalike with
        // an unknown mark pass as a module of another channel count.
        const std::string_view wanted = kind == ModKind::Marked ? "mod" : "stk";
        if (type != wanted || !container.empty()) {
            why = "libopenmpt reads it as '" + type + "'" + (container.empty() ? "" : " in '" + container + "'") +
                  ", not '" + std::string(wanted) + "'";
            return nullptr;
        }
        // Subsong 0 is the song from position 0; orders that it never reaches stay unheard.
        impl->module.select_subsong(0);
        impl->module.set_repeat_count(-1);
        if (output == MusicOutput::Sound) {
            impl->module.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, LinearInterpolation);
        } else {
            // A muted channel still plays its notes and effects; it is only not mixed.
            auto* interactive =
                static_cast<openmpt::ext::interactive*>(impl->module.get_interface(openmpt::ext::interactive_id));
            if (interactive == nullptr) throw std::runtime_error("no interactive interface");
            for (std::int32_t channel = 0; channel < impl->module.get_num_channels(); ++channel)
                interactive->set_channel_mute_status(channel, true);
        }
    } catch (const std::exception& e) {
        why = std::string("libopenmpt refuses it: ") + e.what();
        return nullptr;
    }
    return std::unique_ptr<ModulePlayer>(new ModulePlayer(std::move(impl)));
}

ModulePlayer::ModulePlayer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ModulePlayer::~ModulePlayer() = default;

int ModulePlayer::sample_rate() const { return impl_->sample_rate; }

void ModulePlayer::render(std::int16_t* interleaved, std::size_t frames) { impl_->hand_out(interleaved, frames); }

void ModulePlayer::skip(std::size_t frames) { impl_->hand_out(nullptr, frames); }

void ModulePlayer::Impl::hand_out(std::int16_t* interleaved, std::size_t frames) {
    if (rows_only) {
        if (interleaved != nullptr) std::fill_n(interleaved, channels * frames, std::int16_t{0});
        hand_out_rows(frames);
        return;
    }
    while (frames > 0) {
        const std::size_t left = staged_frames - staged_at;
        if (left > 0) {
            const std::size_t n = std::min(frames, left);
            if (interleaved != nullptr) {
                std::copy_n(staged.begin() + static_cast<std::ptrdiff_t>(channels * staged_at), channels * n,
                            interleaved);
                interleaved += channels * n;
            }
            staged_at += n;
            handed += n;
            frames -= n;
            continue;
        }
        // libopenmpt is asked for the pieces of the plan, whatever the caller asks for: its
        // output depends a little on how the frames are asked for, and a caller that looks at
        // the position more often (a trace) must not change the sound.
        std::size_t n;
        const std::uint64_t first = rendered;
        if (first < window_first) {
            n = static_cast<std::size_t>(window_first - first);
        } else if (first <= window_last) {
            n = 1;
        } else {
            plan_next_tick();
            continue;
        }
        staged.resize(channels * n);
        staged_frames = n;
        staged_at = 0;
        read(staged.data(), n);
        // A change after a bulk read would mean a tick shorter than foreseen. The start of the
        // bulk is then the nearest frame we know.
        note_position(n == 1 ? first : bulk_first);
    }
}

void ModulePlayer::Impl::hand_out_rows(std::size_t frames) {
    handed += frames;
    // Every row that begins before the frames handed out is known; the next may begin on
    // the boundary not looked at yet, which is where the music read so far ends.
    while (!ended && next_boundary < handed) look_at_next_boundary();
    rendered = ended ? handed : next_boundary;
}

void ModulePlayer::Impl::look_at_next_boundary() {
    const std::size_t n = static_cast<std::size_t>(low_boundary + 1 - low_read);
    if (mono.size() < n) mono.resize(n);
    for (std::size_t got = 0; got < n;) {
        const std::size_t r = module.read(read_rate, n - got, mono.data() + got);
        if (r == 0) {
            ended = true;
            return;
        }
        got += r;
    }
    low_read += n;
    note_position(next_boundary);
    to_next_boundary([this] {
        low_boundary += tick_frames(read_rate);
        next_boundary += tick_frames(sample_rate);
    });
}

std::uint64_t ModulePlayer::frames_rendered() const { return impl_->handed; }

std::size_t ModulePlayer::Impl::first_after(std::uint64_t frame) const {
    // A script polls the music in the order time goes: the row found last time, or the one
    // after it, is nearly always the answer, and the whole log is searched only otherwise.
    const auto begins_after = [&](std::size_t i) { return i == log.size() || frame < log[i].frame; };
    for (std::size_t i = found; i < std::min(found + 2, log.size() + 1); ++i)
        if (begins_after(i) && (i == 0 || !begins_after(i - 1))) return found = i;
    const auto after = std::upper_bound(log.begin(), log.end(), frame,
                                        [](std::uint64_t f, const RowStart& r) { return f < r.frame; });
    return found = static_cast<std::size_t>(after - log.begin());
}

std::uint16_t ModulePlayer::position_at(std::uint64_t frame) const {
    const std::size_t after = impl_->first_after(frame);
    if (after == 0) return 0;
    const RowStart& at = impl_->log[after - 1];
    return static_cast<std::uint16_t>(at.order << 8 | at.row);
}

std::uint64_t ModulePlayer::next_change_after(std::uint64_t frame) const {
    const std::size_t after = impl_->first_after(frame);
    return after == impl_->log.size() ? std::max(impl_->rendered, frame + 1) : impl_->log[after].frame;
}

const std::vector<RowStart>& ModulePlayer::row_log() const { return impl_->log; }

}  // namespace machine
