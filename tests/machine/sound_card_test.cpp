// The sound cards: each card's rate, channels, depth and band, and rows that follow the sound heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/sound_card.h"
#include "tests/support/test_module.h"
#include "tools/music/levels.h"

namespace {

using machine::CardPlayer;
using machine::SoundCard;
using test_support::Note;
using test_support::TestModule;

constexpr int Output = 44100;
constexpr int TopPeriod = 113;
constexpr int MidPeriod = 428;

std::unique_ptr<CardPlayer> open(const TestModule& m, SoundCard card) {
    std::string why;
    const auto bytes = m.bytes();
    auto player = CardPlayer::open(bytes, card, Output, why);
    EXPECT_NE(player, nullptr) << why;
    return player;
}

// Output frames, asked for in pieces of changing size as a device's callbacks might.
std::vector<std::int16_t> render(CardPlayer& p, std::size_t frames) {
    std::vector<std::int16_t> out(2 * frames);
    for (std::size_t done = 0, k = 0; done < frames; ++k) {
        const std::size_t n = std::min(frames - done, 700 + (k * 37) % 101);
        p.render(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

// A bright tone on the left and a middle one on the right, a fresh note on every row: a
// square wave flipping at every sample byte reaches far up at the highest pitch.
TestModule bright_module() {
    TestModule m;
    m.sample = test_support::square(20000, 1);
    for (int r = 0; r < test_support::Rows; r += 4) {
        m.at(0, r, 0) = {1, TopPeriod};
        m.at(0, r, 1) = {1, MidPeriod};
    }
    return m;
}

struct CardCase {
    SoundCard card;
    int rate;
    int channels;
    int bits;
    double lowest_limit_hz;   // the spectrum's upper limit, 60 dB under its peak
    double highest_limit_hz;
};

TEST(SoundCard, EachCardPlaysAtItsRateChannelsAndDepthAndBand) {
    const CardCase cases[] = {
        {SoundCard::SoundBlaster, 22222, 1, 8, 9500, 22222 / 2},
        {SoundCard::SoundBlasterPro, 21739, 2, 8, 9500, 21739 / 2},
        {SoundCard::Gus, 44100, 2, 16, 15000, 22050},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(machine::card_format(c.card).option);
        auto player = open(bright_module(), c.card);
        ASSERT_NE(player, nullptr);
        player->keep_card_samples(true);
        constexpr std::size_t Frames = 2 * Output;
        const auto out = render(*player, Frames);
        EXPECT_EQ(player->frames_rendered(), Frames);

        // Rendered at the card's rate: the card has made as many frames as the output took,
        // and the few its resampler reads ahead.
        const auto& card = player->card_samples();
        const double card_frames = static_cast<double>(card.size()) / c.channels;
        EXPECT_NEAR(card_frames, static_cast<double>(Frames) * c.rate / Output, 400.0);
        // At the card's depth: an 8-bit DAC has only the 256 steps of the high byte.
        const bool on_steps = std::all_of(card.begin(), card.end(), [](std::int16_t s) { return s % 256 == 0; });
        EXPECT_EQ(on_steps, c.bits == 8);
        // In the card's channels: mono on both sides of the output, or the module's stereo.
        bool same_sides = true;
        for (std::size_t i = 0; i < Frames; ++i) same_sides = same_sides && out[2 * i] == out[2 * i + 1];
        EXPECT_EQ(same_sides, c.channels == 1);
        // In the card's band: nothing above its Nyquist frequency survives the output stage.
        for (std::size_t side = 0; side < 2; ++side) {
            const double limit = tools::upper_limit_hz(tools::power_spectrum(out, 2, side), Output);
            EXPECT_GE(limit, c.lowest_limit_hz) << "side " << side;
            EXPECT_LE(limit, c.highest_limit_hz) << "side " << side;
        }
    }
}

TEST(SoundCard, EachRowStartsWhereItsNoteIsHeardOnEveryCard) {
    // A blip on every row under changing speed and tempo. Whatever rate the card renders at,
    // the output frame logged for a row is the one where its blip is heard.
    TestModule m;
    m.sample = test_support::blip();
    const std::vector<Note> effects{{0, 0, 0xF, 2}, {0, 0, 0xF, 200}, {}, {0, 0, 0xF, 3}, {0, 0, 0xF, 97},
                                    {},             {0, 0, 0xF, 1},   {0, 0, 0xF, 33},  {0, 0, 0xF, 4}, {}};
    for (std::size_t r = 0; r < effects.size(); ++r) {
        m.at(0, static_cast<int>(r), 0) = {1, TopPeriod};
        m.at(0, static_cast<int>(r), 1) = effects[r];
    }
    for (SoundCard card : {SoundCard::SoundBlaster, SoundCard::SoundBlasterPro, SoundCard::Gus}) {
        SCOPED_TRACE(machine::card_format(card).option);
        auto player = open(m, card);
        ASSERT_NE(player, nullptr);
        const auto out = render(*player, 4 * Output);
        const auto& log = player->row_log();
        ASSERT_GT(log.size(), effects.size());
        int peak = 0;
        for (std::int16_t s : out) peak = std::max(peak, std::abs(static_cast<int>(s)));
        auto loud = [&](std::uint64_t f) { return std::abs(static_cast<int>(out[2 * f])) > peak / 4; };
        for (std::size_t r = 0; r < effects.size(); ++r) {
            const std::uint64_t start = log[r].frame;
            EXPECT_EQ(log[r].row, r);
            EXPECT_EQ(player->position_at(start), r);
            if (start > 0) {
                EXPECT_EQ(player->position_at(start - 1), r - 1);
            }
            std::uint64_t first = start > 20 ? start - 20 : 0;
            while (first < start + 50 && !loud(first)) ++first;
            // The sample's silent first word lasts under three output frames; the filter's
            // rise takes a frame or two on either side.
            EXPECT_GE(first + 2, start) << "row " << r;
            EXPECT_LE(first, start + 6) << "row " << r;
        }
    }
}

TEST(SoundCard, MusicNobodyHearsKeepsItsRowsWhereTheSoundHasThem) {
    // A headless run without a WAV renders the rows only: after every piece, the same rows
    // known, the same next change, the same position as the sound the card makes, and silence.
    const TestModule m = bright_module();
    const auto bytes = m.bytes();
    for (SoundCard card : {SoundCard::SoundBlaster, SoundCard::SoundBlasterPro}) {
        SCOPED_TRACE(machine::card_format(card).option);
        std::string why;
        auto sound = CardPlayer::open(bytes, card, Output, why, machine::MusicOutput::Sound);
        auto rows_only = CardPlayer::open(bytes, card, Output, why, machine::MusicOutput::RowsOnly);
        ASSERT_TRUE(sound && rows_only) << why;
        std::vector<std::int16_t> heard(2 * 4096), silent(2 * 4096, 1);
        bool anything_heard = false;
        for (std::size_t k = 0; k < 60; ++k) {
            const std::size_t n = 500 + (k * 613) % 3500;
            sound->render(heard.data(), n);
            rows_only->render(silent.data(), n);
            anything_heard = anything_heard || std::any_of(heard.begin(), heard.begin() + 2 * n, [](std::int16_t v) { return v != 0; });
            ASSERT_TRUE(std::all_of(silent.begin(), silent.begin() + 2 * n, [](std::int16_t v) { return v == 0; }));
            const std::uint64_t at = sound->frames_rendered() - 1;
            ASSERT_EQ(rows_only->frames_rendered(), sound->frames_rendered());
            ASSERT_EQ(rows_only->row_log().size(), sound->row_log().size()) << "piece " << k;
            ASSERT_EQ(rows_only->next_change_after(at), sound->next_change_after(at)) << "piece " << k;
            ASSERT_EQ(rows_only->position_at(at), sound->position_at(at)) << "piece " << k;
        }
        EXPECT_TRUE(anything_heard);
        EXPECT_GT(sound->row_log().size(), 20u);  // three seconds of rows
    }
}

TEST(SoundCard, ANoteUnderTheEightBitStepIsLostOnTheSoundBlasters) {
    TestModule m;
    m.sample = test_support::square(20000, 8);
    for (auto& s : m.sample) s = static_cast<std::int8_t>(s / 10);
    m.volume = 1;
    m.at(0, 0, 0) = {1, MidPeriod};
    for (SoundCard card : {SoundCard::SoundBlaster, SoundCard::SoundBlasterPro, SoundCard::Gus}) {
        SCOPED_TRACE(machine::card_format(card).option);
        auto player = open(m, card);
        ASSERT_NE(player, nullptr);
        const auto out = render(*player, Output / 4);
        const bool silent = std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 0; });
        EXPECT_EQ(silent, machine::card_format(card).bits == 8);
    }
}

TEST(SoundCard, TheDacRoundsToItsNearestLevelAndSilenceStaysSilent) {
    const std::pair<int, int> cases[] = {{0, 0},         {127, 0},         {128, 256},       {-128, 0},
                                         {-129, -256},   {1000, 1024},     {32767, 32512},   {-32768, -32768}};
    for (auto [in, out] : cases) EXPECT_EQ(machine::to_8bit_level(static_cast<std::int16_t>(in)), out) << in;
}

TEST(SoundCard, TheCommandLineWordsNameEachCardOnce) {
    for (const machine::CardFormat& c : machine::sound_cards()) EXPECT_EQ(machine::sound_card_named(c.option), c.card);
    EXPECT_FALSE(machine::sound_card_named("adlib"));
    EXPECT_FALSE(machine::sound_card_named(""));
    std::string why;
    const auto bytes = bright_module().bytes();
    EXPECT_EQ(CardPlayer::open(bytes, SoundCard::None, Output, why), nullptr);
    EXPECT_FALSE(why.empty());
}

}  // namespace
