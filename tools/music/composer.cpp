// The composer: instruments to samples, score patterns to MOD patterns, names to numbers.
#include "tools/music/composer.h"

#include <algorithm>
#include <map>

#include "tools/music/synth.h"

namespace tools {

namespace {

// Effect 0 with parameter 0 is how a MOD cell says it has no effect, which is why the check below
// passes over a zero parameter.
constexpr std::uint8_t EffectArpeggio = 0x0;

// Past B-3 an arpeggio runs off ProTracker's period table, where replayers part ways.
std::string check_arpeggios(const ScorePattern& pattern) {
    for (int c = 0; c < ModChannels; ++c) {
        // The note last struck in this channel carries down the rows, since an arpeggio may sit on
        // a row without a note of its own.
        int playing = ScoreNoNote;
        for (int row = 0; row < ModRows; ++row) {
            const ScoreEvent& e = pattern.channels[c][static_cast<std::size_t>(row)];
            if (e.note != ScoreNoNote) playing = e.note;
            if (!e.has_effect || e.effect != EffectArpeggio || e.param == 0 || playing == ScoreNoNote) {
                continue;
            }
            // The two halves of the parameter are semitones added to the note: 0x47 adds 4 and 7,
            // so the note plus 7 has to stay below ModNotes.
            const int highest = playing + std::max(e.param >> 4, e.param & 0xF);
            if (highest >= ModNotes) {
                return "pattern '" + pattern.name + "' channel " + std::to_string(c + 1) + " row " +
                       std::to_string(row) + ": the arpeggio reaches above B-3";
            }
        }
    }
    return {};
}

}  // namespace

// The module is built in place, so after a false return it holds whatever was done by then and is
// not to be used.
bool compose_module(const Score& score, ModFile& mod, std::string& why) {
    mod = ModFile{};
    if (score.song.size() > ModOrderSlots) {
        why = "the song is longer than 128 positions";
        return false;
    }
    mod.title = score.title;
    mod.restart = ProTrackerRestartByte;
    for (const InstrumentSpec& spec : score.instruments) {
        // Instruments count from 1 and sample slots from 0. The number must already lie within the
        // slots, as it is used as an index unchecked.
        if (!synthesise_instrument(spec, mod.samples[spec.number - 1], why)) {
            why = "line " + std::to_string(spec.line) + ": instrument " +
                  std::to_string(spec.number) + " \"" + spec.name + "\": " + why;
            return false;
        }
    }

    // From pattern name to module number. A song of A B A C gives the orders 0 1 0 2 and stores
    // the patterns A, B, C.
    std::map<std::string, std::uint8_t> numbers;
    for (const std::string& name : score.song) {
        auto found = numbers.find(name);
        if (found == numbers.end()) {
            // Taken before the name goes in, so the first pattern gets 0. Each new name also
            // pushes one pattern below, which keeps the number equal to its index in mod.patterns.
            // The song's length was checked above, so the count fits a byte.
            const auto number = static_cast<std::uint8_t>(numbers.size());
            found = numbers.emplace(name, number).first;
            const ScorePattern* source = nullptr;
            for (const ScorePattern& p : score.patterns) {
                // The search runs on after a match, so of two patterns with one name the later is
                // used.
                if (p.name == name) source = &p;
            }
            if (source == nullptr) {
                why = "the song names no pattern '" + name + "'";
                return false;
            }
            why = check_arpeggios(*source);
            if (!why.empty()) return false;
            ModPattern pattern;
            for (int c = 0; c < ModChannels; ++c) {
                for (int row = 0; row < ModRows; ++row) {
                    // The score is held channel by channel and the module row by row, so the
                    // indices change places here.
                    const ScoreEvent& e = source->channels[c][static_cast<std::size_t>(row)];
                    ModCell& cell = pattern.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)];
                    if (e.note != ScoreNoNote) {
                        cell.period = amiga_period(e.note);
                        cell.sample = static_cast<std::uint8_t>(e.instrument);
                        // An instrument the score never defined leaves its slot empty, and is
                        // caught here at the first note that plays it.
                        if (mod.samples[e.instrument - 1].data.empty()) {
                            why = "pattern '" + name + "' plays instrument " +
                                  std::to_string(e.instrument) + ", which has no sample";
                            return false;
                        }
                    }
                    if (e.has_effect) {
                        cell.effect = e.effect;
                        cell.param = e.param;
                    }
                }
            }
            mod.patterns.push_back(pattern);
        }
        mod.orders.push_back(found->second);
    }
    if (mod.patterns.size() > ModMaxPatterns) {
        why = "the song plays more than 64 different patterns";
        return false;
    }
    return true;
}

}  // namespace tools

namespace tools {

bool build_module(std::string_view score_text, std::vector<std::uint8_t>& file, std::string& why) {
    Score score;
    ModFile mod;
    // The steps run left to right and stop at the first failure, which has then left its reason in
    // why; file is untouched until both succeed. From write_mod an empty result means failure.
    if (!parse_score(score_text, score, why) || !compose_module(score, mod, why)) return false;
    file = write_mod(mod, why);
    return !file.empty();
}

}  // namespace tools
