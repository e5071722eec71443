// The music tools: MOD layout, the score language, the synthesiser, and the three built tunes
// as both replayers play them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <unistd.h>

#include "tools/databuild/builders.h"
#include "tools/formats/mod_file.h"
#include "tools/music/composer.h"
#include "tools/music/levels.h"
#include "tools/music/replay.h"
#include "tools/music/score.h"
#include "tools/music/synth.h"

namespace {

using tools::ModCell;
using tools::ModFile;
using tools::ModPattern;
using tools::ModSample;

std::vector<std::int8_t> ramp(std::size_t n) {
    std::vector<std::int8_t> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::int8_t>(static_cast<int>(i % 200) - 100);
    return data;
}

std::size_t be16(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::size_t>(f[at]) << 8 | f[at + 1];
}

// Two patterns, a one-shot in slot 1, a looped sample in slot 3, the rest empty.
ModFile small_module() {
    ModFile mod;
    mod.title = "test tune";
    mod.samples[0] = {"drum", ramp(100), 0, 50, 0, 0};
    mod.samples[2] = {"tone", ramp(64), 3, 64, 16, 48};
    mod.orders = {1, 0, 1};
    mod.patterns.resize(2);
    mod.patterns[0].rows[0][0] = {1, tools::amiga_period(12), 0xC, 0x20};
    mod.patterns[1].rows[63][3] = {19, tools::amiga_period(35), 0x4, 0x47};
    return mod;
}

// ---- MOD format -------------------------------------------------------------------------

TEST(ModPeriods, FollowProTrackersTableAtFinetuneZero) {
    const std::pair<int, std::uint16_t> cases[] = {
        {0, 856}, {1, 808}, {9, 508}, {11, 453}, {12, 428}, {23, 226}, {24, 214}, {33, 127}, {35, 113}};
    for (const auto& [note, period] : cases) {
        EXPECT_EQ(tools::amiga_period(note), period) << tools::note_name(note);
        EXPECT_EQ(tools::note_of_period(period), note);
    }
    EXPECT_EQ(tools::amiga_period(-1), 0);
    EXPECT_EQ(tools::amiga_period(36), 0);
    EXPECT_EQ(tools::note_of_period(100), -1);
    EXPECT_EQ(tools::note_name(0), "C-1");
    EXPECT_EQ(tools::note_name(13), "C#2");
    EXPECT_EQ(tools::note_name(35), "B-3");
}

TEST(ModWriter, LaysOutTheProTrackerHeaderPatternsAndSamples) {
    std::string why;
    const std::vector<std::uint8_t> f = tools::write_mod(small_module(), why);
    ASSERT_FALSE(f.empty()) << why;
    ASSERT_EQ(f.size(), 1084u + 2 * 1024 + 100 + 64);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 9), "test tune");
    EXPECT_EQ(f[9], 0);
    EXPECT_EQ(std::string(f.begin() + 1080, f.begin() + 1084), "M.K.");
    EXPECT_EQ(f[950], 3);    // song length
    EXPECT_EQ(f[951], 127);  // ProTracker's restart byte
    EXPECT_EQ(f[952], 1);
    EXPECT_EQ(f[953], 0);
    EXPECT_EQ(f[954], 1);
    EXPECT_EQ(f[955], 0);

    // Sample headers start at 20, 30 bytes each: name, length, finetune, volume, loop.
    EXPECT_EQ(std::string(f.begin() + 20, f.begin() + 24), "drum");
    EXPECT_EQ(be16(f, 20 + 22), 50u);   // words
    EXPECT_EQ(f[20 + 25], 50);
    EXPECT_EQ(be16(f, 20 + 26), 0u);
    EXPECT_EQ(be16(f, 20 + 28), 1u);    // a one-shot keeps the one-word loop
    const std::size_t tone = 20 + 2 * 30;
    EXPECT_EQ(f[tone + 24], 3);
    EXPECT_EQ(be16(f, tone + 26), 8u);
    EXPECT_EQ(be16(f, tone + 28), 24u);
    // Every slot says "no loop" with one word, never zero: libxmp takes a zero loop in any
    // slot for the sign of a ProTracker clone and switches to other period rules.
    for (int slot = 0; slot < 31; ++slot) EXPECT_GE(be16(f, 20 + 30 * slot + 28), 1u) << slot;
    EXPECT_EQ(f[20 + 30 * 30 + 25], 0);  // an empty slot has no volume

    // Cell: sample high nibble and period in bytes 0-1, sample low nibble and effect in 2.
    const std::size_t p0 = 1084;
    EXPECT_EQ(f[p0 + 0], 0x01);
    EXPECT_EQ(f[p0 + 1], 0xAC);  // 428
    EXPECT_EQ(f[p0 + 2], 0x1C);
    EXPECT_EQ(f[p0 + 3], 0x20);
    const std::size_t last = 1084 + 1024 + (63 * 4 + 3) * 4;
    EXPECT_EQ(f[last + 0], 0x10);
    EXPECT_EQ(f[last + 1], 113);
    EXPECT_EQ(f[last + 2], 0x34);
    EXPECT_EQ(f[last + 3], 0x47);

    // Sample data follows the patterns in slot order.
    EXPECT_EQ(static_cast<std::int8_t>(f[1084 + 2048]), -100);
    EXPECT_EQ(static_cast<std::int8_t>(f[1084 + 2048 + 100]), -100);
}

