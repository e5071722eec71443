// --sound-card: the same chapter on each card, the output it writes, and a machine without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run.h"
#include "tests/support/trace_reader.h"
#include "tools/music/levels.h"

namespace {

using test_support::TraceLine;

struct Wav {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;
};

// A WAV as the programs write it: the 44-byte header of 16-bit PCM, then the samples.
Wav read_wav(const e2e::fs::path& path) {
    const std::string bytes = e2e::slurp(path);
    Wav w;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0) return w;
    std::memcpy(&w.channels, bytes.data() + 22, 2);
    std::memcpy(&w.rate, bytes.data() + 24, 4);
    std::memcpy(&w.bits, bytes.data() + 34, 2);
    w.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(w.samples.data(), bytes.data() + 44, 2 * w.samples.size());
    return w;
}

e2e::Result play(const std::string& program, const std::string& args, const e2e::fs::path& dir) {
    return e2e::run("cd '" + std::string(DEMO_DATA_DIR) + "' && '" + e2e::bin(program) + "' --headless " + args, dir);
}

struct CardCase {
    const char* card;
    double lowest_limit_hz;  // the upper limit of the music's spectrum, 60 dB under its peak
    double highest_limit_hz;
};

TEST(SoundCardRun, EachCardPlaysTheSameScenesOnItsOwnClockAndWritesWhatIsHeard) {
    e2e::TempDir dir("sound_cards");
    const auto gus_trace = dir.path / "gus.jsonl";
    ASSERT_EQ(play("chapter1", "--trace '" + gus_trace.string() + "'", dir.path).code, 0);
    const auto gus = test_support::read_trace(gus_trace);
    ASSERT_FALSE(gus.empty());

    const CardCase cases[] = {{"sb", 9500, 11111}, {"sbpro", 9500, 10870}, {"gus", 15000, 22050}};
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.card);
        const auto trace = dir.path / (std::string(c.card) + ".jsonl");
        const auto wav_path = dir.path / (std::string(c.card) + ".wav");
        const auto r = play("chapter1", std::string("--sound-card ") + c.card + " --trace '" + trace.string() +
                                            "' --audio-out '" + wav_path.string() + "'",
                            dir.path);
        ASSERT_EQ(r.code, 0) << r.err;

        // The WAV holds what the output plays, whatever the card: 44.1 kHz 16-bit stereo.
        const Wav wav = read_wav(wav_path);
        EXPECT_EQ(wav.rate, 44100u);
        EXPECT_EQ(wav.channels, 2u);
        EXPECT_EQ(wav.bits, 16u);
        ASSERT_GT(wav.samples.size(), 2u * 44100 * 60);
        for (std::size_t side = 0; side < 2; ++side) {
            const double limit = tools::upper_limit_hz(tools::power_spectrum(wav.samples, 2, side), 44100);
            EXPECT_GE(limit, c.lowest_limit_hz) << "side " << side;
            EXPECT_LE(limit, c.highest_limit_hz) << "side " << side;
        }

        // The script takes the same steps at the same rows. The card's clock counts each tick
        // in whole frames at its own rate (444 at 22222 Hz, 19.98 ms against the GUS's 20 ms),
        // so the times drift apart by up to a card frame a tick, 0.25 %; an effect that runs
        // until a row may then make a pass more or less than on the GUS.
        const auto lines = test_support::read_trace(trace);
        ASSERT_EQ(lines.size(), gus.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TraceLine& x = lines[i];
            const TraceLine& g = gus[i];
            ASSERT_TRUE(x.step() == g.step() && x.pos == g.pos && x.mode == g.mode)
                << "line " << i << ": " << x.step() << " at position " << x.pos << " against " << g.step()
                << " at " << g.pos;
            const double drift = std::abs(static_cast<double>(x.t_us) - static_cast<double>(g.t_us));
            EXPECT_LE(drift, 0.0025 * static_cast<double>(g.t_us) + 2000.0) << "line " << i << ": " << x.step();
        }
    }
}

