// MOD replay: the header checks, where rows start in the output, repeating, determinism, speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <libopenmpt/libopenmpt.hpp>

#include "machine/module_player.h"
#include "tests/support/test_module.h"

namespace {

using machine::ModulePlayer;
using machine::RowStart;
using test_support::blip;
using test_support::Note;
using test_support::Rows;
using test_support::square;
using test_support::TestModule;

constexpr int Rate = 44100;
constexpr int MaxPeriod = 856;  // ProTracker's lowest note, C-1
constexpr int MidPeriod = 428;  // C-2
constexpr int TopPeriod = 113;  // B-3, the highest
// A ProTracker tick lasts 2.5 / tempo seconds, in whole frames.
constexpr std::uint64_t tick(int tempo, int rate = Rate) { return static_cast<std::uint64_t>(rate) * 5 / (2 * tempo); }




std::unique_ptr<ModulePlayer> open(const TestModule& m, int rate = Rate) {
    std::string why;
    auto bytes = m.bytes();
    auto player = ModulePlayer::open(bytes, rate, why);
    EXPECT_NE(player, nullptr) << why;
    return player;
}

// Renders in pieces of awkward sizes, as an audio device's callbacks might ask.
std::vector<std::int16_t> render(ModulePlayer& p, std::uint64_t frames, std::size_t piece = 1000) {
    std::vector<std::int16_t> out(frames * 2);
    std::uint64_t done = 0;
    for (std::size_t k = 0; done < frames; ++k) {
        std::size_t n = std::min<std::uint64_t>(frames - done, piece + (k * 37) % 101);
        p.render(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

std::vector<std::pair<int, int>> positions(const std::vector<RowStart>& log, std::size_t count) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < count && i < log.size(); ++i) out.emplace_back(log[i].order, log[i].row);
    return out;
}

std::vector<std::uint64_t> starts(const std::vector<RowStart>& log, std::size_t count) {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < count && i < log.size(); ++i) out.push_back(log[i].frame);
    return out;
}


bool sounds(const std::vector<std::int16_t>& out, std::uint64_t frame) {
    return out[2 * frame] != 0 || out[2 * frame + 1] != 0;
}

// --- the header check ---

TEST(ModHeaderCheck, AcceptsEachKnownMark) {
    struct Case {
        const char* mark;
        int channels;
    };
    for (Case c : {Case{"M.K.", 4}, Case{"FLT4", 4}, Case{"M!K!", 4}, Case{"4CHN", 4}, Case{"6CHN", 6},
                   Case{"FLT8", 8}, Case{"8CHN", 8}, Case{"CD81", 8}, Case{"OCTA", 8}}) {
        TestModule m(1, c.channels);
        m.mark = c.mark;
        auto bytes = m.bytes();
        EXPECT_EQ(machine::check_mod_header(bytes), "") << c.mark;
        std::string why;
        EXPECT_NE(ModulePlayer::open(bytes, Rate, why), nullptr) << c.mark << ": " << why;
    }
}

TEST(ModHeaderCheck, TakesAPlausibleFifteenSampleModule) {
    TestModule m;
    m.fifteen_samples = true;
    m.sample = square(2000);
    m.at(0, 0, 0) = {1, MidPeriod};
    auto bytes = m.bytes();
    EXPECT_EQ(machine::check_mod_header(bytes), "");
    std::string why;
    auto player = ModulePlayer::open(bytes, Rate, why);
    ASSERT_NE(player, nullptr) << why;
    auto out = render(*player, 2000);
    EXPECT_TRUE(sounds(out, 1000));
}

TEST(ModHeaderCheck, RejectsWhatIsNoSupportedModule) {
    auto fifteen = [] {
        TestModule m;
        m.fifteen_samples = true;
        m.sample = square(2000);
        return m.bytes();
    };
    constexpr std::size_t SongLength = 470;
    constexpr std::size_t FirstOrder = 472;
    constexpr std::size_t FirstVolume = 20 + 25;
    constexpr std::size_t FirstLength = 20 + 22;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"too short for any header", std::vector<std::uint8_t>(599, 1)});
    cases.push_back({"bytes of 0xFF", std::vector<std::uint8_t>(5000, 0xFF)});
    {
        TestModule m;
        m.mark = "ABCD";
        cases.push_back({"unknown mark", m.bytes()});
    }
    {
        TestModule m(1, 2);
        m.mark = "2CHN";
        cases.push_back({"a mark the kit does not take", m.bytes()});
    }
    auto changed = [&](const char* what, std::size_t at, std::uint8_t value) {
        auto b = fifteen();
        b[at] = value;
        cases.push_back({what, std::move(b)});
    };
    changed("song length 0", SongLength, 0);
    changed("song length 129", SongLength, 129);
    changed("order entry 128", FirstOrder + 5, 128);
    changed("order names a pattern not in the file", FirstOrder + 1, 3);
    changed("volume 65", FirstVolume + 30 * 4, 65);
    changed("sample longer than the file", FirstLength, 0x40);
    {
        auto b = fifteen();
        b.pop_back();
        cases.push_back({"sample data cut short", std::move(b)});
    }
    for (const char* mark : {"M.K.", "8CHN"}) {
        TestModule m(1, std::string(mark) == "8CHN" ? 8 : 4);
        m.mark = mark;
        m.sample = square(2000);
        auto b = m.bytes();
        b.pop_back();
        cases.push_back({"marked module cut inside its sample", b});
        // The 8-channel pattern is twice as long as a 4-channel one: half of it is not enough.
        b.resize(1084 + 64 * m.channels * 4 - 1);
        cases.push_back({"marked module cut inside its patterns", b});
    }
    for (const Case& c : cases) {
        EXPECT_NE(machine::check_mod_header(c.bytes), "") << c.what;
        std::string why;
        EXPECT_EQ(ModulePlayer::open(c.bytes, Rate, why), nullptr) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// --- where rows start ---

TEST(ModuleRowLog, RowsAtSpeedSixTempo125AtSeveralRates) {
    for (int rate : {44100, 48000, 22050, 32000}) {
        TestModule m;
        auto player = open(m, rate);
        ASSERT_NE(player, nullptr);
        render(*player, 10 * 6 * tick(125, rate) + 1);
        const auto& log = player->row_log();
        ASSERT_EQ(log.size(), 11u) << rate;
        for (int r = 0; r <= 10; ++r) {
            EXPECT_EQ(log[r].frame, r * 6 * tick(125, rate)) << rate << " Hz, row " << r;
            EXPECT_EQ(log[r].order, 0);
            EXPECT_EQ(log[r].row, r);
        }
    }
}

TEST(ModuleRowLog, FollowsSpeedTempoAndPatternDelay) {
    // In a MOD a new tempo takes hold from the second tick of its row, as on the Amiga, where
    // the timer already counts the first tick when the replayer sets it.
    TestModule m;
    m.at(0, 2, 0) = {0, 0, 0xF, 3};
    m.at(0, 4, 1) = {0, 0, 0xF, 130};
    m.at(0, 6, 2) = {0, 0, 0xE, 0xE2};
    m.at(0, 8, 3) = {0, 0, 0xF, 255};
    m.at(0, 9, 3) = {0, 0, 0xF, 32};
    const std::uint64_t t125 = tick(125), t130 = tick(130), t255 = tick(255), t32 = tick(32);
    std::vector<std::uint64_t> expected{0};
    for (std::uint64_t length : {6 * t125, 6 * t125, 3 * t125, 3 * t125, t125 + 2 * t130, 3 * t130, 9 * t130,
                                 3 * t130, t130 + 2 * t255, t255 + 2 * t32})
        expected.push_back(expected.back() + length);
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    render(*player, expected.back() + 1);
    EXPECT_EQ(starts(player->row_log(), expected.size()), expected);
}

TEST(ModuleRowLog, EachNoteSoundsFromTheStartOfItsRow) {
    // A short blip on every row, under changing speed and tempo: whatever libopenmpt does,
    // the first frame of each blip must be the frame logged for its row.
    TestModule m;
    m.sample = blip();
    const std::vector<Note> effects{{0, 0, 0xF, 2},    {0, 0, 0xF, 200}, {},  {0, 0, 0xF, 3}, {0, 0, 0xE, 0xE1},
                                    {0, 0, 0xF, 97},   {},               {},  {0, 0, 0xF, 1}, {0, 0, 0xF, 33},
                                    {0, 0, 0xF, 4},    {0, 0, 0xF, 177}, {}};
    for (std::size_t r = 0; r < effects.size(); ++r) {
        m.at(0, static_cast<int>(r), 0) = {1, TopPeriod};
        m.at(0, static_cast<int>(r), 1) = effects[r];
    }
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    auto out = render(*player, 8 * Rate);
    const auto& log = player->row_log();
    ASSERT_GT(log.size(), effects.size());
    for (std::size_t r = 0; r < effects.size(); ++r) {
        const std::uint64_t start = log[r].frame;
        std::uint64_t first = start > 50 ? start - 50 : 0;
        if (r > 0) {
            ASSERT_FALSE(sounds(out, first)) << "row " << r << ": the blip before still sounds";
        }
        while (!sounds(out, first)) ++first;
        // The silent first word of the sample lasts under three output frames at this pitch.
        EXPECT_GE(first, start) << "row " << r;
        EXPECT_LE(first, start + 3) << "row " << r;
    }
}

TEST(ModuleRowLog, MatchesAFrameByFrameReading) {
    // Reading one frame at a time and asking for the position after each is slow but cannot
    // miss a row change; the player's log must agree with it to the frame, at any rate (the
    // cards' own among them), over every tempo, a run of speeds and pattern delays, a pattern
    // loop and a break (which the player reads past in one call from a row's second tick to
    // its speed's last). The rows-only player, which plays the music at a lower rate and
    // counts the frames it stands for, must agree too, skipped in uneven pieces.
    TestModule m(2);
    m.mark = "M!K!";
    m.orders = {0, 1, 0};
    int tempo = 32;
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < Rows; ++r) {
            if (r % 3 == 0) {
                m.at(p, r, 1) = {0, 0, 0xF, tempo};
                tempo = 32 + (tempo * 37 + 11) % 224;
            }
            if (r % 7 == 0) m.at(p, r, 2) = {0, 0, 0xF, 1 + r % 5};
            if (r % 11 == 5) m.at(p, r, 3) = {0, 0, 0xE, 0xE0 | (r % 3)};
        }
    m.at(1, 20, 0) = {0, 0, 0xE, 0x60};
    m.at(1, 24, 0) = {0, 0, 0xE, 0x62};
    m.at(1, 40, 0) = {0, 0, 0xD, 0x16};
    const auto bytes = m.bytes();
    for (int rate : {8000, 21739, 22222, 44100, 48000}) {
        auto player = open(m, rate);
        ASSERT_NE(player, nullptr);
        render(*player, static_cast<std::uint64_t>(rate) * 20, 4096);
        std::string why;
        auto rows_only = ModulePlayer::open(bytes, rate, why, 1, machine::MusicOutput::RowsOnly);
        ASSERT_NE(rows_only, nullptr) << why;
        for (std::uint64_t step = 1; rows_only->frames_rendered() < player->frames_rendered(); step = step * 7 % 5003 + 1)
            rows_only->skip(std::min(step, player->frames_rendered() - rows_only->frames_rendered()));

        std::ostringstream quiet;
        openmpt::module reference(bytes, quiet);
        reference.set_repeat_count(-1);
        std::vector<std::pair<std::uint64_t, int>> truth;
        int last = -1;
        std::int16_t frame[2];
        for (std::uint64_t f = 0; f < player->frames_rendered(); ++f) {
            reference.read_interleaved_stereo(rate, 1, frame);
            const int now = reference.get_current_order() << 8 | reference.get_current_row();
            if (now != last) truth.emplace_back(f, now);
            last = now;
        }
        std::vector<std::pair<std::uint64_t, int>> logged;
        for (const RowStart& r : player->row_log()) logged.emplace_back(r.frame, r.order << 8 | r.row);
        EXPECT_GT(truth.size(), 100u);
        EXPECT_TRUE(logged == truth) << rate << " Hz: " << logged.size() << " rows logged, " << truth.size() << " read";
        std::vector<std::pair<std::uint64_t, int>> counted;
        for (const RowStart& r : rows_only->row_log()) counted.emplace_back(r.frame, r.order << 8 | r.row);
        EXPECT_TRUE(counted == truth) << rate << " Hz rows only: " << counted.size() << " rows, " << truth.size() << " read";
    }
}

