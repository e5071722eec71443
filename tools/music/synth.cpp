// Drum and tone synthesis for the composer's instruments, and notes of the sound font, quantised
// to 8-bit signed samples.
#include "tools/music/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

#include "tools/music/soundfont.h"

namespace tools {

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double PeakLevel = 127.0;
constexpr double MillisecondsPerSecond = 1000.0;
constexpr int DefaultDrumNote = 24;   // C-3: drums sound as written there
constexpr int DefaultToneNote = 12;   // C-2: a tone's cycle is measured there
// Harmonics stop short of the Nyquist limit so the resampling replayer has room.
constexpr double HighestHarmonicCyclesPerSample = 0.45;
constexpr double LoopSettleMs = 20.0;      // filter ringing dies before the loop begins
constexpr double OneShotFadeMs = 4.0;      // one-shots end at zero, with no click
constexpr double DryFadeMs = 15.0;         // and a drum fades so before its room takes over
constexpr double ClickMs = 2.0;
constexpr double SnareTonePitchDropMs = 8.0;
constexpr double SnareTonePitchLift = 0.5;
constexpr std::uint32_t NoiseSeed = 0x2545F491u;
// The format could count 128 KB, but ProTracker's samples stop short of 64 KB, and libxmp
// takes a longer one for the mark of a modern tracker and leaves ProTracker's rules.
constexpr std::size_t ProTrackerSampleBytes = 0x7FFF * 2;
// A sampled drum carries the room it was recorded in: a few early reflections spread over
// room_size, then a diffuse tail. The tail rings out over this many of its time constants.
constexpr double RoomTailConstants = 4.0;
constexpr double ReflectionSpread[] = {0.21, 0.34, 0.47, 0.62, 0.80, 1.0};
constexpr double ReflectionLevel = 0.5;
constexpr double RoomTailColor = 4500.0;  // walls swallow the highs first
// Breath noise dies within this many of its time constants, before the loop begins.
constexpr double BreathConstants = 6.0;
constexpr double CentsPerOctave = 1200.0;
// Below the lowest note the tunes play (C-1 of the bass, some 32 Hz).
constexpr double SampledDcCutHz = 12.0;
// The six square oscillators of a metallic hat, as ratios of its base pitch.
constexpr double MetalRatios[] = {2.0, 3.0, 4.16, 5.43, 6.79, 8.21};

// Reads key=value parameters, remembers the first fault and which keys were used.
class Params {
public:
    explicit Params(const InstrumentSpec& spec) : spec_(spec) {}

    double number(const std::string& key, double fallback, double lo, double hi) {
        const std::string* text = take(key);
        if (text == nullptr) return fallback;
        std::istringstream in(*text);
        double value = 0;
        if (!(in >> value) || !in.eof() || value < lo || value > hi) {
            fail(key + "=" + *text + " is not a number in " + bounds(lo, hi));
            return fallback;
        }
        return value;
    }

    int whole(const std::string& key, int fallback, int lo, int hi) {
        const double value = number(key, fallback, lo, hi);
        if (value != std::floor(value)) fail(key + " must be a whole number");
        return static_cast<int>(value);
    }

    int note(const std::string& key, int fallback) {
        const std::string* text = take(key);
        if (text == nullptr) return fallback;
        for (int n = 0; n < ModNotes; ++n) {
            if (note_name(n) == *text) return n;
        }
        fail(key + "=" + *text + " is not a note C-1..B-3");
        return fallback;
    }

    std::string word(const std::string& key, const std::string& fallback) {
        const std::string* text = take(key);
        return text == nullptr ? fallback : *text;
    }

    // "4:5:6" or "1,0.5,0.25"
    std::vector<double> list(const std::string& key, std::vector<double> fallback) {
        const std::string* text = take(key);
        if (text == nullptr) return fallback;
        std::vector<double> values;
        std::string part;
        std::istringstream in(*text);
        const char separator = text->find(':') != std::string::npos ? ':' : ',';
        while (std::getline(in, part, separator)) {
            std::istringstream number_in(part);
            double value = 0;
            if (!(number_in >> value) || !number_in.eof() || value <= 0) {
                fail(key + "=" + *text + " is not a list of positive numbers");
                return fallback;
            }
            values.push_back(value);
        }
        if (values.empty()) fail(key + " is empty");
        return values;
    }

