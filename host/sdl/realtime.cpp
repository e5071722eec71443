// Real-time runs: the window and its events on the main thread, the demo on its own thread.
#include "host/sdl/realtime.h"

#include "host/options.h"
#include "host/run_body.h"
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "host/screenshot.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_backend.h"
#include "host/sdl/server_scaler.h"
#include "host/sdl/window_wait.h"
#include "machine/stop.h"
#include "os/this_process.h"

namespace host {

using namespace machine;

namespace {

using Clock = std::chrono::steady_clock;

// Idle, the window looks for news this often even unwoken; a blinking cursor or text
// changes at its own boundaries, which are waited for exactly.
constexpr auto IdleWake = std::chrono::milliseconds(500);
constexpr double CursorBlinkSeconds = 16.0 / RefreshHz;

// With vsync the present itself waits for the refresh; the timer only keeps a renderer
// that claims vsync but does not wait (a virtual X server) from presenting without end.
constexpr double VsyncIntervalShare = 0.9;

bool is_modifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT:   case SDLK_LGUI:   case SDLK_RGUI:  case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

struct EventOutcome {
    bool redraw = false;
    bool screenshot = false;
};

void handle_event(const SDL_Event& event, SdlBackend& backend, Presenter& presenter, EventOutcome& outcome) {
    switch (event.type) {
    case SDL_QUIT:
        backend.request_stop();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
            presenter.window_exposed();
            outcome.redraw = true;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) {
            backend.request_stop();
        } else if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT))) {
            if (!event.key.repeat) presenter.toggle_fullscreen();
            outcome.redraw = true;
        } else if (key == SDLK_p) {
            // Pause is the window's too: the demo never sees the key.
            if (!event.key.repeat) backend.toggle_pause();
        } else if (key == SDLK_PAGEDOWN) {
            // Skips to the next scene; held down, it does not race through the demo.
            if (!event.key.repeat) backend.request_next_scene();
        } else if (key == SDLK_F12) {
            // A comfort of the window, not a key the demo sees.
            if (!event.key.repeat) outcome.screenshot = true;
        } else if (!event.key.repeat && !is_modifier(key)) {
            backend.key_pressed();
        }
        break;
    }
    default:
        break;
    }
}

// SDL falls back on a video driver that shows nothing when it finds no display; a user who
// did not ask for one by SDL_VIDEODRIVER would sit before a demo that plays unseen.
bool no_display_found() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

void say_nothing(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library prints each step of a failed open on standard error itself, eight lines on
// a machine without a sound card; SDL's own error already says why, in one.
void quiet_alsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    // Left open: SDL opens the same library, and the handler is the library's own setting.
    void* alsa = SDL_LoadObject("libasound.so.2");
    if (!alsa) return;
    if (auto set = reinterpret_cast<int (*)(Handler)>(SDL_LoadFunction(alsa, "snd_lib_error_set_handler"))) set(say_nothing);
}

// libwayland-client prints why it found no compositor itself ("XDG_RUNTIME_DIR is invalid"),
// while SDL looks for a display driver that works; SDL's choice, or the program's own word
// that there is no display, says all of it. Past that search it prints as it would.
std::atomic<bool> looking_for_a_display{false};

void wayland_log(const char* format, va_list args) {
    if (!looking_for_a_display.load(std::memory_order_relaxed)) std::vfprintf(stderr, format, args);
}

void quiet_wayland_search() {
    using Handler = void (*)(const char*, va_list);
    // Left open, as ALSA's: SDL opens the same library, whose handler is its own setting.
    void* wayland = SDL_LoadObject("libwayland-client.so.0");
    if (!wayland) return;
    if (auto set = reinterpret_cast<void (*)(Handler)>(SDL_LoadFunction(wayland, "wl_log_set_handler_client")))
        set(wayland_log);
}

}  // namespace