TEST(ModuleRowLog, PatternBreakGoesToTheNamedRowOfTheNextPosition) {
    // An "M.K." module with no effect that NoiseTracker lacks: as ProTracker plays it, not as
    // NoiseTracker would, which breaks to row 0 whatever the command says.
    TestModule m(2);
    m.orders = {0, 1};
    m.at(0, 3, 2) = {0, 0, 0xD, 0x10};  // row 10, in decimal digits
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    const std::uint64_t row = 6 * tick(125);
    render(*player, 6 * row);
    EXPECT_EQ(positions(player->row_log(), 6),
              (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 10}, {1, 11}}));
    EXPECT_EQ(player->row_log()[4].frame, 4 * row);
    EXPECT_EQ(player->position_at(4 * row - 1), 0x0003);
    EXPECT_EQ(player->position_at(4 * row), 0x010A);
}

// --- repeating ---

TEST(ModuleRepeat, SongRepeatsFromRestartWhenWithinTheSong) {
    struct Case {
        int restart;
        int length;
        std::vector<int> orders_heard;
    };
    for (const Case& c : {Case{127, 2, {0, 1, 0, 1, 0, 1, 0}}, Case{1, 2, {0, 1, 1, 1, 1, 1, 1}},
                          Case{2, 2, {0, 1, 0, 1, 0, 1, 0}}, Case{1, 3, {0, 1, 2, 1, 2, 1, 2}},
                          Case{0, 3, {0, 1, 2, 0, 1, 2, 0}}}) {
        // Two-row patterns keep the song short.
        TestModule m(c.length);
        m.restart = c.restart;
        m.orders.clear();
        for (int p = 0; p < c.length; ++p) {
            m.orders.push_back(p);
            m.at(p, 1, 0) = {0, 0, 0xD, 0};
        }
        m.sample = square(60000);
        m.at(0, 0, 1) = {1, MaxPeriod};
        auto player = open(m);
        ASSERT_NE(player, nullptr);
        const std::uint64_t row = 6 * tick(125);
        render(*player, 2 * row * c.orders_heard.size(), 4096);
        std::vector<int> heard;
        for (std::size_t i = 0; i < c.orders_heard.size(); ++i) {
            std::uint16_t at = player->position_at(2 * row * i);
            EXPECT_EQ(at & 0xFF, 0) << "restart " << c.restart;
            EXPECT_EQ(player->position_at(2 * row * i + row) & 0xFF, 1) << "restart " << c.restart;
            heard.push_back(at >> 8);
        }
        EXPECT_EQ(heard, c.orders_heard) << "restart " << c.restart << ", song length " << c.length;
        EXPECT_EQ(player->frames_rendered(), 2 * row * c.orders_heard.size());
    }
}