    void fail(const std::string& what) {
        if (error_.empty()) error_ = what;
    }

    // The first fault, including any key that no synthesiser asked for.
    std::string error() const {
        if (!error_.empty()) return error_;
        for (const auto& [key, value] : spec_.params) {
            if (used_.count(key) == 0) return "unknown parameter '" + key + "' for " + spec_.kind;
        }
        return {};
    }

private:
    const std::string* take(const std::string& key) {
        used_.insert(key);
        const auto found = spec_.params.find(key);
        return found == spec_.params.end() ? nullptr : &found->second;
    }

    static std::string bounds(double lo, double hi) {
        std::ostringstream out;
        out << lo << ".." << hi;
        return out.str();
    }

    const InstrumentSpec& spec_;
    std::set<std::string> used_;
    std::string error_;
};

// xorshift32: a fixed seed gives the same noise on every build.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed == 0 ? NoiseSeed : seed) {}
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }
    std::uint32_t bits() {
        next();
        return state_;
    }

private:
    std::uint32_t state_;
};

class OnePole {
public:
    OnePole(double cutoff, double rate)
        : a_(std::exp(-TwoPi * cutoff / rate)) {}
    double lowpass(double x) {
        y_ = (1.0 - a_) * x + a_ * y_;
        return y_;
    }
    double highpass(double x) { return x - lowpass(x); }

private:
    double a_;
    double y_ = 0.0;
};

// The memory of a two-pole, two-zero filter in direct form; the taps come with each sample.
struct Biquad {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x, double b0, double b1, double b2, double a1, double a2) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Two-pole resonant low-pass (the usual biquad), its cutoff free to move every sample.
class LowPass {
public:
    LowPass(double rate, double q) : rate_(rate), q_(q) {}
    double run(double x, double cutoff) {
        cutoff = std::clamp(cutoff, 10.0, rate_ * 0.45);
        const double w = TwoPi * cutoff / rate_;
        const double alpha = std::sin(w) / (2.0 * q_);
        const double cw = std::cos(w);
        const double a0 = 1.0 + alpha;
        const double b1 = (1.0 - cw) / a0;
        const double b0 = b1 / 2.0;
        return state_.run(x, b0, b1, b0, -2.0 * cw / a0, (1.0 - alpha) / a0);
    }

private:
    double rate_;
    double q_;
    Biquad state_;
};

std::size_t samples_for(double ms, double rate) {
    return static_cast<std::size_t>(std::ceil(ms * rate / MillisecondsPerSecond));
}

// Constant-peak band-pass (the usual biquad), for a body resonance or a band of noise.
class BandPass {
public:
    BandPass(double centre, double q, double rate) {
        const double w = TwoPi * std::clamp(centre, 10.0, rate * 0.45) / rate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        b0_ = alpha / a0;
        a1_ = -2.0 * std::cos(w) / a0;
        a2_ = (1.0 - alpha) / a0;
    }
    double run(double x) { return state_.run(x, b0_, 0.0, -b0_, a1_, a2_); }

private:
    double b0_, a1_, a2_;
    Biquad state_;
};

struct Room {
    double level = 0.0;    // the room's share beside the direct sound
    double size = 0.0;     // seconds to the last early reflection
    double decay = 0.0;    // the tail's time constant in seconds
};

Room read_room(Params& p) {
    Room room;
    room.level = p.number("room", 0.0, 0.0, 2.0);
    room.size = p.number("room_size", 30, 2, 200) / MillisecondsPerSecond;
    room.decay = p.number("room_decay", 90, 5, 1000) / MillisecondsPerSecond;
    return room;
}

