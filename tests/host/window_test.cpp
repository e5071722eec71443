// Real-time runs in a window on a private virtual X server: pacing, stopping, keys, audio, pixels.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/options.h"
#include "host/sdl/presenter.h"
#include "host/sdl/realtime.h"
#include "host/sdl/server_scaler.h"
#include "host/sdl/surface_scaler.h"
#include "host/sdl/window_wait.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/kit.h"
#include "machine/render.h"
#include "tests/support/test_module.h"
#include "tests/support/virtual_display.h"

// Last: its macros (None, Bool, Status) would otherwise rewrite the headers above.
#include <X11/Xlib.h>

namespace host {

using namespace machine;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

test_support::VirtualDisplay g_display;
bool g_display_up = false;
std::string g_display_why;

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        g_display_up = g_display.start(g_display_why);
        if (g_display_up) setenv("DISPLAY", g_display.display().c_str(), 1);
    }
    static void TearDownTestSuite() { g_display.stop(); }

    void SetUp() override {
        ASSERT_TRUE(g_display_up) << g_display_why;
        set_machine_profile(MachineProfile{}, 1.0);
        reset_display();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { reset_display(); }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What the bodies below saw, for the test to check after the run.
std::atomic<double> g_body_seconds{0.0};
std::atomic<bool> g_body_reached_end{false};
std::atomic<std::uint16_t> g_kit_result{0};

void draw_and_wait_half_a_second() {
    const auto start = Clock::now();
    set_video_mode(VideoMode::Graphics);
    for (std::uint16_t i = 0; i < 320; ++i) poke(i, 1);
    dac_select(1);
    for (std::uint8_t level : {63, 32, 0}) dac_write(level);
    const std::uint64_t until = now_ps() + PicosPerSecond / 2;
    while (now_ps() < until) busy_wait(10000);
    g_body_seconds = seconds_since(start);
    g_body_reached_end = true;
}

TEST_F(WindowTest, ARunKeepsPaceWithTheWallClockAndEndsWithItsCode) {
    g_body_reached_end = false;
    const auto start = Clock::now();
    const int code = run_window(RunOptions{}, draw_and_wait_half_a_second);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(g_body_reached_end);
    // The mode set costs 20 ms of virtual time on top of the half second.
    EXPECT_GE(g_body_seconds.load(), 0.45);
    EXPECT_LT(g_body_seconds.load(), 1.5);
    EXPECT_LT(seconds_since(start), 5.0);
}

void end_with_code_3() {
    busy_wait(1000);
    end_program(3);
}

TEST_F(WindowTest, TheProgramsExitCodeComesBack) { EXPECT_EQ(run_window(RunOptions{}, end_with_code_3), 3); }

void push_event_after(Uint32 type, SDL_Keycode key, int delay_ms) {
    std::this_thread::sleep_for(milliseconds(delay_ms));
    SDL_Event event{};
    event.type = type;
    if (type == SDL_KEYDOWN) {
        event.key.state = SDL_PRESSED;
        event.key.keysym.sym = key;
    }
    SDL_PushEvent(&event);
}

// The bodies below stand in for the user: they run on the demo thread, which starts after
// SDL is up, and push the window's events from a thread of their own.
void close_the_window_while_running() {
    std::jthread user(push_event_after, SDL_QUIT, SDLK_UNKNOWN, 300);
    for (;;) busy_wait(20000);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheDemoAtItsNextSync) {
    const auto start = Clock::now();
    EXPECT_EQ(run_window(RunOptions{}, close_the_window_while_running), 0);
    EXPECT_LT(seconds_since(start), 3.0);
}

void press_shift_then_space_during_a_key_wait() {
    g_body_reached_end = false;
    const auto start = Clock::now();
    {
        std::jthread user([] {
            push_event_after(SDL_KEYDOWN, SDLK_LSHIFT, 200);  // a shift alone is no key press to the BIOS
            push_event_after(SDL_KEYDOWN, SDLK_SPACE, 200);
        });
        wait_key();
    }
    g_body_seconds = seconds_since(start);
    g_body_reached_end = true;
}

void press_escape_during_a_key_wait() {
    g_body_reached_end = false;
    std::jthread user(push_event_after, SDL_KEYDOWN, SDLK_ESCAPE, 200);
    wait_key();
    g_body_reached_end = true;
}

TEST_F(WindowTest, AKeyPressEndsAKeyWaitAndEscapeEndsTheRun) {
    EXPECT_EQ(run_window(RunOptions{}, press_shift_then_space_during_a_key_wait), 0);
    EXPECT_TRUE(g_body_reached_end);
    EXPECT_GE(g_body_seconds.load(), 0.35) << "the wait ended before the space";

    EXPECT_EQ(run_window(RunOptions{}, press_escape_during_a_key_wait), 0);
    EXPECT_FALSE(g_body_reached_end) << "Escape is a stop, not a key for the demo";
}

void wait_virtual(std::uint64_t ps) {
    const std::uint64_t until = now_ps() + ps;
    while (now_ps() < until) busy_wait(10000);
}

std::atomic<std::uint16_t> g_position_heard{0};

// A module at the default speed, a row every 120 ms, played for 0.6 s of the demo's time.
void play_a_module_for_six_tenths_of_a_second() {
    g_body_reached_end = false;
    g_kit_result = kit_initialise(0);
    if (g_kit_result == 0 || kit_load_module("song.mod") == 0) return;
    const auto start = Clock::now();
    kit_start(1);
    wait_virtual(PicosPerSecond * 6 / 10);
    g_position_heard = kit_position();
    g_body_seconds = seconds_since(start);
    kit_release();
    g_body_reached_end = true;
}

TEST_F(WindowTest, TheMusicGoesOnWithTheClockWithOrWithoutASoundDevice) {
    const auto dir = std::filesystem::temp_directory_path() / ("kit_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    test_support::TestModule m;
    m.sample = test_support::blip();
    const auto bytes = m.bytes();
    std::ofstream(dir / "song.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    set_data_directory(dir.string());
    // A driver that cannot be brought up stands for a machine without a sound card: the demo
    // plays on it all the same, its rows rendered in step and paced by the wall clock.
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        g_kit_result = 0;
        g_position_heard = 0;
        EXPECT_EQ(run_window(RunOptions{}, play_a_module_for_six_tenths_of_a_second), 0);
        EXPECT_NE(g_kit_result.load(), 0) << "the kit found no sound output";
        ASSERT_TRUE(g_body_reached_end);
        // Five rows have begun in 0.6 s; a device heard a buffer late may still be at the fourth.
        EXPECT_GE(g_position_heard.load() & 0xFF, 3);
        EXPECT_LE(g_position_heard.load() & 0xFF, 5);
        EXPECT_GE(g_body_seconds.load(), 0.45) << "not paced by the wall clock";
        EXPECT_LT(g_body_seconds.load(), 1.5);
    }
    set_data_directory("");
    std::filesystem::remove_all(dir);
}

// As the player plays its chapters: a module, its release, the silence before the next.
void play_a_module_three_times() {
    for (int i = 0; i < 3; ++i) {
        if (kit_initialise(0) == 0 || kit_load_module("song.mod") == 0) return;
        kit_start(1);
        wait_virtual(PicosPerSecond * 4 / 10);
        kit_release();
        wait_virtual(PicosPerSecond / 10);
    }
    g_body_reached_end = true;
}

TEST_F(WindowTest, ModulesOneAfterAnotherShareOneSoundStream) {
    // SDL's disk driver writes what the device plays to a file, which it starts afresh each
    // time a device is opened.
    const auto dir = std::filesystem::temp_directory_path() / ("one_stream_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    test_support::TestModule m;
    m.sample = test_support::blip();
    m.at(0, 0, 0) = {1, 113};
    const auto bytes = m.bytes();
    std::ofstream(dir / "song.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const auto stream = dir / "stream.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", stream.c_str(), 1);
    set_data_directory(dir.string());
    g_body_reached_end = false;
    EXPECT_EQ(run_window(RunOptions{}, play_a_module_three_times), 0);
    set_data_directory("");
    unsetenv("SDL_DISKAUDIOFILE");
    EXPECT_TRUE(g_body_reached_end);
    std::error_code ec;
    const double seconds = static_cast<double>(std::filesystem::file_size(stream, ec)) / (44100 * 4);
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(ec) << ec.message();
    // The three modules and the silences between, 1.5 s: a device opened afresh for each
    // module would hold only the last one's 0.5 s.
    EXPECT_GE(seconds, 1.3);
    EXPECT_LT(seconds, 3.0);
}

// Snapshot to window pixels through the real renderer.
class PresenterTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        WindowTest::TearDown();
    }
};

std::uint32_t at(const RgbImage& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] & 0xFFFFFF;
}

// Left half colour 1, right half colour 2, one white row at the top.
Snapshot halves() {
    Snapshot s;
    for (std::uint32_t y = 0; y < ScreenHeight; ++y)
        for (std::uint32_t x = 0; x < ScreenWidth; ++x) s.screen[y * ScreenWidth + x] = y == 0 ? 3 : x < 160 ? 1 : 2;
    const std::uint8_t levels[] = {0, 0, 0, 63, 0, 0, 0, 0, 42, 63, 63, 63};
    std::copy(std::begin(levels), std::end(levels), s.dac.begin());
    return s;
}

const char* path_name(PresentPath path) {
    return path == PresentPath::Gpu ? "gpu" : path == PresentPath::Server ? "xrender" : "surface";
}

// The picture of halves() filling the image's width, from row `top` down to as far from the bottom.
void expect_halves(const RgbImage& image, int top, const char* where) {
    const int height = image.height - 2 * top;
    const int middle = top + height / 2;
    const int centre = image.width / 2;
    EXPECT_EQ(at(image, image.width * 5 / 24, middle), 0xFF0000u) << where << ": left half";
    EXPECT_EQ(at(image, image.width * 19 / 24, middle), 0x0000AAu) << where << ": right half";
    // Source row 0 covers the picture's top 1/200th, whatever the scale.
    EXPECT_EQ(at(image, centre, top + height / 400), 0xFFFFFFu) << where;
    EXPECT_EQ(at(image, centre, top + height / 200 + 2), 0x0000AAu) << where;
    if (top > 0) {
        EXPECT_EQ(at(image, centre, top / 2), 0u) << where << ": bar above";
        EXPECT_EQ(at(image, centre, image.height - top / 2), 0u) << where << ": bar below";
    }
}

TEST_F(PresenterTest, FillsA43WindowAndLetterboxesSquarePixels) {
    struct Case {
        Aspect aspect;
        int top;  // first row of the picture in a 960x720 window
    };
    for (PresentPath path : {PresentPath::Gpu, PresentPath::Server, PresentPath::Surface}) {
        for (Case c : {Case{Aspect::FourThree, 0}, Case{Aspect::Square, 60}}) {
            PresenterOptions options;
            options.title = "presenter test";
            options.window_scale = 3;
            options.aspect = c.aspect;
            options.vsync = false;
            options.path = path;
            Presenter presenter;
            std::string error;
            ASSERT_TRUE(presenter.open(options, error)) << error;
            presenter.draw(halves(), true);
            RgbImage back;
            ASSERT_TRUE(presenter.read_back(back)) << path_name(path);
            presenter.show();
            ASSERT_EQ(back.width, 960);
            ASSERT_EQ(back.height, 720);
            expect_halves(back, c.top, path_name(path));
        }
    }
}

// A window asked for larger than the screen opens at the largest scale that fits, and says so.
TEST_F(PresenterTest, AWindowLargerThanTheScreenIsFittedToIt) {
    struct Case {
        int asked, width;
        bool noted;
    };
    // The virtual screen is 1024x768: 960x720 is the largest whole multiple that fits.
    for (const Case c : {Case{8, 960, true}, Case{4, 960, true}, Case{3, 960, false}, Case{2, 640, false}}) {
        PresenterOptions options;
        options.title = "presenter test";
        options.window_scale = c.asked;
        options.vsync = false;
        options.path = PresentPath::Surface;
        Presenter presenter;
        std::string error;
        ASSERT_TRUE(presenter.open(options, error)) << error;
        int w = 0, h = 0;
        SDL_GetWindowSize(presenter.window(), &w, &h);
        EXPECT_EQ(w, c.width) << "--scale " << c.asked;
        EXPECT_EQ(h, c.width * 3 / 4) << "--scale " << c.asked;
        EXPECT_EQ(!presenter.window_note().empty(), c.noted) << presenter.window_note();
        if (c.noted) {
            EXPECT_NE(presenter.window_note().find("--scale 3, 960x720"), std::string::npos) << presenter.window_note();
        }
    }
    EXPECT_EQ(window_scale_that_fits(8, 1280, 1024), 4);
    EXPECT_EQ(window_scale_that_fits(8, 1280, 900), 3);
    EXPECT_EQ(window_scale_that_fits(5, 200, 100), 1) << "the smallest window at least";
}

TEST_F(PresenterTest, ShowsTextModeAt43) {
    Snapshot s;
    s.mode = VideoMode::Text;
    for (std::size_t i = 0; i < TextBytes; i += 2) {
        s.text[i] = 0xDB;                          // full block
        s.text[i + 1] = i < TextBytes / 2 ? 0x0E : 0x01;  // yellow above, blue below
    }
    for (PresentPath path : {PresentPath::Gpu, PresentPath::Server, PresentPath::Surface}) {
        PresenterOptions options;
        options.title = "presenter test";
        options.vsync = false;
        options.path = path;
        Presenter presenter;
        std::string error;
        ASSERT_TRUE(presenter.open(options, error)) << error;
        presenter.draw(s, true);
        RgbImage back;
        ASSERT_TRUE(presenter.read_back(back));
        EXPECT_EQ(at(back, 480, 100), 0xFFFF55u) << path_name(path);
        EXPECT_EQ(at(back, 480, 600), 0x0000AAu) << path_name(path);
    }
}

TEST_F(PresenterTest, HasTheXServerScaleRatherThanOpenGlDoneInSoftware) {
    // A virtual X server has no GPU: its OpenGL, if any, is Mesa's on the CPU.
    struct Case {
        const char* environment;  // DEMO_PRESENT
        PresentPath option;
        const char* shown_by;  // the renderer's name; "opengl" stands for any of SDL's GPU renderers
    };
    const Case cases[] = {
        {nullptr, PresentPath::Automatic, "xrender"},
        {"gpu", PresentPath::Automatic, "opengl"},
        {"surface", PresentPath::Automatic, "surface"},
        {"xrender", PresentPath::Automatic, "xrender"},
        {"surface", PresentPath::Gpu, "opengl"},  // the program's own choice comes first
        {nullptr, PresentPath::Surface, "surface"},
    };
    for (const Case& c : cases) {
        if (c.environment)
            setenv("DEMO_PRESENT", c.environment, 1);
        else
            unsetenv("DEMO_PRESENT");
        PresenterOptions options;
        options.title = "presenter test";
        options.vsync = false;
        options.path = c.option;
        Presenter presenter;
        std::string error;
        ASSERT_TRUE(presenter.open(options, error)) << error;
        const std::string name = presenter.renderer_name();
        const std::string wanted = c.shown_by;
        const char* where = c.environment ? c.environment : "(unset)";
        if (wanted == "opengl")
            EXPECT_TRUE(name != "xrender" && name != "surface" && !name.empty()) << where << ": " << name;
        else
            EXPECT_EQ(name, wanted) << where;
    }
    unsetenv("DEMO_PRESENT");
}

// What the X server shows in the rectangle, read by ImageMagick's `import` from the root
// window: the pixels on screen, not the presenter's own buffer.
bool screenshot(int x, int y, int width, int height, RgbImage& out, std::string& why) {
    const std::string command = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                                std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "popen failed";
        return false;
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const std::size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
    pclose(pipe);
    if (got != rgb.size()) {
        why = "import gave " + std::to_string(got) + " of " + std::to_string(rgb.size()) + " bytes";
        return false;
    }
    out.width = width;
    out.height = height;
    out.pixels.resize(rgb.size() / 3);
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return true;
}

// Events until the window has the place asked for, handled as the real-time loop does; the
// X server moves and sizes a window in steps, so the place must hold for a while.
// Where the X server has put the window on the screen, which SDL's own idea may not be.
bool x11_window_position(SDL_Window* window, int& x, int& y) {
    void* connection = nullptr;
    unsigned long x_window = 0;
    if (!x11_window_of(window, connection, x_window)) return false;
    auto* display = static_cast<Display*>(connection);
    Window child = 0;
    return XTranslateCoordinates(display, x_window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

bool wait_for_window(Presenter& presenter, SDL_Rect wanted) {
    const auto deadline = Clock::now() + milliseconds(3000);
    int settled = 0;
    while (Clock::now() < deadline && settled < 10) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_WINDOWEVENT) presenter.window_exposed();
        SDL_Rect now{};
        SDL_GetWindowPosition(presenter.window(), &now.x, &now.y);
        SDL_GetWindowSize(presenter.window(), &now.w, &now.h);
        settled = SDL_RectEquals(&now, &wanted) ? settled + 1 : 0;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return settled >= 10;
}

TEST_F(PresenterTest, TheWindowSleepsUntilWokenByAnyThreadOrItsTimeIsUp) {
    PresenterOptions options;
    options.title = "presenter test";
    options.vsync = false;
    options.path = PresentPath::Server;
    Presenter presenter;
    std::string error;
    ASSERT_TRUE(presenter.open(options, error)) << error;
    WindowWait wait(presenter.window());
    auto drain = [] {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    };
    drain();
    wait.sleep(0);  // what opening the window left to read
    drain();
    // Nothing happens: the whole time.
    auto start = Clock::now();
    wait.sleep(150);
    EXPECT_GE(seconds_since(start), 0.14);

    // Woken from another thread, directly or by an event it pushes.
    const Uint32 user_event = SDL_RegisterEvents(1);
    for (bool by_event : {false, true}) {
        start = Clock::now();
        std::jthread other([&] {
            std::this_thread::sleep_for(milliseconds(50));
            if (by_event) {
                SDL_Event event{};
                event.type = user_event;
                SDL_PushEvent(&event);
            } else {
                wait.wake();
            }
        });
        wait.sleep(3000);
        EXPECT_LT(seconds_since(start), 1.0) << (by_event ? "an event pushed" : "wake()");
        other.join();
        drain();
    }
}

TEST_F(WindowTest, AServerThatSharesNoMemoryGetsThePictureScaledHere) {
    // A server on another machine cannot attach this process's memory; one without MIT-SHM
    // stands in for it. The window still shows the demo, through SDL's own surface.
    test_support::VirtualDisplay plain;
    std::string why;
    ASSERT_TRUE(plain.start(why, {"-extension", "MIT-SHM"})) << why;
    const std::string usual = g_display.display();
    setenv("DISPLAY", plain.display().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    {
        PresenterOptions options;
        options.title = "presenter test";
        options.vsync = false;
        Presenter presenter;
        std::string error;
        EXPECT_TRUE(presenter.open(options, error)) << error;
        EXPECT_EQ(presenter.renderer_name(), "surface");
        options.path = PresentPath::Server;
        Presenter insisting;
        EXPECT_FALSE(insisting.open(options, error)) << "asked for the server's scaling, which it cannot do";
        EXPECT_NE(error.find("MIT-SHM"), std::string::npos) << error;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    setenv("DISPLAY", usual.c_str(), 1);
}

class OnScreenTest : public PresenterTest, public ::testing::WithParamInterface<PresentPath> {};

TEST_P(OnScreenTest, PutsThePictureOnScreenAndFollowsFullscreen) {
    if (std::system("command -v import >/dev/null 2>&1") != 0) GTEST_SKIP() << "import (imagemagick) is not installed";
    PresenterOptions options;
    options.title = "presenter test";
    options.window_scale = 3;
    options.aspect = Aspect::Square;
    options.vsync = false;
    options.path = GetParam();
    Presenter presenter;
    std::string error;
    ASSERT_TRUE(presenter.open(options, error)) << error;
    ASSERT_EQ(presenter.renderer_name(), path_name(GetParam()));
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    // Centred on the screen, as opened.
    ASSERT_TRUE(wait_for_window(presenter, {(desktop.w - 960) / 2, (desktop.h - 720) / 2, 960, 720}));
    presenter.draw(halves(), true);
    presenter.show();
    RgbImage screen;
    ASSERT_TRUE(screenshot((desktop.w - 960) / 2, (desktop.h - 720) / 2, 960, 720, screen, error)) << error;
    expect_halves(screen, 60, "windowed");
    // The next frame sends only the picture, not its unchanged bars.
    Snapshot green = halves();
    green.dac[3] = 0;
    green.dac[4] = 63;
    presenter.draw(green, true);
    presenter.show();
    ASSERT_TRUE(screenshot((desktop.w - 960) / 2, (desktop.h - 720) / 2, 960, 720, screen, error)) << error;
    EXPECT_EQ(at(screen, 200, 360), 0x00FF00u) << "the second frame";
    EXPECT_EQ(at(screen, 480, 30), 0u) << "the bar above, kept";

    // Full screen with no window manager to do it: SDL takes the window to be the screen's
    // size, but the X server leaves it as it was. The picture is laid out for the window as the
    // server has it, so the whole of it shows there, bars and all.
    presenter.toggle_fullscreen();
    ASSERT_TRUE(wait_for_window(presenter, {0, 0, desktop.w, desktop.h}));
    int shown_width = 0;
    int shown_height = 0;
    ASSERT_TRUE(x11_window_size(presenter.window(), shown_width, shown_height));
    int x = 0;
    int y = 0;
    ASSERT_TRUE(x11_window_position(presenter.window(), x, y));
    presenter.draw(halves(), true);
    presenter.show();
    ASSERT_TRUE(screenshot(x, y, shown_width, shown_height, screen, error)) << error;
    expect_halves(screen, (shown_height - shown_width * 200 / 320) / 2, "full screen");
}

TEST_P(OnScreenTest, ShowsEverySourcePixelOnTheWindowPixelsWhoseCentresItHolds) {
    // Every row and column its own colour: a scale off by a row anywhere shows.
    Snapshot s;
    for (std::uint32_t y = 0; y < ScreenHeight; ++y)
        for (std::uint32_t x = 0; x < ScreenWidth; ++x) s.screen[y * ScreenWidth + x] = static_cast<std::uint8_t>(x * 3 + y * 5);
    for (std::size_t i = 0; i < s.dac.size(); ++i) s.dac[i] = static_cast<std::uint8_t>((i * 11 + i / 3) % 64);
    struct Case {
        int scale;
        Aspect aspect;
    };
    for (Case c : {Case{3, Aspect::FourThree}, Case{2, Aspect::Square}, Case{5, Aspect::FourThree}}) {
        PresenterOptions options;
        options.title = "presenter test";
        options.window_scale = c.scale;
        options.aspect = c.aspect;
        options.vsync = false;
        options.path = GetParam();
        Presenter presenter;
        std::string error;
        ASSERT_TRUE(presenter.open(options, error)) << error;
        auto expect_shown = [&](const Snapshot& picture, const char* which) {
            const std::array<std::uint32_t, 256> colours = graphics_colours(picture);
            RgbImage back;
            ASSERT_TRUE(presenter.read_back(back));
            const Placement p = place_picture(static_cast<int>(ScreenWidth), static_cast<int>(ScreenHeight), back.width,
                                              back.height, c.aspect, false);
            const std::vector<int> columns = nearest_map(static_cast<int>(ScreenWidth), p.width);
            const std::vector<int> rows = nearest_map(static_cast<int>(ScreenHeight), p.height);
            int wrong = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    const std::size_t source = static_cast<std::size_t>(rows[static_cast<std::size_t>(y)]) * ScreenWidth +
                                               static_cast<std::size_t>(columns[static_cast<std::size_t>(x)]);
                    if (at(back, p.x + x, p.y + y) != colours[picture.screen[source]] && ++wrong <= 3)
                        ADD_FAILURE() << which << ", scale " << c.scale << ": window pixel " << x << "," << y;
                }
            EXPECT_EQ(wrong, 0) << which << ", scale " << c.scale;
        };
        presenter.draw(s, true);
        expect_shown(s, "first picture");
        // Three rows and a pixel changed: only they are sent again, and the rest stays.
        Snapshot next = s;
        for (std::uint32_t y = 120; y < 123; ++y)
            for (std::uint32_t x = 0; x < ScreenWidth; ++x) next.screen[y * ScreenWidth + x] = 7;
        next.screen[5 * ScreenWidth + 17] = 9;
        presenter.draw(next, true);
        expect_shown(next, "rows changed");
        // Small marks and points far apart, some on the same rows and at the picture's
        // edges, as a starfield's: each goes over on its own, and everything else stays.
        Snapshot marks = next;
        for (const auto& [mx, my] : {std::pair{0u, 40u}, std::pair{150u, 41u}, std::pair{317u, 40u}, std::pair{60u, 197u}})
            for (std::uint32_t y = my; y < my + 3; ++y)
                for (std::uint32_t x = mx; x < mx + 3; ++x) marks.screen[y * ScreenWidth + x] = 200;
        for (const auto& [px, py] : {std::pair{319u, 0u}, std::pair{0u, 199u}, std::pair{200u, 41u}, std::pair{90u, 100u}})
            marks.screen[py * ScreenWidth + px] = 201;
        presenter.draw(marks, true);
        expect_shown(marks, "marks and points");
        // New colours for the marks alone, as a fade of a picture on black: they change, and
        // so does every pixel of the colours that changed.
        Snapshot faded = marks;
        for (std::size_t i = 200 * 3; i < 202 * 3; ++i) faded.dac[i] = static_cast<std::uint8_t>(63 - faded.dac[i]);
        faded.dac[7 * 3] = static_cast<std::uint8_t>(63 - faded.dac[7 * 3]);
        // ...and pixels moved to other colours meanwhile, two in the same eight.
        for (const std::uint32_t x : {100u, 103u, 250u}) faded.screen[150 * ScreenWidth + x] = static_cast<std::uint8_t>(x);
        presenter.draw(faded, true);
        expect_shown(faded, "colours changed");
    }
}

// The two paths that scale without a GPU: in this process, and by the X server.
INSTANTIATE_TEST_SUITE_P(CpuPaths, OnScreenTest, ::testing::Values(PresentPath::Surface, PresentPath::Server),
                         [](const ::testing::TestParamInfo<PresentPath>& info) {
                             return std::string(info.param == PresentPath::Server ? "XServer" : "Surface");
                         });

}  // namespace
}  // namespace host
