// demotool mod: build a module from a score, render it to WAV, describe it, check its levels.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/wav.h"
#include "machine/sound_card.h"
#include "tools/demotool/commands.h"
#include "tools/formats/mod_file.h"
#include "tools/music/composer.h"
#include "tools/music/levels.h"
#include "tools/music/replay.h"

namespace tools {

namespace {

// Ticks per row until the song's first speed command; DefaultTempo likewise holds until the first
// tempo command.
constexpr int DefaultSpeed = 6;
constexpr int DefaultTempo = 125;
constexpr std::uint8_t EffectSpeed = 0xF;
constexpr std::uint8_t FirstTempoValue = 0x20;  // Fxx below this sets ticks per row
// A tick lasts 2.5 / tempo seconds: 0.02 s at tempo 125, so a row of 6 ticks takes 0.12 s and a
// pattern of 64 rows 7.68 s.
constexpr double SecondsPerTickAtOneBpm = 2.5;
constexpr double WholeSong = 3600.0;            // longer than any song; the end stops it

bool read_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream buffer iterators take every byte as it is, white space included. An empty file
    // succeeds with no bytes, leaving it to the parser to refuse.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool write_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The speed and tempo are those in force once the position's first row has been read, including
// changes made on that row.
struct PositionTiming {
    double start_seconds;
    int speed;
    int tempo;
};

// Where each song position begins, by walking the rows and their Fxx changes. Jumps and
// breaks are not followed: the builder's songs have none. libopenmpt starts a new tempo a
// tick late and both replayers round ticks to whole samples, so they differ by milliseconds.
std::vector<PositionTiming> song_timeline(const ModFile& mod, double& total_seconds) {
    std::vector<PositionTiming> timeline;
    // Speed and tempo live outside the loop because a change lasts into the positions that follow,
    // until the next one.
    int speed = DefaultSpeed;
    int tempo = DefaultTempo;
    double t = 0.0;
    for (std::uint8_t order : mod.orders) {
        const double start = t;
        // Each order must be the index of a pattern in mod.patterns; nothing here checks it.
        for (const auto& row : mod.patterns[order].rows) {
            for (const ModCell& cell : row) {
                // A parameter of 0 is passed over, since a speed of no ticks would make the row
                // last no time.
                if (cell.effect != EffectSpeed || cell.param == 0) continue;
                // One command sets either value by its size: F06 makes the speed 6, F7D makes the
                // tempo 125. Both may stand in one row, in different channels, and of two alike
                // the later channel's holds.
                if (cell.param < FirstTempoValue) {
                    speed = cell.param;
                } else {
                    tempo = cell.param;
                }
            }
            // A position is described by what its first row plays at.
            if (&row == &mod.patterns[order].rows.front()) timeline.push_back({start, speed, tempo});
            // Added after all the row's cells are read, as a change applies to the row it stands
            // on.
            t += speed * SecondsPerTickAtOneBpm / tempo;
        }
    }
    total_seconds = t;
    return timeline;
}

// Returns a string of its own, so several levels can be formatted within one printf call without
// sharing a buffer.
std::string dbfs(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", value);
    return text;
}

void print_levels(const std::string& who, const Replay& replay) {
    // Levels are taken at ReplayRate, the rate of both replayers' sound, so the two printed lines
    // can be set side by side. The texts made inside the printf call below live until it returns.
    const Levels l = measure_levels(replay.samples, ReplayRate);
    std::printf("%-10s %-26s %7.2f s  peak %5d (%s)  rms %s  loudest s %s  quietest s %s  "
                "longest gap %.2f s  clipped %d\n",
                who.c_str(), ("\"" + replay.type + "\"").c_str(), replay.seconds(), l.peak,
                dbfs(l.peak_dbfs).c_str(), dbfs(l.rms_dbfs).c_str(),
                dbfs(l.loudest_second_dbfs).c_str(), dbfs(l.quietest_second_dbfs).c_str(),
                l.longest_quiet_seconds, l.clipped_samples);
}

// Returns the process exit code, as the other run functions do: 0 for success, 1 after a message.
// The output is not opened until the module is whole, so a faulty score leaves an earlier module
// as it was.
int run_build(const std::string& in, const std::string& out) {
    std::vector<std::uint8_t> text;
    if (!read_bytes(in, text)) {
        std::cerr << "mod build: cannot read " << in << "\n";
        return 1;
    }
    std::vector<std::uint8_t> file;
    std::string why;
    // The view reads the score straight from the bytes in text, without a copy, so text has to
    // outlive the call.
    if (!build_module(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), file, why)) {
        std::cerr << in << ": " << why << "\n";
        return 1;
    }
    if (!write_bytes(out, file)) {
        std::cerr << "mod build: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}

int run_wav(const std::string& in, const std::string& out, double seconds) {
    std::vector<std::uint8_t> file;
    if (!read_bytes(in, file)) {
        std::cerr << "mod wav: cannot read " << in << "\n";
        return 1;
    }
    Replay replay;
    std::string why;
    // Zero or less, which is also the option's default, asks for the whole song.
    if (!replay_openmpt(file, seconds > 0 ? seconds : WholeSong, replay, why)) {
        std::cerr << in << ": " << why << "\n";
        return 1;
    }
    host::WavWriter wav;
    bool written = wav.open(out, ReplayRate);
    // The length is given in frames, not samples: a stereo frame is two values.
    if (written) wav.write(replay.samples.data(), replay.frames());
    // close stands first so that it runs even when opening failed; the other way round, a false
    // written would skip it.
    written = wav.close() && written;
    if (!written) {
        std::cerr << "mod wav: cannot write " << out << "\n";
        return 1;
    }
    std::printf("%s: %.2f s at %d Hz\n", out.c_str(), replay.seconds(), ReplayRate);
    return 0;
}

// The card's own stream, before the output stage: its rate, channels and depth, as its DAC
// was fed.
int run_card_wav(const std::string& in, const std::string& out, double seconds, const std::string& card_word) {
    const auto card = machine::sound_card_named(card_word);
    // The optional must be tested before it is read. None is a name that can be found but has
    // nothing to play on, so it is refused like an unknown word.
    if (!card || *card == machine::SoundCard::None) {
        std::cerr << "mod wav: no sound card '" << card_word << "' to play on\n";
        return 1;
    }
    std::vector<std::uint8_t> file;
    if (!read_bytes(in, file)) {
        std::cerr << "mod wav: cannot read " << in << "\n";
        return 1;
    }
    // Unlike run_wav, this needs a real length beforehand, because the buffer below is sized from
    // it.
    if (seconds <= 0) seconds = song_seconds(file);
    std::string why;
    auto player = machine::CardPlayer::open(file, *card, ReplayRate, why);
    // Two failures share this exit: without a player the reason is in why; with one, the song has
    // no length and why has nothing to say.
    if (!player || seconds <= 0) {
        std::cerr << in << ": " << (player ? "no song to play" : why) << "\n";
        return 1;
    }
    const machine::CardFormat& format = player->format();
    // Set before rendering, so that the card's own samples are there to be fetched afterwards.
    player->keep_card_samples(true);
    // Rendering needs somewhere to put its stereo output, but the contents are not used: only the
    // card's samples go to the file.
    std::vector<std::int16_t> heard(2 * static_cast<std::size_t>(seconds * ReplayRate));
    player->render(heard.data(), heard.size() / 2);
    // The output stage reads a little ahead: the card's stream ends where the heard one does.
    const auto frames = std::min(player->card_samples().size() / static_cast<std::size_t>(format.channels),
                                 static_cast<std::size_t>(seconds * format.rate));
    host::WavWriter wav;
    // The file takes the card's rate, channels and bits, not those of the output; the frame count
    // above was worked out at the same rate.
    bool written = wav.open(out, format.rate, format.channels, format.bits);
    if (written) wav.write(player->card_samples().data(), frames);
    written = wav.close() && written;
    if (!written) {
        std::cerr << "mod wav: cannot write " << out << "\n";
        return 1;
    }
    // The printed length is the frames written over the card's rate, so it can fall a little short
    // of the seconds asked for.
    std::printf("%s: %.2f s at %s, as the %s plays it\n", out.c_str(), static_cast<double>(frames) / format.rate,
                machine::format_text(format).c_str(), format.name);
    return 0;
}

void print_patterns(const ModFile& mod) {
    for (std::size_t p = 0; p < mod.patterns.size(); ++p) {
        std::printf("pattern %02zu\n", p);
        for (int row = 0; row < ModRows; ++row) {
            std::printf("  %02d |", row);
            for (const ModCell& cell : mod.patterns[p].rows[static_cast<std::size_t>(row)]) {
                // A period of 0 means that no note starts here. Any other is turned back into a
                // note number and then its name.
                const std::string note = cell.period == 0 ? "---" : note_name(note_of_period(cell.period));
                char sample[3] = "..";
                // The remainder keeps the number to two digits, which with the closing zero fill
                // the three bytes exactly.
                if (cell.sample != 0) std::snprintf(sample, sizeof sample, "%02d", cell.sample % 100);
                // The effect is one hex digit and its parameter two, as trackers show them: effect
                // 15 with parameter 6 prints F06.
                std::printf(" %s %s %X%02X |", note.c_str(), sample, cell.effect, cell.param);
            }
            std::printf("\n");
        }
    }
}

int run_info(const std::string& in, bool patterns) {
    std::vector<std::uint8_t> file;
    ModFile mod;
    std::string why;
    if (!read_bytes(in, file) || !read_mod(file, mod, why)) {
        // If the file cannot be read, read_mod never runs and why is still empty, which is how the
        // two failures are told apart.
        std::cerr << in << ": " << (why.empty() ? "cannot read" : why) << "\n";
        return 1;
    }
    double total = 0.0;
    const auto timeline = song_timeline(mod, total);
    std::printf("title     \"%s\"\npositions %zu   patterns %zu   restart byte %d\nsong     ",
                mod.title.c_str(), mod.orders.size(), mod.patterns.size(), mod.restart);
    for (std::uint8_t order : mod.orders) std::printf(" %02d", order);
    // Two separate reckonings of the same length. A gap of more than milliseconds points to
    // something the row walk does not follow, such as a jump or a break.
    std::printf("\nduration  %.2f s by the rows, %.2f s by libopenmpt\n", total, song_seconds(file));
    std::printf("position  start      speed/tempo\n");
    // The index is the place in the song, not the pattern number, so a pattern played twice has
    // two lines.
    for (std::size_t i = 0; i < timeline.size(); ++i) {
        std::printf("%8zu  %7.2f s  %d/%d\n", i, timeline[i].start_seconds, timeline[i].speed,
                    timeline[i].tempo);
    }
    std::printf("samples\n");
    for (int slot = 0; slot < ModSampleSlots; ++slot) {
        const ModSample& s = mod.samples[slot];
        // Empty slots are left out without renumbering the rest, so the numbers printed match
        // those in the pattern cells.
        if (s.data.empty()) continue;
        std::printf("%8d  %-22s %6zu bytes  volume %2d  ", slot + 1, s.name.c_str(), s.data.size(), s.volume);
        // A loop length of 0 marks a sample that plays once.
        if (s.loop_length != 0) {
            std::printf("loop %zu+%zu\n", s.loop_start, s.loop_length);
        } else {
            std::printf("one-shot\n");
        }
    }
    if (patterns) print_patterns(mod);
    return 0;
}

// Each song position's loudness and balance, the DC and balance of the whole song, and,
// given a stopping point, how loud the last second before it is against the loudest position.
bool print_sections(const Replay& replay, const std::string& until) {
    // Works on the replay already made, so the song is not rendered again for these figures.
    const StereoLevels whole = measure_stereo(replay.samples);
    std::printf("stereo     dc left %+.5f  right %+.5f of full scale  rms left %s  right %s  "
                "balance (right - left) %+.1f dB\n",
                whole.dc_left, whole.dc_right, dbfs(whole.rms_left_dbfs).c_str(),
                dbfs(whole.rms_right_dbfs).c_str(), whole.balance_db());
    const std::vector<SectionLevel> sections = section_levels(replay.samples, replay.rows);
    std::printf("position  start      rms          right - left\n");
    for (const SectionLevel& s : sections) {
        std::printf("%8d  %7.2f s  %s  %+5.1f dB\n", s.order,
                    static_cast<double>(s.first_frame) / ReplayRate, dbfs(s.rms_dbfs).c_str(), s.balance_db);
    }
    // The stopping point is optional: without one the tables are the whole answer, and that is a
    // success.
    if (until.empty()) return true;
    int order = -1;
    int row = -1;
    char tail = 0;
    // The %c is there to catch anything after the row. "3:16" fills two values and passes; "3:16x"
    // fills three and "3" only one, so both are refused.
    if (std::sscanf(until.c_str(), "%d:%d%c", &order, &row, &tail) != 2) {
        std::cerr << "mod check: --until wants POSITION:ROW, not " << until << "\n";
        return false;
    }
    const ReplayRow* stop = nullptr;
    for (const ReplayRow& r : replay.rows) {
        // There is no break, so if the song comes to the same position and row again, the last
        // time it is played is used.
        if (r.order == order && r.row == row) stop = &r;
    }
    if (stop == nullptr) {
        std::cerr << "mod check: the song never plays position " << order << " row " << row << "\n";
        return false;
    }
    const SectionLevel* loudest = nullptr;
    for (const SectionLevel& s : sections) {
        // Only positions that have ended by the stopping point are compared, which leaves out the
        // one it falls in. Sections follow each other in time, so the first to end later finishes
        // the search.
        if (s.end_frame > stop->frame) break;
        if (loudest == nullptr || s.rms_dbfs > loudest->rms_dbfs) loudest = &s;
    }
    const auto second = static_cast<std::uint64_t>(ReplayRate);
    // The frames are unsigned, so the start is held at 0 when less than a second comes before the
    // stop: a stop at frame 30000 measures frames 0 to 30000.
    const double last = rms_dbfs(replay.samples, stop->frame > second ? stop->frame - second : 0, stop->frame);
    std::printf("until %d:%02d  last second %s", order, row, dbfs(last).c_str());
    // A stop inside the first position has no finished one before it, and then only the level is
    // printed.
    if (loudest != nullptr) {
        // The difference is positive when the ending is quieter: -12.0 against -30.0 prints 18.0
        // dB below.
        std::printf(", %.1f dB below position %d (%s), the loudest before it", loudest->rms_dbfs - last,
                    loudest->order, dbfs(loudest->rms_dbfs).c_str());
    }
    std::printf("\n");
    return true;
}

int run_check(const std::string& in, const std::string& png, const std::string& until) {
    std::vector<std::uint8_t> file;
    if (!read_bytes(in, file)) {
        std::cerr << "mod check: cannot read " << in << "\n";
        return 1;
    }
    Replay openmpt;
    Replay xmp;
    std::string why;
    // The second replayer runs only if the first succeeded, so why belongs to whichever failed.
    if (!replay_openmpt(file, WholeSong, openmpt, why) || !replay_xmp(file, WholeSong, xmp, why)) {
        std::cerr << in << ": " << why << "\n";
        return 1;
    }
    print_levels("libopenmpt", openmpt);
    print_levels("libxmp", xmp);
    double worst_ms = 0.0;
    // Rows that do not match end the check here with code 1, after the levels have been printed
    // but before any section or picture.
    if (!compare_row_timing(openmpt, xmp, worst_ms, why)) {
        std::printf("row timing: the replayers disagree: %s\n", why.c_str());
        return 1;
    }
    std::printf("row timing: %zu rows alike, at most %.2f ms apart\n", openmpt.rows.size(), worst_ms);
    // A malformed or unplayed stopping point also stops the check, so no picture is written then.
    if (!print_sections(openmpt, until)) return 1;
    if (!png.empty()) {
        std::vector<std::uint64_t> marks;
        for (const ReplayRow& r : openmpt.rows) {
            // Row 0 marks where a position begins, so the picture gets one line for each position
            // played from its top.
            if (r.row == 0) marks.push_back(r.frame);
        }
        // The picture and the section table both come from libopenmpt's sound; libxmp's serves
        // only for its levels and the timing.
        if (!write_spectrogram(png, openmpt.samples, ReplayRate, marks)) {
            std::cerr << "mod check: cannot write " << png << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

// The callbacks keep a reference to exit_code and run later, while the command line is parsed, so
// it must outlive app's parsing. Each sets it to the code its run function returns.
void add_music_commands(CLI::App& app, int& exit_code) {
    CLI::App* mod = app.add_subcommand("mod", "MOD music: build from a score, render, describe, check");
    // Exactly one subcommand has to follow, so a bare "mod" is a usage error and exit_code is not
    // touched.
    mod->require_subcommand(1);

    auto* build = mod->add_subcommand("build", "make a module from a score");
    // The option writes into this string after the function has returned. The callback's copy of
    // the shared pointer keeps it alive until then; a plain local would be gone. The options below
    // are held in the same way.
    auto build_in = std::make_shared<std::string>();
    auto build_out = std::make_shared<std::string>();
    build->add_option("score", *build_in, "the score (.score)")->required();
    build->add_option("out", *build_out, "the module to write")->required();
    build->callback([=, &exit_code] { exit_code = run_build(*build_in, *build_out); });

    auto* wav = mod->add_subcommand("wav", "render with libopenmpt to 44.1 kHz 16-bit stereo");
    auto wav_in = std::make_shared<std::string>();
    auto wav_out = std::make_shared<std::string>();
    // Zero stands for no limit given, and both render functions read it as the whole song.
    auto seconds = std::make_shared<double>(0.0);
    wav->add_option("in", *wav_in, "the module")->required();
    wav->add_option("out", *wav_out, "the WAV file to write")->required();
    wav->add_option("--seconds", *seconds, "stop after this long (default: the whole song once)");
    auto card = std::make_shared<std::string>();
    std::string cards;
    // The help text is put together from the card table, so a new card shows up by itself. Entries
    // with a rate of 0 have no stream to write and are left out.
    for (const machine::CardFormat& c : machine::sound_cards())
        if (c.rate > 0) cards += std::string(cards.empty() ? "" : ", ") + c.option + " (" + machine::format_text(c) + ")";
    wav->add_option("--sound-card", *card, "instead, the stream a card feeds its DAC, before the output: " + cards);
    wav->callback([=, &exit_code] {
        // An empty card name means the option was not given, and the ordinary libopenmpt render is
        // made.
        exit_code = card->empty() ? run_wav(*wav_in, *wav_out, *seconds) : run_card_wav(*wav_in, *wav_out, *seconds, *card);
    });

    auto* info = mod->add_subcommand("info", "positions, patterns, speed and tempo, duration, samples");
    auto info_in = std::make_shared<std::string>();
    auto patterns = std::make_shared<bool>(false);
    info->add_option("in", *info_in, "the module")->required();
    info->add_flag("--patterns", *patterns, "also print every pattern, row by row");
    info->callback([=, &exit_code] { exit_code = run_info(*info_in, *patterns); });

    auto* check = mod->add_subcommand("check", "levels in both replayers and their row timing");
    auto check_in = std::make_shared<std::string>();
    auto check_png = std::make_shared<std::string>();
    check->add_option("in", *check_in, "the module")->required();
    auto check_until = std::make_shared<std::string>();
    check->add_option("--png", *check_png, "write a waveform and spectrogram picture");
    check->add_option("--until", *check_until,
                      "POSITION:ROW where a chapter stops: the last second's level against the loudest position");
    // The picture path and stopping point are optional and stay empty when not given, which
    // run_check and print_sections take as a request to skip that part.
    check->callback([=, &exit_code] { exit_code = run_check(*check_in, *check_png, *check_until); });
}

}  // namespace tools
