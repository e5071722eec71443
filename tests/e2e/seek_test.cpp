// Starting at a moment: --start with a time or a time into a scene goes on as the full run
// does from there, trace, music and frames alike.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "machine/render.h"
#include "run.h"
#include "tests/support/trace_reader.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

const std::string Data = DEMO_DATA_DIR;

e2e::Result run_program(const std::string& program, const std::string& args, const fs::path& dir) {
    return e2e::run("cd '" + Data + "' && env -u DISPLAY '" + e2e::bin(program) + "' " + args, dir);
}

std::string wav_samples(const fs::path& path) {
    const std::string bytes = e2e::slurp(path);
    const auto at = bytes.find("data");
    return at == std::string::npos ? std::string() : bytes.substr(at + 8);
}

// The time of a trace line, read from its text.
double seconds_of_line(const std::string& line) {
    const auto at = line.find("\"t_us\":");
    return at == std::string::npos ? -1.0 : std::stod(line.substr(at + 7)) / 1e6;
}

struct FullRun {
    std::vector<std::string> trace;
    std::string wav;
};

// Each program's full run, played once for all the cases of the table.
const FullRun& full_run(const std::string& program, const fs::path& dir) {
    static std::map<std::string, FullRun> runs;
    if (auto found = runs.find(program); found != runs.end()) return found->second;
    const fs::path trace = dir / (program + "_full.jsonl");
    const fs::path wav = dir / (program + "_full.wav");
    const auto r = run_program(program, "--headless --trace '" + trace.string() + "' --audio-out '" + wav.string() + "'", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    return runs[program] = FullRun{e2e::lines(e2e::slurp(trace)), wav_samples(wav)};
}

struct Seek {
    std::string program;
    std::string start;   // as --start takes it
    std::string scene;   // the scene it counts from; "" for the start of the run
    double after;        // seconds after that
    const char* inside;  // what is going on there
};

// The moment a seek names, in seconds of its program's run: its scene's start as the full
// run's trace has it, and the time after.
double moment_of(const Seek& seek, const std::vector<std::string>& full) {
    if (seek.scene.empty()) return seek.after;
    for (const std::string& line : full)
        if (line.find("\"op\":\"scene\",\"arg\":\"" + seek.scene + "\"") != std::string::npos)
            return seconds_of_line(line) + seek.after;
    ADD_FAILURE() << "no scene " << seek.scene;
    return 0.0;
}

// The moments, in every chapter and across the player's chapter boundaries.
const Seek Seeks[] = {
    {"chapter1", "0:09.0", "", 9.0, "the fade in of the presents picture"},
    {"chapter1", "drops+2.5", "drops", 2.5, "the drops"},
    {"chapter1", "flashes+5", "flashes", 5, "the beat flashes"},
    {"chapter2", "flicker+1.25", "flicker", 1.25, "the flicker"},
    {"chapter2", "12.9", "", 12.9, "the slide"},
    {"chapter2", "greetings+6.5", "greetings", 6.5, "the greetings"},
    {"chapter3", "boot+2", "boot", 2, "the boot screen's text"},
    {"chapter3", "commands+1.5", "commands", 1.5, "the typed commands"},
    {"chapter3", "0:44.0", "", 44.0, "the closing fade"},
    {"demo-player", "1:26.3", "", 86.3, "the end of chapter 1, just before chapter 2"},
    {"demo-player", "larch+0.2", "larch", 0.2, "the start of chapter 2"},
    {"demo-player", "2:10", "", 130.0, "the start of chapter 3"},
};

TEST(StartAtAMoment, EachSeekGoesOnAsTheFullRunDoesFromThatMoment) {
    e2e::TempDir dir("seek_table");
    for (const Seek& seek : Seeks) {
        SCOPED_TRACE(seek.program + " --start " + seek.start + ": " + seek.inside);
        const FullRun& full = full_run(seek.program, dir.path);
        ASSERT_FALSE(full.trace.empty());
        const double at = moment_of(seek, full.trace);
        const fs::path trace = dir.path / "seek.jsonl";
        const fs::path wav = dir.path / "seek.wav";
        const auto r = run_program(seek.program, "--headless --start " + seek.start + " --trace '" + trace.string() +
                                                     "' --audio-out '" + wav.string() + "'",
                                   dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto started = e2e::lines(e2e::slurp(trace));
        ASSERT_GE(started.size(), 2u);
        // The run goes live at the first sync point at or after the moment, within a
        // millisecond of it: its trace is the full run's from there, line for line.
        std::size_t from = 0;
        while (from < full.trace.size() && seconds_of_line(full.trace[from]) < at) ++from;
        while (from < full.trace.size() && full.trace[from] != started.front() &&
               seconds_of_line(full.trace[from]) < at + 0.001)
            ++from;
        ASSERT_LT(from, full.trace.size());
        EXPECT_EQ(started, std::vector<std::string>(full.trace.begin() + static_cast<std::ptrdiff_t>(from), full.trace.end()));
        // The music from that moment to the end, to the sample.
        const std::string heard = wav_samples(wav);
        ASSERT_FALSE(heard.empty());
        ASSERT_LT(heard.size(), full.wav.size());
        EXPECT_TRUE(full.wav.compare(full.wav.size() - heard.size(), heard.size(), heard) == 0)
            << "the music from the moment on is not the full run's";
        // And it begins at the moment itself, even where one long charge went past it, within
        // the rounding of traced microseconds and of the frames between a player's chapters:
        // the full run's WAV begins where its music does.
        double music_from = 0.0;
        for (const std::string& line : full.trace)
            if (line.find("\"op\":\"music_play\"") != std::string::npos) {
                music_from = seconds_of_line(line);
                break;
            }
        const double heard_from = music_from + static_cast<double>(full.wav.size() - heard.size()) / 4 / 44100;
        EXPECT_NEAR(heard_from, at, 1e-4) << "the music starts elsewhere";
    }
}

// The frames of a run started at a moment are the full run's at the same retraces.
TEST(StartAtAMoment, TheFramesAreTheFullRunsAtTheSameRetraces) {
    e2e::TempDir dir("seek_frames");
    const fs::path all = dir.path / "all";
    const fs::path full_trace = dir.path / "full.jsonl";
    ASSERT_EQ(
        run_program("chapter2", "--headless --frames '" + all.string() + "' --trace '" + full_trace.string() + "'", dir.path).code,
        0);
    const auto full = e2e::lines(e2e::slurp(full_trace));
    for (const Seek& seek : {Seek{"chapter2", "flicker+1.25", "flicker", 1.25, "the flicker"},
                             Seek{"chapter2", "slide+0.5", "slide", 0.5, "the slide"}}) {
        SCOPED_TRACE(seek.start);
        const fs::path some = dir.path / "some";
        fs::remove_all(some);
        ASSERT_EQ(run_program("chapter2", "--headless --start " + seek.start + " --frames '" + some.string() + "'", dir.path).code,
                  0);
        const auto name = [](std::size_t n) {
            char text[32];
            std::snprintf(text, sizeof text, "frame_%06zu.png", n);
            return std::string(text);
        };
        // The first frame is the retrace right after the moment's last sync point.
        const auto first = static_cast<std::size_t>(std::ceil(moment_of(seek, full) * machine::RefreshHz));
        std::size_t n = 0;
        for (; fs::exists(some / name(n)); ++n)
            ASSERT_TRUE(e2e::slurp(some / name(n)) == e2e::slurp(all / name(first + n))) << "frame " << n << ", retrace " << first + n;
        EXPECT_GT(n, 100u);
        EXPECT_FALSE(fs::exists(all / name(first + n))) << "the full run has more frames after the moment";
    }
}

TEST(StartAtAMoment, AMomentThatIsNotThereIsAUsageError) {
    e2e::TempDir dir("seek_unknown");
    struct Case {
        std::string program;
        std::string start;
        std::string says;
    };
    for (const Case& c : {Case{"chapter1", "9:00", "lasts 1:26"}, Case{"demo-player", "1:00:00.5", "lasts 3:01"},
                          Case{"chapter2", "nope+2", "no scene nope"}, Case{"chapter2", "1:75", "no scene 1:75"},
                          Case{"chapter2", "slide+", "no scene slide+"}}) {
        SCOPED_TRACE(c.program + " --start " + c.start);
        const auto r = run_program(c.program, "--headless --start '" + c.start + "'", dir.path);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

}  // namespace

namespace {

TEST(Loop, AfterTheEndTheWindowPlaysAgainFromTheStartUntilStopped) {
    test_support::VirtualDisplay x;
    std::string why;
    ASSERT_TRUE(x.start(why)) << why;
    e2e::TempDir dir("loop");
    const fs::path full = dir.path / "full.jsonl";
    ASSERT_EQ(run_program("chapter2", "--headless --trace '" + full.string() + "'", dir.path).code, 0);
    // Started half a second before the end and stopped some seconds on: the chapter's end,
    // then its start again.
    const fs::path trace = dir.path / "loop.jsonl";
    const auto r = e2e::run("cd '" + Data + "' && env DISPLAY=" + x.display() + " SDL_AUDIODRIVER=dummy '" + e2e::bin("chapter2") +
                                "' --loop --start 41.6 --trace '" + trace.string() + "' & p=$!; sleep 3; kill -TERM $p; wait $p",
                            dir.path);
    EXPECT_EQ(r.code, 143) << r.err;
    const auto looped = test_support::read_trace(trace);
    const auto played = test_support::read_trace(full);
    std::size_t again = 0;
    while (again < looped.size() && looped[again].op != "music_stop") ++again;
    ASSERT_LT(again + 1, looped.size()) << "the run did not go on after the end";
    ++again;
    // From the start again as the chapter's program starts it: its operations, on the same
    // screens, as far as it came before the stop (the window's moments follow the music it
    // hears): the mode set, the music, the first scene and its page at least.
    std::size_t n = 0;
    for (; again + n + 1 < looped.size() && n < played.size(); ++n) {
        const auto& a = looped[again + n];
        const auto& b = played[n];
        EXPECT_EQ(a.step(), b.step()) << "line " << n;
        EXPECT_EQ(a.screen, b.screen) << "line " << n << ": " << a.step();
    }
    EXPECT_GE(n, 6u) << "the second pass did not come as far as the first scene's page";
    EXPECT_EQ(looped.back().op, "exit");
}

TEST(Loop, AHeadlessRunPlaysOnceAndSaysSo) {
    e2e::TempDir dir("loop_headless");
    const auto r = run_program("chapter1", "--headless --loop", dir.path);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--loop plays in a window"), std::string::npos) << r.err;
}

}  // namespace
