// The music rendered ahead: where its frames lie in the music as the output takes and drops them.
#include "host/music_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_module.h"

namespace {

constexpr int Rate = machine::SoundOutput.rate;
constexpr std::size_t Channels = machine::SoundOutput.channels;

// A note on every row of channel 0, so that no two stretches of the music are alike.
std::unique_ptr<machine::CardPlayer> open_player() {
    test_support::TestModule m;
    m.sample = test_support::blip();
    for (int row = 0; row < test_support::Rows; ++row) m.at(0, row, 0) = {1, 113 + 3 * row};
    std::string why;
    auto player = machine::CardPlayer::open(m.bytes(), machine::SoundCard::Gus, Rate, why);
    EXPECT_TRUE(player) << why;
    return player;
}

// The frames of the music from `from` on, as the player makes them in one go.
std::vector<std::int16_t> music(std::size_t from, std::size_t frames) {
    auto player = open_player();
    std::vector<std::int16_t> all((from + frames) * Channels);
    player->render(all.data(), from + frames);
    return {all.begin() + static_cast<std::ptrdiff_t>(from * Channels), all.end()};
}

std::vector<std::int16_t> front_of(const host::MusicAhead& ahead, std::size_t frames) {
    return {ahead.front(), ahead.front() + frames * Channels};
}

TEST(MusicAhead, KnowsWhereItsFramesLieAsTheOutputTakesAndDropsThem) {
    auto player = open_player();
    host::MusicAhead ahead;
    ahead.render(*player, 3000);
    ahead.render(*player, 1000);
    EXPECT_EQ(ahead.queued(), 4000u);
    EXPECT_EQ(ahead.first_frame(*player), 0u);
    EXPECT_EQ(front_of(ahead, 4000), music(0, 4000));

    ahead.take(1200);
    EXPECT_EQ(ahead.queued(), 2800u);
    EXPECT_EQ(ahead.first_frame(*player), 1200u);
    EXPECT_EQ(front_of(ahead, 2800), music(1200, 2800));

    // Rendering more after a take keeps what was not taken in front of the new frames.
    ahead.render(*player, 500);
    EXPECT_EQ(ahead.first_frame(*player), 1200u);
    EXPECT_EQ(front_of(ahead, 3300), music(1200, 3300));
    ahead.take(100);

    struct Drop {
        std::uint64_t before;
        std::size_t queued;
        std::uint64_t first;
    };
    const Drop drops[] = {
        {1000, 3200, 1300},  // before the first queued: nothing goes
        {1300, 3200, 1300},
        {2500, 2000, 2500},
        {9000, 0, 4500},     // beyond the last rendered: all goes
    };
    for (const Drop& d : drops) {
        ahead.drop_before(*player, d.before);
        EXPECT_EQ(ahead.queued(), d.queued) << d.before;
        EXPECT_EQ(ahead.first_frame(*player), d.first) << d.before;
        EXPECT_EQ(front_of(ahead, d.queued), music(d.first, d.queued)) << d.before;
    }
    ahead.render(*player, 100);
    EXPECT_EQ(front_of(ahead, 100), music(4500, 100));
}

TEST(MusicAhead, MusicNotKeptIsMadeButNeverQueued) {
    auto player = open_player();
    host::MusicAhead ahead;
    ahead.render(*player, 2000, false);
    EXPECT_EQ(player->frames_rendered(), 2000u);
    EXPECT_EQ(ahead.queued(), 0u);
    EXPECT_EQ(ahead.first_frame(*player), 2000u);
    ahead.clear();
    ahead.render(*player, 300);
    EXPECT_EQ(front_of(ahead, 300), music(2000, 300));
}

// The music from `from` on, going down in a straight line from full to silence at its last frame.
std::vector<std::int16_t> faded_music(std::size_t from) {
    constexpr std::size_t Fade = host::MusicAhead::FadeFrames;
    std::vector<std::int16_t> m = music(from, Fade);
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<std::int16_t>(m[i] * static_cast<int>(Fade - 1 - i / Channels) / static_cast<int>(Fade));
    return m;
}

TEST(MusicAhead, AStopFadesOutTheMusicAfterTheFramesTaken) {
    // Just after the second row's note, whether more was queued than the fade lasts, or less
    // and the rest is rendered for it.
    struct Case {
        std::size_t rendered;
        std::size_t taken;
    };
    for (Case c : {Case{9000, 5300}, Case{5400, 5300}, Case{5300, 5300}}) {
        auto player = open_player();
        host::MusicAhead ahead;
        ahead.render(*player, c.rendered);
        ahead.take(c.taken);
        ahead.fade_out(*player);
        ASSERT_EQ(ahead.queued(), host::MusicAhead::FadeFrames) << c.rendered;
        const std::vector<std::int16_t> faded = front_of(ahead, host::MusicAhead::FadeFrames);
        EXPECT_EQ(faded, faded_music(c.taken)) << c.rendered;
        // The music sounds there, and the fade ends silent.
        EXPECT_NE(faded, std::vector<std::int16_t>(faded.size(), 0));
        EXPECT_EQ(faded[faded.size() - 1], 0);
        EXPECT_EQ(faded[faded.size() - 2], 0);
    }
}

}  // namespace
