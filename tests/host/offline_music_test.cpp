// Headless music: rows fall where the exported audio has them, and the audio fades out where the music stops.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/music_ahead.h"
#include "host/offline/offline_backend.h"
#include "host/options.h"
#include "host/run_body.h"
#include "machine/clock.h"
#include "machine/dos.h"
#include "machine/host.h"
#include "machine/kit.h"
#include "machine/stop.h"
#include "machine/trace.h"
#include "tests/support/test_module.h"

namespace {

namespace fs = std::filesystem;

constexpr int NoteRow = 9;
constexpr int TopPeriod = 113;
constexpr double Rate = 44100.0;

// Time passes before the music starts, as the mode switch and the loading take it in a
// chapter; then the music waits for the row of the only note, and plays on a little.
void play_to_the_note() {
    machine::busy_wait(43210);
    machine::kit_initialise(0);
    ASSERT_NE(machine::kit_load_module("note.mod"), 0);
    machine::kit_start(1);
    machine::trace("music_play");
    machine::kit_wait_until([](std::uint16_t p) { return (p & 0xFF) >= NoteRow; });
    machine::trace("wait_row", static_cast<long>(NoteRow));
    machine::busy_wait(2345);
    machine::kit_release();
    machine::trace("music_stop");
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The virtual time in microseconds at which the traced operation returned.
double traced_us(const std::string& trace, const std::string& op) {
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.find("\"op\":\"" + op + "\"") != std::string::npos)
            return std::stod(line.substr(line.find("\"t_us\":") + 7));
    ADD_FAILURE() << op << " not traced";
    return 0;
}

TEST(OfflineMusic, RowsStartWhereTheAudioHasThemAndTheAudioFadesOutAtTheStop) {
    const fs::path dir = fs::temp_directory_path() / ("offline_music_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test_support::TestModule m;
    m.sample = test_support::blip();
    m.at(0, NoteRow, 0) = {1, TopPeriod};
    const auto bytes = m.bytes();
    std::ofstream(dir / "note.mod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    host::RunOptions options;
    options.headless = true;
    options.trace_path = (dir / "trace.jsonl").string();
    options.audio_out = (dir / "music.wav").string();
    machine::set_machine_profile(machine::MachineProfile{}, 1.0);
    machine::set_data_directory(dir.string());
    auto backend = host::make_offline_backend(options);
    ASSERT_NE(backend, nullptr);
    EXPECT_EQ(host::run_body(*backend, options, &play_to_the_note), 0);
    backend.reset();
    machine::set_data_directory("");

    const std::string trace = slurp(dir / "trace.jsonl");
    const std::string wav = slurp(dir / "music.wav");
    fs::remove_all(dir);
    ASSERT_GT(wav.size(), 44u);
    const auto* samples = reinterpret_cast<const std::int16_t*>(wav.data() + 44);
    const std::size_t frames = (wav.size() - 44) / 4;
    std::size_t first_sound = 0;
    while (first_sound < frames && samples[2 * first_sound] == 0 && samples[2 * first_sound + 1] == 0) ++first_sound;
    ASSERT_LT(first_sound, frames) << "the note was never heard";

    // The trace's times are whole microseconds and the wait ends on the first poll of the
    // row: a frame either way is the most they can differ by. The sample's silent first word
    // lasts under three output frames more.
    const double play_us = traced_us(trace, "music_play");
    const double row_frame = (traced_us(trace, "wait_row") - play_us) * Rate / 1e6;
    EXPECT_GE(static_cast<double>(first_sound), row_frame - 1.0);
    EXPECT_LE(static_cast<double>(first_sound), row_frame + 4.0);
    // After the stop the music fades out to silence instead of breaking off.
    const double stop_frame = (traced_us(trace, "music_stop") - play_us) * Rate / 1e6;
    EXPECT_NEAR(static_cast<double>(frames), stop_frame + host::MusicAhead::FadeFrames, 1.0);
    EXPECT_EQ(samples[2 * frames - 2], 0);
    EXPECT_EQ(samples[2 * frames - 1], 0);
}

}  // namespace
