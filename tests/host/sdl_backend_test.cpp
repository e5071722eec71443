// The real-time back end without a window: publishing, pacing, stopping, key waits, the sound device.
#include "host/sdl/sdl_backend.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "machine/clock.h"
#include "machine/display.h"
#include "machine/display_change.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/sound_card.h"
#include "tests/support/display_access.h"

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
    Snapshot shown;
    std::uint64_t serial = 0;
    backend.sync(0);
    EXPECT_FALSE(backend.take_published(shown, serial)) << "nothing was drawn";

    test_support::window_for_tests()[100] = 9;
    mark_display_changed();
    backend.sync(0);
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown.screen[100], 9);
    EXPECT_FALSE(display_change_marked());
    EXPECT_FALSE(backend.take_published(shown, serial)) << "the same snapshot twice";

    // A change after the last sync waits for the next one.
    test_support::window_for_tests()[100] = 10;
    mark_display_changed();
    EXPECT_FALSE(backend.take_published(shown, serial));
    backend.sync(0);
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown.screen[100], 10);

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
    Snapshot shown;
    std::uint64_t serial = 0;
    ASSERT_TRUE(backend.take_published(shown, serial));
    EXPECT_EQ(shown.screen[7], 42);
}

TEST_F(SdlBackendTest, WithoutSoundOutputTheKitGetsNoAudio) {
    EXPECT_FALSE(backend.open_audio());
    EXPECT_EQ(backend.sample_rate(), 44100);
}

// A silent 31-sample module whose first row sets speed 1: a row every tick, 20 ms at the
// default tempo, and two patterns in the song, so rows run 0-63 at orders 0 and 1.
std::vector<std::uint8_t> silent_fast_module() {
    constexpr std::size_t SongLength = 950, Orders = 952, Mark = 1080, Patterns = 1084, PatternBytes = 1024;
    std::vector<std::uint8_t> mod(Patterns + PatternBytes, 0);
    for (std::size_t sample = 0; sample < 31; ++sample) mod[20 + sample * 30 + 29] = 1;  // loop length 1 word
    mod[SongLength] = 2;
    mod[SongLength + 1] = 127;
    mod[Orders] = 0;
    mod[Orders + 1] = 0;
    const char mark[] = "M.K.";
    std::copy(mark, mark + 4, mod.begin() + Mark);
    mod[Patterns + 2] = 0x0F;  // row 0, channel 1: set speed 1
    mod[Patterns + 3] = 0x01;
    return mod;
}

// The same at the default speed 6: a row every 120 ms, five device buffers and more.
std::vector<std::uint8_t> silent_slow_module() {
    auto mod = silent_fast_module();
    mod[1084 + 2] = 0;
    mod[1084 + 3] = 0;
    return mod;
}

// Opens the dummy device on the back end and starts the silent fast module on it.
std::unique_ptr<CardPlayer> play_silent_fast_module(SdlBackend& backend,
                                                    const std::vector<std::uint8_t>& bytes = silent_fast_module()) {
    EXPECT_TRUE(backend.open_audio());
    std::string why;
    auto player = CardPlayer::open(bytes, SoundCard::Gus, backend.sample_rate(), why);
    EXPECT_NE(player, nullptr) << why;
    if (player) backend.attach_music(player.get());
    return player;
}

// Polls the silent fast module's position every 50 ms, `polls` times, from its start.
void expect_rows_to_follow_the_wall_clock(SdlBackend& backend, Clock::time_point start, int polls) {
    constexpr double RowSeconds = 0.02;
    int last_row = 0;
    for (int i = 0; i < polls; ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        const std::uint16_t position = backend.music_position();
        const double elapsed = seconds_since(start);
        const int row = (position >> 8) * 64 + (position & 0xFF);
        EXPECT_GE(row, last_row) << "the music went backwards";
        // Never ahead of the wall clock, and behind it by no more than the device's
        // buffer and a callback's jitter.
        EXPECT_LE(row, elapsed / RowSeconds + 1) << "at " << elapsed << " s";
        EXPECT_GE(row, (elapsed - 0.1) / RowSeconds) << "at " << elapsed << " s";
        last_row = row;
    }
}

TEST(SdlBackendAudio, TheRowHeardFollowsTheWallClock) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        SdlBackend backend("test", "");
        auto player = play_silent_fast_module(backend);
        ASSERT_NE(player, nullptr);
        // Past 64 rows, more than the back end keeps of the row log.
        expect_rows_to_follow_the_wall_clock(backend, Clock::now(), 30);
        backend.attach_music(nullptr);
        EXPECT_EQ(backend.music_position(), 0);
        backend.close_audio();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SdlBackendAudio, AMusicWaitSleepsUntilTheNextRowNotTheNextCallback) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        const auto start = Clock::now();  // virtual time 0 of the back end, as near as it gets
        SdlBackend backend("test", "");
        auto player = play_silent_fast_module(backend, silent_slow_module());
        ASSERT_NE(player, nullptr);
        std::this_thread::sleep_for(milliseconds(40));
        ASSERT_EQ(backend.music_position(), 0);
        const auto now_ps = static_cast<std::uint64_t>(seconds_since(start) * static_cast<double>(PicosPerSecond));
        const double steady = static_cast<double>(backend.music_steady_until(now_ps) - now_ps) / PicosPerSecond;
        // Row 1 begins 120 ms into the music, and is heard a device buffer or so later: from
        // 40 ms in, the music holds still for some 80 ms, far more than a callback's 23.
        EXPECT_GT(steady, 0.06);
        EXPECT_LT(steady, 0.14);
        backend.attach_music(nullptr);
        backend.close_audio();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SdlBackendAudio, AudioLatencyHoldsTheRowHeardBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    {
        SdlBackend backend("test", "");
        backend.set_audio_latency(0.4);
        auto player = play_silent_fast_module(backend);
        ASSERT_NE(player, nullptr);
        std::this_thread::sleep_for(milliseconds(250));
        EXPECT_EQ(backend.music_position(), 0) << "heard before the latency has passed";
        std::this_thread::sleep_for(milliseconds(400));
        EXPECT_GT(backend.music_position(), 0);
        backend.attach_music(nullptr);
        backend.close_audio();
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The player plays its chapters' modules one after another through the kit: the device is
// opened once, stays open (and silent) between them, and each module's rows are heard from
// its own start.
TEST(SdlBackendAudio, TheKitKeepsOneDeviceForEveryModuleAndEachIsHeardFromItsStart) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    const auto dir = std::filesystem::temp_directory_path() / ("one_stream_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto bytes = silent_fast_module();
    std::ofstream(dir / "fast.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    set_data_directory(dir.string());
    reset_display();
    reset_clock();
    {
        SdlBackend backend("test", "");
        set_host(&backend);
        for (int module = 0; module < 3; ++module) {
            SCOPED_TRACE("module " + std::to_string(module + 1));
            ASSERT_NE(kit_initialise(0), 0);
            ASSERT_NE(kit_load_module("fast.mod"), 0);
            kit_start(1);
            expect_rows_to_follow_the_wall_clock(backend, Clock::now(), 8);
            kit_release();
            EXPECT_EQ(backend.music_position(), 0) << "a released module is still heard";
            std::this_thread::sleep_for(milliseconds(100));  // the silence between two chapters
        }
        EXPECT_EQ(backend.audio_opens(), 1u);
        backend.close_audio();
        set_host(nullptr);
    }
    set_data_directory("");
    reset_clock();
    std::filesystem::remove_all(dir);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace
}  // namespace host