// The drum as heard in its room: the direct sound plus its convolution with a made-up
// response (signed early reflections, then low-passed noise decaying exponentially),
// lengthened so the tail has rung out.
void add_room(std::vector<double>& signal, const Room& room, double rate, Noise& noise) {
    if (room.level <= 0.0 || signal.empty()) return;
    const std::size_t tail_start = samples_for(room.size * MillisecondsPerSecond, rate);
    const std::size_t length =
        tail_start + samples_for(RoomTailConstants * room.decay * MillisecondsPerSecond, rate);
    std::vector<double> response(length, 0.0);
    double sign = 1.0;
    for (double spread : ReflectionSpread) {
        const auto at = static_cast<std::size_t>(spread * static_cast<double>(tail_start));
        response[std::min(at, length - 1)] += sign * ReflectionLevel * std::exp(-spread * room.size / room.decay);
        sign = -sign;
    }
    OnePole walls(RoomTailColor, rate);
    for (std::size_t i = tail_start / 3; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double rise = std::min(1.0, static_cast<double>(i) / static_cast<double>(tail_start));
        response[i] += rise * walls.lowpass(noise.next()) * std::exp(-t / room.decay);
    }
    double energy = 0.0;
    for (double r : response) energy += r * r;
    const double scale = room.level / std::sqrt(energy);
    std::vector<double> wet(signal.size() + length, 0.0);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        if (signal[i] == 0.0) continue;
        const double x = signal[i] * scale;
        for (std::size_t k = 0; k < length; ++k) wet[i + k] += x * response[k];
    }
    for (std::size_t i = 0; i < signal.size(); ++i) wet[i] += signal[i];
    signal = std::move(wet);
}

double soft_clip(double x, double drive) {
    return drive <= 1.0 ? x : std::tanh(drive * x) / std::tanh(drive);
}

// Scales to the instrument's peak and rounds to 8 bits; the length is made even.
std::vector<std::int8_t> quantise(const std::vector<double>& signal, double gain) {
    double peak = 0.0;
    for (double v : signal) peak = std::max(peak, std::abs(v));
    const double scale = peak > 0.0 ? gain * PeakLevel / peak : 0.0;
    std::vector<std::int8_t> out(signal.size() + signal.size() % 2, 0);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        out[i] = static_cast<std::int8_t>(std::clamp(std::lround(signal[i] * scale), -127L, 127L));
    }
    return out;
}

void fade_end(std::vector<double>& signal, double rate, double ms = OneShotFadeMs) {
    const std::size_t fade = std::min(signal.size(), samples_for(ms, rate));
    for (std::size_t i = 0; i < fade; ++i) {
        signal[signal.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
    }
}

// ProTracker replays the first word of a one-shot sample after its end; keep it silent.
void silence_first_word(std::vector<double>& signal) {
    for (std::size_t i = 0; i < std::min<std::size_t>(2, signal.size()); ++i) signal[i] = 0.0;
}

std::vector<double> make_kick(Params& p, double rate, Noise& noise) {
    const double start = p.number("start", 180, 20, 2000);
    const double end = p.number("end", 48, 20, 1000);
    const double sweep = p.number("sweep", 30, 1, 1000) / MillisecondsPerSecond;
    const double decay = p.number("decay", 200, 1, 5000) / MillisecondsPerSecond;
    const double click = p.number("click", 0.3, 0, 2);
    // The beater: a short thump of low-passed noise under the click, as a miked kick has.
    const double beater = p.number("beater", 0.0, 0, 2);
    const double beater_color = p.number("beater_color", 2500, 100, 10000);
    const double beater_decay = p.number("beater_decay", 8, 1, 100) / MillisecondsPerSecond;
    // The shell: a second, inharmonic mode of the drum above the fundamental.
    const double shell = p.number("shell", 0.0, 0, 2);
    const double shell_ratio = p.number("shell_ratio", 1.59, 1.1, 4);
    const double drive = p.number("drive", 1.5, 0, 10);
    const std::size_t length = samples_for(p.number("length", 400, 10, 3000), rate);
    OnePole thump(beater_color, rate);
    std::vector<double> out(length);
    double phase = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = end + (start - end) * std::exp(-t / sweep);
        phase += TwoPi * f / rate;
        const double body = std::sin(phase) * std::exp(-t / decay) +
                            shell * std::sin(shell_ratio * phase) * std::exp(-3.0 * t / decay);
        const double n = noise.next();
        const double snap = click * n * std::exp(-t * MillisecondsPerSecond / ClickMs) +
                            beater * thump.lowpass(n) * std::exp(-t / beater_decay);
        out[i] = soft_clip(body + snap, drive);
    }
    return out;
}

