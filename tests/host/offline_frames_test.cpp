// Headless frames: each retrace's PNG shows the display as it then was, whatever way it changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/offline/offline_backend.h"
#include "host/options.h"
#include "host/png.h"
#include "host/run_body.h"
#include "machine/clock.h"
#include "machine/dac.h"
#include "machine/display.h"
#include "machine/render.h"
#include "machine/vram.h"

namespace {

namespace fs = std::filesystem;

// What the display showed from a virtual time on, as the scan-out makes it.
struct Shown {
    std::uint64_t from_ps;
    std::vector<std::uint32_t> pixels;
};
std::vector<Shown> g_shown;

void note_shown() {
    machine::Snapshot snapshot;
    machine::take_snapshot(snapshot);
    machine::RgbImage image;
    machine::render_graphics(snapshot, image);
    g_shown.push_back(Shown{machine::now_ps(), image.pixels});
}

constexpr std::uint64_t StepPs = 50 * machine::PicosPerMilli;

void set_colour(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    machine::dac_select(index);
    machine::dac_write(r);
    machine::dac_write(g);
    machine::dac_write(b);
}

// A picture, then each kind of change a frame must see, a step apart: its colours alone (the
// same indices under a palette of their own), a write of what is there already (nothing
// drawn), new pixels, the colours as they were (a picture shown before), and the display put
// back as it was saved.
void change_the_display_each_way() {
    g_shown.clear();
    machine::set_video_mode(machine::VideoMode::Graphics);
    machine::fill(0, 320 * 20, 1);
    machine::poke(machine::screen_offset(319, 199), 2);
    set_colour(1, 63, 0, 0);
    note_shown();
    machine::DisplayState saved;
    machine::save_display(saved);
    machine::charge(StepPs);
    set_colour(1, 0, 0, 63);
    note_shown();
    machine::charge(StepPs);
    machine::poke(0, 1);
    note_shown();
    machine::charge(StepPs);
    machine::poke(machine::screen_offset(10, 100), 1);
    note_shown();
    machine::charge(StepPs);
    set_colour(1, 63, 0, 0);
    note_shown();
    machine::charge(StepPs);
    machine::restore_display(saved);
    note_shown();
    machine::charge(StepPs);
}

TEST(OfflineFrames, EachFrameShowsTheDisplayAsItWasAtItsRetrace) {
    const fs::path dir = fs::temp_directory_path() / ("offline_frames_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    host::RunOptions options;
    options.headless = true;
    options.frames_dir = (dir / "frames").string();
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    auto backend = host::make_offline_backend(options);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(host::run_body(*backend, options, &change_the_display_each_way), 0);
    backend.reset();
    ASSERT_EQ(g_shown.size(), 6u);

    // A frame due at t shows the display as the first sync point at or after it finds it
    // (a millisecond at most): the frames that close to a change are left out.
    const double interval_ps = 1e12 / machine::RefreshHz;
    const std::uint64_t margin = machine::PicosPerMilli;
    int checked = 0;
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%06d.png", n);
        if (!fs::exists(dir / "frames" / name)) break;
        const auto due = static_cast<std::uint64_t>(n * interval_ps);
        std::size_t step = 0;
        while (step + 1 < g_shown.size() && g_shown[step + 1].from_ps <= due) ++step;
        if (due < g_shown[0].from_ps || due < g_shown[step].from_ps + margin ||
            (step + 1 < g_shown.size() && due + margin >= g_shown[step + 1].from_ps))
            continue;
        SCOPED_TRACE(std::string(name) + ", step " + std::to_string(step));
        host::RgbPng png;
        std::string why;
        ASSERT_TRUE(host::read_png_rgb((dir / "frames" / name).string(), png, why)) << why;
        ASSERT_EQ(png.rgb.size(), g_shown[step].pixels.size() * 3);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < g_shown[step].pixels.size(); ++i) {
            const std::uint32_t got = static_cast<std::uint32_t>(png.rgb[i * 3]) << 16 |
                                      static_cast<std::uint32_t>(png.rgb[i * 3 + 1]) << 8 | png.rgb[i * 3 + 2];
            wrong += got != (g_shown[step].pixels[i] & 0xFFFFFF);
        }
        EXPECT_EQ(wrong, 0u);
        ++checked;
    }
    // Two or three frames of each step, after the first.
    EXPECT_GE(checked, 12);
    fs::remove_all(dir);
}

}  // namespace
