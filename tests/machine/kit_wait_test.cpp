// Waiting on the music: the same end as a loop of polls, without making the polls.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/clock.h"
#include "machine/display_change.h"
#include "machine/host.h"
#include "machine/kit.h"
#include "machine/video_mode.h"
#include "machine/vram.h"

namespace {

using machine::costs;
using machine::now_ps;

// Music whose position steps at given moments, and which says honestly when it steps next.
class SteppedMusic final : public machine::Host {
public:
    std::vector<std::pair<std::uint64_t, std::uint16_t>> steps;  // from this moment, this position
    bool tells_ahead = true;
    bool output_at_syncs = false;
    unsigned polls = 0;
    std::vector<std::uint64_t> syncs;  // when each sync came

    std::vector<std::uint8_t> shown;   // the watched display byte at each sync
    bool clears_dirty = false;         // shows and publishes at each sync, as a window does

    void sync(std::uint64_t now) override {
        syncs.push_back(now);
        shown.push_back(machine::window_view()[WatchedByte]);
        if (clears_dirty) machine::take_display_change();
    }
    static constexpr std::uint16_t WatchedByte = 1000;
    bool output_follows_syncs() const override { return output_at_syncs; }
    bool shows_display() const override { return clears_dirty; }
    bool open_audio() override { return true; }
    int sample_rate() const override { return 44100; }
    void attach_music(machine::CardPlayer*) override {}
    std::uint16_t music_position() override {
        ++polls;
        std::uint16_t position = 0;
        for (auto [from, p] : steps)
            if (now_ps() >= from) position = p;
        return position;
    }
    std::uint64_t music_steady_until(std::uint64_t now) override {
        if (!tells_ahead) return now;
        for (auto [from, p] : steps)
            if (from > now) return from;
        return now + machine::PicosPerSecond * 3600;
    }
    void close_audio() override {}
    void wait_key() override {}
    void finish(int) override {}
};

struct Outcome {
    std::uint16_t position;
    std::uint64_t ended_ps;
    unsigned polls;
    std::vector<std::uint64_t> syncs;
};

Outcome wait_for(SteppedMusic& music, std::uint16_t at_least) {
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    machine::reset_clock();
    machine::set_host(&music);
    music.polls = 0;
    music.syncs.clear();
    const std::uint16_t position = machine::kit_wait_until([at_least](std::uint16_t p) { return p >= at_least; });
    Outcome out{position, now_ps(), music.polls, music.syncs};
    machine::set_host(nullptr);
    return out;
}

TEST(KitWaitUntil, EndsWhereTheLoopOfPollsEnds) {
    const std::uint64_t poll = costs().music_poll;
    // Steps on a poll, a picosecond either side of one, within the first poll, and a row
    // skipped between two polls; the last one waits past several steps.
    struct Case {
        std::uint64_t step_ps;
        std::uint16_t at_least;
    };
    for (Case c : {Case{7000 * poll, 1}, Case{7000 * poll + 1, 1}, Case{7000 * poll - 1, 1}, Case{poll / 2, 1},
                   Case{3 * poll, 1}, Case{123456789, 2}, Case{40'000'000'000, 3}}) {
        SteppedMusic music;
        music.steps = {{0, 0}, {c.step_ps, 1}, {c.step_ps + 2 * poll + 1, 2}, {c.step_ps + 2 * poll + 2, 3},
                       {c.step_ps + 9000 * poll, 4}};
        music.tells_ahead = false;
        const Outcome loop = wait_for(music, c.at_least);
        music.tells_ahead = true;
        const Outcome skipped = wait_for(music, c.at_least);
        EXPECT_EQ(skipped.position, loop.position) << "step at " << c.step_ps;
        EXPECT_EQ(skipped.ended_ps, loop.ended_ps) << "step at " << c.step_ps;
        EXPECT_LE(skipped.polls, 2u * c.at_least + 2) << "step at " << c.step_ps << ": the polls were made";
    }
}

TEST(KitWaitUntil, ReachesEverySyncPointOnThePollThatWouldWhenTheOutputFollowsThem) {
    // A frame is captured at the first sync at or after its time: the sync points of the
    // loop of polls are the ones that must come.
    const std::uint64_t poll = costs().music_poll;
    for (std::uint64_t step : {std::uint64_t{7000} * poll + 1, std::uint64_t{123456789}, std::uint64_t{40'000'000'000}}) {
        SteppedMusic music;
        music.output_at_syncs = true;
        music.steps = {{0, 0}, {step, 1}};
        music.tells_ahead = false;
        const Outcome loop = wait_for(music, 1);
        music.tells_ahead = true;
        const Outcome skipped = wait_for(music, 1);
        EXPECT_EQ(skipped.syncs, loop.syncs) << "step at " << step;
        EXPECT_EQ(skipped.ended_ps, loop.ended_ps) << "step at " << step;
    }
}

TEST(KitWaitUntil, AWindowShowsWhatWasDrawnBeforeItAtTheNextSyncPoint) {
    // Drawn just before a wait of 40 ms, with no sync point between: a window shows it a sync
    // point later, and then sleeps through the rest of the wait.
    SteppedMusic music;
    music.clears_dirty = true;
    music.steps = {{0, 0}, {40'000'000'000, 1}};
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    machine::reset_clock();
    machine::set_host(&music);
    machine::detail::window.fill(0);
    machine::take_display_change();
    machine::poke(SteppedMusic::WatchedByte, 9);
    machine::kit_wait_until([](std::uint16_t p) { return p >= 1; });
    machine::set_host(nullptr);
    ASSERT_FALSE(music.syncs.empty());
    EXPECT_LE(music.syncs.front(), machine::SyncInterval + costs().music_poll);
    EXPECT_EQ(music.shown.front(), 9);
    EXPECT_LE(music.syncs.size(), 3u);
}

TEST(KitWaitUntil, APositionThatNeverChangesStillLetsTimePass) {
    SteppedMusic music;
    music.steps = {{0, 5}, {30 * machine::PicosPerSecond, 6}};
    const Outcome out = wait_for(music, 6);
    EXPECT_EQ(out.position, 6);
    EXPECT_GE(out.polls, 30u) << "no single skip of more than a second";
}

// The loop of polls with work after each, written out, against kit_poll_loop.
struct LoopOutcome {
    std::uint16_t position;
    std::uint64_t ended_ps;
    unsigned polls;
    std::vector<std::uint64_t> syncs;
    std::vector<std::uint8_t> shown;
    bool dirty;
};

template <typename Work>
LoopOutcome poll_loop(SteppedMusic& music, std::uint16_t at_least, bool written_out, Work work) {
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    machine::reset_clock();
    machine::set_host(&music);
    machine::detail::window.fill(0);
    machine::take_display_change();
    music.polls = 0;
    music.syncs.clear();
    music.shown.clear();
    const auto done = [at_least](std::uint16_t p) { return p >= at_least; };
    std::uint16_t position = 0;
    if (written_out) {
        for (;;) {
            position = machine::kit_position();
            if (done(position)) break;
            work(position);
        }
    } else {
        position = machine::kit_poll_loop(done, work);
    }
    LoopOutcome out{position, now_ps(), music.polls, music.syncs, music.shown, machine::display_change_marked()};
    machine::set_host(nullptr);
    return out;
}

// Each picture as a window would show it: the moment of the first sync that found it, and
// the watched byte then.
std::vector<std::pair<std::uint64_t, std::uint8_t>> pictures(const LoopOutcome& run) {
    std::vector<std::pair<std::uint64_t, std::uint8_t>> out;
    for (std::size_t i = 0; i < run.syncs.size(); ++i)
        if (out.empty() || out.back().second != run.shown[i]) out.emplace_back(run.syncs[i], run.shown[i]);
    return out;
}

TEST(KitPollLoop, EndsAsTheLoopWrittenOutAndShowsEachPictureWhenItWould) {
    // A mark that follows the position, as the beat marks do; one that also keeps a count of
    // its passes in the display, so that every pass changes it; and one whose cost falls on
    // no whole number of polls.
    const auto mark = [](std::uint16_t p) {
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(p), 7, static_cast<std::uint8_t>(p & 4)};
        machine::write_block(SteppedMusic::WatchedByte, bytes, 3);
    };
    const auto counting = [mark](std::uint16_t p) {
        mark(p);
        machine::poke(2000, static_cast<std::uint8_t>(machine::peek(2000) + 1));
    };
    const auto odd_cost = [mark](std::uint16_t p) {
        mark(p);
        machine::busy_wait(static_cast<std::uint16_t>(3 + p));
    };
    const std::uint64_t poll = costs().music_poll;
    // Frames captured at every sync point; a window, which shows what changed at the next one
    // and sees nothing new at the others; a run that shows nothing.
    enum class Output { AtSyncs, Window, None };
    for (Output output : {Output::AtSyncs, Output::Window, Output::None}) {
        for (std::uint64_t step : {std::uint64_t{7000} * poll + 1, std::uint64_t{123456789}, std::uint64_t{2'000'000'001}}) {
            SteppedMusic music;
            music.output_at_syncs = output == Output::AtSyncs;
            music.clears_dirty = output == Output::Window;
            music.steps = {{0, 0}, {step, 1}, {step + 3 * poll + 1, 2}, {2 * step, 3}};
            const auto check = [&](auto work, const char* which) {
                SCOPED_TRACE(testing::Message() << which << ", output " << static_cast<int>(output) << ", step at " << step);
                const LoopOutcome loop = poll_loop(music, 3, true, work);
                const LoopOutcome skipped = poll_loop(music, 3, false, work);
                EXPECT_EQ(skipped.position, loop.position);
                EXPECT_EQ(skipped.ended_ps, loop.ended_ps);
                EXPECT_EQ(skipped.dirty, loop.dirty);
                if (output == Output::AtSyncs) {
                    EXPECT_EQ(skipped.syncs, loop.syncs);
                    EXPECT_EQ(skipped.shown, loop.shown);
                } else if (output == Output::Window) {
                    // Every picture at the moment the loop would show it, none in between.
                    EXPECT_EQ(pictures(skipped), pictures(loop));
                }
                return std::pair{loop, skipped};
            };
            const auto [loop, skipped] = check(mark, "mark");
            if (loop.polls > 1000) {
                EXPECT_LT(skipped.polls * 10, loop.polls) << "step at " << step << ": the passes were made";
                // Where nothing new is to be shown, nothing wakes for the sync points between.
                if (output != Output::AtSyncs) {
                    EXPECT_LT(skipped.syncs.size() * 10, loop.syncs.size()) << "step at " << step;
                }
            }
            const auto [counted_loop, counted_skipped] = check(counting, "counting");
            EXPECT_EQ(counted_skipped.polls, counted_loop.polls) << "a pass that changes the display is always made";
            check(odd_cost, "odd cost");
        }
    }
}

}  // namespace