std::vector<double> make_snare(Params& p, double rate, Noise& noise) {
    const double tone = p.number("tone", 185, 20, 4000);
    const double tone_decay = p.number("tone_decay", 60, 1, 2000) / MillisecondsPerSecond;
    const double tone_level = p.number("tone_level", 0.7, 0, 4);
    // The other head's mode, higher and a little inharmonic, rings with the first.
    const double tone2 = p.number("tone2", 0.0, 0, 4);
    const double tone2_ratio = p.number("tone2_ratio", 1.48, 1.1, 4);
    const double noise_decay = p.number("noise_decay", 130, 1, 3000) / MillisecondsPerSecond;
    const double noise_level = p.number("noise_level", 1.0, 0, 4);
    const double color = p.number("color", 5000, 100, 20000);
    const double low_cut = p.number("low_cut", 300, 10, 10000);
    const double drive = p.number("drive", 1.2, 0, 10);
    const std::size_t length = samples_for(p.number("length", 300, 10, 3000), rate);
    OnePole brightness(color, rate);
    OnePole body_cut(low_cut, rate);
    std::vector<double> out(length);
    double phase = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f =
            tone * (1.0 + SnareTonePitchLift * std::exp(-t * MillisecondsPerSecond / SnareTonePitchDropMs));
        phase += TwoPi * f / rate;
        const double drum = (tone_level * std::sin(phase) + tone2 * std::sin(tone2_ratio * phase + 1.0)) *
                            std::exp(-t / tone_decay);
        const double hiss = body_cut.highpass(brightness.lowpass(noise.next()));
        out[i] = soft_clip(drum + noise_level * hiss * std::exp(-t / noise_decay), drive);
    }
    return out;
}

std::vector<double> make_hat(Params& p, double rate, Noise& noise) {
    const double decay = p.number("decay", 35, 1, 3000) / MillisecondsPerSecond;
    const double color = p.number("color", 6000, 100, 20000);
    const double metal = p.number("metal", 0.3, 0, 4);
    const double base = p.number("base", 420, 50, 4000);
    // A band of the noise given back louder: the ring of a real cymbal's bell.
    const double ring_hz = p.number("ring", 8000, 500, 20000);
    const double ring_level = p.number("ring_level", 0.0, 0, 4);
    const std::size_t length = samples_for(p.number("length", 90, 5, 4000), rate);
    OnePole cut1(color, rate);
    OnePole cut2(color, rate);
    BandPass bell(ring_hz, 3.0, rate);
    std::vector<double> out(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        double ring = 0.0;
        for (double ratio : MetalRatios) {
            ring += std::sin(TwoPi * base * ratio * t) >= 0.0 ? 1.0 : -1.0;
        }
        const double x = noise.next() + metal * ring / std::size(MetalRatios);
        const double hiss = cut2.highpass(cut1.highpass(x));
        out[i] = (hiss + ring_level * bell.run(hiss)) * std::exp(-t / decay);
    }
    return out;
}

enum class Wave { Saw, Square, Pulse, Triangle, Sine };

struct Oscillator {
    std::int64_t cycles;  // whole cycles in one loop
    double level;
    std::int64_t shift;   // a start offset in samples, so voices do not all begin in phase
    Wave wave;
    std::vector<double> sigma;  // Lanczos weights of the harmonics, against Gibbs ringing
};

// 1 at the start, falling to 0 at the end of the duration (cubic, so it lands softly).
double falling(double t, double duration) {
    if (duration <= 0.0 || t >= duration) return 0.0;
    const double left = 1.0 - t / duration;
    return left * left * left;
}

double envelope(double t, double attack, double decay, double sustain) {
    if (t < attack) return t / attack;
    return sustain + (1.0 - sustain) * falling(t - attack, decay);
}

