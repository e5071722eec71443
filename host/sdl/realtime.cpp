// Real-time runs: the window and its events on the main thread, the demo on its own thread.
#include "host/sdl/realtime.h"

#include "host/options.h"
#include "host/overlay_text.h"
#include "host/run_body.h"
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdarg>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/screenshot.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_backend.h"
#include "host/sdl/server_scaler.h"
#include "host/sdl/window_wait.h"
#include "machine/sound_card.h"
#include "machine/stop.h"
#include "os/this_process.h"
#include "runtime/program.h"

namespace host {

using namespace machine;

namespace {

using Clock = std::chrono::steady_clock;

// Idle, the window looks for news this often even unwoken; a blinking cursor or text
// changes at its own boundaries, which are waited for exactly.
constexpr auto IdleWake = std::chrono::milliseconds(500);
constexpr double CursorBlinkSeconds = 16.0 / RefreshHz;
// The overlay's clock moves in hundredths; a few updates a second are enough to read it.
constexpr auto OverlayRefresh = std::chrono::milliseconds(100);
// A pointer that has stood this long in a looping window is hidden until it moves.
constexpr auto PointerIdle = std::chrono::seconds(2);

// With vsync the present itself waits for the refresh; the timer only keeps a renderer
// that claims vsync but does not wait (a virtual X server) from presenting without end.
constexpr double VsyncIntervalShare = 0.9;

// A window whose X server went away ends with this code.
constexpr int DisplayLostExitCode = 1;
// With the X server gone the run ends at its next sync point or key wait, in a frame or so; a
// demo thread that does not get there in this long is not waited for.
constexpr auto BodyEndBound = std::chrono::seconds(1);
// Once the body has ended, its outputs written and closed, the sound device and the window
// are closed, which waits on their servers. SDL plays out what the sound server still holds
// (near a second of it through PulseAudio) and Wine takes two seconds over a window: an end
// asked for in the window waits that long and more. A stop signal is honoured within a
// second, so then a server that has not answered in a third of one is not waited for. Either
// way the run ends with its code: nothing is left to lose by then, and a close that is only
// slow is not worth a word.
constexpr auto ShutdownBound = std::chrono::seconds(3);
constexpr auto StoppedShutdownBound = std::chrono::milliseconds(300);

// How the two threads of a window run tell each other of its end: the demo thread that the
// body ended, with its code; the main thread that the sound and the window are closed. Each
// waits for the other only so long.
class RunEnd {
public:
    void body_ended(int code) {
        {
            std::lock_guard lock(mutex_);
            code_ = code;
        }
        changed_.notify_all();
    }
    std::optional<int> body_code_within(Clock::duration bound) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, bound, [this] { return code_.has_value(); });
        return code_;
    }
    void closed() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    bool closed_within(Clock::duration bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return closed_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> code_;
    bool closed_ = false;
};

// The run now playing, for the X server's going, which Xlib tells on whichever thread found out.
std::atomic<SdlBackend*> g_backend{nullptr};
std::atomic<RunEnd*> g_run_end{nullptr};

int end_for_a_lost_display() {
    SdlBackend* backend = g_backend.load(std::memory_order_acquire);
    RunEnd* end = g_run_end.load(std::memory_order_acquire);
    if (backend == nullptr || end == nullptr) return DisplayLostExitCode;
    backend->request_stop(DisplayLostExitCode);
    return end->body_code_within(BodyEndBound).value_or(DisplayLostExitCode);
}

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
    bool pointer_moved = false;
};

// What the window keeps between events: the overlay, and whether F11 has said it cannot work.
struct WindowState {
    bool overlay = false;
    bool told_no_full_screen = false;
};

constexpr std::int64_t SeekStepPs = 5 * static_cast<std::int64_t>(PicosPerSecond);

void handle_event(const SDL_Event& event, SdlBackend& backend, Presenter& presenter, WindowState& state,
                  const std::string& program, EventOutcome& outcome) {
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
    case SDL_AUDIODEVICEREMOVED:
        if (event.adevice.iscapture == 0) backend.sound_output_lost();
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_ESCAPE) {
            backend.request_stop();
        } else if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT))) {
            if (!event.key.repeat) {
                // Without a window manager nothing makes the window fill the screen.
                if (!x11_window_manager_present(presenter.window()) && !state.told_no_full_screen) {
                    std::cerr << program << ": no window manager to make the window full screen (--fullscreen "
                                            "asks for it at the start, --scale for a larger window)\n";
                    state.told_no_full_screen = true;
                }
                presenter.toggle_fullscreen();
            }
            outcome.redraw = true;
        } else if (key == SDLK_p) {
            // Pause is the window's too: the demo never sees the key.
            if (!event.key.repeat) backend.toggle_pause();
        } else if (key == SDLK_PAGEDOWN) {
            // Skips to the next scene; held down, it does not race through the demo.
            if (!event.key.repeat) backend.request_next_scene();
        } else if (key == SDLK_PAGEUP) {
            if (!event.key.repeat) backend.request_seek({SeekTo::Kind::PreviousScene});
        } else if (key == SDLK_LEFT || key == SDLK_RIGHT) {
            // Held down, it goes on by 5 s at each repeat, from where the last press aimed.
            backend.request_seek({SeekTo::Kind::Moment, backend.moment_after(key == SDLK_LEFT ? -SeekStepPs : SeekStepPs)});
        } else if (key == SDLK_HOME) {
            if (!event.key.repeat) backend.request_seek({SeekTo::Kind::Moment, 0});
        } else if ((key == SDLK_PERIOD || key == SDLK_COMMA) && backend.step(key == SDLK_PERIOD ? 1 : -1)) {
            // Paused: one retrace on or back. Playing, the key is the demo's like any other.
        } else if (key == SDLK_TAB) {
            if (!event.key.repeat) state.overlay = !state.overlay;
            presenter.window_exposed();
            outcome.redraw = true;
        } else if (key == SDLK_F12) {
            // A comfort of the window, not a key the demo sees.
            if (!event.key.repeat) outcome.screenshot = true;
        } else if (!event.key.repeat && !is_modifier(key)) {
            backend.key_pressed();
        }
        break;
    }
    case SDL_MOUSEMOTION:
        outcome.pointer_moved = true;
        break;
    default:
        break;
    }
}

