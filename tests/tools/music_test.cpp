// The music tools: MOD layout, the score language, the synthesiser, and the three built tunes
// as both replayers play them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>

#include <unistd.h>

#include "tests/support/trace_reader.h"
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

TEST(ScoreParser, PlaysAPartSofterOrOnAnotherInstrument) {
    tools::Score score;
    std::string why;
    ASSERT_TRUE(parse(R"(
instrument 3 tone "soft" wave=sine cycle=64 loop=256 volume=40
track riff inst=2
  C-2 E-2/C40 G-2/047 ^ .12 |
pattern p  riff*4~25  riff*4@3~50  riff*4@3  riff*4
song p
)", score, why)) << why;
    const auto& ch = score.patterns[0].channels;
    // At 25% of instrument 2's 64: a plain note gets C10, a written C40 becomes C10, the
    // arpeggio note keeps its effect, and the cut stays a cut.
    EXPECT_EQ(ch[0][0], (tools::ScoreEvent{12, 2, true, 0xC, 0x10}));
    EXPECT_EQ(ch[0][1], (tools::ScoreEvent{16, 2, true, 0xC, 0x10}));
    EXPECT_EQ(ch[0][2], (tools::ScoreEvent{19, 2, true, 0x0, 0x47}));
    EXPECT_EQ(ch[0][3], (tools::ScoreEvent{tools::ScoreNoNote, 0, true, 0xC, 0x00}));
    EXPECT_EQ(ch[0][48], ch[0][0]);
    // On instrument 3, whose own volume is 40: half of it is C14.
    EXPECT_EQ(ch[1][0], (tools::ScoreEvent{12, 3, true, 0xC, 0x14}));
    EXPECT_EQ(ch[1][1], (tools::ScoreEvent{16, 3, true, 0xC, 0x20}));
    EXPECT_EQ(ch[2][0], (tools::ScoreEvent{12, 3, false, 0, 0}));
    EXPECT_EQ(ch[3][0], (tools::ScoreEvent{12, 2, false, 0, 0}));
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
        {"track a inst=2\n  C-2 .63\npattern p a~101 - - -\nsong p", "'a~101' is not a track reference"},
        {"track a inst=2\n  C-2 .63\npattern p a~0 - - -\nsong p", "'a~0' is not a track reference"},
        {"track a inst=2\n  C-2 .63\npattern p a@32 - - -\nsong p", "'a@32' is not a track reference"},
        {"track a inst=2\n  C-2 .63\npattern p a@7 - - -\nsong p", "instrument 7, which is not defined"},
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
        spec("tone", {{"wave", "pulse"}, {"pwm", "0.2"}, {"voices", "3"}, {"cycle", "32"}, {"loop", "4096"}}),
        spec("sampled", {{"at", "C-3"}, {"program", "48"}, {"chord", "0:4:7"}, {"loop", "300"}}),
        spec("sampled", {{"at", "C-3"}, {"bank", "128"}, {"key", "38"}, {"length", "200"}, {"drive", "2"}})};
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
      for (const char* room : {"0", "0.6"}) {
        ModSample s;
        std::string why;
        ASSERT_TRUE(tools::synthesise_instrument(spec(kind, {{"gain", "0.8"}, {"room", room}}), s, why)) << why;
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
}

// The room rings on after the drum: the sample grows by its tail, and the tail is heard.
TEST(Synthesiser, ARoomAddsATailThatRingsOut) {
    ModSample dry;
    ModSample wet;
    std::string why;
    const std::map<std::string, std::string> snare = {{"length", "200"}, {"noise_decay", "40"}, {"tone_decay", "30"}};
    auto with_room = snare;
    with_room.insert({{"room", "0.5"}, {"room_size", "30"}, {"room_decay", "80"}});
    ASSERT_TRUE(tools::synthesise_instrument(spec("snare", snare), dry, why)) << why;
    ASSERT_TRUE(tools::synthesise_instrument(spec("snare", with_room), wet, why)) << why;
    // 30 ms of reflections and four 80 ms time constants of tail at C-3's 16574 Hz.
    EXPECT_NEAR(static_cast<double>(wet.data.size() - dry.data.size()), 0.35 * 16574, 4.0);
    auto rms = [](const std::vector<std::int8_t>& d, std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += d[i] * d[i];
        return std::sqrt(sum / static_cast<double>(to - from));
    };
    // Where the dry drum has died to almost nothing, the room still carries it.
    const std::size_t late = dry.data.size() * 3 / 4;
    EXPECT_GT(rms(wet.data, late, dry.data.size()), 3.0 * rms(dry.data, late, dry.data.size()));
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
        {{"wave", "triangle"}, {"cycle", "32"}, {"loop", "8192"}, {"vibrato", "30"}, {"vibrato_cycles", "3"},
         {"breath", "0.5"}, {"formant", "1200"}, {"formant_level", "1.5"}},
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

// A driven, resonant saw comes out of its filter lopsided; neither its loop nor the attack
// that short notes play should carry that offset into the mix.
TEST(Synthesiser, DrivenTonesHaveNoOffset) {
    ModSample s;
    std::string why;
    ASSERT_TRUE(tools::synthesise_instrument(
        spec("tone", {{"wave", "saw"}, {"cycle", "128"}, {"loop", "1024"}, {"cutoff", "300"}, {"cutoff_env", "2000"},
                      {"filter_decay", "90"}, {"resonance", "1.4"}, {"attack", "1"}, {"decay", "150"},
                      {"sustain", "0.6"}, {"drive", "1.6"}}),
        s, why)) << why;
    auto mean = [&](std::size_t from, std::size_t to) {
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += s.data[i];
        return sum / static_cast<double>(to - from);
    };
    EXPECT_NEAR(mean(s.loop_start, s.data.size()), 0.0, 0.5);
    EXPECT_NEAR(mean(0, s.loop_start), 0.0, 1.0);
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

// The period, in samples, that a stretch of the sample repeats at: the lag in [shortest,
// longest] where it matches itself best.
double repeating_period(const std::vector<std::int8_t>& d, std::size_t from, std::size_t length, int shortest, int longest) {
    int best = shortest;
    double best_score = -1e18;
    for (int lag = shortest; lag <= longest; ++lag) {
        double score = 0;
        for (std::size_t i = from; i < from + length; ++i) score += static_cast<double>(d[i]) * d[i + static_cast<std::size_t>(lag)];
        if (score > best_score) {
            best_score = score;
            best = lag;
        }
    }
    return best;
}

// A note of the sound font sounds at its key when played as its "at" note, a one-shot starts
// and ends in silence, and a looped one is whole cycles of its key long and closes without
// a jump or an offset.
TEST(Synthesiser, SampledNotesSoundAtTheirKeyAndLoopCleanly) {
    constexpr double C3Rate = 16574.0;  // the rate at which a sample sounds as itself at C-3
    struct Case {
        const char* name;
        std::map<std::string, std::string> params;
        double hz;  // the key's pitch
        bool looped;
    };
    const Case cases[] = {
        {"piano, middle C", {{"at", "C-3"}, {"program", "0"}, {"key", "60"}, {"length", "800"}}, 261.63, false},
        {"bass, low C", {{"program", "33"}, {"key", "36"}, {"length", "800"}}, 65.41, false},
        {"strings, looped", {{"at", "C-3"}, {"program", "48"}, {"key", "57"}, {"loop", "500"}, {"loop_length", "200"}}, 220.0, true},
        {"drum", {{"at", "C-3"}, {"bank", "128"}, {"key", "38"}, {"length", "250"}}, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModSample s;
        std::string why;
        ASSERT_TRUE(tools::synthesise_instrument(spec("sampled", c.params), s, why)) << why;
        const double rate = c.params.count("at") ? C3Rate : tools::note_rate(12);
        EXPECT_EQ(s.data.size() % 2, 0u);
        if (c.hz > 0) {
            const double cycle = rate / c.hz;
            const std::size_t from = static_cast<std::size_t>(0.15 * rate);
            ASSERT_GT(s.data.size(), from + 4 * static_cast<std::size_t>(cycle));
            const double period = repeating_period(s.data, from, static_cast<std::size_t>(2 * cycle),
                                                   static_cast<int>(cycle * 0.7), static_cast<int>(cycle * 1.3));
            EXPECT_NEAR(period, cycle, 1.0);
        }
        if (!c.looped) {
            EXPECT_EQ(s.loop_length, 0u);
            EXPECT_EQ(s.data[0], 0);
            EXPECT_EQ(s.data[1], 0);
            EXPECT_LE(std::abs(s.data.back()), 1);
            continue;
        }
        ASSERT_GT(s.loop_length, 0u);
        ASSERT_EQ(s.loop_start + s.loop_length, s.data.size());
        const double cycles = static_cast<double>(s.loop_length) * c.hz / rate;
        EXPECT_NEAR(cycles, std::round(cycles), 0.1);
        int largest_step = 0;
        double sum = 0;
        for (std::size_t i = s.loop_start + 1; i < s.data.size(); ++i) {
            largest_step = std::max(largest_step, std::abs(s.data[i] - s.data[i - 1]));
            sum += s.data[i];
        }
        EXPECT_LE(std::abs(s.data[s.loop_start] - s.data.back()), largest_step / 2 + 2);
        // The loop's last bytes run into its first as the bytes before its start did: the
        // seam is where the note itself ran on.
        constexpr std::size_t Seam = 16;
        double mismatch = 0;
        for (std::size_t i = 0; i < Seam; ++i)
            mismatch += std::abs(s.data[s.data.size() - Seam + i] - s.data[s.loop_start - Seam + i]);
        EXPECT_LE(mismatch / Seam, 2.0);
        EXPECT_NEAR(sum / static_cast<double>(s.loop_length), 0.0, 0.5);
    }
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
        // 3 s at A-3's 27928 Hz: a format's worth of bytes, but past what ProTracker takes.
        {spec("hat", {{"at", "A-3"}, {"length", "3000"}}), "64 KB"},
        {spec("sampled", {{"bank", "5"}}), "bank must be 0 or 128"},
        {spec("sampled", {{"chord", "0:30"}}), "chord must be"},
        {spec("sampled", {{"program", "200"}}), "program=200"},
        {spec("sampled", {{"length", "300"}, {"colour", "warm"}}), "unknown parameter 'colour'"},
    };
    for (const auto& [s, message] : cases) {
        ModSample sample;
        std::string why;
        EXPECT_FALSE(tools::synthesise_instrument(s, sample, why)) << message;
        EXPECT_NE(why.find(message), std::string::npos) << message << "\n  gave: " << why;
    }
}

// ---- the three tunes of the data set ----------------------------------------------------

struct Loudness {
    int quiet;  // a song position meant to sit below...
    int loud;   // ...this one by at least SectionStepDb
};
constexpr double SectionStepDb = 3.0;

struct Tune {
    const char* file;
    const char* chapter;  // the program that plays it
    // The fewest song positions the chapter needs before the song may come round again.
    std::size_t minimum_positions;
    Loudness steps[2];
};
constexpr Tune Tunes[] = {
    // Chapter one waits for eleven pattern ends, one scene after another. The verse sits
    // under the chorus, the breakdown under the lifted chorus.
    {"urlamma.mod", "chapter1", 12, {{2, 4}, {6, 8}}},
    // Chapter two: heading, flicker, slides, a pattern end, the greetings. The verse under
    // the greetings sits below the second part; the break below the groove.
    {"pyton.mod", "chapter2", 8, {{3, 4}, {12, 14}}},
    // Chapter three waits for song position 5, then the closing page. The talking portrait
    // hears the music box; the closing page the full theme.
    {"lammer2.mod", "chapter3", 7, {{1, 5}, {2, 5}}},
};

// Interleaved 16-bit stereo from a WAV file as the offline back end writes it.
std::vector<std::int16_t> read_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    std::vector<std::int16_t> samples;
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF") return samples;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = u32(at + 4);
        if (std::string(bytes.data() + at, 4) == "data") {
            samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        at += 8 + size + size % 2;
    }
    return samples;
}

// A chapter played headless: its trace, and the sound it made from its start.
struct ChapterRun {
    std::vector<test_support::TraceLine> trace;
    std::vector<std::int16_t> audio;
    std::uint64_t music_from = 0;  // the frame of music_play
    unsigned stopped_at = 0;       // the music position that music_stop cut off
};

struct Built {
    std::vector<std::uint8_t> bytes;
    ModFile mod;
    tools::Replay openmpt;
    tools::Replay xmp;
    ChapterRun run;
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
            b.run = play(tune.chapter);
        }
    }
    // The chapter as it is built, on the data set as it is built.
    static ChapterRun play(const std::string& chapter) {
        const auto folder = std::filesystem::temp_directory_path() / ("tunes_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto trace = folder / (chapter + ".jsonl");
        const auto audio = folder / (chapter + ".wav");
        const std::string command = std::string("'") + DEMO_BIN_DIR + "/" + chapter + "' --headless --data '" +
                                    DEMO_DATA_DIR + "' --trace '" + trace.string() + "' --audio-out '" +
                                    audio.string() + "' > /dev/null";
        ChapterRun run;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        run.trace = test_support::read_trace(trace);
        run.audio = read_wav(audio);
        std::filesystem::remove_all(folder);
        for (std::size_t i = 0; i < run.trace.size(); ++i) {
            const test_support::TraceLine& t = run.trace[i];
            if (t.op == "music_play") run.music_from = t.t_us * tools::ReplayRate / 1000000;
            // music_stop itself reports the released player's 0; the line before it saw the music.
            if (t.op == "music_stop" && i > 0) run.stopped_at = run.trace[i - 1].pos;
        }
        return run;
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

TEST_F(BuiltTunes, AreLoudWithoutClipping) {
    for (const Tune& t : Tunes) {
        for (const tools::Replay* r : {&tune(t.file).openmpt, &tune(t.file).xmp}) {
            const tools::Levels l = tools::measure_levels(r->samples, tools::ReplayRate);
            EXPECT_LT(l.peak, 32767) << t.file << " in " << r->type;
            EXPECT_EQ(l.clipped_samples, 0) << t.file << " in " << r->type;
            EXPECT_GT(l.peak_dbfs, -6.0) << t.file << " in " << r->type;
            EXPECT_GT(l.rms_dbfs, -24.0) << t.file << " in " << r->type;
        }
    }
}

// A scene never stands in silence: from music_play to music_stop, no chapter's sound
// leaves a gap.
TEST_F(BuiltTunes, PlayTheirChaptersWithoutGaps) {
    for (const Tune& t : Tunes) {
        const ChapterRun& run = tune(t.file).run;
        ASSERT_GT(run.audio.size(), 2 * run.music_from) << t.chapter;
        const auto heard = std::span(run.audio).subspan(2 * run.music_from);
        const tools::Levels l = tools::measure_levels(heard, tools::ReplayRate);
        EXPECT_GT(l.quietest_second_dbfs, -40.0) << t.chapter;
        EXPECT_LT(l.longest_quiet_seconds, 1.0) << t.chapter;
    }
}

// Where a chapter stops, its music has come to an end: the last second of the chapter's own
// sound is the tail of a last chord, far below the loudest song position it played whole.
TEST_F(BuiltTunes, HaveRungOutWhereTheirChaptersStop) {
    constexpr double RungOutDb = 10.0;
    for (const Tune& t : Tunes) {
        const Built& b = tune(t.file);
        const ChapterRun& run = b.run;
        const std::uint64_t stop = run.audio.size() / 2;
        ASSERT_GT(stop, run.music_from + tools::ReplayRate) << t.chapter;
        double loudest = -120.0;
        for (const tools::SectionLevel& s : tools::section_levels(b.openmpt.samples, b.openmpt.rows)) {
            const std::uint64_t from = run.music_from + s.first_frame;
            const std::uint64_t to = run.music_from + s.end_frame;
            if (to <= stop) loudest = std::max(loudest, tools::rms_dbfs(run.audio, from, to));
        }
        const double last = tools::rms_dbfs(run.audio, stop - tools::ReplayRate, stop);
        EXPECT_GT(loudest - last, RungOutDb)
            << t.chapter << " stops at position " << (run.stopped_at >> 8) << " row " << (run.stopped_at & 0xFF)
            << ": last second " << last << " dBFS, loudest position " << loudest << " dBFS";
    }
}

TEST_F(BuiltTunes, RiseAndFallBetweenTheirSections) {
    for (const Tune& t : Tunes) {
        const tools::Replay& r = tune(t.file).openmpt;
        const auto sections = tools::section_levels(r.samples, r.rows);
        for (const Loudness& step : t.steps) {
            ASSERT_LT(static_cast<std::size_t>(std::max(step.quiet, step.loud)), sections.size()) << t.file;
            EXPECT_GE(sections[step.loud].rms_dbfs - sections[step.quiet].rms_dbfs, SectionStepDb)
                << t.file << ": position " << step.quiet << " against " << step.loud;
        }
    }
}

// Panned as ProTracker pans (channels 1 and 4 left, 2 and 3 right), neither side leads,
// over the whole tune nor in any of its positions, and no looped sample leans off the
// centre line.
TEST_F(BuiltTunes, AreBalancedAndCentred) {
    constexpr double BalanceDb = 1.0;
    constexpr double SectionBalanceDb = 3.0;
    constexpr double LoopMeanLimit = 0.5;  // of 127
    for (const Tune& t : Tunes) {
        const Built& b = tune(t.file);
        const tools::StereoLevels stereo = tools::measure_stereo(b.openmpt.samples);
        EXPECT_LE(std::abs(stereo.balance_db()), BalanceDb) << t.file;
        for (const tools::SectionLevel& s : tools::section_levels(b.openmpt.samples, b.openmpt.rows)) {
            EXPECT_LE(std::abs(s.balance_db), SectionBalanceDb) << t.file << ": position " << s.order;
        }
        for (const ModSample& s : b.mod.samples) {
            if (s.loop_length == 0) continue;
            double sum = 0;
            for (std::size_t i = s.loop_start; i < s.loop_start + s.loop_length; ++i) sum += s.data[i];
            EXPECT_LE(std::abs(sum / static_cast<double>(s.loop_length)), LoopMeanLimit) << t.file << " " << s.name;
        }
    }
}

}  // namespace
