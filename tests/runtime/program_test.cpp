// The frame around the chapters: a run of several starts each as its own program would.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/start.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "machine/trace.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "runtime/random.h"

namespace {

// What the second chapter found when it began.
bool g_found_buffers_clear = false;
bool g_found_generators_fresh = false;

void leave_everything_used() {
    runtime::work_buffer.fill(0x5A);
    runtime::target_palette.fill(21);
    runtime::current_palette.fill(42);
    runtime::next_random(runtime::drops_random);
    runtime::next_random(runtime::star_random);
}

void look_at_the_start() {
    auto zero = [](const auto& bytes) {
        for (auto b : bytes)
            if (b != 0) return false;
        return true;
    };
    g_found_buffers_clear = zero(runtime::work_buffer) && zero(runtime::target_palette) && zero(runtime::current_palette);
    g_found_generators_fresh = runtime::drops_random.low == 0 && runtime::drops_random.high == 0 &&
                               runtime::star_random.low == 0 && runtime::star_random.high == 0;
}

TEST(ChapterRun, EachChapterAfterTheFirstStartsAsAFreshProgram) {
    const std::array<runtime::Chapter, 2> chapters{{
        {"first", "lammer2.mod", &leave_everything_used},
        {"second", "lammer2.mod", &look_at_the_start},
    }};
    std::string data = DEMO_DATA_DIR;
    std::array<char*, 4> argv{const_cast<char*>("player"), const_cast<char*>("--headless"), const_cast<char*>("--data"),
                              data.data()};
    EXPECT_EQ(host::start_chapters("player", chapters, static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_TRUE(g_found_buffers_clear);
    EXPECT_TRUE(g_found_generators_fresh);
}

// Page Down, without a window: the request comes from the script itself, as the window's
// thread would make it, and is seen at the next sync point.

// What a viewer finds as a scene begins: the time, the music, the screen and the colours.
struct SceneStart {
    std::string name;
    std::uint64_t t_ps;
    std::uint16_t position;
    std::uint64_t screen;
    std::uint64_t dac;
};

std::vector<SceneStart> g_watched;
int g_runs = 0;
// The scene, counted through the scenes watched, during which the viewer presses Page
// Down once; -1 for none.
int g_press_at = -1;

void note_scene(const char* name) {
    runtime::scene(name);
    if (machine::skipping()) return;
    g_watched.push_back({name, machine::now_ps(), machine::kit_position_uncharged(),
                         machine::fnv1a64(machine::window_view().data(), machine::ScreenBytes),
                         machine::fnv1a64(machine::dac_view().data(), machine::PaletteBytes)});
    if (static_cast<int>(g_watched.size()) - 1 == g_press_at) machine::request_next_scene();
}

// Each scene draws from a generator that only a program start resets and fades what it
// drew in, so that a scene begins on what the ones before it left.
void scene_of_dots(const char* name) {
    note_scene(name);
    for (int i = 0; i < 64; ++i) {
        const std::uint16_t r = runtime::next_random(runtime::drops_random);
        runtime::target_palette[3 + r % 768] = static_cast<std::uint8_t>(r % 64);
        machine::fill(static_cast<std::uint16_t>(r % 60000), 200, static_cast<std::uint8_t>(r));
    }
    runtime::fade_in();
    runtime::wait_pattern_end();
}

void three_scenes() {
    ++g_runs;
    scene_of_dots("one");
    scene_of_dots("two");
    scene_of_dots("three");
}

int play_two_chapters(int press_at) {
    static constexpr std::array<runtime::Chapter, 2> chapters{{
        {"first", "lammer2.mod", &three_scenes},
        {"second", "urlamma.mod", &three_scenes},
    }};
    g_watched.clear();
    g_runs = 0;
    g_press_at = press_at;
    std::string data = DEMO_DATA_DIR;
    std::array<char*, 4> argv{const_cast<char*>("player"), const_cast<char*>("--headless"), const_cast<char*>("--data"),
                              data.data()};
    return host::start_chapters("player", chapters, static_cast<int>(argv.size()), argv.data());
}

TEST(NextScene, EachSceneAfterThePressBeginsAsWhenPlayedThrough) {
    ASSERT_EQ(play_two_chapters(-1), 0);
    const std::vector<SceneStart> played = g_watched;
    ASSERT_EQ(played.size(), 6u);
    ASSERT_EQ(g_runs, 2);
    // Each press cuts its scene short and plays its chapter once more, unseen, up to the
    // scene after: in a chapter's last scene that is the next chapter's first, in the last
    // chapter's last the end. Every scene watched begins at the time, on the music, the
    // screen and the colours it began with when played through.
    for (int press_at : {0, 1, 2, 5}) {
        SCOPED_TRACE("pressed in scene " + std::to_string(press_at + 1));
        ASSERT_EQ(play_two_chapters(press_at), 0);
        EXPECT_EQ(g_runs, 3);
        ASSERT_EQ(g_watched.size(), played.size());
        for (std::size_t i = 0; i < played.size(); ++i) {
            EXPECT_EQ(g_watched[i].name, played[i].name) << i;
            EXPECT_EQ(g_watched[i].t_ps, played[i].t_ps) << i;
            EXPECT_EQ(g_watched[i].position, played[i].position) << i;
            EXPECT_EQ(g_watched[i].screen, played[i].screen) << i;
            EXPECT_EQ(g_watched[i].dac, played[i].dac) << i;
        }
    }
}

// A press that comes while a scene has a file open: the chapter is cut short before it closes
// the file, and the run after the press must not find it still open.
void scene_reading_a_file() {
    runtime::scene("reading");
    if (machine::skipping()) return;
    ASSERT_TRUE(machine::dos_open("lammer2.mod").has_value());
    machine::request_next_scene();
    runtime::wait_pattern_end();
}

TEST(NextScene, AFileOpenWhenThePressCameIsClosed) {
    static constexpr std::array<runtime::Chapter, 2> chapters{{
        {"first", "lammer2.mod", &scene_reading_a_file},
        {"second", "lammer2.mod", &three_scenes},
    }};
    std::string data = DEMO_DATA_DIR;
    std::array<char*, 4> argv{const_cast<char*>("player"), const_cast<char*>("--headless"), const_cast<char*>("--data"),
                              data.data()};
    g_press_at = -1;
    ASSERT_EQ(host::start_chapters("player", chapters, static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(machine::dos_open_files(), 0u);
}

}  // namespace
