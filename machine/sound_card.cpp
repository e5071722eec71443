// The sound cards the kit plays on, and the module as each of them sounds through the output.
#include "machine/sound_card.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace machine {

namespace {

// The Sound Blaster's rates are those its time constant gives, 256 - 1000000 / rate: 22222 Hz
// is the constant 211, and the Pro's 21739 Hz a channel is 233, which it plays at twice that
// rate for its two channels in turn. The GUS mixes at the CD's rate, the output's own.
constexpr std::array<CardFormat, 4> Cards{{
    {SoundCard::None, "none", "no sound card", 0, 0, 0},
    {SoundCard::SoundBlaster, "sb", "Sound Blaster", 22222, 1, 8},
    {SoundCard::SoundBlasterPro, "sbpro", "Sound Blaster Pro", 21739, 2, 8},
    {SoundCard::Gus, "gus", "Gravis UltraSound", 44100, 2, 16},
}};

SoundCard g_card = SoundCard::Gus;

// The output stage: a sinc whose pass band ends a little under the card's Nyquist frequency,
// under a Kaiser window that holds everything past it 80 dB down.
constexpr double CutoffShare = 0.475;  // of the card's rate: 10.6 kHz on the Sound Blaster
constexpr std::size_t HalfTaps = 56;   // card frames on each side of an output frame
constexpr double KaiserBeta = 7.857;   // 0.1102 * (80 - 8.7)
constexpr std::size_t Taps = 2 * HalfTaps;
constexpr std::size_t KernelPhases = 256;  // places between two card frames with taps of their own

// The modified Bessel function of the first kind, order 0, by its series.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// A card piece rendered at a time; any size gives the same sound, the module player reads in
// its own pieces whatever it is asked for.
constexpr std::size_t CardPieceFrames = 256;

}  // namespace

std::span<const CardFormat> sound_cards() { return Cards; }

const CardFormat& card_format(SoundCard card) {
    for (const CardFormat& c : Cards)
        if (c.card == card) return c;
    return Cards.back();
}

std::optional<SoundCard> sound_card_named(std::string_view option) {
    for (const CardFormat& c : Cards)
        if (option == c.option) return c.card;
    return std::nullopt;
}

std::string format_text(const CardFormat& format) {
    if (format.rate == 0) return {};
    return std::to_string(format.rate) + " Hz " + (format.channels == 1 ? "mono " : "stereo ") +
           std::to_string(format.bits) + "-bit";
}

void set_sound_card(SoundCard card) { g_card = card; }
SoundCard sound_card() { return g_card; }

std::int16_t to_8bit_level(std::int16_t sample) {
    // The high byte, rounded rather than cut, so that silence stays at the DAC's middle
    // level 128 and the quantising adds no offset of half a step.
    const int level = std::clamp((sample + 128) >> 8, -128, 127);
    return static_cast<std::int16_t>(level * 256);
}

Resampler::Resampler(int from_rate, int to_rate, int channels)
    : from_(static_cast<std::uint64_t>(from_rate)),
      to_(static_cast<std::uint64_t>(to_rate)),
      channels_(static_cast<std::size_t>(channels)),
      phases_((KernelPhases + 1) * Taps),
      // Before the first card frame there is silence, as much as the first taps reach.
      history_(HalfTaps * channels_, 0.0),
      history_first_(-static_cast<std::int64_t>(HalfTaps)),
      weights_(Taps) {
    // Raised to a higher rate, the card's band stays as it was; lowered, the output's own
    // Nyquist frequency bounds it as well.
    const double cutoff = CutoffShare * std::min(1.0, static_cast<double>(to_rate) / from_rate);
    const double norm = bessel_i0(KaiserBeta);
    for (std::size_t p = 0; p <= KernelPhases; ++p) {
        // Tap i weighs card frame centre - HalfTaps + 1 + i, at this distance from the output frame.
        for (std::size_t i = 0; i < Taps; ++i) {
            const double x = static_cast<double>(HalfTaps) - 1.0 - static_cast<double>(i) +
                             static_cast<double>(p) / KernelPhases;
            const double arg = 2.0 * cutoff * x;
            const double sinc = arg == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
            const double r = x / HalfTaps;
            const double window = bessel_i0(KaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
            phases_[p * Taps + i] = 2.0 * cutoff * sinc * window;
        }
    }
}

std::size_t Resampler::needs() const {
    // Output frame n stands at card time n * from / to; its taps reach HalfTaps past it.
    const std::uint64_t last = made_ * from_ / to_ + HalfTaps;
    return last < pushed_ ? 0 : static_cast<std::size_t>(last + 1 - pushed_);
}

void Resampler::push(const std::int16_t* interleaved, std::size_t frames) {
    // The frames that no later output frame reaches go once they are half the history.
    const std::int64_t oldest_needed = static_cast<std::int64_t>(made_ * from_ / to_) - static_cast<std::int64_t>(HalfTaps) + 1;
    const auto kept = static_cast<std::int64_t>(history_.size() / channels_);
    if (oldest_needed - history_first_ > kept / 2) {
        const auto drop = static_cast<std::size_t>(oldest_needed - history_first_);
        history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop * channels_));
        history_first_ = oldest_needed;
    }
    history_.insert(history_.end(), interleaved, interleaved + frames * channels_);
    pushed_ += frames;
}

