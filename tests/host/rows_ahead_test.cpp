// The music's rows rendered ahead on a thread: every answer the player's own would be.
#include "host/offline/rows_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_module.h"

namespace {

constexpr int Rate = machine::SoundOutput.rate;

std::unique_ptr<machine::CardPlayer> open_player(machine::SoundCard card) {
    test_support::TestModule m;
    m.sample = test_support::blip();
    for (int row = 0; row < test_support::Rows; ++row) m.at(0, row, 0) = {1, 113 + 3 * row};
    std::string why;
    auto player = machine::CardPlayer::open(m.bytes(), card, Rate, why, machine::MusicOutput::RowsOnly);
    EXPECT_TRUE(player) << why;
    return player;
}

// Polled as a run polls, in the order time goes in uneven steps and at every row's edges,
// against a player that has rendered all of it: the position is its own, and the music is
// steady from each frame up to the change named, which is the next row's start unless that
// was not rendered yet when asked (then the end of what was, no later than the row).
TEST(RowsAhead, AnswersAsThePlayerItRendersAheadWould) {
    constexpr std::uint64_t Seconds = 12;
    for (const machine::SoundCard card : {machine::SoundCard::Gus, machine::SoundCard::SoundBlaster,
                                          machine::SoundCard::SoundBlasterPro}) {
        SCOPED_TRACE(machine::card_format(card).option);
        auto ahead_player = open_player(card);
        auto whole = open_player(card);
        ASSERT_TRUE(ahead_player && whole);
        std::vector<std::int16_t> scratch((Seconds + 2) * Rate * 2);
        whole->render(scratch.data(), (Seconds + 2) * Rate);

        std::vector<std::uint64_t> frames;
        for (std::uint64_t f = 0, step = 1; f < Seconds * Rate; f += step, step = step * 7 % 9001 + 1) frames.push_back(f);
        for (std::uint64_t f = 0; f < Seconds * Rate;) {
            f = whole->next_change_after(f);
            frames.insert(frames.end(), {f - 1, f});
        }
        std::sort(frames.begin(), frames.end());

        host::RowsAhead ahead(*ahead_player);
        for (const std::uint64_t f : frames) {
            if (ahead.frames_rendered() <= f) ahead.render_until(f + 1);
            ASSERT_GT(ahead.frames_rendered(), f);
            ASSERT_EQ(ahead.position_at(f), whole->position_at(f)) << "frame " << f;
            const std::uint64_t next = ahead.next_change_after(f);
            ASSERT_GT(next, f);
            ASSERT_LE(next, whole->next_change_after(f)) << "frame " << f;
        }
    }
}

}  // namespace
