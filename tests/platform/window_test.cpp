// Real-time runs in a window on a private virtual X server: pacing, stopping, keys, audio, pixels.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/machine.h"
#include "platform/render.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/realtime.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Checked between polls of up to 100 ms each, so the wait can overrun it by about one poll.
constexpr int XvfbStartTimeoutMs = 10000;

// Xvfb picks a free display itself (-displayfd) and writes its number once it accepts
// connections, so there is no guessing at numbers and no race with a half-started server.
class VirtualDisplay {
public:
    // Forks a child that becomes Xvfb and holds the write end of a pipe, then reads the display
    // number from the other end up to its newline. On success DISPLAY names the new server, which
    // runs until stop(); on failure `why` holds the reason.
    bool start(std::string& why) {
        int fds[2];
        if (pipe(fds) != 0) {
            why = "pipe failed";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            // If /dev/null can't be opened, the server simply keeps the test's stderr.
            if (null >= 0) dup2(null, STDERR_FILENO);
            // Descriptors made by pipe() stay open across exec, so Xvfb can be given this one by
            // its number.
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
            // from the test process; the pipe then closes, which the parent reads as end of file.
            _exit(127);
        }
        // While the parent held its own copy of the write end, a child that died would never show
        // as end of file and the loop below would run to its deadline.
        close(fds[1]);
        if (pid_ < 0) {
            close(fds[0]);
            why = "fork failed";
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        const auto deadline = Clock::now() + milliseconds(XvfbStartTimeoutMs);
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            // A timeout or an interrupted poll only leads back to the deadline check.
            if (poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            number += c;
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why = "Xvfb did not start (is the xvfb package installed?)";
            // The child may still be running after a timeout, so it is ended and reaped here too.
            stop();
            return false;
        }
        // Drops the newline: "5\n" becomes DISPLAY ":5".
        number.pop_back();
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // Can be called again or after a failed start, since pid_ is then -1. The test on pid_
    // matters: kill(-1) would signal every process the user may signal. waitpid keeps the ended
    // server from staying behind as a zombie.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// PresenterTest inherits the static suite functions below, so each of the two suites starts and
// stops a server of its own through this object.
VirtualDisplay g_display;
bool g_display_up = false;
std::string g_display_why;

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL reads the driver names when a subsystem starts, so they have to be set before any
        // test brings SDL up.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        g_display_up = g_display.start(g_display_why);
    }
    static void TearDownTestSuite() { g_display.stop(); }

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so without a server each test
        // fails with the reason.
        ASSERT_TRUE(g_display_up) << g_display_why;
        set_machine_profile(MachineProfile{}, 1.0);
        reset_display();
        // Set again for each test because the sound output test leaves a driver name that doesn't
        // exist.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override { reset_display(); }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What the bodies below saw, for the test to check after the run.
std::atomic<double> g_body_seconds{0.0};
// Atomic because the bodies write these on the demo thread and the test reads them on its own.
std::atomic<bool> g_body_reached_end{false};
std::atomic<std::uint16_t> g_kit_result{0};

void draw_and_wait_half_a_second() {
    const auto start = Clock::now();
    set_video_mode(VideoMode::Graphics);
    for (std::uint16_t i = 0; i < 320; ++i) poke(i, 1);
    dac_select(1);
    // Three writes fill one entry: colour 1 gets red 63, green 32 and blue 0.
    for (std::uint8_t level : {63, 32, 0}) dac_write(level);
    // Taken after the mode set, so the half second of virtual time comes on top of what that cost.
    const std::uint64_t until = now_ps() + PicosPerSecond / 2;
    while (now_ps() < until) busy_wait(10000);
    g_body_seconds = seconds_since(start);
    g_body_reached_end = true;
}

TEST_F(WindowTest, ARunKeepsPaceWithTheWallClockAndEndsWithItsCode) {
    g_body_reached_end = false;
    const auto start = Clock::now();
    const int code = run_realtime(RunOptions{}, draw_and_wait_half_a_second);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(g_body_reached_end);
    // The mode set costs 20 ms of virtual time on top of the half second.
    EXPECT_GE(g_body_seconds.load(), 0.45);
    // The lower bound catches a run that races ahead of the wall clock; this one leaves room for a
    // slow computer.
    EXPECT_LT(g_body_seconds.load(), 1.5);
    EXPECT_LT(seconds_since(start), 5.0);
}

void end_with_code_3() {
    busy_wait(1000);
    end_program(3);
}

TEST_F(WindowTest, TheProgramsExitCodeComesBack) { EXPECT_EQ(run_realtime(RunOptions{}, end_with_code_3), 3); }

// Sleeps first, then pushes; SDL_PushEvent copies the event and may be called from any thread.
// `key` counts only for SDL_KEYDOWN.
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
    // The loop has no exit of its own, so run_realtime can return only if the quit event ends the
    // run from within busy_wait.
    for (;;) busy_wait(20000);
}

TEST_F(WindowTest, ClosingTheWindowEndsTheDemoAtItsNextSync) {
    const auto start = Clock::now();
    EXPECT_EQ(run_realtime(RunOptions{}, close_the_window_while_running), 0);
    EXPECT_LT(seconds_since(start), 3.0);
}

void press_shift_then_space_during_a_key_wait() {
    g_body_reached_end = false;
    const auto start = Clock::now();
    {
        std::jthread user([] {
            // Both pushes are made in turn on one thread, so the space comes about 400 ms after
            // the start.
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
    // Reached only if wait_key returns to the body, which Escape must not let happen.
    g_body_reached_end = true;
}

TEST_F(WindowTest, AKeyPressEndsAKeyWaitAndEscapeEndsTheRun) {
    EXPECT_EQ(run_realtime(RunOptions{}, press_shift_then_space_during_a_key_wait), 0);
    EXPECT_TRUE(g_body_reached_end);
    EXPECT_GE(g_body_seconds.load(), 0.35) << "the wait ended before the space";

    EXPECT_EQ(run_realtime(RunOptions{}, press_escape_during_a_key_wait), 0);
    EXPECT_FALSE(g_body_reached_end) << "Escape is a stop, not a key for the demo";
}

void initialise_the_kit() {
    g_kit_result = kit_initialise(0);
    kit_release();
}

TEST_F(WindowTest, TheKitFindsSoundOutputOnlyWhenSdlCanOpenIt) {
    struct Case {
        const char* driver;
        bool works;
    };
    for (Case c : {Case{"dummy", true}, Case{"no-such-driver", false}}) {
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        // With the missing driver, this nonzero start value fails the check below unless the body
        // really ran and stored 0.
        g_kit_result = 0xFFFF;
        EXPECT_EQ(run_realtime(RunOptions{}, initialise_the_kit), 0);
        EXPECT_EQ(g_kit_result != 0, c.works) << c.driver;
    }
}

// Snapshot to window pixels through the real renderer.
class PresenterTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // These tests use Presenter without run_realtime, so they start SDL video themselves,
        // after the base class has checked that the server is up.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        WindowTest::TearDown();
    }
};

std::uint32_t at(const RgbImage& image, int x, int y) {
    // Pixels are stored row by row; the mask drops the top byte, so 0xFFFF0000 compares as
    // 0xFF0000.
    return image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)] & 0xFFFFFF;
}

