// av_offset: how far the row a music wait sees is from the row's first note as it sounds.
//   av_offset headless            the offline back end against its own WAV, in frames
//   av_offset live SOURCE [MS]    the real-time back end against a PulseAudio recording of
//                                 SOURCE (a null sink's monitor), MS the --audio-latency
#include <pulse/error.h>
#include <pulse/simple.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/offline/offline_backend.h"
#include "host/options.h"
#include "host/run_body.h"
#include "host/sdl/sdl_backend.h"
#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/host.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "tests/support/test_module.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Rate = 44100;
constexpr int TopPeriod = 113;
constexpr int FirstNoteRow = 8;
constexpr int NoteEvery = 8;
constexpr int Notes = 7;  // rows 8 to 56 of the first pattern
// Silence this long before a sound makes it the onset of a note.
constexpr std::size_t QuietFrames = 2000;

// A note on every eighth row and silence between; its sample sounds from its first frame
// (a tracker would save its first word silent, which would put the onset a few frames late).
void write_module(const fs::path& path) {
    test_support::TestModule m;
    m.sample = test_support::blip();
    for (int n = 0; n < Notes; ++n) m.at(0, FirstNoteRow + n * NoteEvery, 0) = {1, TopPeriod};
    auto bytes = m.bytes();
    const std::size_t sample_at = bytes.size() - m.sample.size();
    bytes[sample_at] = 100;
    bytes[sample_at + 1] = 100;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::size_t> onsets(const std::vector<std::int16_t>& interleaved) {
    std::vector<std::size_t> out;
    std::size_t quiet = QuietFrames;
    for (std::size_t f = 0; f * 2 + 1 < interleaved.size(); ++f) {
        const bool sound = std::abs(interleaved[f * 2]) > 64 || std::abs(interleaved[f * 2 + 1]) > 64;
        if (sound && quiet >= QuietFrames) out.push_back(f);
        quiet = sound ? 0 : quiet + 1;
    }
    return out;
}

// What the script does: start the music, then wait for each note's row and note the time.
std::vector<std::uint64_t> g_seen_ps;
std::vector<Clock::time_point> g_seen_wall;
std::uint64_t g_start_ps = 0;
bool g_loaded = false;

void wait_for_the_notes() {
    machine::busy_wait(43210);  // as a chapter's mode switch and loading take time first
    machine::kit_initialise(0);
    g_loaded = machine::kit_load_module("av.mod") != 0;
    if (!g_loaded) return;
    machine::kit_start(1);
    g_start_ps = machine::now_ps();
    for (int n = 0; n < Notes; ++n) {
        const int row = FirstNoteRow + n * NoteEvery;
        machine::kit_wait_until([row](std::uint16_t p) { return (p & 0xFF) >= row; });
        g_seen_ps.push_back(machine::now_ps());
        g_seen_wall.push_back(Clock::now());
    }
    // Long enough for the last note to come out of the device before it closes.
    for (int i = 0; i < 16; ++i) machine::busy_wait(60000);
    machine::kit_release();
}

int headless(const fs::path& dir) {
    host::RunOptions options;
    options.headless = true;
    options.audio_out = (dir / "av.wav").string();
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    machine::set_data_directory(dir.string());
    auto backend = host::make_offline_backend(options);
    if (!backend || host::run_body(*backend, options, &wait_for_the_notes) != 0 || !g_loaded) {
        std::fprintf(stderr, "av_offset: the headless run failed\n");
        return 1;
    }
    backend.reset();
    std::ifstream in(dir / "av.wav", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    std::copy_n(bytes.data() + 44, samples.size() * 2, reinterpret_cast<char*>(samples.data()));
    const auto heard = onsets(samples);
    if (heard.size() != g_seen_ps.size()) {
        std::fprintf(stderr, "av_offset: %zu notes heard, %zu rows seen\n", heard.size(), g_seen_ps.size());
        return 1;
    }
    // The wait ends on the first poll in the row's first frame (polls are 5 us apart, frames
    // 22.7 us): the frame it saw is the frame of the note's onset when the two agree.
    long worst = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const auto seen = static_cast<long>((g_seen_ps[i] - g_start_ps) * Rate / machine::PicosPerSecond);
        const long offset = seen - static_cast<long>(heard[i]);
        if (std::labs(offset) > std::labs(worst)) worst = offset;
    }
    std::printf("headless_av_offset: %ld frames at most (%zu notes)\n", worst, heard.size());
    return 0;
}

// Records the source into `samples`, with the wall time at which each piece sounded.
struct Recording {
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::vector<std::pair<std::size_t, Clock::time_point>> ends;  // frames so far, when the last sounded
    std::atomic<bool> stop{false};
    std::string error;
};

void record(const std::string& source, Recording& rec) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 2};
    constexpr std::size_t Piece = 256;
    pa_buffer_attr attr{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                        static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(Piece * 4)};
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "av_offset", PA_STREAM_RECORD, source.c_str(), "monitor", &spec, nullptr,
                                 &attr, &err);
    if (!s) {
        std::lock_guard lock(rec.mutex);
        rec.error = pa_strerror(err);
        rec.stop = true;
        return;
    }
    std::vector<std::int16_t> piece(Piece * 2);
    while (!rec.stop) {
        if (pa_simple_read(s, piece.data(), piece.size() * 2, &err) < 0) break;
        const auto now = Clock::now();
        const pa_usec_t latency = pa_simple_get_latency(s, &err);
        std::lock_guard lock(rec.mutex);
        rec.samples.insert(rec.samples.end(), piece.begin(), piece.end());
        rec.ends.emplace_back(rec.samples.size() / 2, now - std::chrono::microseconds(latency));
    }
    pa_simple_free(s);
}

