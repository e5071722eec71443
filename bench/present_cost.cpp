// Measurements of the real-time presentation for the benchmarks.
#include "bench/present_cost.h"

#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/options.h"
#include "host/sdl/presenter.h"
#include "host/sdl/realtime.h"
#include "machine/clock.h"
#include "machine/host.h"
#include "machine/kit.h"
#include "machine/render.h"

namespace host {

using namespace machine;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PercentileNinety = 90;
constexpr std::uint8_t TextAttribute = 0x1F;  // white on blue

// User and system time are summed, so kernel work done for the process counts too. The total runs
// from process start, so only the difference between two calls is useful.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Each pixel is column plus row plus frame, cut to 8 bits: column 10, row 2, frame 3 gives 15. The
// palette doesn't depend on the frame, and its modulo keeps levels within 0 to 63.
void fill_snapshot(Snapshot& snapshot, VideoMode mode, int frame) {
    snapshot.mode = mode;
    for (std::size_t i = 0; i < snapshot.screen.size(); ++i)
        snapshot.screen[i] = static_cast<std::uint8_t>(i % ScreenWidth + i / ScreenWidth + static_cast<std::size_t>(frame));
    for (std::size_t i = 0; i < PaletteBytes; ++i) snapshot.dac[i] = static_cast<std::uint8_t>((i * 7) % 64);
    for (std::size_t i = 0; i < TextBytes; i += 2) {
        snapshot.text[i] = static_cast<std::uint8_t>('A' + (i / 2 + static_cast<std::size_t>(frame)) % 26);
        snapshot.text[i + 1] = TextAttribute;
    }
}

// The body passed to run_window takes no arguments, so the length and the result's address reach
// it through these two. Both must be set before the run starts.
double g_still_seconds = 0.0;
StillPictureCost* g_still_out = nullptr;

void still_picture_body() {
    std::vector<std::uint8_t> picture(ScreenBytes);
    for (std::uint32_t i = 0; i < ScreenBytes; ++i) picture[i] = static_cast<std::uint8_t>(i % 251);
    write_block(0, picture.data(), ScreenBytes);
    dac_select(0);
    for (std::uint8_t level : default_graphics_palette()) dac_write(level);
    // Both clocks start once the picture and palette are written, so that setup stays out of the
    // figures.
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = Clock::now();
    // The deadline is on the machine's clock, while the wall time is measured separately, so
    // cpu_share divides by the time that really passed.
    const std::uint64_t end = now_ps() + static_cast<std::uint64_t>(g_still_seconds * PicosPerSecond);
    while (now_ps() < end) kit_position();
    // Reached only when the polling loop runs to its deadline; otherwise the caller's struct keeps
    // the values it came with.
    g_still_out->cpu_seconds = process_cpu_seconds() - cpu_start;
    g_still_out->wall_seconds = std::chrono::duration<double>(Clock::now() - wall_start).count();
}

}  // namespace

// Fills `out` only on success. Zero frames give times of 0.0; a negative count must not be passed,
// as the reserve calls convert it to unsigned.
bool measure_present_cost(VideoMode mode, int frames, int window_scale, PresentCost& out, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return false;
    }
    bool ok = false;
    {
        // The enclosing block destroys the presenter before SDL_QuitSubSystem shuts video down.
        Presenter presenter;
        PresenterOptions options;
        options.title = "present cost";
        options.window_scale = window_scale;
        options.vsync = false;
        if (presenter.open(options, error)) {
            Snapshot snapshot;
            RgbImage image;
            std::vector<double> times;
            std::vector<double> render_times;
            times.reserve(static_cast<std::size_t>(frames));
            render_times.reserve(static_cast<std::size_t>(frames));
            for (int frame = 0; frame < frames; ++frame) {
                fill_snapshot(snapshot, mode, frame);
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                }
                // The clock starts after the snapshot is filled and the event queue drained, so
                // neither is counted.
                const auto start = Clock::now();
                presenter.draw(snapshot, frame % 2 == 0);
                presenter.show();
                times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
                // The same snapshot is rendered a second time under its own clock, adding nothing
                // to the present time above.
                const auto render_start = Clock::now();
                render_snapshot(snapshot, frame % 2 == 0, image);
                render_times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - render_start).count());
            }
            std::sort(times.begin(), times.end());
            std::sort(render_times.begin(), render_times.end());
            out.render_median_us = render_times.empty() ? 0.0 : render_times[render_times.size() / 2];
            out.frames = frames;
            out.median_us = times.empty() ? 0.0 : times[times.size() / 2];
            // Multiplying before dividing keeps the integer index exact: 100 frames give index 90,
            // the 91st smallest, and 10 frames give index 9, the largest.
            out.p90_us = times.empty() ? 0.0 : times[times.size() * PercentileNinety / 100];
            out.renderer = presenter.renderer_name();
            RgbImage back;
            presenter.read_back(back);
            out.output_width = back.width;
            out.output_height = back.height;
            ok = true;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

// `out` must stay valid until run_window returns, since the body writes through the stored
// pointer.
int measure_still_picture_cpu(double seconds, StillPictureCost& out) {
    g_still_seconds = seconds;
    g_still_out = &out;
    RunOptions options;
    return run_window(options, still_picture_body);
}

}  // namespace host