int run_window(const RunOptions& options, void (*body)()) {
    const std::string program = program_name(options);
    // SDL would turn SIGINT and SIGTERM into a window close, an end with code 0: the run's own
    // handlers end it with the signal's code instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    end_at_once_when_the_x_server_goes(program);
    quiet_wayland_search();
    looking_for_a_display = true;
    const int video = SDL_Init(SDL_INIT_VIDEO);
    looking_for_a_display = false;
    if (video != 0) {
        std::cerr << program << ": cannot open a window: " << SDL_GetError() << " (try --headless)\n";
        return 1;
    }
    if (no_display_found()) {
        std::cerr << program << ": no display to open a window on (is DISPLAY set?): --headless plays the demo "
                                "without one, --record FILE.mp4 makes a video of it\n";
        SDL_Quit();
        return 1;
    }
    Presenter presenter;
    std::string error;
    if (!presenter.open(presenter_options(options, program), error)) {
        std::cerr << program << ": cannot open a window: " << error << " (try --headless)\n";
        SDL_Quit();
        return 1;
    }
    if (!presenter.window_note().empty()) std::cerr << program << ": " << presenter.window_note() << "\n";
    // Audio comes up here, on the main thread, beside video; the demo thread opens the
    // device when the kit asks for it.
    std::string audio_error;
    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) audio_error = SDL_GetError();

    const int host_hz = presenter.refresh_hz();
    // Without vsync no more often than the host's display shows pictures (a 60 Hz monitor
    // would never show every seventh of 70), nor than the demo's own display made them.
    const double shown_hz = host_hz > 0 ? std::min<double>(host_hz, RefreshHz) : RefreshHz;
    const double present_hz = presenter.vsync() && host_hz > 0 ? host_hz / VsyncIntervalShare : shown_hz;
    const auto present_interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / present_hz));

    SdlBackend backend(program, audio_error);
    backend.set_audio_latency(options.audio_latency_ms / 1000.0);
    backend.set_present_interval(presenter.vsync() && host_hz > 0 ? 1.0 / host_hz : 1.0 / shown_hz);
    // Woken by the demo thread when it has published a picture or ended.
    WindowWait wait(presenter.window());
    backend.set_waker([&wait] { wait.wake(); });
    std::atomic<bool> finished{false};
    int code = 0;
    std::thread demo([&] {
        code = run_body(backend, options, body);
        finished.store(true, std::memory_order_release);
        wait.wake();
    });

    // Presents fall in the slots of a grid one interval wide, at most one in each. A picture
    // that comes a little early in its slot (the demo's pace and the window's wake-ups jitter
    // against each other) is then shown at once, not waited for into a second wake-up.
    const auto start = Clock::now();
    const auto slot_of = [&](Clock::time_point t) { return static_cast<long long>((t - start) / present_interval); };
    long long last_slot = -1;

    // Handed back and forth with the demo thread's side rather than copied.
    auto shown = std::make_unique<Snapshot>();
    std::uint64_t serial = 0;
    bool pending = true;  // the first present shows the blank window
    BlinkPhase shown_blink;
    while (!finished.load(std::memory_order_acquire)) {
        EventOutcome outcome;
        // With a snapshot waiting, wake at the first moment it may be shown; idle, when the
        // demo thread posts news, or when the text's blink turns.
        auto wake = Clock::now() + IdleWake;
        if (shown->mode == VideoMode::Text) {
            const double since = std::chrono::duration<double>(Clock::now() - start).count();
            const double turn = (std::floor(since / CursorBlinkSeconds) + 1) * CursorBlinkSeconds;
            wake = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(turn));
        }
        if (pending) wake = start + (last_slot + 1) * present_interval;
        const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
        if (wait.sleep(static_cast<int>(std::clamp<long long>(wait_ms, 1, 1000)))) SDL_PumpEvents();
        backend.window_woken();
        // SDL's own queue, read without asking the display again for each event.
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (event.type != wait.wake_event()) handle_event(event, backend, presenter, outcome);
        // The demo thread may sleep in a key wait: the stop wakes it to see the signal.
        if (stop_signal() != 0 && !backend.stop_requested()) backend.request_stop();
        const auto now = Clock::now();
        if (backend.take_published(shown, serial)) pending = true;
        const BlinkPhase blink = blink_phase_at(std::chrono::duration<double>(now - start).count());
        if (shown->mode == VideoMode::Text && blink != shown_blink) pending = true;
        if (outcome.screenshot) {
            std::string why;
            const std::string path = save_screenshot(*shown, blink, program, ".", why);
            if (path.empty())
                std::cerr << program << ": cannot write a screenshot in the current folder: " << why << "\n";
            else
                std::cout << program << ": screenshot " << path << "\n";
        }
        if (outcome.redraw || (pending && slot_of(now) > last_slot)) {
            presenter.draw(*shown, blink);
            presenter.show();
            shown_blink = blink;
            pending = false;
            last_slot = slot_of(now);
        }
    }
    demo.join();
    backend.close_audio();
    presenter.close();
    SDL_Quit();
    return code;
}

}  // namespace host
