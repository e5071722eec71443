// Writes and reads "M.K." modules: title, 31 sample headers, song, mark, patterns, samples.
#include "tools/formats/mod_file.h"

#include <algorithm>
#include <cstring>

namespace tools {

namespace {

// ProTracker's period table at finetune 0, octaves 1 to 3.
constexpr std::array<std::uint16_t, ModNotes> PeriodTable = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

constexpr const char* Mark = "M.K.";
// The title and the sample headers come first: 20 + 31 * 30 = 950.
constexpr int SongLengthOffset = 950;
constexpr int RestartOffset = 951;
// The 128 order slots end at 952 + 128 = 1080, where the mark stands.
constexpr int OrderTableOffset = 952;
constexpr int NotesPerOctave = 12;
constexpr int FirstOctave = 1;
constexpr std::size_t OneShotLoopWords = 1;  // ProTracker's "no loop"

// High byte first, unlike the FNT file's numbers. It overwrites in place, so out must already
// reach at + 1, and value must fit 16 bits.
void put_be16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::size_t get_be16(std::span<const std::uint8_t> in, std::size_t at) {
    return static_cast<std::size_t>(in[at]) << 8 | in[at + 1];
}

// Writes no end zero: shorter text is padded by the zeros already in out, and text of full width
// fills its field to the last byte.
void put_text(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text,
              std::size_t width) {
    std::copy_n(text.begin(), std::min(text.size(), width), out.begin() + at);
}

// Stops at the first zero byte or at width, so a field filled to its end needs no terminator.
std::string get_text(std::span<const std::uint8_t> in, std::size_t at, std::size_t width) {
    std::string text;
    for (std::size_t i = 0; i < width && in[at + i] != 0; ++i) {
        text.push_back(static_cast<char>(in[at + i]));
    }
    return text;
}

// Returns the first problem found, or an empty string. The narrowing casts and bit packing in
// write_mod rely on these limits and do not check again.
std::string check_module(const ModFile& mod) {
    if (mod.title.size() > ModTitleLength) return "title longer than 20 characters";
    if (mod.orders.empty() || mod.orders.size() > ModOrderSlots) {
        return "the song needs 1 to 128 positions";
    }
    if (mod.patterns.empty() || mod.patterns.size() > ModMaxPatterns) {
        return "an M.K. module holds 1 to 64 patterns";
    }
    for (std::uint8_t order : mod.orders) {
        if (order >= mod.patterns.size()) return "the song names a pattern that is not there";
    }
    for (int slot = 0; slot < ModSampleSlots; ++slot) {
        const ModSample& s = mod.samples[slot];
        const std::string which = "sample " + std::to_string(slot + 1) + ": ";
        if (s.name.size() > ModSampleNameLength) return which + "name longer than 22 characters";
        // Lengths are stored in words, so an odd byte would be lost in the division by 2.
        if (s.data.size() % 2 != 0) return which + "odd number of bytes";
        if (s.data.size() > ModMaxSampleBytes) return which + "longer than 131070 bytes";
        if (s.volume > ModMaxVolume) return which + "volume above 64";
        if (s.finetune > 15) return which + "finetune above 15";
        // With loop_length 0 the loop_start is not looked at, and write_mod stores 0 for it.
        if (s.loop_length != 0) {
            if (s.loop_start % 2 != 0 || s.loop_length % 2 != 0) return which + "odd loop";
            // Two bytes would be one word, the mark for no loop, so a real loop has at least 4. In
            // a sample of 100 bytes a loop at 60 may be 40 long, but not 42.
            if (s.loop_length < 4 || s.loop_start + s.loop_length > s.data.size()) {
                return which + "loop outside the sample";
            }
        }
    }
    for (const ModPattern& pattern : mod.patterns) {
        for (const auto& row : pattern.rows) {
            for (const ModCell& cell : row) {
                if (cell.sample > ModSampleSlots) return "a note names a sample above 31";
                // The period has 12 bits in the cell and the effect 4; periods outside PeriodTable
                // are allowed.
                if (cell.period > 0xFFF || cell.effect > 0xF) return "a cell does not fit";
            }
        }
    }
    return {};
}

}  // namespace

// The 0 for a note outside the table is also what a cell holds for no new note.
std::uint16_t amiga_period(int note) {
    return note >= 0 && note < ModNotes ? PeriodTable[note] : 0;
}

// Only exact periods match: 428 gives 12, while 427 gives -1.
int note_of_period(std::uint16_t period) {
    const auto* at = std::find(PeriodTable.begin(), PeriodTable.end(), period);
    return at == PeriodTable.end() ? -1 : static_cast<int>(at - PeriodTable.begin());
}

std::string note_name(int note) {
    static constexpr std::array<const char*, NotesPerOctave> Names = {
        "C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note < 0 || note >= ModNotes) return "???";
    // Note 13 gives 13 % 12 = 1 and 1 + 13 / 12 = 2, so "C#2".
    return Names[note % NotesPerOctave] + std::to_string(FirstOctave + note / NotesPerOctave);
}

std::vector<std::uint8_t> write_mod(const ModFile& mod, std::string& why) {
    // On success this also clears whatever text the caller had left in why.
    why = check_module(mod);
    if (!why.empty()) return {};

    std::size_t sample_bytes = 0;
    for (const ModSample& s : mod.samples) sample_bytes += s.data.size();
    // Header and patterns are laid out at full size and zeroed, then filled by offset; the samples
    // are appended after them, so out must not grow before that.
    std::vector<std::uint8_t> out(ModHeaderSize + mod.patterns.size() * ModPatternSize, 0);
    out.reserve(out.size() + sample_bytes);

    put_text(out, 0, mod.title, ModTitleLength);
    for (int slot = 0; slot < ModSampleSlots; ++slot) {
        const ModSample& s = mod.samples[slot];
        const std::size_t at = ModTitleLength + static_cast<std::size_t>(slot) * ModSampleHeaderSize;
        // An empty slot keeps its name, but its volume is written as 0, so the default of 64 reads
        // back as 0.
        const bool empty = s.data.empty();
        put_text(out, at, s.name, ModSampleNameLength);
        put_be16(out, at + 22, s.data.size() / 2);
        // An empty slot says nothing, as ProTracker leaves it: no finetune, no volume.
        out[at + 24] = empty ? 0 : s.finetune;
        out[at + 25] = empty ? 0 : s.volume;
        const bool loops = s.loop_length != 0;
        put_be16(out, at + 26, loops ? s.loop_start / 2 : 0);
        put_be16(out, at + 28, loops ? s.loop_length / 2 : OneShotLoopWords);
    }
    out[SongLengthOffset] = static_cast<std::uint8_t>(mod.orders.size());
    out[RestartOffset] = mod.restart;
    // Slots after the song stay 0, so they cannot raise the highest pattern number that read_mod
    // looks for.
    std::copy(mod.orders.begin(), mod.orders.end(), out.begin() + OrderTableOffset);
    std::memcpy(out.data() + ModMarkOffset, Mark, 4);

    std::size_t at = ModHeaderSize;
    for (const ModPattern& pattern : mod.patterns) {
        for (const auto& row : pattern.rows) {
            for (const ModCell& cell : row) {
                // The sample number is split around the period and effect. Sample 31, period 428
                // (0x1AC), effect 0xC and param 0x40 become 11 AC FC 40.
                out[at] = static_cast<std::uint8_t>((cell.sample & 0xF0) | (cell.period >> 8));
                out[at + 1] = static_cast<std::uint8_t>(cell.period & 0xFF);
                out[at + 2] = static_cast<std::uint8_t>((cell.sample & 0x0F) << 4 | cell.effect);
                out[at + 3] = cell.param;
                at += 4;
            }
        }
    }
    // Sample data follows in slot order with nothing between; only the lengths in the headers tell
    // where each one starts.
    for (const ModSample& s : mod.samples) {
        for (std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// The mod is left alone if the size or mark check fails, but later failures leave it partly
// filled, so its content counts only when the result is true.
bool read_mod(std::span<const std::uint8_t> file, ModFile& mod, std::string& why) {
    if (file.size() < ModHeaderSize) {
        why = "shorter than a MOD header";
        return false;
    }
    if (std::memcmp(file.data() + ModMarkOffset, Mark, 4) != 0) {
        why = "no M.K. mark at offset 1080";
        return false;
    }
    mod = ModFile{};
    mod.title = get_text(file, 0, ModTitleLength);
    const std::size_t song_length = file[SongLengthOffset];
    if (song_length == 0 || song_length > ModOrderSlots) {
        why = "song length outside 1..128";
        return false;
    }
    mod.restart = file[RestartOffset];
    mod.orders.assign(file.begin() + OrderTableOffset,
                      file.begin() + OrderTableOffset + static_cast<std::ptrdiff_t>(song_length));
    // Like ProTracker, the pattern count is the highest number anywhere in the order table.
    const auto table = file.subspan(OrderTableOffset, ModOrderSlots);
    // Numbers start at 0, so a highest entry of 5 means 6 patterns. Slots after the song count
    // too, since a pattern named only there still takes up room before the samples.
    const std::size_t pattern_count = *std::max_element(table.begin(), table.end()) + 1u;
    if (pattern_count > ModMaxPatterns) {
        why = "order table names a pattern above 63";
        return false;
    }

    // Kept aside because the headers come before the patterns and the sample data after them.
    std::array<std::size_t, ModSampleSlots> lengths{};
    for (int slot = 0; slot < ModSampleSlots; ++slot) {
        const std::size_t at = ModTitleLength + static_cast<std::size_t>(slot) * ModSampleHeaderSize;
        ModSample& s = mod.samples[slot];
        s.name = get_text(file, at, ModSampleNameLength);
        lengths[slot] = get_be16(file, at + 22) * 2;
        // Finetune and volume are taken as stored; their ranges are checked only by check_module,
        // so a module that reads well may still be refused by write_mod.
        s.finetune = file[at + 24];
        s.volume = file[at + 25];
        const std::size_t loop_words = get_be16(file, at + 28);
        // Lengths of 0 and 1 words both mean no loop and leave start and length at 0. A start of
        // 30 words and a length of 20 become 60 and 40 bytes.
        if (loop_words > OneShotLoopWords) {
            s.loop_start = get_be16(file, at + 26) * 2;
            s.loop_length = loop_words * 2;
        }
    }

    std::size_t at = ModHeaderSize;
    // One check covers every cell, so the loops below can index file without testing.
    if (file.size() < at + pattern_count * ModPatternSize) {
        why = "file ends inside the patterns";
        return false;
    }
    mod.patterns.resize(pattern_count);
    for (ModPattern& pattern : mod.patterns) {
        for (auto& row : pattern.rows) {
            for (ModCell& cell : row) {
                // Undoes the split made in write_mod: from 11 AC FC 40, 0x10 and 0x0F join to
                // sample 31, and 0x1 and 0xAC to period 428.
                cell.sample = static_cast<std::uint8_t>((file[at] & 0xF0) | (file[at + 2] >> 4));
                cell.period = static_cast<std::uint16_t>((file[at] & 0x0F) << 8 | file[at + 1]);
                cell.effect = file[at + 2] & 0x0F;
                cell.param = file[at + 3];
                at += 4;
            }
        }
    }
    for (int slot = 0; slot < ModSampleSlots; ++slot) {
        // Checked per sample so that the message can name the one cut short. Bytes after the last
        // sample are ignored.
        if (file.size() < at + lengths[slot]) {
            why = "file ends inside sample " + std::to_string(slot + 1);
            return false;
        }
        const auto bytes = file.subspan(at, lengths[slot]);
        // Each byte keeps its bits and becomes signed, so 0xFF reads as -1.
        mod.samples[slot].data.assign(bytes.begin(), bytes.end());
        at += lengths[slot];
    }
    return true;
}

}  // namespace tools