TEST(ModWriter, ReaderGivesBackWhatWasWritten) {
    const ModFile mod = small_module();
    std::string why;
    const auto f = tools::write_mod(mod, why);
    ModFile back;
    ASSERT_TRUE(tools::read_mod(f, back, why)) << why;
    ModFile expected = mod;
    for (ModSample& s : expected.samples) {
        if (s.data.empty()) s.volume = 0;
    }
    EXPECT_EQ(back, expected);
}

TEST(ModWriter, RefusesWhatAnMkFileCannotHold) {
    const std::pair<const char*, void (*)(ModFile&)> cases[] = {
        {"odd sample", [](ModFile& m) { m.samples[0].data.pop_back(); }},
        {"loop past the end", [](ModFile& m) { m.samples[2].loop_length = 50; }},
        {"odd loop", [](ModFile& m) { m.samples[2].loop_start = 15; }},
        {"volume 65", [](ModFile& m) { m.samples[0].volume = 65; }},
        {"long title", [](ModFile& m) { m.title = std::string(21, 'x'); }},
        {"missing pattern", [](ModFile& m) { m.orders.push_back(2); }},
        {"no song", [](ModFile& m) { m.orders.clear(); }},
        {"65 patterns", [](ModFile& m) { m.patterns.resize(65); }},
        {"129 positions", [](ModFile& m) { m.orders.assign(129, 0); }},
        {"sample 32", [](ModFile& m) { m.patterns[0].rows[1][1].sample = 32; }},
    };
    for (const auto& [what, spoil] : cases) {
        ModFile mod = small_module();
        spoil(mod);
        std::string why;
        EXPECT_TRUE(tools::write_mod(mod, why).empty()) << what;
        EXPECT_FALSE(why.empty()) << what;
    }
}

TEST(ModReader, RefusesShortOrUnmarkedFiles) {
    std::string why;
    const auto good = tools::write_mod(small_module(), why);
    ModFile mod;
    EXPECT_FALSE(tools::read_mod(std::span(good).first(1000), mod, why));
    EXPECT_FALSE(tools::read_mod(std::span(good).first(good.size() - 1), mod, why));
    EXPECT_FALSE(tools::read_mod(std::span(good).first(1084 + 1024), mod, why));
    auto unmarked = good;
    unmarked[1081] = 'X';
    EXPECT_FALSE(tools::read_mod(unmarked, mod, why));
    EXPECT_NE(why.find("M.K."), std::string::npos);
}

// ---- score language ---------------------------------------------------------------------

constexpr const char* TinyInstruments = R"(
title "tiny"
instrument 1 kick "k"
instrument 2 tone "t" wave=sine cycle=64 loop=256
define K C-3@1
)";

bool parse(const std::string& body, tools::Score& score, std::string& why) {
    return tools::parse_score(std::string(TinyInstruments) + body, score, why);
}

