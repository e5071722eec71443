// seek_bench: how long a seek takes to show its first picture in the window, and a step of
// one retrace while paused. The whole demo plays on the window's back end, paused; each seek
// is asked for as the window's keys ask for it, and the time runs until the picture of the
// moment reached is drawn and presented. Prints "name: value unit" lines. Needs a display
// (./demo bench runs it under Xvfb) and SDL_AUDIODRIVER=dummy or a sound server.
//   seek_bench DATA_DIR
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chapter1/script.h"
#include "chapter2/script.h"
#include "chapter3/script.h"
#include "host/options.h"
#include "host/run.h"
#include "host/run_body.h"
#include "host/sdl/presenter.h"
#include "host/sdl/sdl_backend.h"
#include "machine/clock.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/sound_card.h"
#include "machine/render.h"
#include "machine/stop.h"
#include "runtime/program.h"

namespace {

using Clock = std::chrono::steady_clock;
using machine::PicosPerSecond;

constexpr int Moments = 20;
constexpr int Steps = 20;
// Well inside the demo's 3:01: the last moment leaves the closing scene some seconds.
constexpr double DemoSeconds = 178.0;
constexpr auto GiveUp = std::chrono::seconds(10);

double ms_since(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

struct Figures {
    double median = 0.0;
    double max = 0.0;
};

Figures figures_of(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seek_bench DATA_DIR\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "seek_bench: %s\n", SDL_GetError());
        return 1;
    }
    static constexpr std::array<runtime::Chapter, 3> chapters{chapter1::program, chapter2::program, chapter3::program};
    runtime::set_chapters(chapters);
    host::RunOptions options;
    options.data_dir = argv[1];
    // The machine as a run sets it up (host/run.cpp).
    machine::set_machine_profile(machine::MachineProfile{}, options.speed);
    machine::set_sound_card(options.sound_card);
    machine::set_data_directory(options.data_dir);
    // As the player does before it opens its window: a headless pass finds where each chapter
    // begins.
    const auto listing = Clock::now();
    {
        std::vector<runtime::ListedScene> scenes;
        host::RunOptions quiet = options;
        quiet.headless = true;
        runtime::list_scenes_into(&scenes);
        host::run_program(quiet, &runtime::play_chapters);
        runtime::list_scenes_into(nullptr);
        machine::reset_display();
        std::vector<std::uint64_t> starts(chapters.size(), UINT64_MAX);
        for (const runtime::ListedScene& s : scenes) starts[s.chapter] = s.chapter_ps;
        runtime::know_chapter_starts(std::move(starts));
    }
    const double listing_ms = ms_since(listing);
    host::Presenter presenter;
    std::string why;
    host::PresenterOptions shown;
    shown.title = "seek_bench";
    shown.vsync = false;
    if (!presenter.open(shown, why)) {
        std::fprintf(stderr, "seek_bench: cannot open a window: %s\n", why.c_str());
        return 1;
    }
    host::SdlBackend backend("seek_bench", "");
    // Paused from the start: each seek lands, shows its picture and waits there.
    backend.toggle_pause();
    std::atomic<bool> finished{false};
    std::thread demo([&] {
        host::run_body(backend, options, &runtime::play_chapters);
        finished = true;
    });

    // A run starts with no seek asked for: the first is asked once it stands in its pause.
    while (backend.moment() == 0 && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto snapshot = std::make_unique<machine::Snapshot>();
    std::uint64_t serial = 0;
    // Until the picture of the moment asked for is presented: the back end has landed (its
    // moment is at or past the one asked for and no seek is pending) and handed its picture over.
    auto until_shown = [&](std::uint64_t at_least_ps, Clock::time_point from) {
        while (!finished) {
            if (!machine::next_scene_requested() && backend.moment() >= at_least_ps && backend.paused()) {
                backend.take_published(snapshot, serial);
                presenter.draw(*snapshot, {});
                presenter.show();
                return ms_since(from);
            }
            if (Clock::now() - from > GiveUp) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return -1.0;
    };

    // The moments in an order that goes back as often as on: across chapters, within one.
    std::vector<double> seeks;
    for (int i = 0; i < Moments; ++i) {
        const int slot = (i * 7) % Moments;
        const auto at = static_cast<std::uint64_t>((slot + 0.5) / Moments * DemoSeconds * static_cast<double>(PicosPerSecond));
        const auto from = Clock::now();
        backend.request_seek({machine::SeekTo::Kind::Moment, at});
        const double ms = until_shown(at, from);
        if (ms < 0) {
            std::fprintf(stderr, "seek_bench: the seek to %.1f s did not land (at %.3f s)\n", static_cast<double>(at) / PicosPerSecond,
                         static_cast<double>(backend.moment()) / PicosPerSecond);
            backend.request_stop();
            demo.join();
            return 1;
        }
        seeks.push_back(ms);
    }
    // Steps from the last moment: on, then back, one retrace each.
    std::vector<double> forward;
    std::vector<double> back;
    for (int direction : {1, -1})
        for (int i = 0; i < Steps; ++i) {
            const std::uint64_t was = backend.shown_moment();
            const auto from = Clock::now();
            backend.step(direction);
            // Landed when the moment has moved by a retrace's worth, either way.
            double ms = -1.0;
            while (Clock::now() - from < GiveUp) {
                const std::uint64_t now = backend.shown_moment();
                if (!machine::next_scene_requested() && now != was && (direction > 0 ? now > was : now < was)) {
                    backend.take_published(snapshot, serial);
                    presenter.draw(*snapshot, {});
                    presenter.show();
                    ms = ms_since(from);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            (direction > 0 ? forward : back).push_back(ms);
        }
    backend.request_stop();
    demo.join();
    presenter.close();
    SDL_Quit();

    const Figures s = figures_of(seeks);
    std::printf("window_scene_pass: %.1f ms (the headless pass that finds the chapters' starts before the window opens)\n",
                listing_ms);
    std::printf("seek_to_picture: median %.1f ms, max %.1f ms (%d moments through the demo, window, paused)\n", s.median,
                s.max, Moments);
    const Figures f = figures_of(forward);
    const Figures b = figures_of(back);
    std::printf("step_forward: median %.2f ms, max %.2f ms (%d retraces)\n", f.median, f.max, Steps);
    std::printf("step_back: median %.2f ms, max %.2f ms (%d retraces)\n", b.median, b.max, Steps);
    return 0;
}
