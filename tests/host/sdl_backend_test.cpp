// The real-time back end without a window: publishing, pacing, stopping, key waits, a run without sound.
#include "host/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/display_change.h"
#include "machine/dos.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "tests/support/display_access.h"
#include "tests/support/test_module.h"

namespace host {

using namespace machine;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_display();
        reset_clock();
        take_display_change();
    }
    void TearDown() override {
        reset_display();
        reset_clock();
    }
    SdlBackend backend{"test", "no audio in this test"};
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(SdlBackendTest, PublishesASnapshotOnlyWhenTheDisplayChanged) {
    auto shown = std::make_unique<Snapshot>();
    std::uint64_t serial = 0;
    backend.sync(0);
    EXPECT_FALSE(backend.take_published(shown, serial)) << "nothing was drawn";

    test_support::window_for_tests()[100] = 9;
    mark_display_changed();
    backend.sync(0);
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown->screen[100], 9);
    EXPECT_FALSE(display_change_marked());
    EXPECT_FALSE(backend.take_published(shown, serial)) << "the same snapshot twice";

    // A change after the last sync waits for the next one.
    test_support::window_for_tests()[100] = 10;
    mark_display_changed();
    EXPECT_FALSE(backend.take_published(shown, serial));
    backend.sync(0);
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown->screen[100], 10);

    // Drawn again as it was: nothing new to show.
    test_support::window_for_tests()[100] = 10;
    mark_display_changed();
    backend.sync(0);
    EXPECT_FALSE(backend.take_published(shown, serial)) << "the same picture drawn again";
}

TEST_F(SdlBackendTest, SleepsUntilTheWallClockCatchesUpWithVirtualTime) {
    const auto start = Clock::now();
    backend.sync(300 * PicosPerMilli);
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.28);
    EXPECT_LT(waited, 0.6);
}

TEST_F(SdlBackendTest, APublishedPictureWakesTheWindowOnceUntilItWoke) {
    unsigned wakes = 0;
    backend.set_waker([&wakes] { ++wakes; });
    auto draw = [this](std::uint8_t colour) {
        test_support::window_for_tests()[5] = colour;
        mark_display_changed();
        backend.sync(0);
    };
    draw(1);
    EXPECT_EQ(wakes, 1u);
    draw(2);
    EXPECT_EQ(wakes, 1u) << "one wake pending is enough";
    backend.window_woken();
    draw(3);
    EXPECT_EQ(wakes, 2u);
}

TEST_F(SdlBackendTest, WakesNoMoreOftenThanTheWindowCanShow) {
    // Without music nothing but the picture needs a sync: a refresh apart.
    backend.set_present_interval(1.0 / 60);
    EXPECT_EQ(backend.next_sync(5 * PicosPerMilli), 5 * PicosPerMilli + PicosPerSecond / 60);
}

TEST_F(SdlBackendTest, FallingFarBehindStartsThePaceAfreshInsteadOfRacing) {
    std::this_thread::sleep_for(milliseconds(300));  // a stall: virtual time is now far behind
    backend.sync(1 * PicosPerMilli);
    const auto start = Clock::now();
    backend.sync(151 * PicosPerMilli);
    // Had the lost 300 ms been kept, this would not wait at all.
    EXPECT_GE(seconds_since(start), 0.13);
}

TEST_F(SdlBackendTest, StopEndsTheDemoAtItsNextSyncOnce) {
    backend.sync(0);
    backend.request_stop();
    EXPECT_TRUE(backend.stop_requested());
    try {
        backend.sync(PicosPerMilli);
        FAIL() << "sync went on after a stop";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 0);
    }
    // The orderly end after it passes sync points of its own.
    EXPECT_NO_THROW(backend.sync(2 * PicosPerMilli));
}

TEST_F(SdlBackendTest, APauseHoldsVirtualTimeAndTheRestOfTheSleepFollowsIt) {
    backend.sync(0);
    // Paused 100 ms into a 300 ms sleep for 400 ms: the sync returns about 700 ms after it began.
    std::thread presser([this] {
        std::this_thread::sleep_for(milliseconds(100));
        backend.toggle_pause();
        std::this_thread::sleep_for(milliseconds(400));
        backend.toggle_pause();
    });
    const auto start = Clock::now();
    backend.sync(300 * PicosPerMilli);
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.68);
    EXPECT_LT(waited, 1.2);
    presser.join();
    EXPECT_FALSE(backend.paused());
}

TEST_F(SdlBackendTest, APauseAfterFallingBehindOwesNoSleepOfItsOwn) {
    backend.sync(0);
    std::this_thread::sleep_for(milliseconds(400));  // 150 ms behind at the next sync
    backend.toggle_pause();
    std::thread presser([this] {
        std::this_thread::sleep_for(milliseconds(100));
        backend.toggle_pause();
    });
    const auto start = Clock::now();
    backend.sync(250 * PicosPerMilli);
    // Started afresh at the sync, the pace has nothing left to wait for once the pause ends.
    EXPECT_LT(seconds_since(start), 0.25);
    presser.join();
}

