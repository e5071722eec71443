// Reads a score: statements, track bodies, references with transposition, and the song.
#include "tools/music/score.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "tools/formats/mod_file.h"

namespace tools {

namespace {

// Turns the text of a score into patterns of note and effect rows plus the order they play in.
// parse_score works in two passes: it first collects instruments, aliases, track bodies, patterns
// and song entries as text, then expands each pattern channel through Resolver, so a track may
// refer to one written further down. Resolver's expand and expand_body call each other for nested
// references, appending rows to one shared output and then applying the reference's instrument and
// loudness to the rows it added. The first error stops everything: false goes up the chain with
// the reason and its line in why, and the score may be left partly filled.
constexpr int NotesPerOctave = 12;
constexpr int FirstOctave = 1;
constexpr int LastOctave = 3;
constexpr std::uint8_t EffectSetVolume = 0xC;
constexpr std::uint8_t EffectPositionJump = 0xB;
constexpr std::uint8_t EffectPatternBreak = 0xD;
constexpr std::uint8_t EffectExtended = 0xE;
constexpr std::uint8_t ExtendedPatternLoop = 0x6;
constexpr std::uint8_t EffectSpeed = 0xF;
constexpr int MaxRepeat = 64;

// Track bodies and song entries are checked long after their line was read, so each word carries
// its line number for the error message.
struct Token {
    std::string text;
    int line = 0;
};

// The body stays as text and is parsed afresh at each use, because the result depends on the use:
// the transposition differs, and a leading '=' takes its effect from whatever row came before.
struct TrackSource {
    int instrument = 0;  // for notes that name none
    std::vector<Token> body;
    int line = 0;
};

struct PatternSource {
    std::string name;
    // Each entry is one word, either "-" or references joined by commas without spaces, and is
    // parsed only when the tracks are all known.
    std::array<std::string, ModChannels> channels;
    int line = 0;
};

// One use of a track. "bass-12*2@5~70" gives name bass, transpose -12, repeat 2, instrument 5 and
// percent 70.
struct Ref {
    std::string name;
    int transpose = 0;
    int repeat = 1;
    int percent = 100;  // the loudness of its notes, against their instruments' volumes
    int instrument = 0; // when set, every note plays on this instrument instead
};

constexpr int FullPercent = 100;

std::string at_line(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// A '#' that starts a word starts a comment; inside a word it is a sharp (C#2).
std::string strip_comment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

// No word returned is ever empty, which lets expand_body look at a token's first and last
// character without a check.
std::vector<std::string> split_words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Takes plain digits only, with no sign. Six digits at most keep the result at 999999 or below, so
// the sum cannot overflow. On failure value may already hold the digits read so far: "4x" leaves
// 4, so callers must not use it after false.
bool parse_int(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Capitals only: a lower-case a to f gives -1 and the effect is refused.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The cast matters here and in the other character tests: a negative char handed to isalpha or
// isalnum is undefined behaviour.
bool is_name(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// "C-2", "F#3": the note number, or ScoreNoNote.
int parse_note(std::string_view text) {
    // Octaves start at C, so A and B sit at the top of theirs, at 9 and 11, although they come
    // first in the table.
    static constexpr int Semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.size() != 3 || text[0] < 'A' || text[0] > 'G') return ScoreNoNote;
    int semitone = Semitones[text[0] - 'A'];
    if (text[1] == '#') {
        // E and B have no sharp of their own; B# would also spill into the next octave.
        if (text[0] == 'E' || text[0] == 'B') return ScoreNoNote;
        ++semitone;
    } else if (text[1] != '-') {
        return ScoreNoNote;
    }
    const int octave = text[2] - '0';
    if (octave < FirstOctave || octave > LastOctave) return ScoreNoNote;
    // C-1 is 0 and B-3 is 35; F#2 is 12 + 5 + 1 = 18.
    return (octave - FirstOctave) * NotesPerOctave + semitone;
}

// The flow of the song stays the plain one, so the rows that scripts wait for all come.
std::string check_effect(std::uint8_t effect, std::uint8_t param) {
    if (effect == EffectPositionJump) return "position jumps (Bxx) change the song's flow";
    if (effect == EffectPatternBreak) return "pattern breaks (Dxx) cut patterns short";
    // The high digit of an E effect's parameter picks the command and the low digit is its value,
    // so E63 has parameter 0x63 and 0x63 >> 4 is 6.
    if (effect == EffectExtended && (param >> 4) == ExtendedPatternLoop) {
        return "pattern loops (E6x) repeat rows";
    }
    if (effect == EffectSpeed && param == 0) return "F00 stops the song in some players";
    return {};
}

// note[@instrument][/XYY] or /XYY alone.
bool parse_event(const std::string& text, int default_instrument, ScoreEvent& event,
                 std::string& why) {
    // Cuts the text from the left. For "C-2@5/A04" the note takes three characters, "@5" replaces
    // the default instrument, and "/A04" becomes effect 0xA with parameter 0x04. An effect alone
    // skips the note part, so it needs no instrument.
    event = ScoreEvent{};
    std::string rest = text;
    if (rest.empty() || rest[0] != '/') {
        event.note = parse_note(std::string_view(rest).substr(0, 3));
        if (event.note == ScoreNoNote) {
            why = "'" + text + "' is not a note, effect, rest or reference";
            return false;
        }
        rest = rest.substr(3);
        event.instrument = default_instrument;
        if (!rest.empty() && rest[0] == '@') {
            const auto slash = rest.find('/');
            // The count stops just before the slash: in "@5/A04" the slash is at 2, so one
            // character is taken. Without a slash, npos takes the rest.
            if (!parse_int(rest.substr(1, slash == std::string::npos ? slash : slash - 1),
                           event.instrument)) {
                why = "'" + text + "': instrument number after @ expected";
                return false;
            }
            rest = slash == std::string::npos ? "" : rest.substr(slash);
        }
        // A track without inst= passes 0 as the default, so its notes fail here unless they name
        // an instrument with @. Whether the number is defined is checked later, in parse_score.
        if (event.instrument < 1 || event.instrument > ModSampleSlots) {
            why = "'" + text + "': the note needs an instrument 1..31 (inst= or @)";
            return false;
        }
    }
    if (!rest.empty()) {
        if (rest.size() != 4 || rest[0] != '/') {
            why = "'" + text + "': an effect is written /XYY in hex";
            return false;
        }
        const int e = hex_digit(rest[1]);
        const int hi = hex_digit(rest[2]);
        const int lo = hex_digit(rest[3]);
        if (e < 0 || hi < 0 || lo < 0) {
            why = "'" + text + "': an effect is written /XYY in hex";
            return false;
        }
        event.has_effect = true;
        event.effect = static_cast<std::uint8_t>(e);
        event.param = static_cast<std::uint8_t>(hi << 4 | lo);
        // An empty answer means the effect is allowed; it also clears why.
        why = check_effect(event.effect, event.param);
        if (!why.empty()) {
            why = "'" + text + "': " + why;
            return false;
        }
    }
    return true;
}

// name, name+5, name-12, name*4, name+7*2, and any of them ~70 or @12 or both (@12~70)
bool parse_ref(std::string text, Ref& ref) {
    ref = Ref{};
    // The suffixes come off from the right, so their order is fixed: "@12~70" works, while in
    // "~70@12" the text after '~' is not a number and the reference is refused.
    if (const auto tilde = text.find('~'); tilde != std::string::npos) {
        if (!parse_int(text.substr(tilde + 1), ref.percent) || ref.percent < 1 || ref.percent > FullPercent) {
            return false;
        }
        text = text.substr(0, tilde);
    }
    if (const auto at = text.find('@'); at != std::string::npos) {
        if (!parse_int(text.substr(at + 1), ref.instrument) || ref.instrument < 1 ||
            ref.instrument > ModSampleSlots) {
            return false;
        }
        text = text.substr(0, at);
    }
    std::size_t end = 0;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '_')) {
        ++end;
    }
    ref.name = text.substr(0, end);
    // A name cut short by a stray character is not caught here; the leftover text fails the tests
    // below, which accept only '+', '-' or '*' next.
    if (!is_name(ref.name)) return false;
    std::string rest = text.substr(end);
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        const auto star = rest.find('*');
        // For "-12*2" the star is at 3, so two characters, "12", are the amount. The sign is
        // applied afterwards because parse_int takes none.
        const std::string amount = rest.substr(1, star == std::string::npos ? star : star - 1);
        if (!parse_int(amount, ref.transpose)) return false;
        if (rest[0] == '-') ref.transpose = -ref.transpose;
        rest = star == std::string::npos ? "" : rest.substr(star);
    }
    if (!rest.empty()) {
        if (rest[0] != '*' || !parse_int(rest.substr(1), ref.repeat)) return false;
        if (ref.repeat < 1 || ref.repeat > MaxRepeat) return false;
    }
    return true;
}

// Writes out track references as rows. It keeps references to the caller's maps, so these must
// outlive it and be complete before the first expand.
class Resolver {
public:
    Resolver(const std::map<std::string, TrackSource>& tracks,
             const std::map<std::string, std::string>& aliases, const std::map<int, int>& volumes)
        : tracks_(tracks), aliases_(aliases), volumes_(volumes) {}

