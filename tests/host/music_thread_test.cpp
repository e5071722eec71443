// The music rendered ahead on a thread: every answer and every frame the player's own would be.
#include "host/offline/music_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_module.h"

namespace {

constexpr int Rate = machine::SoundOutput.rate;

std::unique_ptr<machine::CardPlayer> open_player(machine::SoundCard card,
                                                 machine::MusicOutput output = machine::MusicOutput::RowsOnly) {
    test_support::TestModule m;
    m.sample = test_support::blip();
    for (int row = 0; row < test_support::Rows; ++row) m.at(0, row, 0) = {1, 113 + 3 * row};
    std::string why;
    auto player = machine::CardPlayer::open(m.bytes(), card, Rate, why, output);
    EXPECT_TRUE(player) << why;
    return player;
}

// Polled as a run polls, in the order time goes in uneven steps and at every row's edges,
// against a player that has rendered all of it: the position is its own, and the music is
// steady from each frame up to the change named, which is the next row's start unless that
// was not rendered yet when asked (then the end of what was, no later than the row).
TEST(MusicThread, AnswersAsThePlayerItRendersAheadWould) {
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

        host::MusicThread ahead(*ahead_player, false);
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

// The frames queued for the run are the player's own, in order, whatever pieces the run
// takes and drops them in; the thread's pieces and its lead do not show.
TEST(MusicThread, QueuesTheFramesThePlayerMakesInOrder) {
    constexpr std::size_t Channels = machine::SoundOutput.channels;
    constexpr std::uint64_t Frames = 6 * Rate;
    for (const machine::SoundCard card : {machine::SoundCard::Gus, machine::SoundCard::SoundBlaster}) {
        SCOPED_TRACE(machine::card_format(card).option);
        auto ahead_player = open_player(card, machine::MusicOutput::Sound);
        auto whole = open_player(card, machine::MusicOutput::Sound);
        ASSERT_TRUE(ahead_player && whole);
        // The thread renders in pieces, so what it has ahead may pass its lead by part of one:
        // the player's own frames are rendered as far as they are asked for.
        std::vector<std::int16_t> expected;
        const auto frames_of = [&](std::uint64_t from, std::uint64_t count) {
            const std::size_t had = expected.size();
            if (had < (from + count) * Channels) {
                expected.resize((from + count) * Channels);
                whole->render(expected.data() + had, from + count - had / Channels);
            }
            const auto first = expected.begin() + static_cast<std::ptrdiff_t>(from * Channels);
            return std::vector<std::int16_t>(first, first + static_cast<std::ptrdiff_t>(count * Channels));
        };

        host::MusicThread ahead(*ahead_player, true);
        std::uint64_t at = 0;
        for (std::uint64_t step = 1; at < Frames; step = step * 7 % 20011 + 1) {
            const std::uint64_t to = std::min(Frames, at + step);
            ahead.render_until(to);
            host::MusicAhead& heard = ahead.heard();
            ASSERT_EQ(heard.first_frame(ahead.frames_rendered()), at);
            ASSERT_GE(heard.queued(), to - at);
            // Every third piece is dropped, as a run that skips drops what nobody hears.
            if (step % 3 == 0) {
                heard.drop_before(ahead.frames_rendered(), to);
            } else {
                ASSERT_EQ(std::vector<std::int16_t>(heard.front(), heard.front() + (to - at) * Channels),
                          frames_of(at, to - at))
                    << "frames from " << at;
                heard.take(static_cast<std::size_t>(to - at));
            }
            at = to;
        }
        // What was rendered ahead of the last frame taken is there in full.
        host::MusicAhead& heard = ahead.heard();
        ASSERT_EQ(heard.first_frame(ahead.frames_rendered()), Frames);
        EXPECT_EQ(std::vector<std::int16_t>(heard.front(), heard.front() + heard.queued() * Channels),
                  frames_of(Frames, heard.queued()));
    }
}

}  // namespace
