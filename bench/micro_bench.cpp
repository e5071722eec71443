// micro_bench: the port's own host cost of the steps that run most often: presenting a
// frame, turning a snapshot into pixels, decoding an RLP picture, scrolling the teletype.
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "host/sdl/presenter.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/render.h"
#include "runtime/rlp.h"

namespace {

constexpr std::uint8_t TextAttribute = 0x1F;  // white on blue
// The picture every decode is timed on: one of the data set's, packed as the programs read it.
constexpr const char* RlpPicture = "logo.rlp";
constexpr std::uint32_t GlyphRows = 8;  // the teletype's glyphs in mode 13h

// A picture that changes every frame, so no step can skip work for an unchanged one.
void fill_snapshot(machine::Snapshot& snapshot, machine::VideoMode mode, std::size_t frame) {
    snapshot.mode = mode;
    for (std::size_t i = 0; i < snapshot.screen.size(); ++i)
        snapshot.screen[i] = static_cast<std::uint8_t>(i % machine::ScreenWidth + i / machine::ScreenWidth + frame);
    for (std::size_t i = 0; i < machine::PaletteBytes; ++i)
        snapshot.dac[i] = static_cast<std::uint8_t>((i * 7) % (machine::Rgb6Max + 1));
    for (std::size_t i = 0; i < machine::TextBytes; i += 2) {
        snapshot.text[i] = static_cast<std::uint8_t>('A' + (i / 2 + frame) % 26);
        snapshot.text[i + 1] = TextAttribute;
    }
}

// Snapshot to screen: render, texture upload or surface scaling, present, without vsync.
void present_frame(benchmark::State& state, machine::VideoMode mode) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        host::Presenter presenter;
        host::PresenterOptions options;
        options.title = "micro_bench";
        options.vsync = false;
        std::string why;
        if (!presenter.open(options, why)) {
            state.SkipWithError(why.c_str());
        } else {
            machine::Snapshot snapshot;
            std::size_t frame = 0;
            for (auto _ : state) {
                state.PauseTiming();
                fill_snapshot(snapshot, mode, frame++);
                SDL_Event event;
                while (SDL_PollEvent(&event)) {
                }
                state.ResumeTiming();
                presenter.draw(snapshot, frame % 2 == 0);
                presenter.show();
            }
            state.SetLabel(presenter.renderer_name());
        }
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK_CAPTURE(present_frame, graphics, machine::VideoMode::Graphics)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(present_frame, text, machine::VideoMode::Text)->Unit(benchmark::kMicrosecond);

// Snapshot to 32-bit pixels alone: the share of a present that is ours, not the driver's.
void render_snapshot(benchmark::State& state, machine::VideoMode mode) {
    machine::Snapshot snapshot;
    fill_snapshot(snapshot, mode, 0);
    machine::RgbImage image;
    bool blink = false;
    for (auto _ : state) {
        machine::render_snapshot(snapshot, blink, image);
        blink = !blink;
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK_CAPTURE(render_snapshot, graphics, machine::VideoMode::Graphics)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(render_snapshot, text, machine::VideoMode::Text)->Unit(benchmark::kMicrosecond);

// A whole-screen picture decoded onto the Screen, charges and all.
void decode_rlp(benchmark::State& state) {
    const std::filesystem::path path = std::filesystem::path(DEMO_DATA_DIR) / RlpPicture;
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (bytes.size() <= runtime::RlpStreamOffset) {
        state.SkipWithError(("cannot read " + path.string() + ": build the data set first").c_str());
        return;
    }
    const auto staged = std::span(bytes).subspan(runtime::RlpStreamOffset);
    for (auto _ : state) {
        state.PauseTiming();
        machine::reset_display();
        state.ResumeTiming();
        const runtime::RlpDecode result = runtime::decode_rlp(staged);
        if (result.result != runtime::RlpResult::Complete) {
            state.SkipWithError((path.string() + " does not decode").c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * machine::ScreenBytes);
}
BENCHMARK(decode_rlp)->Unit(benchmark::kMicrosecond);

// A line feed on the last line of mode 13h: the BIOS moves the picture up by a glyph row.
void teletype_scroll(benchmark::State& state) {
    constexpr auto LastGlyphRow = static_cast<std::uint8_t>(machine::ScreenHeight / GlyphRows - 1);
    machine::reset_display();
    for (auto _ : state) {
        machine::set_cursor(machine::Cursor{LastGlyphRow, 0});
        machine::put_char('\n');
    }
}
BENCHMARK(teletype_scroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