// Sum of sin(k*angle) weighted per harmonic, the sines by the Chebyshev recurrence.
double partials(double angle, const std::vector<double>& sigma, bool odd_only, bool triangle) {
    const double c2 = 2.0 * std::cos(angle);
    double prev = 0.0;
    double cur = std::sin(angle);
    double sum = 0.0;
    for (std::size_t i = 0; i < sigma.size(); ++i) {
        const auto k = static_cast<double>(i + 1);
        if (!odd_only || i % 2 == 0) {
            sum += triangle ? ((i / 2) % 2 == 0 ? 1.0 : -1.0) * sigma[i] * cur / (k * k)
                            : sigma[i] * cur / k;
        }
        const double next = c2 * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum;
}

double waveform(const Oscillator& o, double theta, double width) {
    switch (o.wave) {
        case Wave::Sine: return std::sin(theta);
        case Wave::Square: return partials(theta, o.sigma, true, false);
        case Wave::Triangle: return partials(theta, o.sigma, true, true);
        case Wave::Pulse:
            return partials(theta, o.sigma, false, false) -
                   partials(theta - TwoPi * width, o.sigma, false, false);
        case Wave::Saw: break;
    }
    return partials(theta, o.sigma, false, false);
}

std::vector<double> lanczos(std::int64_t cycles, int loop) {
    const int harmonics = std::max(
        1, static_cast<int>(HighestHarmonicCyclesPerSample * loop / static_cast<double>(cycles)));
    std::vector<double> sigma(static_cast<std::size_t>(harmonics));
    for (int k = 1; k <= harmonics; ++k) {
        const double x = std::numbers::pi * k / (harmonics + 1);
        sigma[static_cast<std::size_t>(k - 1)] = k == 1 ? 1.0 : std::sin(x) / x;
    }
    return sigma;
}

// Drive on a phase-shifted wave leaves a DC offset, which thumps on every note and eats
// headroom. The loop loses its mean; the attack, which short notes may never leave, loses
// its local mean over a window of two root cycles (so a sub an octave down is kept), which
// meets the loop's mean where the loop begins.
void remove_offset(std::vector<double>& signal, std::size_t loop_start, std::size_t window) {
    const std::size_t length = signal.size();
    if (loop_start >= length) return;
    double loop_mean = 0.0;
    for (std::size_t i = loop_start; i < length; ++i) loop_mean += signal[i];
    loop_mean /= static_cast<double>(length - loop_start);
    std::vector<double> prefix(length + 1, 0.0);
    for (std::size_t i = 0; i < length; ++i) prefix[i + 1] = prefix[i] + signal[i];
    std::vector<double> offset(length, loop_mean);
    for (std::size_t i = 0; i < loop_start; ++i) {
        const std::size_t from = i > window / 2 ? i - window / 2 : 0;
        const std::size_t to = std::min(length, i + window / 2);
        offset[i] = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
    }
    for (std::size_t i = 0; i < length; ++i) signal[i] -= offset[i];
}

// Faults go to the Params, as the drums' do; the signal is then left unfinished.
void make_tone(Params& p, double rate, Noise& noise, std::vector<double>& out,
               std::size_t& loop_start, std::size_t& loop_length) {
    static const std::map<std::string, Wave> Waves = {{"saw", Wave::Saw},
                                                      {"square", Wave::Square},
                                                      {"pulse", Wave::Pulse},
                                                      {"triangle", Wave::Triangle},
                                                      {"sine", Wave::Sine}};
    const std::string wave_name = p.word("wave", "saw");
    const auto wave = Waves.find(wave_name);
    if (wave == Waves.end()) {
        p.fail("wave=" + wave_name + " is not saw, square, pulse, triangle or sine");
        return;
    }
    const int cycle = p.whole("cycle", 64, 8, 1024);
    const int loop = p.whole("loop", cycle * 128, 16, 65536);
    const double width = p.number("width", 0.5, 0.05, 0.95);
    const double pwm = p.number("pwm", 0.0, 0.0, 0.45);
    const int pwm_cycles = p.whole("pwm_cycles", 1, 1, 64);
    const int voices = p.whole("voices", 1, 1, 7);
    const int detune = p.whole("detune", 1, 0, 64);
    // Two equal voices cancel once a loop; quieter outer voices keep the chorus from pumping.
    const double blend = p.number("blend", 1.0, 0.0, 1.0);
    const std::vector<double> ratios = p.list("ratios", {1.0});
    const std::vector<double> levels = p.list("levels", std::vector<double>(ratios.size(), 1.0));
    const double sub = p.number("sub", 0.0, 0.0, 4.0);
    const double attack = p.number("attack", 5, 0.1, 3000) / MillisecondsPerSecond;
    const double decay = p.number("decay", 0, 0, 5000) / MillisecondsPerSecond;
    const double sustain = p.number("sustain", 1.0, 0.0, 1.0);
    const double cutoff = p.number("cutoff", rate * 0.45, 20, 40000);
    const double cutoff_env = p.number("cutoff_env", 0.0, 0.0, 40000);
    const double filter_decay =
        p.number("filter_decay", decay * MillisecondsPerSecond, 0, 5000) / MillisecondsPerSecond;
    const double q = p.number("resonance", 0.707, 0.5, 8.0);
    const double drive = p.number("drive", 1.0, 0, 10);
    // What a sampled player gives a synth line: vibrato that sets in after the attack, a
    // breath of noise on the onset, and a body resonance that stays put whatever the note.
    const double vibrato = p.number("vibrato", 0.0, 0.0, 100.0);
    const int vibrato_cycles = p.whole("vibrato_cycles", 4, 1, 64);
    const double vibrato_delay = p.number("vibrato_delay", 150, 0, 2000) / MillisecondsPerSecond;
    const double breath = p.number("breath", 0.0, 0.0, 2.0);
    const double breath_color = p.number("breath_color", 2500, 100, 12000);
    const double breath_decay = p.number("breath_decay", 25, 1, 200) / MillisecondsPerSecond;
    const double formant = p.number("formant", 0.0, 0.0, 12000);
    const double formant_level = p.number("formant_level", 1.0, 0.0, 4.0);
    const double formant_q = p.number("formant_q", 2.0, 0.5, 10.0);
    if (!p.error().empty()) return;
    if (loop % cycle != 0 || loop % 2 != 0) {
        p.fail("loop must be an even multiple of cycle");
        return;
    }
    if (levels.size() != ratios.size()) {
        p.fail("levels needs one entry for each of the ratios");
        return;
    }

    // Every oscillator fits a whole number of cycles into the loop, so the loop closes exactly.
    const std::int64_t root = loop / cycle;
    std::vector<Oscillator> oscillators;
    auto shift = [&]() {
        return static_cast<std::int64_t>(noise.bits() % static_cast<std::uint32_t>(loop));
    };
    for (std::size_t j = 0; j < ratios.size(); ++j) {
        const double exact = static_cast<double>(root) * ratios[j] / ratios[0];
        const auto cycles = static_cast<std::int64_t>(std::llround(exact));
        if (std::abs(exact - static_cast<double>(cycles)) > 1e-9) {
            p.fail("ratio " + std::to_string(ratios[j] / ratios[0]) +
                   " does not fit a whole number of cycles into the loop; lengthen loop");
            return;
        }
        for (int v = 0; v < voices; ++v) {
            // Voices spread round the pitch: 0, +d, -d, +2d, -2d ...
            const std::int64_t c = cycles + (v + 1) / 2 * (v % 2 == 1 ? 1 : -1) * detune;
            const double level = levels[j] * (v == 0 ? 1.0 : blend) / voices;
            oscillators.push_back({c, level, shift(), wave->second, lanczos(c, loop)});
        }
    }
    if (sub > 0.0) {
        if (root % 2 != 0) {
            p.fail("sub needs an even number of root cycles in the loop");
            return;
        }
        oscillators.push_back({root / 2, sub, shift(), Wave::Sine, {}});
    }

    // The loop starts once everything that changes over time has settled.
    const double breath_length = breath > 0.0 ? BreathConstants * breath_decay : 0.0;
    const double settle = attack +
                          std::max({decay, filter_decay, vibrato > 0.0 ? vibrato_delay : 0.0, breath_length}) +
                          LoopSettleMs / MillisecondsPerSecond;
    loop_start = samples_for(settle * MillisecondsPerSecond, rate);
    loop_start += loop_start % 2;
    loop_length = static_cast<std::size_t>(loop);
    const std::size_t length = loop_start + loop_length;

    // Vibrato as a phase swing of vibrato_cycles a loop: its frequency deviation averages
    // out over the loop, so every oscillator still closes on a whole number of cycles.
    const double deviation = std::pow(2.0, vibrato / CentsPerOctave) - 1.0;
    LowPass filter(rate, q);
    BandPass body(formant > 0.0 ? formant : 1000.0, formant_q, rate);
    BandPass breath_band(breath_color, 1.5, rate);
    out.assign(length, 0.0);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto n = static_cast<std::int64_t>(i);
        const double w =
            width + pwm * std::sin(TwoPi * static_cast<double>((n * pwm_cycles) % loop) / loop);
        const double depth = t < attack ? 0.0 : 1.0 - falling(t - attack, vibrato_delay);
        const double swing =
            depth * std::sin(TwoPi * static_cast<double>((n * vibrato_cycles) % loop) / loop);
        double x = 0.0;
        for (const Oscillator& o : oscillators) {
            const std::int64_t phase = (o.cycles * (n + o.shift)) % loop;
            const double beta = deviation * static_cast<double>(o.cycles) / vibrato_cycles;
            x += o.level * waveform(o, TwoPi * static_cast<double>(phase) / loop + beta * swing, w);
        }
        const double opening = t < attack ? 1.0 : falling(t - attack, filter_decay);
        double y = filter.run(x, cutoff + cutoff_env * opening);
        if (formant > 0.0) y += formant_level * body.run(y);
        double onset = 0.0;
        if (breath > 0.0 && t < breath_length) {
            onset = breath * breath_band.run(noise.next()) * std::exp(-t / breath_decay) * (1.0 - t / breath_length);
        }
        out[i] = soft_clip(y * envelope(t, attack, decay, sustain) + onset, drive);
    }
    remove_offset(out, loop_start, static_cast<std::size_t>(2 * cycle));
}

