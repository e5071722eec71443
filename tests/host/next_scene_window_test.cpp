// Page Down in the window: the key cuts the scene short and the next one begins, in real
// time and with its music, from the state a run played through begins it with.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/start.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "machine/trace.h"
#include "runtime/music.h"
#include "runtime/palette.h"
#include "tests/support/virtual_display.h"

namespace {

struct SceneStart {
    std::uint64_t t_ps = 0;
    std::uint16_t position = 0;
    std::uint64_t screen = 0;
    std::uint64_t dac = 0;
};

bool g_press = false;
int g_runs = 0;
std::vector<SceneStart> g_seen;  // the second scene's start, each time it is watched

void press_page_down() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = SDLK_PAGEDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_PAGEDOWN;
    SDL_PushEvent(&event);
}

// A picture's worth of drawing faded in, then a wait for the pattern's end that the key
// cuts short; the second scene is noted as it begins and ends the chapter.
void two_scenes() {
    ++g_runs;
    runtime::scene("one");
    for (std::uint16_t i = 0; i < 768; ++i) runtime::target_palette[3 + i] = static_cast<std::uint8_t>(i % 64);
    machine::fill(0, machine::ScreenBytes, 7);
    runtime::fade_in();
    if (g_press && !machine::skipping()) press_page_down();
    runtime::wait_pattern_end();
    runtime::wait_pattern_end();
    runtime::scene("two");
    if (!machine::skipping())
        g_seen.push_back({machine::now_ps(), machine::kit_position_uncharged(),
                          machine::fnv1a64(machine::window_view().data(), machine::ScreenBytes),
                          machine::fnv1a64(machine::dac_view().data(), machine::PaletteBytes)});
}

int play(bool headless, bool press) {
    static constexpr runtime::Chapter chapter{"scenes", "lammer2.mod", &two_scenes};
    g_press = press;
    g_runs = 0;
    std::string data = DEMO_DATA_DIR;
    std::vector<char*> argv{const_cast<char*>("scenes"), const_cast<char*>("--data"), data.data()};
    if (headless) argv.push_back(const_cast<char*>("--headless"));
    return host::start_chapter(chapter, static_cast<int>(argv.size()), argv.data());
}

TEST(NextSceneWindow, PageDownGoesOnToTheNextSceneAsItBeginsWhenPlayedThrough) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);

    ASSERT_EQ(play(true, false), 0);
    ASSERT_EQ(g_seen.size(), 1u);
    const SceneStart played = g_seen.back();

    // Two patterns' waiting would take seconds; the key ends it at once.
    const auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(play(false, true), 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    EXPECT_EQ(g_runs, 2) << "the chapter once watched, once skipped through";
    ASSERT_EQ(g_seen.size(), 2u);
    const SceneStart skipped = g_seen.back();
    EXPECT_EQ(skipped.t_ps, played.t_ps);
    EXPECT_EQ(skipped.position, played.position);
    EXPECT_EQ(skipped.screen, played.screen);
    EXPECT_EQ(skipped.dac, played.dac);
    EXPECT_LT(took, 6.0);
    unsetenv("DISPLAY");
}

}  // namespace
