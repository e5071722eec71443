// Peak, RMS and gaps of rendered music, and its picture: waveform strip and spectrogram.
#include "tools/music/levels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "host/png.h"
#include "tools/music/replay.h"

namespace tools {

namespace {

// The magnitude of the lowest 16-bit value, so a peak of 32767 reads a hair under 0 dBFS.
constexpr double FullScale = 32768.0;
constexpr int ClipLevel = 32767;
constexpr double QuietWindowSeconds = 0.05;
constexpr double SilenceFloorDbfs = -120.0;
// Must stay a power of two for fft. At 44100 Hz each bin is about 21.5 Hz wide.
constexpr int FftSize = 2048;
constexpr int WaveHeight = 120;
constexpr int SpectrumHeight = 320;
// Together with HighestHz this spans a ratio of 600 over 320 pixel rows, about 2 percent in
// frequency from one row to the next.
constexpr double LowestHz = 30.0;
constexpr double HighestHz = 18000.0;
constexpr double FloorDb = -100.0;

// Zero has no logarithm, so silence takes the floor value, and differences between two levels stay
// finite. Half of full scale, 16384, gives about -6.0.
double to_dbfs(double level) {
    return level > 0.0 ? std::max(SilenceFloorDbfs, 20.0 * std::log10(level / FullScale))
                       : SilenceFloorDbfs;
}

double rms_of(std::span<const std::int16_t> s) {
    // An empty span counts as silence, which avoids a division by zero; to_dbfs then makes it
    // -120.
    if (s.empty()) return 0.0;
    double sum = 0.0;
    for (std::int16_t v : s) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// A radix-2 transform in place, for sizes that are a power of two. The result is not scaled: a
// steady sine of amplitude 1 centred on a bin comes out with magnitude n / 2.
void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the values in bit-reversed order. j counts with its bits mirrored, the carry running
    // downwards: for n = 8 it goes 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j keeps a pair
    // from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 values into one of len, with w turning by
    // one step of the circle per bin.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                // Both inputs are copied first because the two lines that follow overwrite their
                // places.
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Black through blue, red and yellow to white as the level rises from FloorDb to 0.
void heat(double db, std::uint8_t* rgb) {
    // Maps -100 dB to 0 and 0 dB to 1, and holds anything outside at the ends. At -50 dB x is 0.5,
    // giving red 0.5, green 0 and blue 0.4.
    const double x = std::clamp((db - FloorDb) / -FloorDb, 0.0, 1.0);
    const double r = std::clamp(3.0 * x - 1.0, 0.0, 1.0);
    const double g = std::clamp(3.0 * x - 2.0, 0.0, 1.0);
    // Blue climbs over the first third, falls to nothing by the second, and returns a little with
    // green, reaching 0.2 at 0 dB.
    const double b = std::clamp(x < 0.33 ? 3.0 * x : 2.0 - 3.0 * x, 0.0, 1.0) * 0.8 + g * 0.2;
    rgb[0] = static_cast<std::uint8_t>(255 * r);
    rgb[1] = static_cast<std::uint8_t>(255 * g);
    rgb[2] = static_cast<std::uint8_t>(255 * b);
}

}  // namespace

std::vector<double> power_spectrum(std::span<const std::int16_t> interleaved, int channels, int channel,
                                   std::size_t window) {
    // For real input the upper half of the transform mirrors the lower, so only window / 2 bands
    // are kept.
    std::vector<double> power(window / 2, 0.0);
    const auto step = static_cast<std::size_t>(channels);
    const std::size_t frames = interleaved.size() / step;
    std::vector<std::complex<double>> piece(window);
    // Only whole windows are taken: a shorter tail adds nothing, and a sound shorter than one
    // window gives zero in every band.
    for (std::size_t at = 0; at + window <= frames; at += window / 2) {
        for (std::size_t i = 0; i < window; ++i) {
            // Dividing by window rather than window - 1 makes two half-overlapping windows add up
            // to exactly 1, so frames away from the ends weigh the same.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / window);
            piece[i] = hann * interleaved[(at + i) * step + static_cast<std::size_t>(channel)];
        }
        fft(piece);
        for (std::size_t k = 0; k < window / 2; ++k) power[k] += std::norm(piece[k]);
    }
    return power;
}

double upper_limit_hz(const std::vector<double>& power, int rate, double below_db) {
    if (power.empty()) return 0.0;
    const double peak = *std::max_element(power.begin(), power.end());
    // The bands hold power, not amplitude, hence the 10: 60 dB down is a millionth of the peak.
    const double floor = peak * std::pow(10.0, -below_db / 10.0);
    std::size_t last = 0;
    for (std::size_t k = 0; k < power.size(); ++k)
        if (power[k] >= floor) last = k;
    // The upper edge of the last band that counts. With 2048 bands at 44100 Hz, band 1000 gives
    // 1001 * 44100 / 4096, about 10777 Hz.
    return static_cast<double>(last + 1) * rate / (2.0 * static_cast<double>(power.size()));
}

Levels measure_levels(std::span<const std::int16_t> interleaved, int rate) {
    Levels levels;
    for (std::int16_t v : interleaved) {
        // As an int, -32768 has magnitude 32768, so it counts as clipped just as 32767 does, and
        // peak can reach 32768.
        const int magnitude = std::abs(static_cast<int>(v));
        levels.peak = std::max(levels.peak, magnitude);
        if (magnitude >= ClipLevel) ++levels.clipped_samples;
    }
    levels.peak_dbfs = to_dbfs(levels.peak);
    levels.rms_dbfs = to_dbfs(rms_of(interleaved));

    // Counted in samples, two to a frame, as the sound is taken to be stereo.
    const std::size_t second = static_cast<std::size_t>(rate) * 2;
    // Each starts at the far end of its scale so that the first whole second replaces it. A last
    // part of a second is not measured.
    levels.loudest_second_dbfs = SilenceFloorDbfs;
    levels.quietest_second_dbfs = 0.0;
    for (std::size_t at = 0; at + second <= interleaved.size(); at += second) {
        const double db = to_dbfs(rms_of(interleaved.subspan(at, second)));
        levels.loudest_second_dbfs = std::max(levels.loudest_second_dbfs, db);
        levels.quietest_second_dbfs = std::min(levels.quietest_second_dbfs, db);
    }

    // Cut to whole frames before doubling, so a window always begins on a left sample: 2205
    // frames, or 4410 samples, at 44100 Hz.
    const auto window = static_cast<std::size_t>(QuietWindowSeconds * rate) * 2;
    double quiet = 0.0;
    for (std::size_t at = 0; at + window <= interleaved.size(); at += window) {
        if (to_dbfs(rms_of(interleaved.subspan(at, window))) < QuietDbfs) {
            quiet += QuietWindowSeconds;
            // Updated at each quiet window rather than when the gap ends, so a gap running to the
            // end of the song counts too.
            levels.longest_quiet_seconds = std::max(levels.longest_quiet_seconds, quiet);
        } else {
            quiet = 0.0;
        }
    }
    return levels;
}

StereoLevels measure_stereo(std::span<const std::int16_t> interleaved) {
    StereoLevels levels;
    const std::size_t frames = interleaved.size() / 2;
    // With no frames there is no mean to take; both sides get the same floor level, so the balance
    // comes out as 0 dB.
    if (frames == 0) {
        levels.rms_left_dbfs = levels.rms_right_dbfs = SilenceFloorDbfs;
        return levels;
    }
    double sum[2] = {0, 0};
    double squares[2] = {0, 0};
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const double v = interleaved[2 * f + static_cast<std::size_t>(c)];
            sum[c] += v;
            squares[c] += v * v;
        }
    }
    const auto n = static_cast<double>(frames);
    levels.dc_left = sum[0] / n / FullScale;
    levels.dc_right = sum[1] / n / FullScale;
    levels.rms_left_dbfs = to_dbfs(std::sqrt(squares[0] / n));
    levels.rms_right_dbfs = to_dbfs(std::sqrt(squares[1] / n));
    return levels;
}