TEST(ModuleRepeat, KeepsPlayingLongAfterTheSongEnds) {
    TestModule m;
    m.sample = square(2000);
    m.at(0, 0, 0) = {1, MidPeriod};
    m.at(0, 1, 1) = {0, 0, 0xD, 0};
    m.at(0, 0, 1) = {0, 0, 0xF, 255};
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    // The first tick of all is at the default tempo; every later one at 255.
    const std::uint64_t song = 12 * tick(255);
    const std::uint64_t frames = tick(125) - tick(255) + 200 * song + 123;
    auto out = render(*player, frames, 65536);
    EXPECT_EQ(player->frames_rendered(), frames);
    EXPECT_EQ(player->row_log().size(), 401u);
    EXPECT_TRUE(sounds(out, frames - 100));
}

// --- the log as a clock, and determinism ---

TEST(ModulePosition, BeforeAndBeyondWhatIsRendered) {
    TestModule m;
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->position_at(0), 0);
    const std::uint64_t row = 6 * tick(125);
    render(*player, 3 * row + 10);
    EXPECT_EQ(player->position_at(3 * row - 1), 2);
    EXPECT_EQ(player->position_at(3 * row), 3);
    EXPECT_EQ(player->position_at(3 * row + 9), 3);
    EXPECT_EQ(player->position_at(100 * row), 3);
    // Where the answer can next change: the next row's start, or past the last row rendered,
    // the end of what the player has read, which may lie a little beyond what it handed out
    // (it reads libopenmpt in the pieces of its own plan) but never past the next row.
    EXPECT_EQ(player->next_change_after(0), row);
    EXPECT_EQ(player->next_change_after(3 * row - 1), 3 * row);
    EXPECT_EQ(player->next_change_after(2 * row), 3 * row);
    const std::uint64_t read_to = player->next_change_after(3 * row);
    EXPECT_GE(read_to, 3 * row + 10);
    EXPECT_LT(read_to, 4 * row);
}