TEST(SoundCardRun, WithoutACardTheProgramShowsTheDriverMessageAndFails) {
    e2e::TempDir dir("no_card");
    const auto trace = dir.path / "none.jsonl";
    const auto r = play("chapter2", "--sound-card none --trace '" + trace.string() + "'", dir.path);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Cannot initialize sound driver...\n");
    const auto lines = test_support::read_trace(trace);
    ASSERT_FALSE(lines.empty());
    // Nothing but the mode set before the music: the message in text mode, then the end.
    for (const TraceLine& l : lines) EXPECT_NE(l.op, "music_play");
    EXPECT_EQ(lines.back().op, "exit");
    EXPECT_EQ(lines.back().code, 1);
    EXPECT_EQ(lines.back().mode, 3);
    // Printed on the cleared text screen: the cursor ends at the start of the next line.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].op, "set_mode");
    EXPECT_NE(lines.back().text, lines[lines.size() - 2].text);
    EXPECT_EQ(lines.back().cursor, "1,0");
}

TEST(SoundCardRun, AnUnknownCardIsAUsageError) {
    e2e::TempDir dir("bad_card");
    const auto r = play("demo-player", "--sound-card adlib", dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("adlib"), std::string::npos) << r.err;
}

TEST(SoundCardRun, ThePlayerPlaysEveryChapterOnTheCardAsked) {
    e2e::TempDir dir("player_card");
    const auto wav_path = dir.path / "player.wav";
    const auto trace = dir.path / "player.jsonl";
    const auto r = play("demo-player", "--sound-card sbpro --audio-out '" + wav_path.string() + "' --trace '" +
                                           trace.string() + "'",
                        dir.path);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::size_t> starts;  // the sample of each chapter's music_play
    for (const TraceLine& l : test_support::read_trace(trace))
        if (l.op == "music_play") starts.push_back(static_cast<std::size_t>(l.t_us * 44100 / 1'000'000));
    const Wav wav = read_wav(wav_path);
    ASSERT_EQ(starts.size(), 3u);
    starts.push_back(wav.samples.size() / 2);
    for (std::size_t c = 0; c < 3; ++c) {
        const std::vector<std::int16_t> chapter(wav.samples.begin() + static_cast<std::ptrdiff_t>(2 * starts[c]),
                                                wav.samples.begin() + static_cast<std::ptrdiff_t>(2 * starts[c + 1]));
        const double limit = tools::upper_limit_hz(tools::power_spectrum(chapter, 2, 0), 44100);
        EXPECT_GE(limit, 9500) << "chapter " << c + 1;
        EXPECT_LE(limit, 10870) << "chapter " << c + 1;
    }
}

TEST(SoundCardRun, TheToolWritesEachCardsOwnStreamBeforeTheOutput) {
    e2e::TempDir dir("card_stream");
    struct Case {
        const char* card;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint16_t bits;
    };
    for (const Case& c : {Case{"sb", 22222, 1, 8}, Case{"sbpro", 21739, 2, 8}, Case{"gus", 44100, 2, 16}}) {
        SCOPED_TRACE(c.card);
        const auto wav_path = dir.path / (std::string(c.card) + ".wav");
        const auto r = e2e::run("'" + e2e::bin("demotool") + "' mod wav '" + std::string(DEMO_DATA_DIR) +
                                    "/urlamma.mod' '" + wav_path.string() + "' --seconds 5 --sound-card " + c.card,
                                dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string bytes = e2e::slurp(wav_path);
        ASSERT_GE(bytes.size(), 44u);
        std::uint16_t channels = 0, bits = 0;
        std::uint32_t rate = 0, data = 0;
        std::memcpy(&channels, bytes.data() + 22, 2);
        std::memcpy(&rate, bytes.data() + 24, 4);
        std::memcpy(&bits, bytes.data() + 34, 2);
        std::memcpy(&data, bytes.data() + 40, 4);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(data, 5u * c.rate * c.channels * c.bits / 8);
        EXPECT_EQ(bytes.size(), 44u + data);
        // Music, not the silence of an 8-bit DAC's middle level or of zeros.
        const char silence = c.bits == 8 ? static_cast<char>(128) : 0;
        EXPECT_NE(bytes.find_first_not_of(silence, 44), std::string::npos);
    }
    const auto none = e2e::run("'" + e2e::bin("demotool") + "' mod wav '" + std::string(DEMO_DATA_DIR) +
                                   "/urlamma.mod' '" + (dir.path / "none.wav").string() + "' --sound-card none",
                               dir.path);
    EXPECT_EQ(none.code, 1);
}

}  // namespace