    bool expand(const Ref& ref, int line, ScoreTrack& out, std::string& why) {
        const auto found = tracks_.find(ref.name);
        if (found == tracks_.end()) {
            why = at_line(line, "no track named '" + ref.name + "'");
            return false;
        }
        // active_ holds the tracks now being expanded, so a loop is found whether a track names
        // itself directly or through others. Using a track twice in a row is fine, since its name
        // is removed after each use.
        if (active_.count(ref.name) != 0) {
            why = at_line(line, "track '" + ref.name + "' refers to itself");
            return false;
        }
        active_.insert(ref.name);
        const std::size_t start = out.size();
        for (int r = 0; r < ref.repeat; ++r) {
            // A failure leaves the name in active_, so a resolver must not be used again after
            // one; parse_score returns at once.
            if (!expand_body(found->second, ref.transpose, out, why)) return false;
        }
        active_.erase(ref.name);
        // Runs after the body is complete, so an outer @ overrides both the instruments of the
        // notes and any @ on references inside. Only rows from start on are touched, as out may
        // already hold earlier parts.
        if (ref.instrument != 0) {
            for (std::size_t i = start; i < out.size(); ++i) {
                if (out[i].note != ScoreNoNote) out[i].instrument = ref.instrument;
            }
        }
        // Must follow the instrument change, because soften looks up the volume of the instrument
        // a note ends up with. Nested percentages multiply: a volume of 40 at ~50 inside another
        // ~50 becomes 20, then 10.
        if (ref.percent != FullPercent) soften(out, start, ref.percent);
        return true;
    }

private:
    bool expand_body(const TrackSource& track, int transpose, ScoreTrack& out, std::string& why) {
        // Rows are counted from this start rather than from the top of out, so bar lines are
        // checked within the track itself, wherever it lands in the pattern and afresh for each
        // repeat.
        const std::size_t start = out.size();
        for (const Token& token : track.body) {
            const std::string& text = token.text;
            if (text == "|") {
                // A bar line adds no row. One at the very start passes, since 0 is a whole number
                // of bars.
                if ((out.size() - start) % ScoreRowsPerBar != 0) {
                    why = at_line(token.line, "bar line after " + std::to_string(out.size() - start) +
                                                  " rows, not a whole number of 16-row bars");
                    return false;
                }
            } else if (text[0] == '.') {
                // A plain "." is one empty row and ".4" is four; ".0" is refused.
                int rests = 1;
                if (text.size() > 1 && (!parse_int(text.substr(1), rests) || rests < 1)) {
                    why = at_line(token.line, "'" + text + "': a rest is . or .N");
                    return false;
                }
                out.insert(out.end(), static_cast<std::size_t>(rests), ScoreEvent{});
            } else if (text == "=") {
                // Looks at the last row written so far, which may come from a nested reference or
                // from the part before this track. The new row has the effect but no note, so the
                // note is not struck again.
                if (out.empty() || !out.back().has_effect) {
                    why = at_line(token.line, "'=' continues an effect, but the row before has none");
                    return false;
                }
                ScoreEvent held;
                held.has_effect = true;
                held.effect = out.back().effect;
                held.param = out.back().param;
                out.push_back(held);
            } else if (text == "^") {
                // Silence is written as a set-volume effect without a note, so soften treats it
                // like any other written volume.
                ScoreEvent cut;
                cut.has_effect = true;
                cut.effect = EffectSetVolume;
                out.push_back(cut);
            } else if (text.front() == '[') {
                Ref ref;
                if (text.back() != ']' || !parse_ref(text.substr(1, text.size() - 2), ref)) {
                    why = at_line(token.line, "'" + text + "': a reference is [name], [name+N], [name*K], [name@I], [name~P]");
                    return false;
                }
                // Transpositions add up through the levels: [bass+5] inside a track used at +7
                // plays bass at +12.
                ref.transpose += transpose;
                if (!expand(ref, token.line, out, why)) return false;
            } else {
                ScoreEvent event;
                // The alias is replaced first, so its definition must be a note or an effect; a
                // rest or a reference in it is refused by parse_event.
                if (!parse_event(apply_alias(text), track.instrument, event, why)) {
                    why = at_line(token.line, why);
                    return false;
                }
                if (event.note != ScoreNoNote) {
                    event.note += transpose;
                    // Only the final note is tested, so large steps that cancel out between levels
                    // are accepted. B-3 is 35, and +1 takes it out of range.
                    if (event.note < 0 || event.note >= ModNotes) {
                        why = at_line(token.line, "'" + text + "' transposed by " +
                                                      std::to_string(transpose) +
                                                      " leaves C-1..B-3");
                        return false;
                    }
                }
                out.push_back(event);
            }
        }
        return true;
    }