// Two patterns of notes on every third row, in all four channels, sliding down in volume.
TestModule notes_module() {
    TestModule m(2);
    m.orders = {0, 1, 0};
    m.sample = square(30000, 7);
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < Rows; r += 3) m.at(p, r, r % 4) = {1, TopPeriod + 37 * ((r + p) % 13), 0xA, 0x01};
    return m;
}

TEST(ModuleDeterminism, TwoRunsGiveTheSameFramesWhateverThePieces) {
    TestModule m = notes_module();
    m.at(1, 20, 0) = {0, 0, 0xF, 140};
    auto a = open(m);
    auto b = open(m);
    ASSERT_TRUE(a && b);
    const std::uint64_t frames = 12 * Rate;
    auto out_a = render(*a, frames, 4096);
    auto out_b = render(*b, frames, 17);
    EXPECT_TRUE(out_a == out_b);
    EXPECT_TRUE(std::any_of(out_a.begin(), out_a.end(), [](std::int16_t v) { return v != 0; }));
    ASSERT_EQ(a->row_log().size(), b->row_log().size());
    for (std::size_t i = 0; i < a->row_log().size(); ++i) {
        EXPECT_EQ(a->row_log()[i].frame, b->row_log()[i].frame) << i;
        EXPECT_EQ(a->position_at(a->row_log()[i].frame), b->position_at(b->row_log()[i].frame)) << i;
    }
}