// Left half colour 1, right half colour 2, one white row at the top.
Snapshot halves() {
    Snapshot s;
    for (std::uint32_t y = 0; y < ScreenHeight; ++y)
        for (std::uint32_t x = 0; x < ScreenWidth; ++x) s.screen[y * ScreenWidth + x] = y == 0 ? 3 : x < 160 ? 1 : 2;
    // Red, green and blue from 0 to 63 for colours 0 to 3: black, red, blue and white. Level 42 of
    // 63 is 170 of 255, the 0xAA expected below.
    const std::uint8_t levels[] = {0, 0, 0, 63, 0, 0, 0, 0, 42, 63, 63, 63};
    std::copy(std::begin(levels), std::end(levels), s.dac.begin());
    return s;
}

TEST_F(PresenterTest, FillsA43WindowAndLetterboxesSquarePixels) {
    struct Case {
        Aspect aspect;
        int top;  // first row of the picture in a 960x720 window
    };
    // Square pixels at scale 3 make the picture 960x600, and the 120 rows left over are split into
    // two bars of 60. At 4:3 it fills all 720 rows.
    for (Case c : {Case{Aspect::FourThree, 0}, Case{Aspect::Square, 60}}) {
        PresenterOptions options;
        options.title = "presenter test";
        options.window_scale = 3;
        options.aspect = c.aspect;
        options.vsync = false;
        Presenter presenter;
        std::string error;
        ASSERT_TRUE(presenter.open(options, error)) << error;
        presenter.draw(halves(), true);
        RgbImage back;
        // Read before show(), because SDL doesn't keep the back buffer's contents once it has been
        // presented.
        ASSERT_TRUE(presenter.read_back(back));
        presenter.show();
        ASSERT_EQ(back.width, 960);
        ASSERT_EQ(back.height, 720);
        const int height = 720 - 2 * c.top;
        const int middle = c.top + height / 2;
        EXPECT_EQ(at(back, 200, middle), 0xFF0000u) << "left half";
        EXPECT_EQ(at(back, 760, middle), 0x0000AAu) << "right half";
        // Source row 0 covers the picture's top 1/200th, whatever the scale.
        EXPECT_EQ(at(back, 480, c.top + height / 400), 0xFFFFFFu);
        // Row 0 is 3.6 pixels high at 4:3 and 3 with square pixels. The white probe falls 1 pixel
        // into the picture and this one 5 in both cases; x 480 is source column 160, the first of
        // the right half.
        EXPECT_EQ(at(back, 480, c.top + height / 200 + 2), 0x0000AAu);
        if (c.top > 0) {
            EXPECT_EQ(at(back, 480, c.top / 2), 0u) << "bar above";
            EXPECT_EQ(at(back, 480, 720 - c.top / 2), 0u) << "bar below";
        }
    }
}

TEST_F(PresenterTest, ShowsTextModeAt43) {
    Snapshot s;
    s.mode = VideoMode::Text;
    for (std::size_t i = 0; i < TextBytes; i += 2) {
        s.text[i] = 0xDB;                          // full block
        // The low four bits are the character's own colour. A full block hides the background, so
        // whole areas show colour 14 or 1.
        s.text[i + 1] = i < TextBytes / 2 ? 0x0E : 0x01;  // yellow above, blue below
    }
    PresenterOptions options;
    options.title = "presenter test";
    options.vsync = false;
    Presenter presenter;
    std::string error;
    ASSERT_TRUE(presenter.open(options, error)) << error;
    presenter.draw(s, true);
    RgbImage back;
    ASSERT_TRUE(presenter.read_back(back));
    EXPECT_EQ(at(back, 480, 100), 0xFFFF55u);
    EXPECT_EQ(at(back, 480, 600), 0x0000AAu);
}

}  // namespace
}  // namespace platform