double rms_dbfs(std::span<const std::int16_t> interleaved, std::uint64_t from, std::uint64_t to) {
    const std::uint64_t frames = interleaved.size() / 2;
    // The end is clamped first and the start then to the end, so the unsigned difference cannot
    // wrap. A range past the sound or turned round is empty and reads as silence.
    to = std::min(to, frames);
    from = std::min(from, to);
    return to_dbfs(rms_of(interleaved.subspan(2 * from, 2 * (to - from))));
}

std::vector<SectionLevel> section_levels(std::span<const std::int16_t> interleaved,
                                         const std::vector<ReplayRow>& rows) {
    std::vector<SectionLevel> sections;
    for (const ReplayRow& row : rows) {
        // The rows must come in playing order. A new section opens when the song position changes,
        // so coming back to an earlier position makes a second section for it.
        if (sections.empty() || row.order != sections.back().order) {
            if (!sections.empty()) sections.back().end_frame = row.frame;
            sections.push_back({row.order, row.frame, row.frame, 0, 0});
        }
    }
    // No later row closes the last section, so it runs to the end of the sound, any ringing out
    // included.
    if (!sections.empty()) sections.back().end_frame = interleaved.size() / 2;
    for (SectionLevel& s : sections) {
        // subspan checks nothing, so the rows' frames must never go down and must lie within the
        // sound.
        const auto part = interleaved.subspan(2 * s.first_frame, 2 * (s.end_frame - s.first_frame));
        s.rms_dbfs = to_dbfs(rms_of(part));
        s.balance_db = measure_stereo(part).balance_db();
    }
    return sections;
}