    // A quieter part: each plain note is given its instrument's volume scaled (Cxx), and
    // each volume already written is scaled. A note that carries another effect has no room
    // for a volume and plays at its instrument's, so a soft part writes its slides on the
    // rows after the note, or plays on a quieter copy of the instrument (@I).
    void soften(ScoreTrack& out, std::size_t start, int percent) const {
        auto scaled = [percent](int volume) {
            // Adding half of 100 before dividing rounds to the nearest: 41 at 50 percent is (2050
            // + 50) / 100 = 21. The cap keeps an oversized volume from the score within what the
            // format allows.
            return static_cast<std::uint8_t>((std::min<int>(volume, ModMaxVolume) * percent + FullPercent / 2) / FullPercent);
        };
        for (std::size_t i = start; i < out.size(); ++i) {
            ScoreEvent& e = out[i];
            // This branch also covers volumes that an inner soften has written, which is how
            // nested percentages combine.
            if (e.has_effect && e.effect == EffectSetVolume) {
                e.param = scaled(e.param);
            } else if (!e.has_effect && e.note != ScoreNoNote) {
                const auto volume = volumes_.find(e.instrument);
                e.has_effect = true;
                e.effect = EffectSetVolume;
                // An instrument without an entry counts as full volume here; parse_score then
                // rejects the note as undefined.
                e.param = scaled(volume == volumes_.end() ? ModMaxVolume : volume->second);
            }
        }
    }

