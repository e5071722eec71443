// The 4-channel "M.K." MOD file: the in-memory module, its writer, and a reader for checking.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

constexpr int ModRows = 64;
constexpr int ModChannels = 4;
constexpr int ModSampleSlots = 31;
constexpr int ModOrderSlots = 128;
constexpr int ModMaxPatterns = 64;       // an "M.K." module numbers its patterns 0..63
constexpr int ModTitleLength = 20;
constexpr int ModSampleNameLength = 22;
constexpr int ModSampleHeaderSize = 30;
constexpr int ModMarkOffset = 1080;
constexpr int ModHeaderSize = 1084;
constexpr int ModPatternSize = ModRows * ModChannels * 4;
constexpr std::uint8_t ModMaxVolume = 64;
// ProTracker writes 127 in the restart byte; replayers that see anything below it take the
// module for a NoiseTracker one, with NoiseTracker's effects and its fixed tempo.
constexpr std::uint8_t ProTrackerRestartByte = 127;
// Samples are counted in 16-bit words, so one is at most this many bytes.
constexpr std::size_t ModMaxSampleBytes = 0xFFFF * 2;

// The notes of the table run from C-1 (0) to B-3 (35).
constexpr int ModNotes = 36;
// The Amiga period of a note at finetune 0, as ProTracker's period table has it.
std::uint16_t amiga_period(int note);
// The note whose period this is, or -1 when the period is not in the table.
int note_of_period(std::uint16_t period);
// "C-1" .. "B-3"; "???" outside the table.
std::string note_name(int note);

struct ModCell {
    std::uint8_t sample = 0;    // 1..31, 0 = keep the channel's sample
    std::uint16_t period = 0;   // 0 = no new note
    std::uint8_t effect = 0;    // 0x0..0xF
    std::uint8_t param = 0;
    bool operator==(const ModCell&) const = default;
};

struct ModPattern {
    std::array<std::array<ModCell, ModChannels>, ModRows> rows{};  // [row][channel]
    bool operator==(const ModPattern&) const = default;
};

struct ModSample {
    std::string name;
    std::vector<std::int8_t> data;  // an even number of bytes
    std::uint8_t finetune = 0;      // 0..15
    std::uint8_t volume = ModMaxVolume;
    // Loop in bytes (even); a loop length of 0 means the sample plays once. The file then
    // holds ProTracker's one-word loop at the start, as it does for an empty slot.
    std::size_t loop_start = 0;
    std::size_t loop_length = 0;
    bool operator==(const ModSample&) const = default;
};

struct ModFile {
    std::string title;
    std::array<ModSample, ModSampleSlots> samples{};  // slot i is sample number i + 1
    std::vector<std::uint8_t> orders;                 // the song: pattern numbers
    std::uint8_t restart = ProTrackerRestartByte;
    std::vector<ModPattern> patterns;
    bool operator==(const ModFile&) const = default;
};

// The file's bytes; empty with a reason when the module cannot be written as an "M.K." file.
std::vector<std::uint8_t> write_mod(const ModFile& mod, std::string& why);
// Parses an "M.K." file back; false with a reason for anything else or a short file.
bool read_mod(std::span<const std::uint8_t> file, ModFile& mod, std::string& why);

}  // namespace tools