bool write_spectrogram(const std::string& path, std::span<const std::int16_t> interleaved,
                       int rate, const std::vector<std::uint64_t>& marks,
                       int columns_per_second) {
    const std::size_t frames = interleaved.size() / 2;
    // Frames per column, at least 1 however high the column rate: 44100 Hz at 8 columns a second
    // gives 5512.
    const std::size_t hop = static_cast<std::size_t>(std::max(1, rate / std::max(1, columns_per_second)));
    // A last part of a column is dropped, but even an empty sound gives a picture one column wide.
    const int width = static_cast<int>(std::max<std::size_t>(1, frames / hop));
    const int height = WaveHeight + SpectrumHeight;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3, 0);
    auto pixel = [&](int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; };

    std::vector<double> hann(FftSize);
    for (int i = 0; i < FftSize; ++i) {
        hann[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (FftSize - 1));
    }
    // A sine puts half its amplitude in its bin and the Hann window averages about a half, so the
    // gain is a quarter of the size, 512.
    const double window_gain = FftSize / 4.0;  // a full-scale sine lands near 0 dB
    for (int x = 0; x < width; ++x) {
        const std::size_t start = static_cast<std::size_t>(x) * hop;
        // Waveform: the left channel's peaks above the middle line, the right's below.
        int left = 0;
        int right = 0;
        for (std::size_t f = start; f < std::min(frames, start + hop); ++f) {
            left = std::max(left, std::abs(static_cast<int>(interleaved[2 * f])));
            right = std::max(right, std::abs(static_cast<int>(interleaved[2 * f + 1])));
        }
        const int mid = WaveHeight / 2;
        // A peak of 16384 draws 30 of the 60 rows. Even 32768 rounds down to 60, so a bar never
        // leaves its half of the strip.
        for (int y = 0; y < left * mid / ClipLevel; ++y) pixel(x, mid - 1 - y)[1] = 220;
        for (int y = 0; y < right * mid / ClipLevel; ++y) pixel(x, mid + y)[0] = 220;

        std::vector<std::complex<double>> bins(FftSize);
        for (int i = 0; i < FftSize; ++i) {
            const std::size_t f = start + static_cast<std::size_t>(i);
            // The spectrum is taken from the 2048 frames at the column's start, both channels
            // averaged; past the end of the sound it is filled with zeros.
            const double mono = f < frames ? (interleaved[2 * f] + interleaved[2 * f + 1]) / 2.0 : 0.0;
            bins[i] = mono / FullScale * hann[i];
        }
        fft(bins);
        for (int y = 0; y < SpectrumHeight; ++y) {
            // The top row is 18000 Hz and the bottom 30 Hz, with equal ratios between rows.
            const double hz = LowestHz * std::pow(HighestHz / LowestHz,
                                                  static_cast<double>(SpectrumHeight - 1 - y) / (SpectrumHeight - 1));
            // The cap keeps to the lower half of the transform when the rate is too low to hold
            // 18000 Hz.
            const auto bin = std::min<std::size_t>(FftSize / 2 - 1,
                                                   static_cast<std::size_t>(hz * FftSize / rate));
            const double magnitude = std::abs(bins[bin]) / window_gain;
            heat(magnitude > 0 ? 20.0 * std::log10(magnitude) : FloorDb, pixel(x, WaveHeight + y));
        }
    }
    for (std::uint64_t mark : marks) {
        const int x = static_cast<int>(mark / hop);
        if (x < 0 || x >= width) continue;
        // Every second row only, so the picture still shows through the line.
        for (int y = 0; y < height; y += 2) {
            std::uint8_t* p = pixel(x, y);
            p[0] = p[1] = p[2] = 255;
        }
    }
    return host::write_png_rgb(path, width, height, rgb.data());
}

}  // namespace tools