TEST_F(SdlBackendTest, StopEndsAPausedRun) {
    backend.sync(0);
    backend.toggle_pause();
    std::thread stopper([this] {
        std::this_thread::sleep_for(milliseconds(100));
        backend.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_THROW(backend.sync(10 * PicosPerMilli), ProgramEnd);
    EXPECT_LT(seconds_since(start), 2.0);
    stopper.join();
}

TEST_F(SdlBackendTest, StopCutsAPacingSleepShort) {
    std::thread stopper([this] {
        std::this_thread::sleep_for(milliseconds(100));
        backend.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_THROW(backend.sync(10 * PicosPerSecond), ProgramEnd);
    EXPECT_LT(seconds_since(start), 2.0);
    stopper.join();
}

TEST_F(SdlBackendTest, WaitKeyTakesABufferedPressAndBlocksForTheNext) {
    backend.key_pressed();
    const auto start = Clock::now();
    backend.wait_key();  // the press made before the wait
    EXPECT_LT(seconds_since(start), 0.1);

    std::thread presser([this] {
        std::this_thread::sleep_for(milliseconds(150));
        backend.key_pressed();
    });
    const auto second = Clock::now();
    backend.wait_key();
    EXPECT_GE(seconds_since(second), 0.12);
    presser.join();
}

TEST_F(SdlBackendTest, WaitKeyShowsWhatWasDrawnAndEndsOnAStop) {
    test_support::window_for_tests()[7] = 42;
    mark_display_changed();
    std::thread stopper([this] {
        std::this_thread::sleep_for(milliseconds(100));
        backend.request_stop();
    });
    EXPECT_THROW(backend.wait_key(), ProgramEnd);
    stopper.join();
    auto shown = std::make_unique<Snapshot>();
    std::uint64_t serial = 0;
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown->screen[7], 42);
}

// A stop signal ends the waits that have no end of their own, a key wait and a pause, without
// the window's thread passing it on: that thread may be held by a display that stopped
// answering. The signal is noted for good, so each case runs in a process of its own.
TEST_F(SdlBackendTest, AStopSignalEndsAKeyWaitOrAPauseByItself) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*wait)(SdlBackend&);
    };
    for (const Case& c : {Case{"a key wait", [](SdlBackend& b) { b.wait_key(); }},
                          Case{"a pause", [](SdlBackend& b) {
                                   b.sync(0);
                                   b.toggle_pause();
                                   b.sync(10 * PicosPerMilli);
                               }}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                // A wait that never ends fails too, rather than holding up the test.
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    std::_Exit(2);
                }).detach();
                std::thread signal([] {
                    std::this_thread::sleep_for(milliseconds(100));
                    note_stop_signal(SIGTERM);
                });
                const auto start = Clock::now();
                int code = 0;
                try {
                    c.wait(backend);
                } catch (const ProgramEnd& end) {
                    code = end.code;
                }
                signal.join();
                std::_Exit(code == 128 + SIGTERM && seconds_since(start) < 0.5 ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Without a sound device the kit still gets its output: the music is rendered in step with
// virtual time, as headless, and nothing is heard. A row every tick, 20 ms (882 frames).
TEST_F(SdlBackendTest, WithoutSoundOutputTheMusicGoesOnInStepWithVirtualTime) {
    EXPECT_TRUE(backend.open_audio());
    EXPECT_TRUE(backend.open_audio()) << "a second open of the same run";
    EXPECT_EQ(backend.sample_rate(), 44100);
    test_support::TestModule m;
    m.at(0, 0, 0) = {0, 0, 0xF, 1};  // speed 1
    std::string why;
    auto player = CardPlayer::open(m.bytes(), SoundCard::Gus, backend.sample_rate(), why);
    ASSERT_NE(player, nullptr) << why;
    backend.attach_music(player.get());
    struct Case {
        std::uint64_t at_ms;
        std::uint16_t row;
    };
    for (Case c : {Case{0, 0}, Case{5, 0}, Case{50, 2}, Case{210, 10}}) {
        SCOPED_TRACE(c.at_ms);
        rewind_clock(c.at_ms * PicosPerMilli);
        EXPECT_EQ(backend.music_position(), c.row);
        // Steady until the next row begins, and no longer.
        const std::uint64_t steady = backend.music_steady_until(now_ps());
        EXPECT_GT(steady, now_ps());
        EXPECT_LE(steady, (c.row + 1) * 20 * PicosPerMilli + PicosPerMilli / 10);
    }
    backend.attach_music(nullptr);
    EXPECT_EQ(backend.music_position(), 0);
    backend.close_audio();
}

}  // namespace
}  // namespace host