void Resampler::pull(std::int16_t* stereo) {
    const std::uint64_t centre = made_ * from_ / to_;
    const double place = static_cast<double>(made_ * from_ % to_) / static_cast<double>(to_) * KernelPhases;
    const auto p = std::min(static_cast<std::size_t>(place), KernelPhases - 1);
    const double blend = place - static_cast<double>(p);
    const double* a = &phases_[p * Taps];
    const double* b = a + Taps;
    // The taps are made to sum to exactly 1, so that the gain does not ripple with the output
    // frame's place between two card frames.
    double total = 0.0;
    for (std::size_t i = 0; i < Taps; ++i) {
        weights_[i] = a[i] + (b[i] - a[i]) * blend;
        total += weights_[i];
    }
    const auto first = static_cast<std::size_t>(static_cast<std::int64_t>(centre) - static_cast<std::int64_t>(HalfTaps) +
                                                1 - history_first_);
    const double* x = &history_[first * channels_];
    double left = 0.0, right = 0.0;
    if (channels_ == 1) {
        for (std::size_t i = 0; i < Taps; ++i) left += weights_[i] * x[i];
        right = left;
    } else {
        for (std::size_t i = 0; i < Taps; ++i) {
            left += weights_[i] * x[2 * i];
            right += weights_[i] * x[2 * i + 1];
        }
    }
    stereo[0] = static_cast<std::int16_t>(std::clamp(std::nearbyint(left / total), -32768.0, 32767.0));
    stereo[1] = static_cast<std::int16_t>(std::clamp(std::nearbyint(right / total), -32768.0, 32767.0));
    ++made_;
}

std::uint64_t Resampler::output_frame_of(std::uint64_t card_frame) const {
    return (card_frame * to_ + from_ - 1) / from_;
}

std::unique_ptr<CardPlayer> CardPlayer::open(std::span<const std::uint8_t> file, SoundCard card, int output_rate,
                                             std::string& why, MusicOutput output) {
    const CardFormat& format = card_format(card);
    if (format.rate == 0) {
        why = "there is no sound card";
        return nullptr;
    }
    auto module = ModulePlayer::open(file, format.rate, why, format.channels, output);
    if (!module) return nullptr;
    return std::unique_ptr<CardPlayer>(new CardPlayer(format, output_rate, std::move(module), output));
}

CardPlayer::CardPlayer(const CardFormat& format, int output_rate, std::unique_ptr<ModulePlayer> module,
                       MusicOutput output)
    : format_(format), output_rate_(output_rate), module_(std::move(module)), heard_(output == MusicOutput::Sound) {
    const bool as_output = format.rate == output_rate && format.channels == 2 && format.bits == 16;
    if (!as_output) resampler_ = std::make_unique<Resampler>(format.rate, output_rate, format.channels);
}

CardPlayer::~CardPlayer() = default;

void CardPlayer::feed() {
    const std::size_t channels = static_cast<std::size_t>(format_.channels);
    card_.resize(CardPieceFrames * channels);
    module_->render(card_.data(), CardPieceFrames);
    if (format_.bits == 8 && heard_)
        for (std::int16_t& s : card_) s = to_8bit_level(s);
    if (keep_card_) card_kept_.insert(card_kept_.end(), card_.begin(), card_.end());
    resampler_->push(card_.data(), CardPieceFrames);
    map_new_rows();
}

void CardPlayer::map_new_rows() {
    const auto& log = module_->row_log();
    for (std::size_t i = rows_.size(); i < log.size(); ++i)
        rows_.push_back({resampler_->output_frame_of(log[i].frame), log[i].order, log[i].row});
}

void CardPlayer::render(std::int16_t* interleaved, std::size_t frames) { advance(interleaved, frames); }

void CardPlayer::skip(std::size_t frames) { advance(nullptr, frames); }

void CardPlayer::advance(std::int16_t* interleaved, std::size_t frames) {
    if (!resampler_) {
        if (keep_card_) {
            // The card's frames are the output's: made where they are kept, and handed on.
            const std::size_t at = card_kept_.size();
            card_kept_.resize(at + 2 * frames);
            module_->render(card_kept_.data() + at, frames);
            if (interleaved != nullptr) std::copy_n(card_kept_.data() + at, 2 * frames, interleaved);
        } else if (interleaved != nullptr) {
            module_->render(interleaved, frames);
        } else {
            module_->skip(frames);
        }
        return;
    }
    // The card's frames come in the same pieces either way, so the rows are logged alike; only
    // the output stage's sums are left out when nobody hears them.
    for (std::size_t i = 0; i < frames; ++i) {
        while (resampler_->needs() > 0) feed();
        if (heard_ && interleaved != nullptr) {
            resampler_->pull(interleaved + 2 * i);
        } else {
            resampler_->skip();
            if (interleaved != nullptr) interleaved[2 * i] = interleaved[2 * i + 1] = 0;
        }
    }
    made_ += frames;
}

std::uint64_t CardPlayer::frames_rendered() const { return resampler_ ? made_ : module_->frames_rendered(); }

const std::vector<RowStart>& CardPlayer::row_log() const { return resampler_ ? rows_ : module_->row_log(); }

std::uint16_t CardPlayer::position_at(std::uint64_t frame) const {
    if (!resampler_) return module_->position_at(frame);
    auto after = std::upper_bound(rows_.begin(), rows_.end(), frame,
                                  [](std::uint64_t f, const RowStart& r) { return f < r.frame; });
    if (after == rows_.begin()) return 0;
    const RowStart& at = *(after - 1);
    return static_cast<std::uint16_t>(at.order << 8 | at.row);
}

std::uint64_t CardPlayer::next_change_after(std::uint64_t frame) const {
    if (!resampler_) return module_->next_change_after(frame);
    auto after = std::upper_bound(rows_.begin(), rows_.end(), frame,
                                  [](std::uint64_t f, const RowStart& r) { return f < r.frame; });
    if (after != rows_.end()) return after->frame;
    // A row not logged yet starts at or after the card frames the module has handed out.
    return std::max(resampler_->output_frame_of(module_->frames_rendered()), frame + 1);
}

}  // namespace machine
