// Plays a module once through with either replayer, keeping the sound and where rows began.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

constexpr int ReplayRate = 44100;

struct ReplayRow {
    std::uint64_t frame;  // the first output frame of the row
    int order;            // song position
    int row;
};

struct Replay {
    std::string type;                   // what the replayer took the module for
    std::vector<std::int16_t> samples;  // interleaved 16-bit stereo at ReplayRate
    std::vector<ReplayRow> rows;        // in play order
    std::uint64_t frames() const { return samples.size() / 2; }
    double seconds() const { return static_cast<double>(frames()) / ReplayRate; }
};

// libopenmpt as the demo plays it (linear interpolation, no Amiga resampler), dither off so
// the sound is the same every run, from the start to the end of the song or max_seconds,
// whichever comes first. Rows are found by reading small chunks, so a row start is placed
// at most ReplayChunkFrames early.
constexpr std::size_t ReplayChunkFrames = 16;
bool replay_openmpt(std::span<const std::uint8_t> file, double max_seconds, Replay& replay,
                    std::string& why);

// libxmp, tick by tick, until the song comes round again or max_seconds pass.
bool replay_xmp(std::span<const std::uint8_t> file, double max_seconds, Replay& replay,
                std::string& why);

// Whether both replayers played the same rows in the same order; if so, the largest
// difference between their start times of a row, in milliseconds.
bool compare_row_timing(const Replay& a, const Replay& b, double& worst_ms, std::string& why);

// The song's length as libopenmpt reckons it, without rendering; negative on failure.
double song_seconds(std::span<const std::uint8_t> file);

}  // namespace tools
