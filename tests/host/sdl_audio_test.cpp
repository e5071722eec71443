// The window host's sound on SDL's dummy device: the row heard, the waits on the music, one device a run.
#include "host/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/sdl/sdl_backend.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/sound_card.h"
#include "tests/support/test_module.h"

namespace host {

using namespace machine;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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

// The same at speed 31: a row every 620 ms, six device buffers and more.
std::vector<std::uint8_t> silent_slow_module() {
    auto mod = silent_fast_module();
    mod[1084 + 3] = 0x1F;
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
        // buffer (4096 frames, 93 ms) and a callback's jitter (77 ms, as the test allowed
        // when the buffer was 1024 frames: a busy machine's callbacks come late).
        EXPECT_LE(row, elapsed / RowSeconds + 1) << "at " << elapsed << " s";
        EXPECT_GE(row, (elapsed - 0.17) / RowSeconds) << "at " << elapsed << " s";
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
        // Until the device's first callback, which comes within a buffer of its start, nothing
        // tells when a row is heard.
        double steady = 0.0;
        while (steady <= 0.0 && seconds_since(start) < 0.3) {
            std::this_thread::sleep_for(milliseconds(5));
            ASSERT_EQ(backend.music_position(), 0);
            const auto now_ps = static_cast<std::uint64_t>(seconds_since(start) * static_cast<double>(PicosPerSecond));
            steady = static_cast<double>(backend.music_steady_until(now_ps) - now_ps) / PicosPerSecond;
        }
        // Row 1 begins 620 ms into the music and is heard then: from the first callback on,
        // the music holds still until it, far longer than a callback's 93 ms.
        EXPECT_GT(steady, 0.4);
        EXPECT_LT(steady, 0.63);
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

// A skip plays silence and renders the music in step with virtual time: from 0 the position
// holds until the fast module's second row, one tick (20 ms, 882 frames) in. Entering or
// leaving it twice changes nothing the second time.
TEST(SdlAudio, ASkipIsEnteredAndLeftOnceAndHearsTheMusicInStepWithVirtualTime) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    reset_clock();
    {
        SdlAudio audio("test", "");
        ASSERT_TRUE(audio.open());
        EXPECT_EQ(audio.steady_until_in_step(5 * PicosPerMilli), 5 * PicosPerMilli) << "no music, nothing to wait for";
        std::string why;
        auto player = CardPlayer::open(silent_fast_module(), SoundCard::Gus, SdlAudio::sample_rate(), why);
        ASSERT_NE(player, nullptr) << why;
        audio.attach_music(player.get());
        struct Step {
            bool skipping;
            bool changed;
        };
        const Step steps[] = {{true, true}, {true, false}, {false, true}, {false, false}, {true, true}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.skipping ? "into a skip" : "out of a skip");
            EXPECT_EQ(audio.set_skipping(step.skipping), step.changed);
            EXPECT_EQ(audio.skipping(), step.skipping);
        }
        EXPECT_EQ(audio.music_position(), 0);
        const std::uint64_t steady = audio.steady_until_in_step(0);
        EXPECT_EQ(steady, first_ps_of_frame(882, SdlAudio::sample_rate()));
        // The position changes exactly there, and holds again for about a row.
        rewind_clock(steady - 1);
        EXPECT_EQ(audio.music_position(), 0);
        rewind_clock(steady);
        EXPECT_EQ(audio.music_position(), 1);
        const std::uint64_t next = audio.steady_until_in_step(steady);
        EXPECT_GT(next, steady + 19 * PicosPerMilli);
        EXPECT_LT(next, steady + 21 * PicosPerMilli);
        audio.set_skipping(false);
        audio.attach_music(nullptr);
        EXPECT_EQ(audio.music_position(), 0);
        EXPECT_FALSE(audio.next_change_heard()) << "no music, no change to hear";
        audio.close();
        EXPECT_EQ(audio.opens(), 1u);
    }
    reset_clock();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

TEST(SdlAudio, AStoppedModuleFadesOutAfterWhatTheDeviceWasHandedThenSilence) {
    // Called as the device would, without one: the frames after a stop are the music that
    // follows, going down to silence over the fade, and nothing after it.
    test_support::TestModule m;
    m.sample = test_support::blip();
    for (int row = 0; row < test_support::Rows; ++row) m.at(0, row, 0) = {1, 113 + 3 * row};
    std::string why;
    auto player = CardPlayer::open(m.bytes(), SoundCard::Gus, SdlAudio::sample_rate(), why);
    auto same = CardPlayer::open(m.bytes(), SoundCard::Gus, SdlAudio::sample_rate(), why);
    ASSERT_TRUE(player && same) << why;
    constexpr std::size_t Handed = 5300, After = 1024, Fade = MusicAhead::FadeFrames;
    std::vector<std::int16_t> music((Handed + Fade) * 2);
    same->render(music.data(), Handed + Fade);
    SdlAudio audio("test", "");
    audio.attach_music(player.get());
    std::vector<std::int16_t> handed(Handed * 2);
    audio.render_audio(handed.data(), Handed);
    EXPECT_TRUE(std::equal(handed.begin(), handed.end(), music.begin()));
    audio.attach_music(nullptr);
    std::vector<std::int16_t> after(After * 2, 1);
    audio.render_audio(after.data(), After);
    for (std::size_t i = 0; i < After * 2; ++i) {
        const int expected = i < Fade * 2 ? music[Handed * 2 + i] * static_cast<int>(Fade - 1 - i / 2) / static_cast<int>(Fade) : 0;
        ASSERT_EQ(after[i], expected) << "frame " << i / 2 << " after the stop";
    }
    EXPECT_NE(std::vector<std::int16_t>(after.begin(), after.begin() + 2 * Fade), std::vector<std::int16_t>(2 * Fade, 0));
}

}  // namespace
}  // namespace host