// A note of the sound font, rendered at the rate at which the sample sounds as that MIDI key
// when played as its "at" note. A one-shot plays as the font has it and fades at its end; a
// looped one is cut where its loop closes best: a whole number of the key's cycles long as
// near as whole samples come, its end crossfaded into the bytes before its start, so the
// loop's last sample runs on into its first as the note itself ran.
void make_sampled(Params& p, double rate, std::vector<double>& out, std::size_t& loop_start, std::size_t& loop_length,
                  std::string& why) {
    SoundfontNote note;
    note.rate = rate;
    note.bank = p.whole("bank", 0, 0, SoundfontPercussionBank);
    if (note.bank != 0 && note.bank != SoundfontPercussionBank) p.fail("bank must be 0 or 128 (the drum kits)");
    note.program = p.whole("program", 0, 0, 127);
    note.key = p.whole("key", 60, 0, 127);
    note.velocity = p.whole("velocity", 100, 1, 127);
    // "0:3:7": the semitones above the key that are struck with it
    note.chord.clear();
    std::istringstream chord(p.word("chord", "0"));
    for (std::string part; std::getline(chord, part, ':');) {
        std::istringstream in(part);
        int k = -1;
        if (!(in >> k) || !in.eof() || k < 0 || k > 24) p.fail("chord must be semitones 0..24 apart, as 0:3:7");
        note.chord.push_back(k);
    }
    const double length = p.number("length", 1000, 1, 8000) / MillisecondsPerSecond;
    const bool looped = p.word("loop", "").size() > 0;
    const double loop_at = p.number("loop", 0, 0, 4000) / MillisecondsPerSecond;
    const double loop_ms = p.number("loop_length", 200, 5, 2000);
    const double crossfade_ms = p.number("crossfade", 30, 1, 500);
    note.hold_seconds = p.number("hold", length * MillisecondsPerSecond, 0, 8000) / MillisecondsPerSecond;
    // A sampler's drums were squashed a little to sound loud on 8 bits: soft clipping of the
    // note taken to full scale first.
    const double drive = p.number("drive", 1, 1, 8);
    auto render = [&] {
        if (!render_soundfont_note(note, out, why)) {
            p.fail(why);
            return false;
        }
        double peak = 0;
        for (double v : out) peak = std::max(peak, std::abs(v));
        if (peak > 0)
            for (double& v : out) v = soft_clip(v / peak, drive);
        // The clipping of a lopsided wave leaves an offset; a gentle high-pass takes it out.
        double last_in = 0, last_out = 0;
        const double keep = std::exp(-TwoPi * SampledDcCutHz / rate);
        for (double& v : out) {
            const double y = v - last_in + keep * last_out;
            last_in = v;
            last_out = y;
            v = y;
        }
        return true;
    };
    if (!p.error().empty()) return;
    if (!looped) {
        note.seconds = length;
        render();
        return;
    }
    // The loop: k cycles of the key, k chosen near the length asked so that k cycles come
    // nearest a whole, even number of samples.
    const double cycle = rate / (440.0 * std::pow(2.0, (note.key - 69) / 12.0));
    const double wanted = loop_ms * rate / MillisecondsPerSecond;
    std::size_t best = 0;
    double best_error = 1e9;
    for (auto k = static_cast<std::int64_t>(std::max(1.0, std::floor(wanted / cycle * 0.75)));
         static_cast<double>(k) <= std::ceil(wanted / cycle * 1.25); ++k) {
        const double exact = static_cast<double>(k) * cycle;
        const auto even = static_cast<std::size_t>(std::llround(exact / 2.0) * 2);
        const double error = std::abs(exact - static_cast<double>(even));
        if (even >= 2 && error < best_error - 1e-9) {
            best_error = error;
            best = even;
        }
    }
    loop_start = samples_for(loop_at * MillisecondsPerSecond, rate);
    loop_start += loop_start % 2;
    const std::size_t fade = std::min({samples_for(crossfade_ms, rate), best / 2, loop_start});
    loop_length = best;
    note.seconds = static_cast<double>(loop_start + loop_length + 1) / rate;
    note.hold_seconds = std::max(note.hold_seconds, note.seconds);
    if (!render()) return;
    out.resize(loop_start + loop_length);
    const std::size_t end = loop_start + loop_length;
    for (std::size_t i = 0; i < fade; ++i) {
        const double a = static_cast<double>(i + 1) / static_cast<double>(fade + 1);
        double& x = out[end - fade + i];
        x = x * (1.0 - a) + out[loop_start - fade + i] * a;
    }
    remove_offset(out, loop_start, static_cast<std::size_t>(std::ceil(2 * cycle)));
}

}  // namespace