TEST(ScoreParser, ExpandsReferencesTranspositionsAndShorthands) {
    tools::Score score;
    std::string why;
    ASSERT_TRUE(parse(R"(
track riff inst=2
  C-2 . E-2/C20 ^ /447 = . G#2@1       # 8 rows; '#' inside a word is a sharp
track bar
  K/F88 .15 |
track long
  [riff+2*2] | [riff-12]
  .8 |
pattern p  bar*4  long,long  -  bar,long,bar
song p p
)", score, why)) << why;
    ASSERT_EQ(score.patterns.size(), 1u);
    ASSERT_EQ(score.song, (std::vector<std::string>{"p", "p"}));
    const auto& ch = score.patterns[0].channels;
    for (const auto& track : ch) EXPECT_EQ(track.size(), 64u);

    // Drums: the alias with its own effect; bar*4 repeats it every 16 rows.
    EXPECT_EQ(ch[0][0], (tools::ScoreEvent{24, 1, true, 0xF, 0x88}));
    EXPECT_EQ(ch[0][48], ch[0][0]);
    EXPECT_EQ(ch[0][1], tools::ScoreEvent{});

    // riff+2: D-2 . F#2 (C20) cut, vibrato held by '=', two rests, A#2 on instrument 1.
    EXPECT_EQ(ch[1][0], (tools::ScoreEvent{14, 2, false, 0, 0}));
    EXPECT_EQ(ch[1][2], (tools::ScoreEvent{18, 2, true, 0xC, 0x20}));
    EXPECT_EQ(ch[1][3], (tools::ScoreEvent{tools::ScoreNoNote, 0, true, 0xC, 0x00}));
    EXPECT_EQ(ch[1][4], (tools::ScoreEvent{tools::ScoreNoNote, 0, true, 0x4, 0x47}));
    EXPECT_EQ(ch[1][5], ch[1][4]);
    EXPECT_EQ(ch[1][6], tools::ScoreEvent{});
    EXPECT_EQ(ch[1][8 - 1].note, 22);
    EXPECT_EQ(ch[1][8 - 1].instrument, 1);
    EXPECT_EQ(ch[1][8], ch[1][0]);      // the second repeat
    EXPECT_EQ(ch[1][16].note, 0);       // riff-12: C-1
    EXPECT_EQ(ch[1][32], ch[1][0]);     // the second "long"
    EXPECT_EQ(ch[3][16].note, 14);      // bar, then long
}

TEST(ScoreParser, NamesTheLineOfEachFault) {
    const std::pair<std::string, std::string> cases[] = {
        {"track a inst=2\n  C-2 .14 |\npattern p a*4 - - -\nsong p", "line 7: bar line after 15"},
        {"track a inst=2\n  C-2 .62\npattern p a - - -\nsong p", "63 rows, not 64"},
        {"track a inst=2\n  C-2/D00 .63\npattern p a - - -\nsong p", "line 7: 'C-2/D00': pattern breaks"},
        {"track a inst=2\n  C-2/B03 .63\npattern p a - - -\nsong p", "position jumps"},
        {"track a inst=2\n  /E63 .63\npattern p a - - -\nsong p", "pattern loops"},
        {"track a inst=2\n  /F00 .63\npattern p a - - -\nsong p", "F00"},
        {"track a inst=2\n  C-2/4G0 .63\npattern p a - - -\nsong p", "in hex"},
        {"track a inst=2\n  H-2 .63\npattern p a - - -\nsong p", "'H-2' is not a note"},
        {"track a\n  C-2 .63\npattern p a - - -\nsong p", "needs an instrument"},
        {"track a inst=2\n  C-2 .63\npattern p a - - -\nsong p q", "line 9: the song names no pattern 'q'"},
        {"track a inst=2\n  [b] .63\npattern p a - - -\nsong p", "no track named 'b'"},
        {"track a inst=2\n  [a] .63\npattern p a - - -\nsong p", "refers to itself"},
        {"track a inst=2\n  B-3 .63\npattern p a+1 - - -\nsong p", "leaves C-1..B-3"},
        {"track a inst=7\n  C-2 .63\npattern p a - - -\nsong p", "instrument 7, which is not defined"},
        {"track a inst=2\n  = .63\npattern p a - - -\nsong p", "'=' continues an effect"},
        {"tempo 125", "line 6: unknown statement 'tempo'"},
        {"  C-2", "line 6: indented notes outside a track"},
        {"instrument 2 tone \"again\"", "instrument 2 is defined twice"},
        {"track a inst=2\n  .64\npattern p a - - -", "no song line"},
    };
    for (const auto& [body, message] : cases) {
        tools::Score score;
        std::string why;
        EXPECT_FALSE(parse(body, score, why)) << body;
        EXPECT_NE(why.find(message), std::string::npos) << body << "\n  gave: " << why;
    }
}

// ---- composer ---------------------------------------------------------------------------

TEST(Composer, NumbersPatternsAsTheSongFirstPlaysThemAndDropsTheRest) {
    tools::Score score;
    std::string why;
    ASSERT_TRUE(parse(R"(
track one inst=2
  C-2/447 .63
track two
  K .63
pattern a one - - -
pattern b two two two two
pattern c - - - two
song c a c
)", score, why)) << why;
    ModFile mod;
    ASSERT_TRUE(tools::compose_module(score, mod, why)) << why;
    EXPECT_EQ(mod.title, "tiny");
    EXPECT_EQ(mod.restart, 127);
    EXPECT_EQ(mod.orders, (std::vector<std::uint8_t>{0, 1, 0}));
    ASSERT_EQ(mod.patterns.size(), 2u);
    EXPECT_EQ(mod.patterns[0].rows[0][3], (ModCell{1, 214, 0, 0}));
    EXPECT_EQ(mod.patterns[1].rows[0][0], (ModCell{2, 428, 0x4, 0x47}));
    EXPECT_EQ(mod.patterns[1].rows[1][0], ModCell{});
    EXPECT_EQ(mod.samples[0].name, "k");
    EXPECT_EQ(mod.samples[1].name, "t");
    EXPECT_GT(mod.samples[1].loop_length, 0u);
    EXPECT_TRUE(mod.samples[2].data.empty());
}

TEST(Composer, RefusesAnArpeggioThatRunsOffThePeriodTable) {
    for (const auto& [notes, ok] : {std::pair{"A-3/021 =", true}, std::pair{"A-3/030 =", false},
                                    std::pair{"A-3 /003", false}}) {
        tools::Score score;
        std::string why;
        ASSERT_TRUE(parse(std::string("track a inst=2\n  ") + notes + " .62\npattern p a - - -\nsong p",
                          score, why)) << why;
        ModFile mod;
        EXPECT_EQ(tools::compose_module(score, mod, why), ok) << notes;
        if (!ok) {
            EXPECT_NE(why.find("above B-3"), std::string::npos) << why;
        }
    }
}

// ---- synthesiser ------------------------------------------------------------------------

tools::InstrumentSpec spec(const std::string& kind, std::map<std::string, std::string> params) {
    return {1, kind, "test", std::move(params), 1};
}

TEST(Synthesiser, GivesTheSameBytesEveryTime) {
    const tools::InstrumentSpec specs[] = {
        spec("snare", {}), spec("hat", {{"seed", "7"}}),
        spec("tone", {{"wave", "pulse"}, {"pwm", "0.2"}, {"voices", "3"}, {"cycle", "32"}, {"loop", "4096"}})};
    for (const auto& s : specs) {
        ModSample a;
        ModSample b;
        std::string why;
        ASSERT_TRUE(tools::synthesise_instrument(s, a, why)) << why;
        ASSERT_TRUE(tools::synthesise_instrument(s, b, why)) << why;
        EXPECT_EQ(a, b) << s.kind;
    }
}

TEST(Synthesiser, DrumsAreOneShotsThatStartAndEndInSilence) {
    for (const char* kind : {"kick", "snare", "hat"}) {
        ModSample s;
        std::string why;
        ASSERT_TRUE(tools::synthesise_instrument(spec(kind, {{"gain", "0.8"}}), s, why)) << why;
        EXPECT_EQ(s.loop_length, 0u) << kind;
        ASSERT_GT(s.data.size(), 100u) << kind;
        EXPECT_EQ(s.data.size() % 2, 0u) << kind;
        EXPECT_EQ(s.data[0], 0) << kind;  // ProTracker replays the first word after the end
        EXPECT_EQ(s.data[1], 0) << kind;
        EXPECT_LE(std::abs(s.data.back()), 1) << kind;
        int peak = 0;
        for (std::int8_t v : s.data) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_NEAR(peak, 0.8 * 127, 1.0) << kind;
    }
}

// A smooth waveform shows a badly closed loop as a jump at the seam far above its steps.
TEST(Synthesiser, LoopedTonesCloseWithoutAJump) {
    const std::map<std::string, std::string> cases[] = {
        {{"wave", "sine"}, {"cycle", "64"}, {"loop", "512"}, {"attack", "30"}},
        {{"wave", "triangle"}, {"cycle", "128"}, {"loop", "1024"}, {"sub", "0.5"}, {"decay", "80"}, {"sustain", "0.5"}},
        {{"wave", "saw"}, {"cycle", "64"}, {"loop", "10240"}, {"ratios", "10:12:15"}, {"voices", "3"},
         {"cutoff", "300"}},
        {{"wave", "pulse"}, {"pwm", "0.3"}, {"cycle", "32"}, {"loop", "8192"}, {"voices", "2"},
         {"cutoff", "400"}, {"cutoff_env", "3000"}, {"filter_decay", "60"}},
    };
    for (const auto& params : cases) {
        ModSample s;
        std::string why;
        ASSERT_TRUE(tools::synthesise_instrument(spec("tone", params), s, why)) << why;
        ASSERT_GT(s.loop_length, 0u);
        ASSERT_EQ(s.loop_start + s.loop_length, s.data.size());
        int largest_step = 0;
        for (std::size_t i = s.loop_start + 1; i < s.data.size(); ++i) {
            largest_step = std::max(largest_step, std::abs(s.data[i] - s.data[i - 1]));
        }
        const int seam = std::abs(s.data[s.loop_start] - s.data.back());
        EXPECT_LE(seam, largest_step + 2) << params.at("wave");
    }
}

TEST(Synthesiser, ToneCyclesMatchTheirLength) {
    // cycle=64 at C-2: 512 samples of loop hold exactly 8 cycles, so 8 upward crossings.
    ModSample s;
    std::string why;
    ASSERT_TRUE(tools::synthesise_instrument(
        spec("tone", {{"wave", "sine"}, {"cycle", "64"}, {"loop", "512"}}), s, why)) << why;
    int rising = 0;
    for (std::size_t i = s.loop_start; i < s.data.size(); ++i) {
        const std::int8_t before = i == s.loop_start ? s.data.back() : s.data[i - 1];
        if (before < 0 && s.data[i] >= 0) ++rising;
    }
    EXPECT_EQ(rising, 8);
    EXPECT_NEAR(tools::note_rate(12), 8287.1, 0.1);  // C-2
}

TEST(Synthesiser, RefusesUnknownOrImpossibleParameters) {
    const std::pair<tools::InstrumentSpec, std::string> cases[] = {
        {spec("organ", {}), "unknown instrument kind"},
        {spec("kick", {{"sweeep", "3"}}), "unknown parameter 'sweeep'"},
        {spec("kick", {{"decay", "fast"}}), "decay=fast is not a number"},
        {spec("tone", {{"loop", "100"}}), "even multiple of cycle"},
        {spec("tone", {{"ratios", "4:5:6"}, {"loop", "64"}}), "does not fit a whole number"},
        {spec("tone", {{"ratios", "1:2"}, {"levels", "1"}}), "levels needs one entry"},
        {spec("tone", {{"wave", "noise"}}), "wave=noise"},
        {spec("tone", {{"at", "H-2"}}), "is not a note"},
        {spec("tone", {{"cycle", "1000"}, {"loop", "100000"}}), "65536"},
    };
    for (const auto& [s, message] : cases) {
        ModSample sample;
        std::string why;
        EXPECT_FALSE(tools::synthesise_instrument(s, sample, why)) << message;
        EXPECT_NE(why.find(message), std::string::npos) << message << "\n  gave: " << why;
    }
}

// ---- the three tunes of the data set ----------------------------------------------------

struct Tune {
    const char* file;
    // The fewest song positions the chapter needs before the song may come round again.
    std::size_t minimum_positions;
};
constexpr Tune Tunes[] = {
    {"urlamma.mod", 12},  // chapter one waits for eleven pattern ends, one scene after another
    {"pyton.mod", 8},     // chapter two: heading, flicker, slides, a pattern end, the greetings
    {"lammer2.mod", 7},   // chapter three waits for song position 5, then the closing page
};

struct Built {
    std::vector<std::uint8_t> bytes;
    ModFile mod;
    tools::Replay openmpt;
    tools::Replay xmp;
};

class BuiltTunes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tunes of the data set the build made; only the determinism test builds again.
        built_ = new std::map<std::string, Built>;
        for (const Tune& tune : Tunes) {
            Built& b = (*built_)[tune.file];
            b.bytes = read(std::filesystem::path(DEMO_DATA_DIR) / tune.file);
            std::string why;
            ASSERT_TRUE(tools::read_mod(b.bytes, b.mod, why)) << tune.file << ": " << why;
            ASSERT_TRUE(tools::replay_openmpt(b.bytes, 3600, b.openmpt, why)) << why;
            ASSERT_TRUE(tools::replay_xmp(b.bytes, 3600, b.xmp, why)) << why;
        }
    }
    static void TearDownTestSuite() {
        delete built_;
        built_ = nullptr;
    }
    static std::vector<std::uint8_t> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static const Built& tune(const char* file) { return built_->at(file); }

    static inline std::map<std::string, Built>* built_ = nullptr;
};