int live(const fs::path& dir, const std::string& source, double latency_ms) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "av_offset: no SDL audio: %s\n", SDL_GetError());
        return 1;
    }
    Recording rec;
    std::thread recorder(record, source, std::ref(rec));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the recording settles
    int code = 0;
    {
        host::SdlBackend backend("av_offset", "");
        backend.set_audio_latency(latency_ms / 1000.0);
        host::RunOptions options;
        machine::set_machine_profile(machine::MachineProfile{}, 1.0);
        machine::set_data_directory(dir.string());
        code = host::run_body(backend, options, &wait_for_the_notes);
        backend.close_audio();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rec.stop = true;
    recorder.join();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (!rec.error.empty() || code != 0 || !g_loaded) {
        std::fprintf(stderr, "av_offset: the live run failed%s%s\n", rec.error.empty() ? "" : ": ", rec.error.c_str());
        return 1;
    }
    const auto heard = onsets(rec.samples);
    if (heard.size() != g_seen_wall.size()) {
        std::fprintf(stderr, "av_offset: %zu notes recorded, %zu rows seen\n", heard.size(), g_seen_wall.size());
        return 1;
    }
    // The wall time at which frame 0 sounded, from the pieces of the recording's later half:
    // the first pieces come in a burst as the stream starts and say little about when.
    std::vector<double> origins;
    for (std::size_t i = rec.ends.size() / 2; i < rec.ends.size(); ++i) {
        const auto& [frames, when] = rec.ends[i];
        origins.push_back(std::chrono::duration<double>(when.time_since_epoch()).count() - static_cast<double>(frames) / Rate);
    }
    if (origins.empty()) {
        std::fprintf(stderr, "av_offset: nothing was recorded\n");
        return 1;
    }
    std::nth_element(origins.begin(), origins.begin() + static_cast<std::ptrdiff_t>(origins.size() / 2), origins.end());
    const double origin = origins[origins.size() / 2];
    std::vector<double> offsets;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const double seen = std::chrono::duration<double>(g_seen_wall[i].time_since_epoch()).count();
        offsets.push_back(1000.0 * (seen - (origin + static_cast<double>(heard[i]) / Rate)));
    }
    double sum = 0;
    for (double o : offsets) sum += o;
    const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
    std::printf("live_av_offset: %+.1f ms mean, %+.1f to %+.1f ms (%zu notes; + the picture late, - early; "
                "audio latency %.1f ms)\n",
                sum / static_cast<double>(offsets.size()), *lo, *hi, offsets.size(), latency_ms);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "headless" && !(mode == "live" && argc > 2)) {
        std::fprintf(stderr, "usage: av_offset headless | av_offset live SOURCE [LATENCY_MS]\n");
        return 2;
    }
    const fs::path dir = fs::temp_directory_path() / ("av_offset_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    write_module(dir / "av.mod");
    const int code = mode == "headless" ? headless(dir) : live(dir, argv[2], argc > 3 ? std::stod(argv[3]) : 0.0);
    fs::remove_all(dir);
    return code;
}
