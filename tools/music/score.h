// The text score of a tune: instruments to synthesise, tracks of notes, patterns, the song.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

constexpr int ScoreRowsPerBar = 16;
constexpr int ScoreNoNote = -1;

struct InstrumentSpec {
    int number = 0;            // the MOD sample slot, 1..31
    std::string kind;          // kick, snare, hat, tone
    std::string name;          // the sample name in the module
    std::map<std::string, std::string> params;
    int line = 0;              // where it was defined, for messages
};

struct ScoreEvent {
    int note = ScoreNoNote;    // 0 = C-1 .. 35 = B-3
    int instrument = 0;        // set with every note
    bool has_effect = false;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
    bool operator==(const ScoreEvent&) const = default;
};

using ScoreTrack = std::vector<ScoreEvent>;

struct ScorePattern {
    std::string name;
    std::array<ScoreTrack, 4> channels;  // each exactly 64 rows once parsed
};

struct Score {
    std::string title;
    std::vector<InstrumentSpec> instruments;
    std::vector<ScorePattern> patterns;   // in the order they were defined
    std::vector<std::string> song;        // pattern names, one per song position
};

// Parses and resolves a whole score: track references expanded and transposed, every
// pattern channel 64 rows long, every song entry a known pattern. False with
// "line N: reason" on the first fault.
bool parse_score(std::string_view text, Score& score, std::string& why);

}  // namespace tools