TEST_F(BuiltTunes, AreProTrackerModulesWithTheConventionsTheReplayersLookFor) {
    for (const Tune& t : Tunes) {
        const Built& b = tune(t.file);
        ASSERT_GE(b.bytes.size(), 1084u) << t.file;
        EXPECT_EQ(std::string(b.bytes.begin() + 1080, b.bytes.begin() + 1084), "M.K.") << t.file;
        EXPECT_EQ(b.mod.restart, 127) << t.file;
        EXPECT_GE(b.mod.orders.size(), t.minimum_positions) << t.file;
        for (int slot = 0; slot < 31; ++slot) {
            EXPECT_GE(be16(b.bytes, 20 + 30 * static_cast<std::size_t>(slot) + 28), 1u) << t.file;
        }
        // The song's flow is the plain one: every pattern runs all 64 rows, so the rows the
        // scripts wait for (60, then 61) always come.
        for (const ModPattern& p : b.mod.patterns) {
            for (const auto& row : p.rows) {
                for (const ModCell& cell : row) {
                    EXPECT_NE(cell.effect, 0xB) << t.file;
                    EXPECT_NE(cell.effect, 0xD) << t.file;
                    if (cell.effect == 0xE) {
                        EXPECT_NE(cell.param >> 4, 0x6) << t.file;
                    }
                    if (cell.period != 0) {
                        EXPECT_NE(tools::note_of_period(cell.period), -1) << t.file;
                    }
                }
            }
        }
    }
}