TEST(ModuleRowsOnly, EveryRowBeginsOnTheFrameTheSoundHasItAndNothingIsHeard) {
    // Notes, tempo and speed changes, a pattern delay and a break.
    TestModule m = notes_module();
    m.at(0, 2, 1) = {0, 0, 0xF, 3};
    m.at(0, 4, 1) = {0, 0, 0xF, 130};
    m.at(0, 7, 2) = {0, 0, 0xE, 0xE2};
    m.at(1, 20, 1) = {0, 0, 0xF, 255};
    m.at(1, 40, 2) = {0, 0, 0xD, 0x10};
    const auto bytes = m.bytes();
    for (int channels : {2, 1}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        std::string why;
        auto sound = ModulePlayer::open(bytes, Rate, why, channels, machine::MusicOutput::Sound);
        auto rows_only = ModulePlayer::open(bytes, Rate, why, channels, machine::MusicOutput::RowsOnly);
        ASSERT_TRUE(sound && rows_only) << why;
        const std::uint64_t frames = 20 * Rate;
        std::vector<std::int16_t> heard(frames * static_cast<std::size_t>(channels));
        std::vector<std::int16_t> silent(heard.size(), 1);
        for (std::uint64_t done = 0; done < frames; done += 4096)
            sound->render(heard.data() + done * static_cast<std::uint64_t>(channels), std::min<std::uint64_t>(4096, frames - done));
        for (std::uint64_t done = 0; done < frames; done += 333)
            rows_only->render(silent.data() + done * static_cast<std::uint64_t>(channels), std::min<std::uint64_t>(333, frames - done));
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](std::int16_t v) { return v != 0; }));
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t v) { return v == 0; }));
        const auto& a = sound->row_log();
        const auto& b = rows_only->row_log();
        ASSERT_GT(a.size(), 100u);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].frame, b[i].frame) << "row " << i;
            EXPECT_EQ(a[i].order << 8 | a[i].row, b[i].order << 8 | b[i].row) << "row " << i;
        }
        // Polled forwards, as a script does, then backwards and at random: the row whose
        // start is the latest at or before the frame, every time.
        auto expected = [&](std::uint64_t frame) {
            auto after = std::upper_bound(a.begin(), a.end(), frame, [](std::uint64_t f, const RowStart& r) { return f < r.frame; });
            return after == a.begin() ? 0 : (after - 1)->order << 8 | (after - 1)->row;
        };
        std::vector<std::uint64_t> polls;
        for (std::uint64_t f = 0; f < frames; f += 97) polls.push_back(f);
        for (std::uint64_t f = frames; f >= 1013; f -= 1013) polls.push_back(f);
        for (std::uint64_t k = 0; k < 500; ++k) polls.push_back(k * 7919 * 31 % frames);
        for (const RowStart& r : a) polls.insert(polls.end(), {r.frame > 0 ? r.frame - 1 : 0, r.frame, r.frame + 1});
        int wrong = 0;
        for (std::uint64_t f : polls)
            if (rows_only->position_at(f) != expected(f) && ++wrong < 5) ADD_FAILURE() << "at frame " << f;
    }
}

// --- speed ---

TEST(ModuleSpeed, RendersFarFasterThanRealTime) {
    // The headless program must run some 50 times faster than real time with everything else
    // it does; the music's share must leave room for that.
    constexpr double RequiredFactor = 100.0;
    TestModule m(1);
    m.sample = square(40000, 9);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < 4; ++c) m.at(0, r, c) = {r % 2 ? 0 : 1, MidPeriod - 40 * c + r, 0x4, 0x37};
    auto player = open(m);
    ASSERT_NE(player, nullptr);
    const std::uint64_t frames = 120 * Rate;
    const auto t0 = std::chrono::steady_clock::now();
    render(*player, frames, 512);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_second = static_cast<double>(frames) / seconds;
    RecordProperty("frames_per_second", std::to_string(static_cast<long>(per_second)));
    std::printf("rendered %.0f frames/s, %.0f times real time\n", per_second, per_second / Rate);
    EXPECT_GT(per_second, RequiredFactor * Rate);
}

}  // namespace