double note_rate(int note) { return PaulaRateClock / amiga_period(note); }

bool synthesise_instrument(const InstrumentSpec& spec, ModSample& sample, std::string& why) {
    Params p(spec);
    const bool drum = spec.kind == "kick" || spec.kind == "snare" || spec.kind == "hat";
    const double rate = note_rate(p.note("at", drum ? DefaultDrumNote : DefaultToneNote));
    const int volume = p.whole("volume", ModMaxVolume, 0, ModMaxVolume);
    const double gain = p.number("gain", 1.0, 0.01, 1.0);
    Noise noise(static_cast<std::uint32_t>(p.whole("seed", 1, 1, 1 << 30)) * NoiseSeed);

    std::vector<double> signal;
    std::size_t loop_start = 0;
    std::size_t loop_length = 0;
    if (drum) {
        const Room room = read_room(p);
        if (spec.kind == "kick") {
            signal = make_kick(p, rate, noise);
        } else if (spec.kind == "snare") {
            signal = make_snare(p, rate, noise);
        } else {
            signal = make_hat(p, rate, noise);
        }
        // The drum itself ends softly before its room takes it over, or the cut would
        // sound through the reflections as a click.
        fade_end(signal, rate, DryFadeMs);
        add_room(signal, room, rate, noise);
    } else if (spec.kind == "tone") {
        make_tone(p, rate, noise, signal, loop_start, loop_length);
    } else if (spec.kind == "sampled") {
        make_sampled(p, rate, signal, loop_start, loop_length, why);
    } else {
        why = "unknown instrument kind '" + spec.kind + "' (kick, snare, hat, tone, sampled)";
        return false;
    }
    why = p.error();
    if (!why.empty()) return false;
    if (signal.size() > ProTrackerSampleBytes) {
        why = "the sample would be 64 KB or longer, more than ProTracker takes";
        return false;
    }

    sample = ModSample{};
    sample.name = spec.name;
    sample.volume = static_cast<std::uint8_t>(volume);
    if (loop_length == 0) {
        fade_end(signal, rate);
        silence_first_word(signal);
        sample.data = quantise(signal, gain);
    } else {
        sample.data = quantise(signal, gain);
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
    }
    return true;
}

}  // namespace tools