TEST_F(BuiltTunes, AreTheSameBytesOnEveryBuild) {
    const auto again = std::filesystem::temp_directory_path() / ("music_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(again);
    ASSERT_TRUE(tools::build_music({DEMO_SOURCE_DIR "/data", again.string()}));
    for (const Tune& t : Tunes) EXPECT_EQ(read(again / t.file), tune(t.file).bytes) << t.file;
    std::filesystem::remove_all(again);
}

TEST_F(BuiltTunes, LoadAsProTrackerModulesInBothReplayers) {
    for (const Tune& t : Tunes) {
        const Built& b = tune(t.file);
        EXPECT_EQ(b.openmpt.type, "mod") << t.file;
        // NoiseTracker rules would drop effects and fix the tempo, moving the rows.
        EXPECT_EQ(b.xmp.type.rfind("Protracker", 0), 0u) << t.file << " is \"" << b.xmp.type << "\"";
        EXPECT_EQ(b.xmp.type.find("clone"), std::string::npos) << t.file;
    }
}

TEST_F(BuiltTunes, PlayEveryRowOnceAtTheSameTimeInBothReplayers) {
    // libopenmpt keeps ProTracker's habit of starting a new tempo one tick late, which a
    // tempo set on the first row leaves as a constant offset of a few milliseconds.
    constexpr double ToleranceMs = 5.0;
    for (const Tune& t : Tunes) {
        const Built& b = tune(t.file);
        double worst_ms = 0;
        std::string why;
        EXPECT_TRUE(tools::compare_row_timing(b.openmpt, b.xmp, worst_ms, why)) << t.file << ": " << why;
        EXPECT_LE(worst_ms, ToleranceMs) << t.file;
        ASSERT_EQ(b.openmpt.rows.size(), b.mod.orders.size() * 64) << t.file;
        for (std::size_t i = 0; i < b.openmpt.rows.size(); ++i) {
            EXPECT_EQ(b.openmpt.rows[i].order, static_cast<int>(i / 64)) << t.file;
            EXPECT_EQ(b.openmpt.rows[i].row, static_cast<int>(i % 64)) << t.file;
        }
    }
}

TEST_F(BuiltTunes, AreLoudWithoutClippingAndHaveNoGaps) {
    for (const Tune& t : Tunes) {
        for (const tools::Replay* r : {&tune(t.file).openmpt, &tune(t.file).xmp}) {
            const tools::Levels l = tools::measure_levels(r->samples, tools::ReplayRate);
            EXPECT_LT(l.peak, 32767) << t.file << " in " << r->type;
            EXPECT_EQ(l.clipped_samples, 0) << t.file << " in " << r->type;
            EXPECT_GT(l.peak_dbfs, -6.0) << t.file << " in " << r->type;
            EXPECT_GT(l.rms_dbfs, -24.0) << t.file << " in " << r->type;
            EXPECT_GT(l.quietest_second_dbfs, -40.0) << t.file << " in " << r->type;
            EXPECT_LT(l.longest_quiet_seconds, 1.0) << t.file << " in " << r->type;
        }
    }
}

}  // namespace
