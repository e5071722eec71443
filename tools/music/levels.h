// Loudness figures and a spectrogram picture of a rendered song, for checking by eye and test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct Levels {
    int peak = 0;                        // the largest |sample| of either channel
    double peak_dbfs = 0;
    double rms_dbfs = 0;                 // over the whole song, both channels
    double loudest_second_dbfs = 0;      // RMS of the loudest and the quietest whole second
    double quietest_second_dbfs = 0;
    double longest_quiet_seconds = 0;    // longest stretch below QuietDbfs
    int clipped_samples = 0;             // samples at full scale, which a mixer clamped
};
// Below this, in 50 ms windows, a stretch counts as a gap in the music.
constexpr double QuietDbfs = -50.0;

Levels measure_levels(std::span<const std::int16_t> interleaved, int rate);

// Each channel on its own: the mean (DC, as a fraction of full scale) and the RMS. The
// balance is the right channel's RMS over the left's, in dB.
struct StereoLevels {
    double dc_left = 0;
    double dc_right = 0;
    double rms_left_dbfs = 0;
    double rms_right_dbfs = 0;
    double balance_db() const { return rms_right_dbfs - rms_left_dbfs; }
};
StereoLevels measure_stereo(std::span<const std::int16_t> interleaved);

// The RMS of both channels over frames [from, to), clamped to the sound.
double rms_dbfs(std::span<const std::int16_t> interleaved, std::uint64_t from, std::uint64_t to);

// One section of a song: a song position from its first row to the next position's.
struct SectionLevel {
    int order = 0;
    std::uint64_t first_frame = 0;
    std::uint64_t end_frame = 0;
    double rms_dbfs = 0;
    double balance_db = 0;
};
struct ReplayRow;
std::vector<SectionLevel> section_levels(std::span<const std::int16_t> interleaved,
                                         const std::vector<ReplayRow>& rows);

// The power in each of window / 2 bands from 0 Hz to half the rate, summed over Hann-windowed
// pieces (half overlapping) of one channel of interleaved frames; window a power of two.
std::vector<double> power_spectrum(std::span<const std::int16_t> interleaved, int channels, int channel,
                                   std::size_t window = 4096);
// The frequency above which every band lies more than below_db under the strongest: where a
// spectrogram of the sound ends.
double upper_limit_hz(const std::vector<double>& power, int rate, double below_db = 60.0);

// A PNG: the waveform of both channels above a log-frequency spectrogram, with a line at
// each of the given frames (the starts of song positions, say).
constexpr int SpectrogramColumnsPerSecond = 8;
bool write_spectrogram(const std::string& path, std::span<const std::int16_t> interleaved,
                       int rate, const std::vector<std::uint64_t>& marks,
                       int columns_per_second = SpectrogramColumnsPerSecond);

}  // namespace tools