// The window's title: the program, the chapter and the scene, and whether it is paused.
std::string window_title(const std::string& program, const runtime::Playing& playing, bool paused) {
    std::string title = program;
    const auto chapters = runtime::chapters();
    if (chapters.size() > 1 && playing.chapter < chapters.size()) title += std::string(" - ") + chapters[playing.chapter].program;
    if (playing.scene) title += std::string(" - ") + playing.scene;
    if (paused) title += " (paused)";
    return title;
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
    end_at_once_when_the_x_server_goes(program, end_for_a_lost_display);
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
    RunEnd end;
    g_backend.store(&backend, std::memory_order_release);
    g_run_end.store(&end, std::memory_order_release);
    std::thread demo([&] {
        const int ended = run_body(backend, options, body);
        code = ended;
        finished.store(true, std::memory_order_release);
        end.body_ended(ended);
        wait.wake();
        if (end.closed_within(stop_signal() != 0 ? StoppedShutdownBound : ShutdownBound)) return;
        std::cout.flush();
        std::_Exit(ended);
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
    WindowState state;
    std::string title;
    std::vector<std::string> overlay;
    // A party screen's loop hides the pointer: at once in full screen, in a window once it
    // has stood still a while.
    auto pointer_moved = Clock::now();
    bool pointer_shown = !options.fullscreen;
    if (options.loop) SDL_ShowCursor(pointer_shown ? SDL_ENABLE : SDL_DISABLE);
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
        if (state.overlay) wake = std::min(wake, Clock::now() + OverlayRefresh);
        if (options.loop && pointer_shown) wake = std::min(wake, pointer_moved + PointerIdle);
        const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
        if (wait.sleep(static_cast<int>(std::clamp<long long>(wait_ms, 1, 1000)))) SDL_PumpEvents();
        backend.window_woken();
        // SDL's own queue, read without asking the display again for each event.
        SDL_Event event;
        while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            if (event.type != wait.wake_event()) handle_event(event, backend, presenter, state, program, outcome);
        // The demo thread may sleep in a key wait: the stop wakes it to see the signal.
        if (stop_signal() != 0 && !backend.stop_requested()) backend.request_stop();
        const auto now = Clock::now();
        if (backend.take_published(shown, serial)) pending = true;
        const runtime::Playing playing = runtime::playing();
        if (std::string now_title = window_title(program, playing, backend.paused()); now_title != title) {
            title = now_title;
            SDL_SetWindowTitle(presenter.window(), title.c_str());
        }
        if (state.overlay) {
            std::vector<std::string> lines = overlay_lines(backend.shown_moment(), backend.heard_position(), playing);
            if (lines != overlay) pending = true;
            overlay = std::move(lines);
        } else if (!overlay.empty()) {
            overlay.clear();
            pending = true;
        }
        if (options.loop) {
            if (outcome.pointer_moved) pointer_moved = now;
            const bool show_pointer = !(SDL_GetWindowFlags(presenter.window()) & SDL_WINDOW_FULLSCREEN) &&
                                      now - pointer_moved < PointerIdle;
            if (show_pointer != pointer_shown) SDL_ShowCursor(show_pointer ? SDL_ENABLE : SDL_DISABLE);
            pointer_shown = show_pointer;
        }
        const BlinkPhase blink = blink_phase_at(std::chrono::duration<double>(now - start).count());
        if (shown->mode == VideoMode::Text && blink != shown_blink) pending = true;
        if (outcome.screenshot) {
            std::string why;
            const std::string path = save_screenshot(*shown, blink, program, ".", why);
            if (path.empty())
                std::cerr << program << ": cannot write a screenshot in the current folder: " << why << "\n";
            else
                // Said at once, for whoever watches the output for it.
                std::cout << program << ": screenshot " << path << std::endl;
        }
        if (outcome.redraw || (pending && slot_of(now) > last_slot)) {
            presenter.set_overlay(overlay);
            presenter.draw(*shown, blink);
            presenter.show();
            shown_blink = blink;
            pending = false;
            last_slot = slot_of(now);
        }
    }
    // The demo thread waits for these only so long: any of them may wait on a server.
    backend.close_audio();
    // Only the program's end is left: where closing the window takes long, it goes with the
    // process, and SDL with it.
    if (window_goes_with_the_process()) {
        presenter.leave_to_the_process_end();
    } else {
        presenter.close();
        SDL_Quit();
    }
    end.closed();
    demo.join();
    g_backend.store(nullptr, std::memory_order_release);
    g_run_end.store(nullptr, std::memory_order_release);
    return code;
}

}  // namespace host