    // "S" stands for its definition; "S/C20" for the definition's note with that effect.
    std::string apply_alias(const std::string& text) const {
        const auto slash = text.find('/');
        // Without a slash, substr takes the whole text. An effect alone such as "/A04" looks up an
        // empty name, which no alias can have. The definition is not looked up again, so aliases
        // do not chain.
        const auto alias = aliases_.find(text.substr(0, slash));
        if (alias == aliases_.end()) return text;
        if (slash == std::string::npos) return alias->second;
        // If S is "C-2@3/A01", then "S/C20" gives "C-2@3/C20": the definition's own effect gives
        // way to the written one.
        return alias->second.substr(0, alias->second.find('/')) + text.substr(slash);
    }

    const std::map<std::string, TrackSource>& tracks_;
    const std::map<std::string, std::string>& aliases_;
    const std::map<int, int>& volumes_;
    std::set<std::string> active_;
};

// title "text" / name "text": the text between the first and the last quote.
bool quoted(const std::string& line, std::string& text, std::string& after) {
    const auto open = line.find('"');
    // The search begins one past the opening quote, so the text ends at the next quote; what
    // follows goes to after, where an instrument's parameters are read.
    const auto close = line.find('"', open == std::string::npos ? 0 : open + 1);
    if (open == std::string::npos || close == std::string::npos) return false;
    text = line.substr(open + 1, close - open - 1);
    after = line.substr(close + 1);
    return true;
}

}  // namespace

bool parse_score(std::string_view text, Score& score, std::string& why) {
    score = Score{};
    std::map<std::string, TrackSource> tracks;
    std::map<std::string, std::string> aliases;
    std::vector<PatternSource> patterns;
    std::vector<Token> song;
    std::set<int> numbers;
    // Points into tracks; a std::map does not move its entries on insertion, so the pointer stays
    // good while more are added.
    TrackSource* open_track = nullptr;

    std::istringstream in{std::string(text)};
    int line_number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++line_number;
        const std::string line = strip_comment(raw);
        const std::vector<std::string> words = split_words(line);
        // Blank and comment-only lines are skipped before open_track is reset, so they may stand
        // inside a track body. It also makes sure line[0] exists below.
        if (words.empty()) continue;
        const bool indented = std::isspace(static_cast<unsigned char>(line[0]));
        if (indented) {
            if (open_track == nullptr) {
                why = at_line(line_number, "indented notes outside a track");
                return false;
            }
            for (const std::string& w : words) open_track->body.push_back({w, line_number});
            continue;
        }
        // Any statement at the left margin ends the track above it.
        open_track = nullptr;
        const std::string& keyword = words[0];
        if (keyword == "title") {
            std::string after;
            if (!quoted(line, score.title, after) || score.title.size() > ModTitleLength) {
                why = at_line(line_number, "title \"at most 20 characters\"");
                return false;
            }
        } else if (keyword == "instrument") {
            InstrumentSpec spec;
            spec.line = line_number;
            std::string after;
            // The word count is tested first because the later conditions and the kind read words
            // by index.
            if (words.size() < 4 || !parse_int(words[1], spec.number) || spec.number < 1 ||
                spec.number > ModSampleSlots || !quoted(line, spec.name, after)) {
                why = at_line(line_number, "instrument NUMBER KIND \"name\" key=value ...");
                return false;
            }
            spec.kind = words[2];
            if (spec.name.size() > ModSampleNameLength) {
                why = at_line(line_number, "instrument names have at most 22 characters");
                return false;
            }
            if (!numbers.insert(spec.number).second) {
                why = at_line(line_number, "instrument " + words[1] + " is defined twice");
                return false;
            }
            // Only the text after the name's closing quote is split, so words within the name are
            // not taken for parameters. If a key appears twice, the later value wins.
            for (const std::string& w : split_words(after)) {
                const auto eq = w.find('=');
                if (eq == std::string::npos || eq == 0 || eq + 1 == w.size()) {
                    why = at_line(line_number, "'" + w + "': parameters are key=value");
                    return false;
                }
                spec.params[w.substr(0, eq)] = w.substr(eq + 1);
            }
            score.instruments.push_back(spec);
        } else if (keyword == "define") {
            if (words.size() != 3 || !is_name(words[1]) || parse_note(words[1]) != ScoreNoNote) {
                why = at_line(line_number, "define NAME TOKEN");
                return false;
            }
            // The definition is not checked until a track uses it. A later define of the same name
            // replaces the earlier one for the whole score, since tracks are expanded after the
            // last line.
            aliases[words[1]] = words[2];
        } else if (keyword == "track") {
            if (words.size() < 2 || words.size() > 3 || !is_name(words[1])) {
                why = at_line(line_number, "track NAME [inst=N]");
                return false;
            }
            if (tracks.count(words[1]) != 0) {
                why = at_line(line_number, "track '" + words[1] + "' is defined twice");
                return false;
            }
            TrackSource& track = tracks[words[1]];
            track.line = line_number;
            // The number's range is not checked here; parse_event does that for notes that rely on
            // it.
            if (words.size() == 3 &&
                (words[2].rfind("inst=", 0) != 0 || !parse_int(words[2].substr(5), track.instrument))) {
                why = at_line(line_number, "track NAME [inst=N]");
                return false;
            }
            open_track = &track;
        } else if (keyword == "pattern") {
            if (words.size() != 2 + ModChannels || !is_name(words[1])) {
                why = at_line(line_number, "pattern NAME and one track for each of the 4 channels");
                return false;
            }
            PatternSource pattern{words[1], {}, line_number};
            for (int c = 0; c < ModChannels; ++c) pattern.channels[c] = words[2 + c];
            patterns.push_back(pattern);
        } else if (keyword == "song") {
            // Several song lines simply add up, and may come before the patterns they name.
            for (std::size_t i = 1; i < words.size(); ++i) song.push_back({words[i], line_number});
        } else {
            why = at_line(line_number, "unknown statement '" + keyword + "'");
            return false;
        }
    }

    std::map<int, int> volumes;
    for (const InstrumentSpec& spec : score.instruments) {
        int volume = ModMaxVolume;
        const auto given = spec.params.find("volume");
        // The reset is needed because a failed parse_int can leave part of a number behind. A
        // volume that cannot be read counts as full.
        if (given != spec.params.end() && !parse_int(given->second, volume)) volume = ModMaxVolume;
        volumes[spec.number] = volume;
    }
    // All statements have been read by now. Tracks that no pattern reaches are never expanded, so
    // mistakes in their bodies go unreported.
    Resolver resolver(tracks, aliases, volumes);
    for (const PatternSource& source : patterns) {
        for (const ScorePattern& earlier : score.patterns) {
            if (earlier.name == source.name) {
                why = at_line(source.line, "pattern '" + source.name + "' is defined twice");
                return false;
            }
        }
        ScorePattern pattern;
        pattern.name = source.name;
        for (int c = 0; c < ModChannels; ++c) {
            ScoreTrack& channel = pattern.channels[c];
            if (source.channels[c] == "-") {
                channel.assign(ModRows, ScoreEvent{});
                continue;
            }
            std::istringstream parts(source.channels[c]);
            // The parts are appended one after another to the same channel: with 16-row tracks,
            // "intro,verse*3" gives 16 + 48 = 64 rows.
            for (std::string part; std::getline(parts, part, ',');) {
                Ref ref;
                if (!parse_ref(part, ref)) {
                    why = at_line(source.line, "'" + part + "' is not a track reference");
                    return false;
                }
                if (!resolver.expand(ref, source.line, channel, why)) return false;
            }
            // Neither padded nor cut: each channel must come out at exactly one pattern's length.
            if (channel.size() != ModRows) {
                why = at_line(source.line, "pattern '" + source.name + "' channel " +
                                               std::to_string(c + 1) + " has " +
                                               std::to_string(channel.size()) + " rows, not 64");
                return false;
            }
            for (const ScoreEvent& event : channel) {
                // Checked on the finished rows, since a reference's @ may have replaced the
                // instrument a note was written with. Rows without a note are passed over.
                if (event.note != ScoreNoNote && numbers.count(event.instrument) == 0) {
                    why = at_line(source.line, "pattern '" + source.name + "' plays instrument " +
                                                   std::to_string(event.instrument) +
                                                   ", which is not defined");
                    return false;
                }
            }
        }
        score.patterns.push_back(pattern);
    }
    for (const Token& entry : song) {
        bool known = false;
        for (const ScorePattern& p : score.patterns) known = known || p.name == entry.text;
        if (!known) {
            why = at_line(entry.line, "the song names no pattern '" + entry.text + "'");
            return false;
        }
        // The song keeps pattern names, each known to exist by now, and a pattern may be played
        // more than once.
        score.song.push_back(entry.text);
    }
    if (score.song.empty()) {
        why = "the score has no song line";
        return false;
    }
    return true;
}

}  // namespace tools
